// The files that k7cmos /s and k7tune /b replace, and the dumps and tables
// that the programs read, on Linux: links followed only where the kernel
// would follow them, 40 at most, each from its own directory; only regular
// files written or read; the new file made beside the file replaced; and a
// link changed while a run goes on never moving its write.
#include <errno.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "fixtures.h"
#include "run_program.h"

namespace {

const uid_t kNobody = 65534;
const std::string kOld = "old\r\n";
// What k7cmos /s asks before it replaces kOld (no dump) at path.
std::string Question(const std::string& path) {
  return path + " is not a CMOS dump. Replace it? (y/n): ";
}

std::string LinkText(const std::string& link) {
  char to[4096];
  ssize_t n = readlink(link.c_str(), to, sizeof to);
  return n < 0 ? "(no link)" : std::string(to, static_cast<size_t>(n));
}

// The two writes that save the board, each with its file in the current
// directory, what it writes there and the line a refusal gives.
struct Write {
  const char* program;
  std::vector<std::string> args;
  std::string name;
};
const Write kWrites[] = {
    {"k7cmos", {"/s", "before.txt"}, "before.txt"},
    {"k7tune", {"/b"}, "bios.bin"},
};

class WriteTarget : public K7cmos {
 protected:
  // k7cmos /s is answered yes, should it ask before it replaces a file.
  Outcome RunWrite(const Write& w) {
    box.programName = w.program;
    Outcome o = RunFresh(w.args, "y\r");
    box.programName = "k7cmos";
    return o;
  }
  // What a run that wrote says, and the file it wrote.
  std::string Written(const Write& w) {
    return w.name == "bios.bin" ? Firmware("05/17/02") : SavedDump(StartCmos());
  }
  // What k7cmos /s asks before it replaces a file that is not a dump (the
  // old one of these tests), after its title.
  std::string Asked(const Write& w) {
    return w.name == "bios.bin" ? "" : Question(w.name);
  }
  std::string Saved(const Write& w, bool existed = true) {
    return w.name == "bios.bin" ? kHead
                                : kCmosTitle + (existed ? Asked(w) : "") +
                                      "Saved 128 bytes of CMOS to " + w.name +
                                      ".\r\n";
  }
  std::string Refused(const Write& w, const std::string& reason) {
    return (w.name == "bios.bin" ? kHead : kCmosTitle) + "Could not write " +
           w.name + ": " + reason + "\r\n";
  }
  // A mount namespace of the test's own; false (and a reason) where there
  // is none to be had.
  bool PrivateMounts(std::string& reason) {
    if (unshare(CLONE_NEWNS) != 0 ||
        mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      reason = std::string("needs root: no private mount namespace: ") +
               strerror(errno);
      return false;
    }
    return true;
  }
  void Mount(const char* source, const std::string& dir, const char* type,
             unsigned long flags, const char* data = nullptr) {
    ASSERT_EQ(mount(source, dir.c_str(), type, flags, data), 0)
        << dir << ": " << strerror(errno);
    mounts.push_back(dir);
  }
  void TearDown() override {
    for (auto m = mounts.rbegin(); m != mounts.rend(); ++m)
      umount2(m->c_str(), MNT_DETACH);
    chmod(box.workDir().c_str(), 0755);
    chmod(box.programDir().c_str(), 0755);
  }
  std::vector<std::string> mounts;
};

// The kernel's rule for protected links, whatever fs.protected_symlinks
// says on this machine: in a directory that is sticky and everyone's to
// write (as /tmp), a link is followed only when its owner is the caller
// (root here) or the directory's owner; elsewhere any link is followed.
TEST_F(WriteTarget, ALinkIsFollowedOnlyWhereTheKernelsRuleAllows) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root: links given to nobody";
  const std::string stick = box.root() + "/stick";
  mkdir(stick.c_str(), 0755);
  const struct {
    const char* name;
    mode_t dirMode;
    uid_t dirOwner;
    uid_t linkOwner;
    bool followed;
  } cases[] = {
      {"another user's link in a sticky directory everyone writes", 01777, 0,
       kNobody, false},
      {"the caller's own link there", 01777, kNobody, 0, true},
      {"the directory owner's link there", 01777, kNobody, kNobody, true},
      {"another user's link, the directory not sticky", 0777, 0, kNobody, true},
      {"another user's link, the sticky directory not everyone's", 01775, 0,
       kNobody, true},
  };
  const std::string work = box.workDir();
  for (const auto& c : cases) {
    for (const Write& w : kWrites) {
      const std::string where = std::string(c.name) + ", " + w.args[0];
      const std::string victim = stick + "/" + w.name;
      const std::string link = work + "/" + w.name;
      WriteFile(victim, kOld);
      ASSERT_EQ(chown(work.c_str(), c.dirOwner, 0), 0);
      ASSERT_EQ(chmod(work.c_str(), c.dirMode), 0);
      ASSERT_EQ(symlink(victim.c_str(), link.c_str()), 0);
      ASSERT_EQ(lchown(link.c_str(), c.linkOwner, 0), 0);
      Outcome o = RunWrite(w);
      EXPECT_EQ(o.out, c.followed ? Saved(w) : Refused(w, "Permission denied"))
          << where;
      EXPECT_EQ(o.exitCode, c.followed ? 0 : 1) << where;
      if (!c.followed) EXPECT_EQ(box.Trace(), "") << where;
      EXPECT_EQ(ReadFile(victim), c.followed ? Written(w) : kOld) << where;
      EXPECT_EQ(LinkText(link), victim) << where;
      EXPECT_EQ(Listing(work), std::set<std::string>{w.name}) << where;
      EXPECT_EQ(Listing(stick), std::set<std::string>{w.name}) << where;
      unlink(link.c_str());
      unlink(victim.c_str());
    }
  }
  chown(work.c_str(), 0, 0);
}

// The kernel follows 40 links in one path and refuses the 41st; so do the
// writes, counting the links met on the way to a directory too.
TEST_F(WriteTarget, FortyLinksAreFollowedAndNoMore) {
  const std::string work = box.workDir();
  mkdir((work + "/sub").c_str(), 0755);
  WriteFile(work + "/sub/before.txt", kOld);
  // l1 -> l2 -> ... -> l40 -> sub/before.txt, and d1 -> ... -> d39 -> sub.
  for (int i = 1; i <= 40; ++i) {
    std::string to = i == 40 ? "sub/before.txt" : "l" + std::to_string(i + 1);
    ASSERT_EQ(symlink(to.c_str(), (work + "/l" + std::to_string(i)).c_str()), 0);
    if (i == 40) continue;
    to = i == 39 ? "sub" : "d" + std::to_string(i + 1);
    ASSERT_EQ(symlink(to.c_str(), (work + "/d" + std::to_string(i)).c_str()), 0);
  }
  ASSERT_EQ(symlink("l1", (work + "/l0").c_str()), 0);
  ASSERT_EQ(symlink("before.txt", (work + "/sub/link").c_str()), 0);
  const std::set<std::string> files = Listing(work);
  const struct {
    std::string path;
    int links;
  } cases[] = {
      {"l1", 40}, {"l0", 41},
      // 39 on the way to the directory and the one in it; the way there
      // twice (.. is the directory above sub, where the links lie).
      {"d1/link", 40}, {"d1/../d1/link", 79}, {"l0/../before.txt", 41},
  };
  for (const auto& c : cases) {
    WriteFile(work + "/sub/before.txt", kOld);
    Outcome o = RunFresh({"/s", c.path}, "y\r");
    bool followed = c.links <= 40;
    EXPECT_EQ(o.out, kCmosTitle + (followed ? Question(c.path) +
                                                  "Saved 128 bytes of CMOS to " +
                                                  c.path + ".\r\n"
                                            : "Could not write " + c.path +
                                                  ": Too many levels of "
                                                  "symbolic links\r\n"))
        << c.path;
    EXPECT_EQ(o.exitCode, followed ? 0 : 1) << c.path;
    EXPECT_EQ(ReadFile(work + "/sub/before.txt"),
              followed ? SavedDump(StartCmos()) : kOld)
        << c.path;
    EXPECT_EQ(Listing(work), files) << c.path;
    EXPECT_EQ(Listing(work + "/sub"),
              (std::set<std::string>{"before.txt", "link"}))
        << c.path;
  }
}

// A relative link counts from the directory it lies in, wherever the path
// to it starts; the new file is made there too, beside the file replaced.
TEST_F(WriteTarget, ARelativeLinkCountsFromItsOwnDirectory) {
  const std::string work = box.workDir();
  mkdir((work + "/sub").c_str(), 0755);
  mkdir((work + "/sub/deeper").c_str(), 0755);
  WriteFile(work + "/before.txt", kOld);
  ASSERT_EQ(symlink("before.txt", (work + "/sub/link").c_str()), 0);
  ASSERT_EQ(symlink("../before.txt", (work + "/sub/deeper/up").c_str()), 0);
  ASSERT_EQ(symlink("deeper/up", (work + "/sub/chain").c_str()), 0);
  const struct {
    std::string path;
    std::string file;  // the one written, from the current directory
  } cases[] = {
      {"sub/link", "sub/before.txt"},
      {"sub/chain", "sub/before.txt"},
      {work + "/sub/deeper/up", "sub/before.txt"},
      {"sub/deeper/../link", "sub/before.txt"},
  };
  for (const auto& c : cases) {
    WriteFile(work + "/sub/before.txt", kOld);
    Outcome o = RunFresh({"/s", c.path}, "y\r");
    EXPECT_EQ(o.out, kCmosTitle + Question(c.path) +
                         "Saved 128 bytes of CMOS to " + c.path + ".\r\n")
        << c.path;
    EXPECT_EQ(o.exitCode, 0) << c.path;
    EXPECT_EQ(ReadFile(work + "/" + c.file), SavedDump(StartCmos())) << c.path;
    EXPECT_EQ(ReadFile(work + "/before.txt"), kOld) << c.path;
    EXPECT_EQ(Listing(work + "/sub"),
              (std::set<std::string>{"before.txt", "chain", "deeper", "link"}))
        << c.path;
    EXPECT_EQ(Listing(work), (std::set<std::string>{"before.txt", "sub"}))
        << c.path;
  }
  // A link whose last part leads nowhere is refused, not made a new file.
  unlink((work + "/sub/before.txt").c_str());
  Outcome o = RunFresh({"/s", "sub/link"}, "");
  EXPECT_EQ(o.out, kCmosTitle +
                       "Could not write sub/link: No such file or directory\r\n");
  EXPECT_EQ(o.exitCode, 1);
  EXPECT_EQ(Listing(work + "/sub"),
            (std::set<std::string>{"chain", "deeper", "link"}));
}

// The new file goes beside the file replaced, not beside the link: links
// in a current directory that cannot be written, or on another file
// system, to files in one that can.
TEST_F(WriteTarget, TheNewFileIsMadeBesideTheFileReplaced) {
  std::string reason;
  if (!PrivateMounts(reason)) GTEST_SKIP() << reason;
  const std::string stick = box.root() + "/stick";
  const std::string work = box.workDir();
  mkdir(stick.c_str(), 0755);
  for (bool otherFileSystem : {false, true}) {
    if (otherFileSystem) Mount("tmpfs", work, "tmpfs", 0, "size=64k");
    for (const Write& w : kWrites)
      ASSERT_EQ(symlink((stick + "/" + w.name).c_str(),
                        (work + "/" + w.name).c_str()), 0);
    if (!otherFileSystem) {
      Mount(work.c_str(), work, nullptr, MS_BIND);
      ASSERT_EQ(mount(nullptr, work.c_str(), nullptr,
                      MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0)
          << strerror(errno);
    }
    for (const Write& w : kWrites) {
      const std::string where =
          (otherFileSystem ? "other file system, " : "read-only, ") + w.args[0];
      WriteFile(stick + "/" + w.name, kOld);
      Outcome o = RunWrite(w);
      EXPECT_EQ(o.out, Saved(w)) << where;
      EXPECT_EQ(o.exitCode, 0) << where;
      EXPECT_EQ(ReadFile(stick + "/" + w.name), Written(w)) << where;
      EXPECT_EQ(Listing(stick), std::set<std::string>{w.name}) << where;
      EXPECT_EQ(Listing(work), (std::set<std::string>{"before.txt", "bios.bin"}))
          << where;
      unlink((stick + "/" + w.name).c_str());
    }
    umount2(work.c_str(), MNT_DETACH);
    mounts.pop_back();
    for (const Write& w : kWrites) unlink((work + "/" + w.name).c_str());
  }
}

// Makes a FIFO, a socket or (as root) a stand-in for /dev/null at path;
// false where that cannot be made here, with the reason.
enum Kind { kFifo, kSocket, kDevice };
const char* const kKindNames[] = {"a FIFO", "a socket", "a device node"};
bool MakeNode(Kind kind, const std::string& path, std::string& reason) {
  if (kind == kFifo) return mkfifo(path.c_str(), 0666) == 0;
  if (kind == kDevice) {
    if (mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) return true;
    reason = std::string("needs root: no device node: ") + strerror(errno);
    return false;
  }
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return false;
  memcpy(address.sun_path, path.c_str(), path.size() + 1);
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  bool made = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return made;
}

mode_t KindOf(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 ? st.st_mode & S_IFMT : 0;
}

// Only a regular file is replaced: a FIFO, a socket or a device node in
// its place, or at the end of a link, is refused before anything is made,
// and stays what it was. (A stand-in for /dev/null replaced by a file would
// take everything the system writes there.)
TEST_F(WriteTarget, OnlyARegularFileIsReplaced) {
  const std::string work = box.workDir();
  std::string skipped;
  for (Kind kind : {kFifo, kSocket, kDevice}) {
    for (bool throughLink : {false, true}) {
      for (const Write& w : kWrites) {
        const std::string where = std::string(kKindNames[kind]) +
                                  (throughLink ? " behind a link, " : ", ") +
                                  w.args[0];
        const std::string node = work + (throughLink ? "/node" : "/" + w.name);
        std::string reason;
        if (!MakeNode(kind, node, reason)) {
          skipped = reason;
          continue;
        }
        if (throughLink)
          ASSERT_EQ(symlink("node", (work + "/" + w.name).c_str()), 0);
        const std::set<std::string> files = Listing(work);
        const mode_t nodeKind = KindOf(node);
        Outcome o = RunWrite(w);
        EXPECT_EQ(o.out, Refused(w, "not a regular file")) << where;
        EXPECT_EQ(o.exitCode, 1) << where;
        EXPECT_EQ(box.Trace(), "") << where;
        EXPECT_EQ(KindOf(node), nodeKind) << where;
        EXPECT_EQ(Listing(work), files) << where;
        unlink(node.c_str());
        unlink((work + "/" + w.name).c_str());
      }
    }
  }
  if (!skipped.empty()) GTEST_SKIP() << skipped;
}

// k7cmos /s /dev/null itself, in a mount namespace of the test's own whose
// /dev is an empty file system holding a stand-in for the null device: the
// device stays, no file takes its place.
TEST_F(WriteTarget, DevNullStaysTheDevice) {
  std::string reason;
  if (!PrivateMounts(reason)) GTEST_SKIP() << reason;
  Mount("tmpfs", "/dev", "tmpfs", 0, "size=64k");
  ASSERT_EQ(mknod("/dev/null", S_IFCHR | 0666, makedev(1, 3)), 0);
  Outcome o = RunFresh({"/s", "/dev/null"}, "");
  EXPECT_EQ(o.out, kCmosTitle + "Could not write /dev/null: not a regular file\r\n");
  EXPECT_EQ(o.exitCode, 1);
  EXPECT_EQ(box.Trace(), "");
  EXPECT_EQ(KindOf("/dev/null"), static_cast<mode_t>(S_IFCHR));
  EXPECT_EQ(Listing("/dev"), std::set<std::string>{"null"});
}

// Runs the program, but no longer than a few seconds: one that still waits
// then (in open(), for a FIFO's writer) is killed, and the test fails.
Outcome RunBounded(Sandbox& box, const std::vector<std::string>& args,
                   const std::string& input) {
  unlink(box.tracePath().c_str());
  // Input from a file, not a pipe: a run refused before it reads would end
  // the write into a pipe with SIGPIPE.
  const std::string inputPath = box.root() + "/bounded-stdin";
  WriteFile(inputPath, input);
  int inputFd = open(inputPath.c_str(), O_RDONLY);
  pid_t pid = box.Spawn(args, inputFd);
  close(inputFd);
  siginfo_t info;
  for (int tries = 0; tries < 500; ++tries) {
    info.si_pid = 0;
    if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
        info.si_pid == pid)
      return box.Wait(pid);
    usleep(10000);
  }
  kill(pid, SIGKILL);
  ADD_FAILURE() << args[0] << " still running after 5 s";
  return box.Wait(pid);
}

// A dump or a table that is no regular file is refused before it is
// opened: a FIFO would keep the run waiting in open() with the breaks held,
// past Ctrl-C; a device could act on being opened. The refusal gives the
// line and the exit code of a file that cannot be read.
TEST_F(WriteTarget, ADumpOrTableThatIsNoRegularFileIsRefusedUnopened) {
  const std::string work = box.workDir();
  ASSERT_EQ(RunFresh({"/s", "before.txt"}, "").exitCode, 0);
  WriteFile(work + "/faster.txt", SavedDump(Changed({{0x70, 0x07}})));
  const std::string table = box.programDir() + "/fsball.txt";
  const std::string fsb = ReadFile(table);
  std::string kSection =
      "[020517] learned by k7cmos /l\r\nbefore xxxxxxx0 xxxxxxxx\r\n"
      "faster xxxxxxx1 xxxxxxxx\r\n";
  for (int i = 0; i < 7; ++i) kSection += "- xxxxxxxx xxxxxxxx\r\n";
  std::string skipped;
  for (Kind kind : {kFifo, kSocket, kDevice}) {
    std::string reason;
    if (!MakeNode(kind, work + "/node", reason)) {
      skipped = reason;
      continue;
    }
    const struct {
      const char* program;
      std::vector<std::string> args;
      bool tableIsNode;  // fsball.txt a link to it, the dumps files
      std::string out;
      int exitCode;
    } cases[] = {
        {"k7cmos", {"/c", "node"}, false,
         kCmosTitle + "node: not a regular file\r\n", 2},
        {"k7cmos", {"/c", "before.txt", "node"}, false,
         kCmosTitle + "node: not a regular file\r\n", 2},
        {"k7cmos", {"/r", "node"}, false,
         kCmosTitle + "node: not a regular file\r\n", 1},
        {"k7cmos", {"/l", "fsb", "before.txt", "node"}, false,
         kCmosTitle + "node: not a regular file\r\n", 2},
        {"k7tune", {"/i"}, true, kHead + "fsball.txt is missing!\r\n", 1},
        {"k7cmos", {"/l", "fsb", "before.txt", "faster.txt"}, true,
         kCmosTitle + table + ": not a regular file\r\n", 2},
    };
    for (const auto& c : cases) {
      const std::string where = std::string(kKindNames[kind]) + ", " +
                                c.program + " " + c.args[0];
      bool asTable = c.tableIsNode;
      if (asTable) {
        ASSERT_EQ(rename(table.c_str(), (table + ".kept").c_str()), 0);
        ASSERT_EQ(symlink((work + "/node").c_str(), table.c_str()), 0);
      }
      box.programName = c.program;
      Outcome o = RunBounded(box, c.args, "y\r");
      box.programName = "k7cmos";
      EXPECT_EQ(o.out, c.out) << where;
      EXPECT_EQ(o.exitCode, c.exitCode) << where;
      EXPECT_EQ(box.Trace(), "") << where;
      if (asTable) {
        ASSERT_EQ(rename((table + ".kept").c_str(), table.c_str()), 0);
        EXPECT_EQ(ReadFile(table), fsb) << where;
      }
    }
    unlink((work + "/node").c_str());
  }
  if (!skipped.empty()) GTEST_SKIP() << skipped;
}

// Every name the program takes (up to 255 characters) saves: the new
// file's name is short and its own, not the target's with a suffix, which
// would pass the 255 characters of a path or the longest name of a file.
TEST_F(WriteTarget, NamesUpTo255CharactersSave) {
  const std::string work = box.workDir();
  const std::string cases[] = {
      std::string(249, 'a'),
      std::string(255, 'b'),  // the longest name a file may have
      "././" + std::string(251, 'c'),
      std::string(120, 'd') + "/" + std::string(134, 'e'),
  };
  mkdir((work + "/" + std::string(120, 'd')).c_str(), 0755);
  for (const std::string& path : cases) {
    WriteFile(work + "/" + path, kOld);
    Outcome o = RunFresh({"/s", path}, "y\r");
    EXPECT_EQ(o.out, kCmosTitle + Question(path) +
                         "Saved 128 bytes of CMOS to " + path + ".\r\n")
        << path.size();
    EXPECT_EQ(o.exitCode, 0) << path.size();
    EXPECT_EQ(ReadFile(work + "/" + path), SavedDump(StartCmos())) << path.size();
    unlink((work + "/" + path).c_str());
  }
  EXPECT_EQ(Listing(work), std::set<std::string>{std::string(120, 'd')});
  EXPECT_EQ(Listing(work + "/" + std::string(120, 'd')), std::set<std::string>());
}

// A table and a file elsewhere that have the same inode number, on two
// file systems, are two files: the identity of a file is its device and
// its inode together.
TEST_F(WriteTarget, AFileWithATablesInodeNumberElsewhereIsNoTable) {
  std::string reason;
  if (!PrivateMounts(reason)) GTEST_SKIP() << reason;
  const std::string bin = box.programDir();
  const std::string program = ReadFile(bin + "/k7cmos");
  const std::string fsb = ReadFile(bin + "/fsball.txt");
  const std::string other = box.root() + "/other";
  mkdir(other.c_str(), 0755);
  Mount("tmpfs", bin, "tmpfs", 0, "size=64m");  // the sanitizers' k7cmos is over 1 MiB
  Mount("tmpfs", other, "tmpfs", 0, "size=1m");
  WriteFile(bin + "/fsball.txt", fsb);
  WriteFile(bin + "/k7cmos", program);
  chmod((bin + "/k7cmos").c_str(), 0755);
  struct stat table;
  ASSERT_EQ(stat((bin + "/fsball.txt").c_str(), &table), 0);
  // Files made on the other until one has the table's number.
  std::string twin;
  for (int i = 0; i < 100 && twin.empty(); ++i) {
    const std::string path = other + "/f" + std::to_string(i);
    WriteFile(path, kOld);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    if (st.st_ino == table.st_ino) twin = path;
    else unlink(path.c_str());
  }
  if (twin.empty()) GTEST_SKIP() << "no inode number shared by the two file systems";
  Outcome o = RunFresh({"/s", twin}, "y\r");
  EXPECT_EQ(o.out, kCmosTitle + Question(twin) + "Saved 128 bytes of CMOS to " +
                       twin + ".\r\n");
  EXPECT_EQ(o.exitCode, 0);
  EXPECT_EQ(ReadFile(twin), SavedDump(StartCmos()));
  EXPECT_EQ(ReadFile(bin + "/fsball.txt"), fsb);
}

// A link that another process swaps between a file that may be written and
// one that may not (a table; a file behind another user's link in a sticky
// directory everyone writes) while the runs go on: each run writes the one
// it found, never the other, or refuses; a "Saved" line is never a lie.
TEST_F(WriteTarget, ALinkSwappedWhileTheRunGoesOnNeverMovesTheWrite) {
  const std::string work = box.workDir();
  const std::string table = box.programDir() + "/fsball.txt";
  const std::string fsb = ReadFile(table);
  const std::string victim = box.root() + "/victim.txt";
  const std::string planted = work + "/shared/planted";
  struct Forbidden {
    std::string to;
    std::string reason;
  };
  std::vector<Forbidden> forbidden = {
      {"../bin/fsball.txt", "it is a table (fsball.txt or memall.txt)"}};
  if (geteuid() == 0) {
    mkdir((work + "/shared").c_str(), 01777);
    chmod((work + "/shared").c_str(), 01777);
    ASSERT_EQ(symlink(victim.c_str(), planted.c_str()), 0);
    ASSERT_EQ(lchown(planted.c_str(), kNobody, 0), 0);
    forbidden.push_back({"shared/planted", "Permission denied"});
  }
  WriteFile(victim, kOld);
  for (const Forbidden& f : forbidden) {
    SCOPED_TRACE(f.to);
    // The link is there before the first run: a run that found no file
    // would save a new one, or refuse one made meanwhile.
    ASSERT_EQ(symlink("ok.txt", (work + "/before.txt").c_str()), 0);
    pid_t swapper = fork();
    ASSERT_GE(swapper, 0);
    if (swapper == 0) {
      const std::string next = work + "/next", link = work + "/before.txt";
      for (;;)
        for (const std::string& to : {std::string("ok.txt"), f.to}) {
          if (symlink(to.c_str(), next.c_str()) == 0)
            rename(next.c_str(), link.c_str());
        }
    }
    int saved = 0, refused = 0;
    for (int run = 0; run < 300; ++run) {
      WriteFile(work + "/ok.txt", kOld);
      Outcome o = box.Run({"/s", "before.txt"}, "y\r");
      bool wasSaved = o.exitCode == 0;
      (wasSaved ? saved : refused) += 1;
      EXPECT_EQ(o.out, kCmosTitle + (wasSaved ? Question("before.txt") +
                                                   "Saved 128 bytes of CMOS to "
                                                   "before.txt.\r\n"
                                             : "Could not write before.txt: " +
                                                   f.reason + "\r\n"))
          << run;
      EXPECT_EQ(o.exitCode, wasSaved ? 0 : 1) << run;
      EXPECT_EQ(ReadFile(work + "/ok.txt"), wasSaved ? SavedDump(StartCmos()) : kOld)
          << run;
      EXPECT_EQ(ReadFile(table), fsb) << run;
      EXPECT_EQ(ReadFile(victim), kOld) << run;
      if (HasFailure()) break;
    }
    kill(swapper, SIGKILL);
    waitpid(swapper, nullptr, 0);
    // Both ways were taken: the swaps came while runs went on.
    EXPECT_GT(saved, 0);
    EXPECT_GT(refused, 0);
    unlink((work + "/before.txt").c_str());
    unlink((work + "/next").c_str());
  }
}

// The file replaced is the one found at the start: should the name lead to
// another by the time the new file is complete (put there, removed, or made
// where there was none), nothing is replaced. The run is stopped while it
// reads CMOS for the dump, between the two, and the name changed then.
TEST_F(WriteTarget, ATargetChangedMeanwhileIsNotReplaced) {
  const std::string work = box.workDir();
  const std::string target = work + "/before.txt";
  const struct {
    const char* name;
    bool existed;
    bool replacedBy;  // another file put there; otherwise removed or made
  } cases[] = {
      {"another file put in its place", true, true},
      {"the file removed", true, false},
      {"a file made where there was none", false, true},
  };
  box.environment = {{"K7TUNE_SIM_FAULT", "5 " + std::to_string(SIGSTOP)}};
  for (const auto& c : cases) {
    unlink(target.c_str());
    if (c.existed) WriteFile(target, kOld);
    unlink(box.tracePath().c_str());
    int inputPipe;
    pid_t pid = box.Start({"/s", "before.txt"}, inputPipe);
    // The yes to the question before an existing file is replaced.
    if (c.existed) ASSERT_EQ(write(inputPipe, "y\r", 2), 2);
    close(inputPipe);
    siginfo_t info = {};
    ASSERT_EQ(waitid(P_PID, static_cast<id_t>(pid), &info, WSTOPPED), 0);
    ASSERT_EQ(info.si_code, CLD_STOPPED) << c.name;
    if (c.replacedBy) {
      WriteFile(work + "/other", "other\r\n");
      ASSERT_EQ(rename((work + "/other").c_str(), target.c_str()), 0);
    } else {
      ASSERT_EQ(unlink(target.c_str()), 0);
    }
    kill(pid, SIGCONT);
    Outcome o = box.Wait(pid);
    EXPECT_EQ(o.out, kCmosTitle +
                         (c.existed ? Question("before.txt") : "") +
                         "Could not write before.txt: it changed meanwhile\r\n")
        << c.name;
    EXPECT_EQ(o.exitCode, 1) << c.name;
    EXPECT_EQ(Listing(work), c.replacedBy ? std::set<std::string>{"before.txt"}
                                          : std::set<std::string>())
        << c.name;
    if (c.replacedBy) EXPECT_EQ(ReadFile(target), "other\r\n") << c.name;
  }
}

// k7cmos /l writes the table beside the program: a table that is another
// user's link in a program directory that is sticky and everyone's to
// write is refused too, whether the kernel lets the read through or not
// (fs.protected_symlinks), and the file it leads to is kept; the caller's
// own link there is followed.
TEST_F(WriteTarget, TheTableWriteFollowsALinkOnlyWhereTheKernelsRuleAllows) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root: a link given to nobody";
  const std::string bin = box.programDir();
  const std::string link = bin + "/fsball.txt";
  const std::string table = box.root() + "/fsball.txt";
  const std::string fsb = ReadFile(link);
  ASSERT_EQ(rename(link.c_str(), table.c_str()), 0);
  ASSERT_EQ(symlink(table.c_str(), link.c_str()), 0);
  ASSERT_EQ(chmod(bin.c_str(), 01777), 0);
  WriteFile(box.workDir() + "/slow.txt", SavedDump(StartCmos(), "030214"));
  WriteFile(box.workDir() + "/fast.txt",
            SavedDump(Changed({{0x70, 0x07}}), "030214"));
  std::string section =
      "[030214] learned by k7cmos /l\r\nslow xxxxxxx0 xxxxxxxx\r\n"
      "fast xxxxxxx1 xxxxxxxx\r\n";
  for (int i = 0; i < 7; ++i) section += "- xxxxxxxx xxxxxxxx\r\n";
  // Refused before the section is shown, when the table is looked for.
  ASSERT_EQ(lchown(link.c_str(), kNobody, 0), 0);
  Outcome o = RunFresh({"/l", "fsb", "slow.txt", "fast.txt"}, "y\r");
  EXPECT_EQ(o.out, kCmosTitle + link + ": Permission denied\r\n");
  EXPECT_EQ(o.exitCode, 2);
  EXPECT_EQ(ReadFile(table), fsb);
  EXPECT_EQ(Listing(bin), (std::set<std::string>{"fsball.txt", "k7cmos",
                                                  "k7tune", "memall.txt"}));
  ASSERT_EQ(lchown(link.c_str(), 0, 0), 0);
  o = RunFresh({"/l", "fsb", "slow.txt", "fast.txt"}, "y\r");
  EXPECT_EQ(o.out, kCmosTitle + section +
                       "Picking: [030214] learned by k7cmos /l\r\n"
                       "Add this section to fsball.txt? (y/n): Added to " +
                       table + ".\r\n");
  EXPECT_EQ(o.exitCode, 0);
  EXPECT_EQ(ReadFile(table), fsb + section);
  EXPECT_EQ(LinkText(link), table);
}

}  // namespace

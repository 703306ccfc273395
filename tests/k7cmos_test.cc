// k7cmos on simulated boards: whole outputs, exit codes, files written,
// final CMOS bytes and the order of every CMOS access.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures.h"
#include "run_program.h"

namespace {

const std::string kHeader = "index  old -> new  bits 7..0            pattern\r\n";
const std::string kSame = "No byte of 0x0E-0x7F differs.\r\n";
// Every byte /r compares: 0x10-0x7F but the century.
std::string RestoreReads(const std::string& cmos) {
  return Reads(cmos, 0x10, 0x7F, 0x32);
}

std::string Replaced(std::string text, const std::string& from,
                     const std::string& to) {
  size_t at = text.find(from);
  if (at == std::string::npos) ADD_FAILURE() << "no " << from;
  else text.replace(at, from.size(), to);
  return text;
}

TEST_F(K7cmos, UsageWithoutAKnownMode) {
  const struct {
    std::vector<std::string> args;
    int exitCode;
  } cases[] = {
      {{}, 0},
      {{"/?"}, 0},
      {{"/?", "save.txt"}, 0},
      {{"/x"}, 1},
      {{"/X"}, 1},
      {{"/ss", "save.txt"}, 1},
      {{"/SS", "save.txt"}, 1},
      {{"/\x93", "save.txt"}, 1},  // 0x93 | 0x20 is 0xB3, no letter
      {{"-s", "save.txt"}, 1},
      {{"s", "save.txt"}, 1},
      {{"/tt"}, 1},
      // Where 1 is a result (/c, /t, /l), words the mode cannot take give 2.
      {{"/t", "a.txt"}, 2},
      {{"/T", std::string(300, 'x')}, 2},
      {{"/l", "fsbx", "a.txt", "b.txt"}, 2},
      {{"/L", "memory", "A2.txt", "A4.txt"}, 2},
      {{"/s"}, 1},
      {{"/r"}, 1},
      {{"/c"}, 2},
      {{"/s", "a.txt", "b.txt"}, 1},
      {{"/r", "a.txt", "b.txt"}, 1},
      {{"/c", "a.txt", "b.txt", "c.txt"}, 2},
      {{"save.txt"}, 1},
      // On a host a blank is part of a word, not between two.
      {{"/s save.txt"}, 1},
      {{"/s", std::string(300, 'x'), "b.txt"}, 1},
  };
  for (const auto& c : cases) {
    Outcome o = RunFresh(c.args, "");
    std::string where = c.args.empty() ? "none" : c.args[0];
    EXPECT_EQ(o.out, kCmosTitle + kCmosUsage) << where;
    EXPECT_EQ(o.err, "") << where;
    EXPECT_EQ(o.exitCode, c.exitCode) << where;
    EXPECT_EQ(box.Trace(), "") << where;
  }
  EXPECT_EQ(Listing(box.workDir()), std::set<std::string>());
}

// On a host each argument is one word: a path may hold blanks, as the
// mount point of a USB stick often does.
TEST_F(K7cmos, PathsWithBlanksAreOneWord) {
  mkdir((box.workDir() + "/USB DISK").c_str(), 0755);
  const std::string path = "USB DISK/before 1.txt";
  Outcome o = RunFresh({"/s", path}, "");
  EXPECT_EQ(o.out, kCmosTitle + "Saved 128 bytes of CMOS to " + path + ".\r\n");
  EXPECT_EQ(o.exitCode, 0);
  EXPECT_EQ(ReadFile(box.workDir() + "/" + path), SavedDump(StartCmos()));
  EXPECT_EQ(Listing(box.workDir() + "/USB DISK"),
            std::set<std::string>{"before 1.txt"});
  o = RunFresh({"/c", path}, "");
  EXPECT_EQ(o.out, kCmosTitle + kSame);
  EXPECT_EQ(o.exitCode, 0);
  o = RunFresh({"/c", path, " " + path.substr(0, 8) + "/../" + path}, "");
  EXPECT_EQ(o.exitCode, 2);
  EXPECT_EQ(o.out, kCmosTitle + " USB DISK/../" + path +
                       ": No such file or directory\r\n");
  o = RunFresh({"/r", path}, "");
  EXPECT_EQ(o.out, kCmosTitle + "CMOS already matches " + path + ".\r\n");
  EXPECT_EQ(o.exitCode, 0);
}

// A file name longer than the program can hold (255 characters) is
// refused, never cut and then used: cut, the name below would be save.txt.
TEST_F(K7cmos, FileNamesLongerThan255CharactersAreRefused) {
  ASSERT_EQ(RunFresh({"/s", "save.txt"}, "").exitCode, 0);
  std::string dots;
  for (int i = 0; i < 122; ++i) dots += "./";
  const std::string cut = dots + "save.txt";  // 252 characters
  const std::string name = cut + "/" + std::string(47, 'x');  // 300
  const struct {
    std::vector<std::string> args;
    int exitCode;
  } cases[] = {
      {{"/c", name}, 2},
      {{"/c", ".///" + cut}, 2},  // 256 characters
      {{"/c", "save.txt", name}, 2},
      {{"/c", name, "save.txt"}, 2},
      {{"/s", name}, 1},
      {{"/r", name}, 1},
  };
  for (const auto& c : cases) {
    Outcome o = RunFresh(c.args, "y\r");
    EXPECT_EQ(o.out, kCmosTitle + "File name too long.\r\n") << c.args[0];
    EXPECT_EQ(o.err, "") << c.args[0];
    EXPECT_EQ(o.exitCode, c.exitCode) << c.args[0];
    EXPECT_EQ(box.Trace(), "") << c.args[0];
  }
  EXPECT_EQ(Listing(box.workDir()), std::set<std::string>{"save.txt"});
  // 255 characters are taken whole.
  Outcome o = RunFresh({"/c", ".//" + cut}, "");
  EXPECT_EQ(o.out, kCmosTitle + kSame);
  EXPECT_EQ(o.exitCode, 0);
}

// Each mode in upper case does what it does in lower case: the same output,
// exit code, CMOS accesses and saved file.
TEST_F(K7cmos, ModesInEitherCase) {
  RunFresh({"/s", "before.txt"}, "");
  box.WriteBoard(Changed({{0x70, 0x07}}), Firmware("05/17/02"));
  const std::vector<std::vector<std::string>> runs = {
      {"/S", "saved.txt"}, {"/C", "before.txt"}, {"/T"}, {"/R", "before.txt"}};
  for (const auto& upper : runs) {
    std::vector<std::string> lower = upper;
    lower[0][1] = static_cast<char>(lower[0][1] | 0x20);
    box.WriteBoard(Changed({{0x70, 0x07}}), Firmware("05/17/02"));
    unlink((box.workDir() + "/saved.txt").c_str());
    Outcome want = RunFresh(lower, "y\r\n");
    std::string wantTrace = box.Trace();
    std::string saved = upper.size() > 1 ? ReadFile(box.workDir() + "/" + upper[1]) : "";
    box.WriteBoard(Changed({{0x70, 0x07}}), Firmware("05/17/02"));
    unlink((box.workDir() + "/saved.txt").c_str());
    Outcome o = RunFresh(upper, "y\r\n");
    EXPECT_NE(want.out, kCmosTitle + kCmosUsage) << upper[0];
    EXPECT_EQ(o.out, want.out) << upper[0];
    EXPECT_EQ(o.err, want.err) << upper[0];
    EXPECT_EQ(o.exitCode, want.exitCode) << upper[0];
    EXPECT_EQ(box.Trace(), wantTrace) << upper[0];
    if (upper.size() > 1)
      EXPECT_EQ(ReadFile(box.workDir() + "/" + upper[1]), saved) << upper[0];
  }
}

// The saved block is the one k7tune /d shows, after the version line.
TEST_F(K7cmos, SaveWritesTheVersionAndTheDumpBlock) {
  const std::string dShows = RunTune({"/d"}, "").out.substr(kHead.size());
  for (const std::string& before : {std::string(), std::string(70000, 'x')}) {
    if (!before.empty()) WriteFile(box.workDir() + "/save.txt", before);
    Outcome o = RunFresh({"/s", "save.txt"}, "y\r");
    EXPECT_EQ(o.out, kCmosTitle +
                         (before.empty() ? ""
                                         : "save.txt is not a CMOS dump. "
                                           "Replace it? (y/n): ") +
                         "Saved 128 bytes of CMOS to save.txt.\r\n");
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(o.exitCode, 0);
    EXPECT_EQ(ReadFile(box.workDir() + "/save.txt"), SavedDump(StartCmos()));
    EXPECT_EQ(ReadFile(box.workDir() + "/save.txt"),
              "Bios version: 020517\r\n" + dShows);
    EXPECT_EQ(box.Trace(), Reads(StartCmos(), 0x00, 0x7F));
    EXPECT_EQ(Listing(box.workDir()), std::set<std::string>{"save.txt"});
  }
  EXPECT_EQ(box.Cmos(), StartCmos());
}

// An existing file may be the only way back: it is named as a restore
// would read it, and replaced only after y or Y and Enter. Anything else,
// the end of the input included, keeps it and fails the save.
TEST_F(K7cmos, SaveOverAFileAsksFirst) {
  const std::string saved = SavedDump(StartCmos());
  const struct {
    const char* name;
    std::string file;
    std::string what;  // after "save.txt "
  } files[] = {
      {"this board's", SavedDump(Changed({{0x70, 0x07}})),
       "is a CMOS dump of BIOS 020517."},
      {"another BIOS's", SavedDump(StartCmos(), "030101"),
       "is a CMOS dump of BIOS 030101."},
      {"no version", saved.substr(saved.find("\r\n") + 2),
       "is a CMOS dump without a BIOS version."},
      {"text", "OLD\r\n", "is not a CMOS dump."},
      {"empty", "", "is not a CMOS dump."},
      {"cut", saved.substr(0, saved.size() - 60), "is not a CMOS dump."},
  };
  const struct {
    std::string answer;
    bool yes;
  } answers[] = {{"y\r", true},  {"Y\r\n", true}, {"n\r", false},
                 {"", false},     {"y\n", false},   {"yes\r", false},
                 {" y\r", false}, {"\x1A", false}};
  const std::string path = box.workDir() + "/save.txt";
  for (const auto& f : files) {
    for (const auto& a : answers) {
      const std::string where =
          std::string(f.name) + " " + testing::PrintToString(a.answer);
      WriteFile(path, f.file);
      Outcome o = RunFresh({"/s", "save.txt"}, a.answer);
      EXPECT_EQ(o.out, kCmosTitle + "save.txt " + f.what +
                           " Replace it? (y/n): " +
                           (a.yes ? "Saved 128 bytes of CMOS to save.txt.\r\n"
                                  : "Nothing written: save.txt is kept.\r\n"))
          << where;
      EXPECT_EQ(o.exitCode, a.yes ? 0 : 1) << where;
      EXPECT_EQ(ReadFile(path), a.yes ? saved : f.file) << where;
      // A no reads no CMOS at all.
      EXPECT_EQ(box.Trace(), a.yes ? Reads(StartCmos(), 0x00, 0x7F) : "")
          << where;
      EXPECT_EQ(Listing(box.workDir()), std::set<std::string>{"save.txt"})
          << where;
    }
  }
}

// The answer may take long: the file is looked at again just before the
// replace, and one that is no longer what the question named (another
// file in its place, written to meanwhile, or gone) is kept as it is now.
TEST_F(K7cmos, SaveOverAFileChangedDuringTheQuestionWritesNothing) {
  const std::string work = box.workDir();
  const std::string path = work + "/save.txt";
  const std::string asked =
      kCmosTitle + "save.txt is not a CMOS dump. Replace it? (y/n): ";
  enum Change { kReplaced, kWritten, kRemoved };
  for (Change change : {kReplaced, kWritten, kRemoved}) {
    const std::string where = std::to_string(change);
    WriteFile(path, "old\r\n");
    unlink(box.tracePath().c_str());
    int input;
    pid_t pid = box.Start({"/s", "save.txt"}, input);
    bool shown = box.AwaitOutputEnding(asked);
    std::string now = "other\r\n";
    if (change == kReplaced) {
      WriteFile(work + "/other", now);
      rename((work + "/other").c_str(), path.c_str());
    } else if (change == kWritten) {
      WriteFile(path, now);
    } else {
      unlink(path.c_str());
    }
    ssize_t sent = write(input, "y\r", 2);
    close(input);
    Outcome o = box.Wait(pid);
    ASSERT_TRUE(shown) << where << ": the question never came";
    EXPECT_EQ(sent, 2) << where;
    EXPECT_EQ(o.out, asked + "Could not write save.txt: it changed meanwhile\r\n")
        << where;
    EXPECT_EQ(o.exitCode, 1) << where;
    if (change == kRemoved) {
      EXPECT_EQ(Listing(work), std::set<std::string>()) << where;
    } else {
      EXPECT_EQ(ReadFile(path), now) << where;
      EXPECT_EQ(Listing(work), std::set<std::string>{"save.txt"}) << where;
    }
  }
}

// The temporary file lies beside the target, so that it can be renamed.
TEST_F(K7cmos, SaveIntoAnotherDirectoryLeavesNothingElse) {
  mkdir((box.workDir() + "/sub").c_str(), 0755);
  const std::string target = box.root() + "/board2/x";
  mkdir((box.root() + "/board2").c_str(), 0755);
  for (const std::string& path : {std::string("sub/save.txt"), target}) {
    Outcome o = RunFresh({"/s", path}, "");
    EXPECT_EQ(o.out, kCmosTitle + "Saved 128 bytes of CMOS to " + path + ".\r\n");
    EXPECT_EQ(o.exitCode, 0);
    EXPECT_EQ(ReadFile(path[0] == '/' ? path : box.workDir() + "/" + path),
              SavedDump(StartCmos()));
  }
  EXPECT_EQ(Listing(box.workDir()), std::set<std::string>{"sub"});
  EXPECT_EQ(Listing(box.workDir() + "/sub"), std::set<std::string>{"save.txt"});
  EXPECT_EQ(Listing(box.root() + "/board2"), std::set<std::string>{"x"});
}

TEST_F(K7cmos, SaveFailureLeavesTheOldFileAndNoOther) {
  mkdir((box.workDir() + "/sub").c_str(), 0755);
  // Both refused before CMOS is read.
  const struct {
    std::string path;
    std::string line;
  } cases[] = {
      {"none/save.txt",
       "Could not write none/save.txt: No such file or directory\r\n"},
      {"sub", "Could not write sub: Is a directory\r\n"},
      {"sub/", "Could not write sub/: Is a directory\r\n"},
      {".", "Could not write .: Is a directory\r\n"},
  };
  for (const auto& c : cases) {
    Outcome o = RunFresh({"/s", c.path}, "");
    EXPECT_EQ(o.out, kCmosTitle + c.line) << c.path;
    EXPECT_EQ(o.exitCode, 1) << c.path;
    EXPECT_EQ(box.Trace(), "") << c.path;
    EXPECT_EQ(Listing(box.workDir()), std::set<std::string>{"sub"}) << c.path;
  }
  EXPECT_EQ(Listing(box.workDir() + "/sub"), std::set<std::string>());
}

std::string LinkTarget(const std::string& link) {
  char to[4096];
  ssize_t n = readlink(link.c_str(), to, sizeof to);
  return n < 0 ? "(no link)" : std::string(to, static_cast<size_t>(n));
}

// A link is followed to its end and the file there replaced, the new file
// made beside it; the links stay as they were. A link to nothing, a loop
// or a read-only file at the end is refused, and nothing is left behind.
TEST_F(K7cmos, SaveThroughALinkWritesWhereItPoints) {
  const std::string stick = box.root() + "/stick";
  const std::string work = box.workDir();
  mkdir(stick.c_str(), 0755);
  WriteFile(stick + "/before.txt", "old\r\n");
  WriteFile(stick + "/ro.txt", "kept\r\n");
  chmod((stick + "/ro.txt").c_str(), 0444);
  const std::pair<std::string, std::string> links[] = {
      {"before.txt", "../stick/before.txt"},
      {"chain", "before.txt"},  // a link to a link, from its own directory
      {"abs", stick + "/before.txt"},
      {"dangling", "../stick/none.txt"},
      {"ro", "../stick/ro.txt"},
      {"loop1", "loop2"},
      {"loop2", "loop1"},
  };
  for (const auto& l : links)
    ASSERT_EQ(symlink(l.second.c_str(), (work + "/" + l.first).c_str()), 0);
  const struct {
    const char* name;
    std::string line;  // after "Could not write NAME: "; empty when saved
  } cases[] = {
      {"before.txt", ""},
      {"chain", ""},
      {"abs", ""},
      {"dangling", "No such file or directory"},
      {"ro", "Permission denied"},
      {"loop1", "Too many levels of symbolic links"},
  };
  for (const auto& c : cases) {
    WriteFile(stick + "/before.txt", "old\r\n");
    Outcome o = RunFresh({"/s", c.name}, "y\r");
    std::string name = c.name;
    // An existing file at the end is asked for, a read-only one too: its
    // refusal comes with the replace.
    bool asked = c.line.empty() || name == "ro";
    EXPECT_EQ(o.out, kCmosTitle +
                         (asked ? name + " is not a CMOS dump. Replace it? "
                                         "(y/n): "
                                : "") +
                         (c.line.empty()
                                      ? "Saved 128 bytes of CMOS to " + name + ".\r\n"
                                      : "Could not write " + name + ": " + c.line + "\r\n"))
        << name;
    EXPECT_EQ(o.exitCode, c.line.empty() ? 0 : 1) << name;
    EXPECT_EQ(ReadFile(stick + "/before.txt"),
              c.line.empty() ? SavedDump(StartCmos()) : "old\r\n")
        << name;
    EXPECT_EQ(ReadFile(stick + "/ro.txt"), "kept\r\n") << name;
    EXPECT_EQ(Listing(stick), (std::set<std::string>{"before.txt", "ro.txt"}))
        << name;
    EXPECT_EQ(Listing(work), (std::set<std::string>{"abs", "before.txt", "chain",
                                                    "dangling", "loop1", "loop2",
                                                    "ro"}))
        << name;
    for (const auto& l : links)
      EXPECT_EQ(LinkTarget(work + "/" + l.first), l.second) << name;
  }
}

// The tables beside the program are refused however the path names them
// (through another directory, a link, a second hard link); a copy of a
// table elsewhere is just a file.
TEST_F(K7cmos, SaveRefusesTheProgramsTables) {
  const std::string bin = box.programDir();
  const std::string fsb = ReadFile(bin + "/fsball.txt");
  const std::string mem = ReadFile(bin + "/memall.txt");
  ASSERT_EQ(symlink("../bin/fsball.txt", (box.workDir() + "/table").c_str()), 0);
  ASSERT_EQ(link((bin + "/memall.txt").c_str(), (box.workDir() + "/hard").c_str()), 0);
  const std::set<std::string> binFiles = Listing(bin);
  for (const std::string& path :
       {bin + "/fsball.txt", std::string("../bin/memall.txt"),
        std::string("../bin/./fsball.txt"), std::string("table"),
        std::string("hard")}) {
    Outcome o = RunFresh({"/s", path}, "");
    EXPECT_EQ(o.out, kCmosTitle + "Could not write " + path +
                         ": it is a table (fsball.txt or memall.txt)\r\n")
        << path;
    EXPECT_EQ(o.exitCode, 1) << path;
    EXPECT_EQ(box.Trace(), "") << path;
    EXPECT_EQ(ReadFile(bin + "/fsball.txt"), fsb) << path;
    EXPECT_EQ(ReadFile(bin + "/memall.txt"), mem) << path;
    EXPECT_EQ(Listing(bin), binFiles) << path;
  }
  // A table copied from a DOS disk, under its upper-case name.
  ASSERT_EQ(rename((bin + "/memall.txt").c_str(), (bin + "/MEMALL.TXT").c_str()), 0);
  Outcome o = RunFresh({"/s", "../bin/MEMALL.TXT"}, "");
  EXPECT_EQ(o.out, kCmosTitle + "Could not write ../bin/MEMALL.TXT: it is a "
                                "table (fsball.txt or memall.txt)\r\n");
  EXPECT_EQ(ReadFile(bin + "/MEMALL.TXT"), mem);
  WriteFile(box.workDir() + "/fsball.txt", fsb);
  o = RunFresh({"/s", "fsball.txt"}, "y\r");
  EXPECT_EQ(o.exitCode, 0);
  EXPECT_EQ(ReadFile(box.workDir() + "/fsball.txt"), SavedDump(StartCmos()));
}

TEST_F(K7cmos, SaveChangeCompareRestoreCompare) {
  ASSERT_EQ(RunFresh({"/s", "save.txt"}, "").exitCode, 0);
  // 100MHz: 0x70 bits 2 and 1 cleared, the checksum down by 6.
  ASSERT_EQ(RunTune({"/i"}, "1\r\n\r\n").exitCode, 0);
  const std::string changed = Changed({{0x70, 0x00}, {0x3F, 0x27}});
  ASSERT_EQ(box.Cmos(), changed);

  Outcome o = RunFresh({"/c", "save.txt"}, "");
  EXPECT_EQ(o.out, kCmosTitle + kHeader +
                       "0x3F   2D -> 27   00101101 -> 00100111  xxxx0x1x"
                       "  checksum\r\n"
                       "0x70   06 -> 00   00000110 -> 00000000  xxxxx00x\r\n");
  EXPECT_EQ(o.exitCode, 1);
  EXPECT_EQ(box.Trace(), Reads(changed, 0x0E, 0x7F));

  o = RunFresh({"/r", "save.txt"}, "y\r");
  EXPECT_EQ(o.out, kCmosTitle + kHeader +
                       "0x3F   27 -> 2D   00100111 -> 00101101  xxxx1x0x"
                       "  checksum\r\n"
                       "0x70   00 -> 06   00000000 -> 00000110  xxxxx11x\r\n"
                       "Write these 2 bytes? (y/n): "
                       "Restored 2 bytes; CMOS now matches save.txt.\r\n");
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.exitCode, 0);
  EXPECT_EQ(box.Trace(), RestoreReads(changed) + "W 70 06\nW 3F 2D\n" +
                             RestoreReads(StartCmos()));
  EXPECT_EQ(box.Cmos(), StartCmos());

  o = RunFresh({"/c", "save.txt"}, "");
  EXPECT_EQ(o.out, kCmosTitle + kSame);
  EXPECT_EQ(o.exitCode, 0);

  o = RunFresh({"/r", "save.txt"}, "");
  EXPECT_EQ(o.out, kCmosTitle + "CMOS already matches save.txt.\r\n");
  EXPECT_EQ(o.exitCode, 0);
  EXPECT_EQ(box.Trace(), RestoreReads(StartCmos()));
}

// The board after a change of everything /r may and may not write; the
// file holds StartCmos().
std::string Disturbed() {
  return Changed({{0x0E, 0x99}, {0x0F, 0x05}, {0x10, 0x01}, {0x2E, 0x12},
                  {0x2F, 0x34}, {0x32, 0x20}, {0x3E, 0x00}, {0x40, 0x55},
                  {0x7F, 0x00}});
}
const std::string kDisturbedList =
    kHeader +
    "0x10   01 -> 00   00000001 -> 00000000  xxxxxxx0\r\n"
    "0x2E   12 -> 00   00010010 -> 00000000  xxx0xx0x  checksum\r\n"
    "0x2F   34 -> 00   00110100 -> 00000000  xx00x0xx  checksum\r\n"
    "0x3E   00 -> 0C   00000000 -> 00001100  xxxx11xx  checksum\r\n"
    "0x40   55 -> 00   01010101 -> 00000000  x0x0x0x0\r\n"
    "0x7F   00 -> EE   00000000 -> 11101110  111x111x\r\n"
    "Write these 6 bytes? (y/n): ";

// Data bytes ascending, then the checksums; the status bytes and the
// century stay as the board has them, though the file's century (19) is
// another non-zero one.
TEST_F(K7cmos, RestoreWritesDataThenChecksumsOnly) {
  WriteFile(box.workDir() + "/save.txt", SavedDump(Changed({{0x32, 0x19}})));
  for (const std::string& answer : {"y\r", "Y\r\n", "y\r\x1A", "y\rmore\r"}) {
    box.WriteBoard(Disturbed(), Firmware("05/17/02"));
    Outcome o = RunFresh({"/r", "save.txt"}, answer);
    EXPECT_EQ(o.out, kCmosTitle + kDisturbedList +
                         "Restored 6 bytes; CMOS now matches save.txt.\r\n");
    EXPECT_EQ(o.exitCode, 0);
    const std::string restored =
        Changed({{0x0E, 0x99}, {0x0F, 0x05}, {0x32, 0x20}});
    EXPECT_EQ(box.Trace(), RestoreReads(Disturbed()) +
                               "W 10 00\nW 40 00\nW 7F EE\n"
                               "W 2E 00\nW 2F 00\nW 3E 0C\n" +
                               RestoreReads(restored));
    EXPECT_EQ(box.Cmos(), restored);
  }
}

TEST_F(K7cmos, RestoreAnsweredOtherwiseWritesNothing) {
  WriteFile(box.workDir() + "/save.txt", SavedDump(StartCmos()));
  box.WriteBoard(Disturbed(), Firmware("05/17/02"));
  // Only "y" or "Y" ended by Enter is a yes: not with anything around it,
  // not ended by a lone LF or by the end of the input.
  const std::string answers[] = {
      "n\r",   "N\r",   "",       "\r",       "yes\r",   "y y\r",
      "Y n\r", "1\r",   "j\r",     " y \r",    " y\r",    "y \r",
      "\ty\r",  "\ny\r",  "y\n",     "y\n\r",   "y",       "Y",
      "y\x1A",  "y\x1A\r", std::string("\0y\r", 3), std::string("y\0\r", 3),
  };
  for (const std::string& answer : answers) {
    Outcome o = RunFresh({"/r", "save.txt"}, answer);
    EXPECT_EQ(o.out, kCmosTitle + kDisturbedList +
                         "Nothing written. Type y and Enter to write them.\r\n")
        << testing::PrintToString(answer);
    EXPECT_EQ(o.exitCode, 0) << testing::PrintToString(answer);
    EXPECT_EQ(box.Trace(), RestoreReads(Disturbed()))
        << testing::PrintToString(answer);
  }
  EXPECT_EQ(box.Cmos(), Disturbed());
}

// cmos.bin without write permission: the ports swallow the writes.
TEST_F(K7cmos, RestoreThatDoesNotTakeNamesEachByte) {
  WriteFile(box.workDir() + "/save.txt", SavedDump(StartCmos()));
  box.WriteBoard(Disturbed(), Firmware("05/17/02"));
  chmod((box.boardDir() + "/cmos.bin").c_str(), 0444);
  Outcome o = RunFresh({"/r", "save.txt"}, "y\r");
  EXPECT_EQ(o.out, kCmosTitle + kDisturbedList +
                       "0x10: wrote 00, reads 01\r\n"
                       "0x2E: wrote 00, reads 12\r\n"
                       "0x2F: wrote 00, reads 34\r\n"
                       "0x3E: wrote 0C, reads 00\r\n"
                       "0x40: wrote 00, reads 55\r\n"
                       "0x7F: wrote EE, reads 00\r\n");
  EXPECT_EQ(o.exitCode, 1);
  EXPECT_EQ(box.Cmos(), Disturbed());
}

TEST_F(K7cmos, RestoreRefusesAnotherVersion) {
  const std::string saved = SavedDump(StartCmos());
  const struct {
    const char* name;
    std::string file;
    std::string line;
  } cases[] = {
      {"other", SavedDump(StartCmos(), "030101"),
       "Bios versions differ: 030101 in save.txt, 020517 on the board\r\n"},
      {"none", saved.substr(saved.find("\r\n") + 2),
       "Bios versions differ: none in save.txt, 020517 on the board\r\n"},
  };
  box.WriteBoard(Disturbed(), Firmware("05/17/02"));
  for (const auto& c : cases) {
    WriteFile(box.workDir() + "/save.txt", c.file);
    Outcome o = RunFresh({"/r", "save.txt"}, "y\r");
    EXPECT_EQ(o.out, kCmosTitle + c.line + "Nothing written.\r\n") << c.name;
    EXPECT_EQ(o.exitCode, 1) << c.name;
    EXPECT_EQ(box.Trace(), "") << c.name;
  }
  EXPECT_EQ(box.Cmos(), Disturbed());
}

// What is wrong with the file, named before any CMOS access: exit 1 for
// /r, 2 for /c (as cmp does).
TEST_F(K7cmos, MalformedOrUnreadableFilesAreRefused) {
  const std::string saved = SavedDump(StartCmos());
  const std::string row30 = saved.substr(saved.find("30 - "), 55);
  const std::string row20 = saved.substr(saved.find("20 - "), 55);
  const struct {
    const char* name;
    std::string file;  // none written when empty
    std::string reason;
  } cases[] = {
      {"missing", "", "No such file or directory"},
      {"no_dump", "Bios version: 020517\r\nhello\r\n", "no CMOS dump in the file"},
      {"row_missing", Replaced(saved, row30, ""), "row 30 missing"},
      {"row_out_of_order", Replaced(saved, row30, row20), "row 20 out of order"},
      {"bad_cell", Replaced(saved, "70 - 06", "70 - 0g"), "bad cell 00 in row 70"},
      {"lower_case", Replaced(saved, "0C 2D", "0c 2D"), "bad cell 0E in row 30"},
      {"short_row", Replaced(saved, "00 EE \r\n", "00 \r\n"),
       "bad cell 0F in row 70"},
      {"cut", saved.substr(0, saved.size() - 60), "bad cell 0F in row 60"},
      {"seventeen_cells", Replaced(saved, "00 EE \r\n", "00 EE 00 \r\n"),
       "more than 16 cells in row 70"},
      // The second begins at line 14, after the first's 13.
      {"two_dumps", saved + saved, "a second dump at line 14"},
      {"two_dumps_apart", saved + "\r\n" + SavedDump(Disturbed()),
       "a second dump at line 15"},
      {"too_large", std::string(65537 - saved.size(), '\n') + saved,
       "larger than 64 KiB"},
  };
  box.WriteBoard(Disturbed(), Firmware("05/17/02"));
  for (const auto& c : cases) {
    unlink((box.workDir() + "/save.txt").c_str());
    if (!c.file.empty()) WriteFile(box.workDir() + "/save.txt", c.file);
    for (const char* mode : {"/r", "/c"}) {
      std::string where = std::string(c.name) + " " + mode;
      Outcome o = RunFresh({mode, "save.txt"}, "y\r");
      EXPECT_EQ(o.out, kCmosTitle + "save.txt: " + c.reason + "\r\n") << where;
      EXPECT_EQ(o.exitCode, mode[1] == 'r' ? 1 : 2) << where;
      EXPECT_EQ(box.Trace(), "") << where;
    }
  }
  mkdir((box.workDir() + "/dir").c_str(), 0755);
  Outcome o = RunFresh({"/c", "dir"}, "");
  EXPECT_EQ(o.out, kCmosTitle + "dir: Is a directory\r\n");
  EXPECT_EQ(o.exitCode, 2);
  EXPECT_EQ(box.Cmos(), Disturbed());
}

// What k7tune /d captured, an editor's LF line ends, a trailing Ctrl-Z and
// a file just under the limit all read as the dump they hold.
TEST_F(K7cmos, DumpsAsTheyComeAreRead) {
  const std::string saved = SavedDump(StartCmos());
  std::string lf;
  for (char c : saved)
    if (c != '\r') lf += c;
  const std::string cases[] = {
      RunTune({"/d"}, "").out,
      lf,
      saved + "\x1A",
      saved + "\x1A" + "garbage",
      std::string(65536 - saved.size(), '\n') + saved,
  };
  for (const std::string& file : cases) {
    WriteFile(box.workDir() + "/save.txt", file);
    Outcome o = RunFresh({"/c", "save.txt"}, "");
    EXPECT_EQ(o.out, kCmosTitle + kSame) << file.size();
    EXPECT_EQ(o.exitCode, 0) << file.size();
  }
}

// Two files: no board at all; K7TUNE_BOARD empty would refuse any access.
TEST_F(K7cmos, CompareTwoFilesWithoutABoard) {
  const std::string data = std::string(K7TUNE_SOURCE_DIR) + "/tests/data/";
  WriteFile(box.workDir() + "/before.txt", ReadFile(data + "dump-before.txt"));
  WriteFile(box.workDir() + "/after.txt", ReadFile(data + "dump-after.txt"));
  WriteFile(box.workDir() + "/other.txt",
            Replaced(ReadFile(data + "dump-after.txt"), "030214", "030301"));
  const std::string before = ReadFile(data + "dump-before.txt");
  WriteFile(box.workDir() + "/cut.txt", before.substr(0, before.size() - 60));
  box.environment = {{"K7TUNE_BOARD", ""}};
  const std::string changes =
      kHeader +
      "0x3F   2D -> CF   00101101 -> 11001111  110xxx1x  checksum\r\n"
      "0x57   4A -> 6A   01001010 -> 01101010  xx1xxxxx"
      "  template positions 3\r\n"
      "0x58   31 -> B3   00110001 -> 10110011  1xxxxx1x"
      "  template positions 9 15\r\n"
      "0x70   06 -> 07   00000110 -> 00000111  xxxxxxx1\r\n";
  const struct {
    std::vector<std::string> args;
    std::string out;
    int exitCode;
  } cases[] = {
      // The clock registers 0x00 and 0x0C differ too, and are left out.
      {{"/c", "before.txt", "after.txt"}, changes, 1},
      {{"/c", "before.txt", "before.txt"}, kSame, 0},
      // Another version tells more than the bytes, and the same bytes
      // do not hide it.
      {{"/c", "before.txt", "other.txt"},
       "Bios versions differ: 030214 in before.txt, 030301 in other.txt\r\n" +
           changes,
       3},
      {{"/c", "after.txt", "other.txt"},
       "Bios versions differ: 030214 in after.txt, 030301 in other.txt\r\n" +
           kSame,
       3},
      {{"/c", "before.txt", "cut.txt"}, "cut.txt: bad cell 0F in row 60\r\n", 2},
      {{"/c", "before.txt", "none.txt"},
       "none.txt: No such file or directory\r\n", 2},
      {{"/c", "none.txt", "before.txt"},
       "none.txt: No such file or directory\r\n", 2},
  };
  for (const auto& c : cases) {
    Outcome o = RunFresh(c.args, "");
    EXPECT_EQ(o.out, kCmosTitle + c.out) << c.args[2];
    EXPECT_EQ(o.err, "") << c.args[2];
    EXPECT_EQ(o.exitCode, c.exitCode) << c.args[2];
  }
  EXPECT_FALSE(Exists(box.tracePath()));
}

// A board that cannot be read, from the start or halfway through: for /c
// and /t that is no answer (2, as for a file or a table that cannot be
// read), never a difference or a warning; for /s and /r a failure (1).
TEST_F(K7cmos, BoardThatCannotBeReadIsNotADifference) {
  WriteFile(box.workDir() + "/save.txt", SavedDump(StartCmos()));
  const std::string cmos = box.boardDir() + "/cmos.bin";
  const struct {
    const char* mode;
    const char* board;  // K7TUNE_BOARD; the sandbox's board when null
    const char* fault;
    std::string err;
    int exitCode;
  } cases[] = {
      {"/c", "/nonexist", "", "k7cmos: /nonexist: no such board directory\n", 2},
      {"/c", nullptr, "5 truncate", "k7cmos: " + cmos + ": no longer 128 bytes long\n", 2},
      {"/s", "/nonexist", "", "k7cmos: /nonexist: no such board directory\n", 1},
      {"/r", "/nonexist", "", "k7cmos: /nonexist: no such board directory\n", 1},
      {"/r", nullptr, "5 remove", "k7cmos: " + cmos + ": removed while in use\n", 1},
      // For /t, as for a table it cannot use.
      {"/t", "/nonexist", "", "k7cmos: /nonexist: no such board directory\n", 2},
      {"/t", nullptr, "2 grow", "k7cmos: " + cmos + ": no longer 128 bytes long\n", 2},
  };
  for (const auto& c : cases) {
    box.WriteBoard(Changed({{0x40, 0x55}}), Firmware("05/17/02"));
    box.environment = {{"K7TUNE_SIM_FAULT", c.fault}};
    if (c.board != nullptr) box.environment.push_back({"K7TUNE_BOARD", c.board});
    std::vector<std::string> args = {c.mode};
    if (c.mode[1] != 't') args.push_back(c.mode[1] == 's' ? "new.txt" : "save.txt");
    Outcome o = RunFresh(args, "y\r");
    std::string where = std::string(c.mode) + " " + c.fault;
    EXPECT_EQ(o.out, "") << where;
    EXPECT_EQ(o.err, c.err) << where;
    EXPECT_EQ(o.exitCode, c.exitCode) << where;
  }
  EXPECT_EQ(Listing(box.workDir()), std::set<std::string>{"save.txt"});
  box.environment = {{"K7TUNE_BOARD", "/nonexist"}};
  box.programName = "k7tune";
  Outcome o = box.Run({"/d"}, "");
  EXPECT_EQ(o.err, "k7tune: /nonexist: no such board directory\n");
  EXPECT_EQ(o.exitCode, 1);
}

// Against the board: its version first when it differs, then the bytes.
TEST_F(K7cmos, CompareWithTheBoardShowsItsVersion) {
  WriteFile(box.workDir() + "/save.txt",
            SavedDump(Changed({{0x0E, 0x10}, {0x00, 0x59}}), "030101"));
  Outcome o = RunFresh({"/c", "save.txt"}, "");
  EXPECT_EQ(o.out, kCmosTitle +
                       "Bios versions differ: 030101 in save.txt, 020517 on "
                       "the board\r\n" +
                       kHeader +
                       "0x0E   10 -> 11   00010000 -> 00010001  xxxxxxx1\r\n");
  EXPECT_EQ(o.exitCode, 3);
  EXPECT_EQ(box.Trace(), Reads(StartCmos(), 0x0E, 0x7F));
  // No version line: no backup of this board either, whatever the bytes.
  const std::string saved = SavedDump(StartCmos());
  WriteFile(box.workDir() + "/save.txt", saved.substr(saved.find("\r\n") + 2));
  o = RunFresh({"/c", "save.txt"}, "");
  EXPECT_EQ(o.out, kCmosTitle +
                       "Bios versions differ: none in save.txt, 020517 on "
                       "the board\r\n" + kSame);
  EXPECT_EQ(o.exitCode, 3);
}

}  // namespace

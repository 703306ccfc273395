// Files that fail: bios.bin that cannot be written whole, standard output
// that cannot take the text, and table files that are not what they should
// be. None of them crashes the program, loses a bios.bin, leaves a
// temporary file or writes a CMOS byte.
#include <errno.h>
#include <sched.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "../src/testing/case_name.h"
#include "fixtures.h"

namespace {

const std::string kOld = "old image";

class FirmwareDump : public K7tune {
 protected:
  // Runs /b with an old bios.bin in place (or none) and checks what a
  // failed dump must leave: the old file untouched and nothing else.
  void ExpectFailure(const std::string& message, bool oldImage = true) {
    const std::string image = box.workDir() + "/bios.bin";
    if (oldImage && !Exists(image)) WriteFile(image, kOld);
    Outcome o = box.Run({"/b"}, "");
    EXPECT_EQ(o.out, kHead + "Could not write bios.bin: " + message + "\r\n");
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(o.exitCode, 1);
    if (oldImage) EXPECT_EQ(ReadFile(image), kOld);
    EXPECT_EQ(Listing(box.workDir()),
              oldImage ? std::set<std::string>{"bios.bin"} : std::set<std::string>{});
  }

  // Gives the test process a mount namespace of its own, so that it may
  // mount over the sandbox; false (and a reason) where it may not.
  bool PrivateMounts(std::string& reason) {
    if (unshare(CLONE_NEWNS) != 0 ||
        mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      reason = std::string("no private mount namespace: ") + strerror(errno);
      return false;
    }
    return true;
  }
  void TearDown() override {
    if (mounted) umount2(box.workDir().c_str(), MNT_DETACH);
  }
  bool mounted = false;
};

// SIGXFSZ must not kill the program halfway: the write fails with EFBIG.
TEST_F(FirmwareDump, FileSizeLimit) {
  box.fileSizeLimit = 40000;
  ExpectFailure("File too large");
  unlink((box.workDir() + "/bios.bin").c_str());
  ExpectFailure("File too large", false);
}

TEST_F(FirmwareDump, FullFileSystem) {
  std::string reason;
  if (!PrivateMounts(reason)) GTEST_SKIP() << reason;
  ASSERT_EQ(mount("tmpfs", box.workDir().c_str(), "tmpfs", 0, "size=48k"), 0)
      << strerror(errno);
  mounted = true;
  ExpectFailure("No space left on device");
}

// The directory mounted read-only binds root too, which mode bits do not.
TEST_F(FirmwareDump, ReadOnlyDirectory) {
  std::string reason;
  if (!PrivateMounts(reason)) GTEST_SKIP() << reason;
  WriteFile(box.workDir() + "/bios.bin", kOld);
  const std::string work = box.workDir();
  const char* dir = work.c_str();
  ASSERT_EQ(mount(dir, dir, nullptr, MS_BIND, nullptr), 0) << strerror(errno);
  mounted = true;
  ASSERT_EQ(mount(nullptr, dir, nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr),
            0) << strerror(errno);
  ExpectFailure("Read-only file system");
}

// Output that cannot be written ends the run before bios.bin is touched,
// and before any CMOS access that would follow it: a full disk, or a pipe
// whose reader has gone (as after "k7tune /d | head -c 10"), which must give
// the same line and not kill the program without a word.
TEST_F(K7tune, StandardOutputThatCannotTakeTheText) {
  const std::string image = box.workDir() + "/bios.bin";
  WriteFile(image, kOld);
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  close(pipeEnds[0]);
  const struct {
    std::string path;
    int fd;
    const char* error;
  } outputs[] = {{"/dev/full", -1, "No space left on device"},
                 {"", pipeEnds[1], "Broken pipe"}};
  const struct {
    const char* mode;
    std::string trace;
  } cases[] = {
      {"/b", ""},
      {"/i", "R 70 06\nR 71 01\nR 72 80\n"},  // ends at the prompt
      {"/m", "R 57 4A\nR 58 31\nR 3F 2D\nR 3E 0C\n"},
      {"/d", ""},  // the held dump is lost at the end of the run
  };
  for (const auto& output : outputs) {
    box.outputPath = output.path;
    box.outputFd = output.fd;
    for (const auto& c : cases) {
      unlink(box.tracePath().c_str());
      Outcome o = box.Run({c.mode}, "1\r\n4\r\n7\r\n2\r\n3\r\n\r\n");
      std::string where = std::string(c.mode) + " " + output.error;
      EXPECT_EQ(o.err, std::string("k7tune: standard output: ") + output.error +
                           "\n") << where;
      EXPECT_EQ(o.exitCode, 1) << where;
      if (std::string(c.mode) != "/d") EXPECT_EQ(box.Trace(), c.trace) << where;
      EXPECT_EQ(box.Cmos(), StartCmos()) << where;
      EXPECT_EQ(ReadFile(image), kOld) << where;
      EXPECT_EQ(Listing(box.workDir()), std::set<std::string>{"bios.bin"})
          << where;
    }
  }
  close(pipeEnds[1]);
}

const std::string kNoLuck = "No luck, your BIOS is not on my list.\r\n";

struct TableCase {
  const char* name;
  std::string content;  // "<dir>" and "<read error>" stand for those
  std::string fsbOut;   // output of /i after the version line, answer 0
  std::string memOut;   // output of /m, no answers
};

std::vector<TableCase> TableCases() {
  std::string binary;
  for (unsigned x = 7, i = 0; i < 5000; ++i) {
    x = x * 1103515245 + 12345;
    binary += static_cast<char>(x >> 16);
  }
  std::string noCtrlZ = binary;  // a Ctrl-Z would end the file
  for (char& ch : noCtrlZ)
    if (ch == '\x1a') ch = 'z';
  const std::string tenThousand(10000, 'x');
  const std::string longHeader = "[020517]" + std::string(9992, 'h');
  const std::string nuls = std::string("\0[020517]\0nul", 13);
  const std::string fsbFound = kFsbList + kFsbPrompt + "Exiting..\r\n";
  const std::string memFound =
      "Picking: [020517] test board\r\n" + kMemPrompts[0] + "Exiting..\r\n";
  const std::string memTail = "xxAAxBBxCCxxxxDD\r\n";
  const std::string fsbTail = kFsbTable.substr(kFsbTable.find("100MHz"));
  return {
      {"directory", "<dir>", "fsball.txt is missing!\r\n",
       "memall.txt is missing!\r\n"},
      {"read_error", "<read error>", kNoLuck, kNoLuck},
      {"empty", "", kNoLuck, kNoLuck},
      {"binary", binary, kNoLuck, kNoLuck},
      {"binary_then_section", noCtrlZ + "\r" + kFsbTable, fsbFound, ""},
      {"no_line_ends", "[020517] test board", kNoLuck, kNoLuck},
      {"lf_line_ends", "[020517] test board\n100MHz 0xx00000\nx\n", kNoLuck,
       kNoLuck},
      {"line_of_10000_before", tenThousand + "\r\n" + kFsbTable, fsbFound, ""},
      {"line_of_10000_before_mem", tenThousand + "\r\n" + kMemTable, "",
       memFound},
      {"version_past_255", std::string(300, 'x') + "[020517]\r\nx\r\n", kNoLuck,
       kNoLuck},
      {"header_of_10000", longHeader + "\r\n" + memTail, "",
       "Picking: " + longHeader.substr(0, 255) + "\r\n" + kMemPrompts[0] +
           "Exiting..\r\n"},
      {"nul_bytes", nuls + "\r\n" + memTail, "",
       "Picking: " + nuls + "\r\n" + kMemPrompts[0] + "Exiting..\r\n"},
      {"header_last_line", "[020517]\r\n", kNoLuck, kNoLuck},
      {"header_last_line_ctrl_z", "[020517]\r\n\x1a" "100MHz 0 0\r\n", kNoLuck,
       kNoLuck},
      {"header_last_line_no_end", "x\r\n[020517]", kNoLuck, kNoLuck},
  };
}

class BadTable : public K7tune, public testing::WithParamInterface<TableCase> {};

TEST_P(BadTable, ClearMessageAndNoCmosWrite) {
  const TableCase& c = GetParam();
  for (const char* mode : {"/i", "/m"}) {
    bool fsb = std::string(mode) == "/i";
    const std::string& expected = fsb ? c.fsbOut : c.memOut;
    if (expected.empty()) continue;  // a case for the other table only
    const std::string path =
        box.programDir() + (fsb ? "/fsball.txt" : "/memall.txt");
    unlink(path.c_str());
    if (c.content == "<dir>") mkdir(path.c_str(), 0755);
    else if (c.content == "<read error>")  // opens, then fails to read
      ASSERT_EQ(symlink("/proc/self/mem", path.c_str()), 0);
    else WriteFile(path, c.content);
    unlink(box.tracePath().c_str());
    Outcome o = box.Run({mode}, fsb ? "0\r\n" : "");
    EXPECT_EQ(o.out, kHead + expected) << mode;
    EXPECT_EQ(o.err, expected == kNoLuck ? NoSectionLine("k7tune", "020517") : "")
        << mode;
    bool found = expected.rfind("Picking: ", 0) == 0;
    EXPECT_EQ(o.exitCode, found ? 0 : 1) << mode;
    // Only a section found reads CMOS, and nothing is written.
    const std::string reads = !found ? ""
                              : fsb  ? "R 70 06\nR 71 01\nR 72 80\n"
                                     : "R 57 4A\nR 58 31\nR 3F 2D\nR 3E 0C\n";
    EXPECT_EQ(box.Trace(), reads) << mode;
    EXPECT_EQ(box.Cmos(), StartCmos()) << mode;
    rmdir(path.c_str());
  }
}

INSTANTIATE_TEST_SUITE_P(Tables, BadTable, testing::ValuesIn(TableCases()),
                         CaseName());

}  // namespace

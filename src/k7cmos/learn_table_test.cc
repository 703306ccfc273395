// k7cmos /l on the fake operating-system layer: a table that cannot be
// opened or read at some point, each open and each read of it in turn.
#include <gtest/gtest.h>

#include <string.h>

#include <set>

#include "../testing/fake_machine.h"
#include "../testing/fake_os.h"
#include "../testing/fake_run.h"
#include "version.h"

namespace {

const std::string kTable = "/opt/k7/fsball.txt";

// A dump of a board whose FSB bytes are 0x70 = value, 0x71 = 0x3C, 0x72 = 0x20.
std::string SavedDump(Byte value) {
  FakeRun run = RunOnFake("", [value] {
    fakeOs.commandTail = "/s dump.txt";
    fakeMachine = FakeMachine();
    fakeMachine.cmos[0x70] = value;
    fakeMachine.cmos[0x71] = 0x3C;
    fakeMachine.cmos[0x72] = 0x20;
    memcpy(fakeMachine.firmware + 0xFFF5, "02/14/03", 8);
  });
  return run.files["dump.txt"];
}

TEST(K7cmosLearn, ATableThatFailsMidwayIsKeptWhole) {
  // Three reader blocks and more of old table.
  std::string old;
  while (old.size() < 1600) old += "; a line of the old table\r\n";
  const std::map<std::string, std::string> before = {
      {"slow.txt", SavedDump(1)}, {"fast.txt", SavedDump(2)}, {kTable, old}};
  auto setUp = [&before] {
    fakeOs.commandTail = "/l fsb slow.txt fast.txt";
    fakeOs.files = before;
    fakeOs.faultyFile = kTable;
  };
  const FakeRun clean = RunOnFake("y\r", setUp);
  std::string section = "[030214] learned by k7cmos /l\r\n"
                        "slow xxxxxx01 xxxxxxxx\r\n"
                        "fast xxxxxx10 xxxxxxxx\r\n";
  for (int i = 0; i < 7; ++i) section += "- xxxxxxxx xxxxxxxx\r\n";
  const std::string title =
      "k7cmos v" K7TUNE_VERSION
      " saves, compares and restores CMOS (ECS K7S5A boards only)\r\n";
  const std::string prompt = "Add this section to fsball.txt? (y/n): ";
  ASSERT_EQ(clean.output, title + section + prompt +
                              "Added to fsball.txt.\r\nPicking: [030214] "
                              "learned by k7cmos /l\r\n");
  ASSERT_EQ(clean.exitCode, 0);
  std::map<std::string, std::string> after = before;
  after[kTable] = old + section;
  ASSERT_EQ(clean.files, after);

  std::set<std::string> ends;  // the last lines of the failed runs
  for (bool reads : {false, true}) {
    for (int n = 1; n <= (reads ? clean.faultyReads : clean.faultyOpens); ++n) {
      FakeRun run = RunOnFake("y\r", [&] {
        setUp();
        (reads ? fakeOs.failRead : fakeOs.failOpen) = n;
      });
      SCOPED_TRACE((reads ? "read " : "open ") + std::to_string(n));
      // The new table whole, or the old one and nothing else.
      if (run.files == after) continue;
      EXPECT_EQ(run.files, before);
      EXPECT_EQ(run.exitCode, 2);
      const std::string& out = run.output;
      size_t cut = out.rfind("\r\n", out.size() - 3) + 2;
      EXPECT_EQ(out.substr(0, cut), clean.output.substr(0, cut)) << out;
      ends.insert(out.substr(cut));
    }
  }
  // Before the question, where the table is read as k7tune reads it (which
  // names any table it cannot open as missing), and after it.
  const std::string failed = kTable + ": failed on purpose\r\n";
  EXPECT_EQ(ends, (std::set<std::string>{
                      failed, "fsball.txt is missing!\r\n",
                      prompt + "Could not write " + failed}));
}

}  // namespace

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

// Each open and each read of the table made to fail in turn, for a section
// added at the end and for one that replaces the old one in the middle.
TEST(K7cmosLearn, ATableThatFailsMidwayIsKeptWhole) {
  // The old section across the end of k7cmos's first table block (8 KiB),
  // and the rest three blocks of 512 bytes and more.
  std::string lines, rest;
  while (lines.size() < 8150) lines += "; a line of the old table\r\n";
  lines += "; pad\r\n";  // the cut within a line of the old section
  while (rest.size() < 1600) rest += "; a line of the old table\r\n";
  std::string oldSection = "[030214] old\r\n";
  for (int i = 1; i <= 9; ++i) oldSection += "P" + std::to_string(i) + " 0 0\r\n";
  std::string section = "[030214] learned by k7cmos /l\r\n"
                        "slow xxxxxx01 xxxxxxxx\r\n"
                        "fast xxxxxx10 xxxxxxxx\r\n";
  for (int i = 0; i < 7; ++i) section += "- xxxxxxxx xxxxxxxx\r\n";
  const std::string title =
      "k7cmos v" K7TUNE_VERSION
      " saves, compares and restores CMOS (ECS K7S5A boards only)\r\n";
  const std::string checked = "Picking: [030214] learned by k7cmos /l\r\n";
  const std::string first = std::to_string(lines.size() / 27 + 2);
  const std::string range = "lines " + first + "-" + std::to_string(lines.size() / 27 + 11);
  const struct {
    const char* name;
    std::string old;
    std::string prompt;
    std::string cleanOutput;
    std::string after;
  } cases[] = {
      {"added", lines + rest, "Add this section to fsball.txt? (y/n): ",
       title + section + checked + "Add this section to fsball.txt? (y/n): Added to " +
           kTable + ".\r\n",
       lines + rest + section},
      {"replaced", lines + oldSection + rest, "Replace " + range + " of fsball.txt? (y/n): ",
       title + "The section for 030214 in fsball.txt, from line " + first + ":\r\n" +
           oldSection + "The section learned:\r\n" + section + checked + "Replace " +
           range + " of fsball.txt? (y/n): Replaced " + range + " of " + kTable + ".\r\n",
       lines + section + rest},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::map<std::string, std::string> before = {
        {"slow.txt", SavedDump(1)}, {"fast.txt", SavedDump(2)}, {kTable, c.old}};
    auto setUp = [&before] {
      fakeOs.commandTail = "/l fsb slow.txt fast.txt";
      fakeOs.files = before;
      fakeOs.faultyFile = kTable;
    };
    const FakeRun clean = RunOnFake("y\r", setUp);
    ASSERT_EQ(clean.output, c.cleanOutput);
    ASSERT_EQ(clean.exitCode, 0);
    std::map<std::string, std::string> after = before;
    after[kTable] = c.after;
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
    // Before the question, where the table is read for its size, for the
    // place of the section and for the check of the new table, and after it.
    const std::string failed = kTable + ": failed on purpose\r\n";
    EXPECT_EQ(ends, (std::set<std::string>{failed, c.prompt + "Could not write " + failed}));
  }
}

}  // namespace

// A break, or another signal that ends a process, at every CMOS access of
// k7cmos: a restore leaves CMOS either as it was or wholly restored, a save
// leaves the old file and nothing else.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures.h"
#include "run_program.h"

namespace {

size_t CountLines(const std::string& s) {
  size_t n = 0;
  for (char c : s) n += c == '\n';
  return n;
}

std::string FirstLines(const std::string& s, size_t count) {
  size_t at = 0;
  for (size_t i = 0; i < count; ++i) at = s.find('\n', at) + 1;
  return s.substr(0, at);
}

TEST_F(K7cmos, BreakAtEveryAccessOfARestore) {
  const std::string disturbed =
      Changed({{0x10, 0x01}, {0x2F, 0x34}, {0x3E, 0x00}, {0x57, 0x0A},
               {0x7F, 0x00}});
  WriteFile(box.workDir() + "/save.txt", SavedDump(StartCmos()));
  box.WriteBoard(disturbed, Firmware("05/17/02"));
  Outcome whole = RunFresh({"/r", "save.txt"}, "y\r");
  ASSERT_EQ(whole.exitCode, 0);
  const std::string prompt = "(y/n): ";
  const std::string trace = box.Trace();
  // 111 reads before the answer, five writes, 111 reads back.
  const size_t readsBefore = 111;
  ASSERT_EQ(CountLines(trace), readsBefore + 5 + 111);
  for (const Signal& s : kSignals) {
    for (size_t k = 1; k <= CountLines(trace); ++k) {
      box.WriteBoard(disturbed, Firmware("05/17/02"));
      box.environment = {{"K7TUNE_SIM_FAULT", std::to_string(k) + " " + s.name}};
      Outcome o = RunFresh({"/r", "save.txt"}, "y\r");
      box.environment.clear();
      std::string where = std::string(s.name) + " k=" + std::to_string(k);
      ExpectEndBy(s, o, where);
      EXPECT_EQ(o.err, "") << where;
      // Before the answer the break waits at the prompt; after it the
      // writes, the read-back and the last line run to their end.
      bool before = k <= readsBefore;
      EXPECT_EQ(box.Cmos(), before ? disturbed : StartCmos()) << where;
      const std::string out =
          before ? whole.out.substr(0, whole.out.find(prompt) + prompt.size())
                 : whole.out;
      EXPECT_EQ(o.out, out) << where;
      EXPECT_EQ(box.Trace(), FirstLines(trace, before ? readsBefore
                                                      : CountLines(trace)))
          << where;
    }
  }
}

// A break while the dump is read is taken in a later system call: the
// file is then either the old one or wholly new, as the last line says,
// and no temporary file is left beside it.
TEST_F(K7cmos, BreakAtEveryAccessOfASave) {
  const std::string asked =
      kCmosTitle + "save.txt is not a CMOS dump. Replace it? (y/n): ";
  for (int k = 1; k <= 128; ++k) {
    WriteFile(box.workDir() + "/save.txt", "old\r\n");
    box.environment = {{"K7TUNE_SIM_FAULT", std::to_string(k) + " SIGINT"}};
    Outcome o = RunFresh({"/s", "save.txt"}, "y\r");
    std::string where = "k=" + std::to_string(k);
    EXPECT_EQ(o.exitCode, 255) << where;
    bool saved = o.out == asked + "Saved 128 bytes of CMOS to save.txt.\r\n";
    EXPECT_TRUE(saved || o.out == asked) << where << o.out;
    EXPECT_EQ(ReadFile(box.workDir() + "/save.txt"),
              saved ? SavedDump(StartCmos()) : "old\r\n")
        << where;
    EXPECT_EQ(Listing(box.workDir()), std::set<std::string>{"save.txt"})
        << where;
  }
  EXPECT_EQ(box.Cmos(), StartCmos());
}

}  // namespace

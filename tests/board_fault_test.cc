// A simulated board whose cmos.bin is cut short, made longer or removed
// while the program runs: one line on standard error, exit code 1, and a
// change cut off by it is never reported as done.
#include <unistd.h>

#include <string>
#include <vector>

#include "fixtures.h"

namespace {

struct ChangeRun {
  const char* mode;
  std::string input;
  size_t accesses;
};

TEST_F(K7tune, CmosFileChangingUnderTheRunEndsIt) {
  const std::string cmos = box.boardDir() + "/cmos.bin";
  const struct {
    const char* action;
    std::string err;
  } faults[] = {
      {"truncate", "k7tune: " + cmos + ": no longer 128 bytes long\n"},
      {"grow", "k7tune: " + cmos + ": no longer 128 bytes long\n"},
      {"remove", "k7tune: " + cmos + ": removed while in use\n"},
  };
  const ChangeRun runs[] = {{"/i", "1\r\n\r\n", 11},
                      {"/m", "4\r\n7\r\n2.5\r\n3\r\n\r\n", 10}};
  for (const auto& f : faults) {
    for (const ChangeRun& r : runs) {
      box.environment.clear();
      box.WriteBoard(StartCmos(), Firmware("05/17/02"));
      unlink(box.tracePath().c_str());
      Outcome whole = box.Run({r.mode}, r.input);
      const std::string trace = box.Trace();
      for (size_t k = 1; k <= r.accesses; ++k) {
        box.WriteBoard(StartCmos(), Firmware("05/17/02"));
        unlink(box.tracePath().c_str());
        box.environment = {{"K7TUNE_SIM_FAULT",
                            std::to_string(k) + " " + f.action}};
        Outcome o = box.Run({r.mode}, r.input);
        std::string where = std::string(r.mode) + " " + f.action + " k=" +
                            std::to_string(k);
        // The accesses up to the fault, and not one after it.
        size_t end = 0;
        for (size_t i = 0; i < k; ++i) end = trace.find('\n', end) + 1;
        EXPECT_EQ(box.Trace(), trace.substr(0, end)) << where;
        if (k == r.accesses) {
          // The run had made its last access: the change is whole.
          EXPECT_EQ(o.exitCode, 0) << where;
          EXPECT_EQ(o.out, whole.out) << where;
          continue;
        }
        EXPECT_EQ(o.exitCode, 1) << where;
        EXPECT_EQ(o.err, f.err) << where;
        // Never the confirmation of a change that was cut off.
        EXPECT_EQ(o.out.find(kConfirm), std::string::npos) << where;
        EXPECT_EQ(whole.out.compare(0, o.out.size(), o.out), 0) << where;
      }
    }
  }
}

// A trace that cannot be written is given up with a line, and the run,
// which may be halfway through a change, goes on.
TEST_F(K7tune, TraceThatCannotBeWrittenDoesNotCutAChange) {
  box.environment = {{"K7TUNE_TRACE", "/dev/full"}};
  Outcome o = box.Run({"/i"}, "1\r\n\r\n");
  EXPECT_EQ(o.err,
            "k7tune: K7TUNE_TRACE: No space left on device; tracing stopped\n");
  EXPECT_EQ(o.exitCode, 0);
  EXPECT_EQ(box.Cmos(), Changed({{0x70, 0x00}, {0x3E, 0x0C}, {0x3F, 0x27}}));
}

}  // namespace

// Runs started with standard handles closed: the board's files must never
// take their place. Standard input on cmos.bin would read the CMOS bytes
// as answers, standard output or error on it would write text into CMOS.
#include <unistd.h>

#include <string>
#include <vector>

#include "fixtures.h"

namespace {

// CMOS whose first bytes read as answers that would set preset 3, or
// timings 3, 4, 2.5 and 3 (the 7 is refused for the CAS latency).
std::string AnswersInCmos() {
  std::string cmos = StartCmos();
  const std::string answers = "3\r4\r7\r2.5\r3\r";
  cmos.replace(0, answers.size(), answers);
  return cmos;
}

std::string Reads(const std::string& cmos, const std::vector<int>& indexes) {
  std::string reads;
  for (int i : indexes) {
    char line[16];
    snprintf(line, sizeof line, "R %02X %02X\n", i,
             static_cast<unsigned char>(cmos[i]));
    reads += line;
  }
  return reads;
}

TEST_F(K7tune, ClosedStandardHandleNeverBecomesABoardFile) {
  const std::string cmos = AnswersInCmos();
  std::vector<int> everyIndex;
  for (int i = 0; i < 128; ++i) everyIndex.push_back(i);
  const std::string fsbEnd = kHead + kFsbList + kFsbPrompt + "Exiting..\r\n";
  const struct {
    const char* mode;
    std::vector<int> closed;
    bool firmware;  // firmware.bin present; without it the board is refused
    std::string out, trace;
    int exitCode;
  } cases[] = {
      {"/d", {1}, true, "", Reads(cmos, everyIndex), 0},
      {"/i", {0}, true, fsbEnd, Reads(cmos, {0x70, 0x71, 0x72}), 0},
      {"/m", {0}, true,
       kHead + "Picking: [020517] test board\r\n" + kMemPrompts[0] +
           "Exiting..\r\n",
       Reads(cmos, {0x57, 0x58, 0x3F, 0x3E}), 0},
      {"/d", {2}, false, "", "", 1},
      {"/i", {0, 1, 2}, true, "", Reads(cmos, {0x70, 0x71, 0x72}), 0},
  };
  for (const auto& c : cases) {
    box.WriteBoard(cmos, Firmware("05/17/02"));
    if (!c.firmware) unlink((box.boardDir() + "/firmware.bin").c_str());
    unlink(box.tracePath().c_str());
    box.closedHandles = c.closed;
    Outcome o = box.Run({c.mode}, "");
    std::string where = c.mode;
    for (int fd : c.closed) where += " fd " + std::to_string(fd) + " closed";
    EXPECT_EQ(o.out, c.out) << where;
    EXPECT_EQ(o.err, "") << where;
    EXPECT_EQ(o.exitCode, c.exitCode) << where;
    EXPECT_EQ(box.Cmos(), cmos) << where;
    EXPECT_EQ(box.Trace(), c.trace) << where;
  }
}

}  // namespace

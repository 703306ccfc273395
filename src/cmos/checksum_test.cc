/*
 * Checks the checksum arithmetic on plain values, then the exact order of port accesses against
 * the fake machine's log. The arithmetic cases touch only CmosChecksum; the access test presets
 * the fake's CMOS and compares each read and write as a line of text.
 */
#include "checksum.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../testing/fake_machine.h"

namespace {

struct ChecksumCase {
  Word before;
  std::vector<Byte> oldBytes;
  std::vector<Byte> newBytes;
  Word after;
};

TEST(Checksum, CarriesTheDifferenceModulo65536) {
  // First case: 0xA5 + 0x0F = 0xB4 leaves 0x1234, giving 0x1180, and 0xB5 + 0x0C = 0xC1 enters,
  // giving 0x1241. Others borrow below zero or carry past 0xFFFF.
  const ChecksumCase cases[] = {
      {0x1234, {0xA5, 0x0F}, {0xB5, 0x0C}, 0x1241},
      {0x0005, {0x10, 0x20}, {}, 0xFFD5},
      {0x0005, {0x10, 0x20}, {0x10, 0x20}, 0x0005},
      {0xFFF0, {0x00, 0x00}, {0x20, 0x00}, 0x0010},
      {0x0A00, {0x12, 0x34, 0x56}, {0x13, 0x34, 0x16}, 0x09C1},
      {0x0010, {0x80, 0x80, 0x20}, {0, 0, 0}, 0xFEF0},
  };
  for (const ChecksumCase& c : cases) {
    CmosChecksum = c.before;
    for (Byte b : c.oldBytes) SubtractFromChecksum(b);
    for (Byte b : c.newBytes) AddToChecksum(b);
    EXPECT_EQ(CmosChecksum, c.after) << std::hex << c.before;
  }
}

TEST(Checksum, ReadsLowFirstAndWritesHighFirst) {
  fakeMachine = FakeMachine();
  fakeMachine.cmos[0x3E] = 0x12;
  fakeMachine.cmos[0x3F] = 0x34;
  EXPECT_EQ(ReadCmosChecksum(), 0x1234);
  CmosChecksum = 0xABCD;
  const Byte values[2] = {0x11, 0x22};
  WriteSetupBytes(0x57, values, 2);
  EXPECT_TRUE(SetupBytesKept(0x57, values, 2));
  // One log covers all three calls: the checksum read low byte first, the data in ascending order
  // before the checksum, then the read-back.
  EXPECT_EQ(fakeMachine.accesses,
            (std::vector<std::string>{"R 3F 34", "R 3E 12", "W 57 11",
                                      "W 58 22", "W 3E AB", "W 3F CD",
                                      "R 57 11", "R 58 22"}));
  // A byte that lost its value is found, and every byte is read all the same.
  fakeMachine.cmos[0x57] = 0x10;
  fakeMachine.accesses.clear();
  EXPECT_FALSE(SetupBytesKept(0x57, values, 2));
  EXPECT_EQ(fakeMachine.accesses,
            (std::vector<std::string>{"R 57 10", "R 58 22"}));
}

}  // namespace

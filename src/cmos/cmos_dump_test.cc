/*
 * Fills the fake CMOS with a known pattern, runs DumpCmos and compares the whole printed text and
 * the complete list of port reads.
 */
#include "cmos_dump.h"

#include <gtest/gtest.h>

#include <stdio.h>

#include <string>
#include <vector>

#include "../console/console.h"
#include "../testing/fake_console.h"
#include "../testing/fake_machine.h"

TEST(DumpCmos, LaysOutSixteenColumnsReadingEachByteOnce) {
  StartFakeConsole("");
  fakeMachine = FakeMachine();
  // 37 is odd, so the 128 values are all different modulo 256 and a cell read from the wrong index
  // shows up.
  for (int i = 0; i < 128; ++i) fakeMachine.cmos[i] = static_cast<Byte>(i * 37 + 5);
  DumpCmos();
  FlushOutput();

  std::string expected =
      "\nCMOS dump\r\n"
      "     00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F \r\n"
      "----------------------------------------------------";
  std::vector<std::string> reads;
  for (int row = 0; row < 8; ++row) {
    char label[8];
    snprintf(label, sizeof label, "\r\n%X0 - ", row);
    expected += label;
    for (int col = 0; col < 16; ++col) {
      int i = row * 16 + col;
      char cell[4], access[8];
      snprintf(cell, sizeof cell, "%02X ", fakeMachine.cmos[i]);
      snprintf(access, sizeof access, "R %02X %02X", i, fakeMachine.cmos[i]);
      expected += cell;
      reads.push_back(access);
    }
  }
  expected += "\r\n";
  // 12 for the title, 55 for the column header, 52 for the rule, 8 rows of 55 and a final CR LF
  // make 561.
  EXPECT_EQ(expected.size(), 561u);
  EXPECT_EQ(fakeOs.output, expected);
  // Equal lists mean one read per index, in ascending order, and no writes.
  EXPECT_EQ(fakeMachine.accesses, reads);
}

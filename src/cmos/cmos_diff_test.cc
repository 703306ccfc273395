/*
 * Runs WriteCmosChanges on pairs of 128-byte images and compares the console output and the
 * returned count with exact text. Images come from two saved dumps, from single-byte changes on a
 * zeroed pair, or from a pair that differs everywhere. Every case goes through Written, which
 * starts a new fake console and returns what was printed. Together they cover the bit pattern, the
 * checksum mark, the position labels and the limits of the span.
 */
#include "cmos_diff.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <fstream>
#include <sstream>
#include <string>

#include "../console/console.h"
#include "../testing/case_name.h"
#include "../testing/fake_console.h"
#include "dump_reader.h"

namespace {

const char kHeader[] = "index  old -> new  bits 7..0            pattern\r\n";
const CmosSpan kAll = {0x00, 0x7F, nullptr, 0};

// Both images start zeroed, so a test sets only the bytes it wants to differ, and an untouched
// pair counts as equal.
struct Images {
  Byte before[kDumpBytes] = {};
  Byte after[kDumpBytes] = {};
};

std::string Written(const Images& images, const CmosSpan& span,
                    int* count = nullptr) {
  StartFakeConsole("");
  int n = WriteCmosChanges(images.before, images.after, span);
  // Flushed before the fake's output is read, so that the whole text is there to compare.
  FlushOutput();
  if (count) *count = n;
  return fakeOs.output;
}

void ReadSourceDump(const char* path, Byte* cmos) {
  // Opened in binary so that the reader gets the file's line ends as they are stored.
  std::ifstream in(std::string(K7TUNE_SOURCE_DIR "/") + path,
                   std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  std::string file = bytes.str();
  DumpRead dump;
  ReadDump(reinterpret_cast<const Byte*>(file.data()),
           static_cast<int32_t>(file.size()), dump);
  // The bytes are complete only for kDumpWhole, so nothing is copied otherwise. A failed ASSERT
  // returns from this helper alone, not from the calling test, and the image then stays zeroed.
  ASSERT_EQ(dump.problem, kDumpWhole) << path;
  memcpy(cmos, dump.cmos, kDumpBytes);
}

// The two saved dumps give the lines the table builders have used so far,
// with DOS line ends.
TEST(WriteCmosChanges, SavedDumpsBeforeAndAfterAChange) {
  Images images;
  ReadSourceDump("tests/data/dump-before.txt", images.before);
  ReadSourceDump("tests/data/dump-after.txt", images.after);
  const std::string setup =
      "0x3F   2D -> CF   00101101 -> 11001111  110xxx1x  checksum\r\n"
      "0x57   4A -> 6A   01001010 -> 01101010  xx1xxxxx"
      "  template positions 3\r\n"
      "0x58   31 -> B3   00110001 -> 10110011  1xxxxx1x"
      "  template positions 9 15\r\n"
      "0x70   06 -> 07   00000110 -> 00000111  xxxxxxx1\r\n";
  int count;
  // Starting at 0x0E passes over the differences at 0x00 and 0x0C; the full span below finds them
  // too, raising the count from 4 to 6.
  EXPECT_EQ(Written(images, CmosSpan{0x0E, 0x7F, nullptr, 0}, &count),
            kHeader + setup);
  EXPECT_EQ(count, 4);
  EXPECT_EQ(Written(images, kAll, &count),
            kHeader +
                std::string("0x00   00 -> 59   00000000 -> 01011001  x1x11xx1\r\n"
                            "0x0C   00 -> 40   00000000 -> 01000000  x1xxxxxx\r\n") +
                setup);
  EXPECT_EQ(count, 6);
  // Equal images must print nothing, not even the header.
  EXPECT_EQ(Written(Images(), kAll, &count), "");
  EXPECT_EQ(count, 0);
}

struct LineCase {
  const char* name;
  Byte index, before, after;
  const char* line;
};

class ChangeLineTest : public testing::TestWithParam<LineCase> {};

// Exactly one byte differs in each case, so the output is the header and one line, and the count
// is 1.
TEST_P(ChangeLineTest, OneByteChanged) {
  const LineCase& c = GetParam();
  Images images;
  images.before[c.index] = c.before;
  images.after[c.index] = c.after;
  int count;
  EXPECT_EQ(Written(images, kAll, &count), kHeader + std::string(c.line) + "\r\n");
  EXPECT_EQ(count, 1);
}

// What matters for the positions is the old value XOR the new one, not the new value: FF to 17
// changes 0xE8, which gives 1-3 and 5 while the pattern shows those bits as zeros. The widest
// short-label line has 48 + 11 + 17 = 76 columns.
INSTANTIATE_TEST_SUITE_P(
    Lines, ChangeLineTest,
    testing::Values(
        LineCase{"first_index", 0x00, 0x00, 0xFF,
                 "0x00   00 -> FF   00000000 -> 11111111  11111111"},
        LineCase{"last_index", 0x7F, 0xA5, 0x5A,
                 "0x7F   A5 -> 5A   10100101 -> 01011010  01011010"},
        LineCase{"bits_cleared", 0x10, 0xF0, 0x30,
                 "0x10   F0 -> 30   11110000 -> 00110000  00xxxxxx"},
        LineCase{"standard_checksum_high", 0x2E, 0x01, 0x02,
                 "0x2E   01 -> 02   00000001 -> 00000010  xxxxxx10  checksum"},
        LineCase{"standard_checksum_low", 0x2F, 0x80, 0x00,
                 "0x2F   80 -> 00   10000000 -> 00000000  0xxxxxxx  checksum"},
        LineCase{"setup_checksum_high", 0x3E, 0x0C, 0x0D,
                 "0x3E   0C -> 0D   00001100 -> 00001101  xxxxxxx1  checksum"},
        LineCase{"next_to_a_checksum", 0x3D, 0x00, 0x01,
                 "0x3D   00 -> 01   00000000 -> 00000001  xxxxxxx1"},
        LineCase{"two_neighbours_stay_apart", 0x57, 0x00, 0xC0,
                 "0x57   00 -> C0   00000000 -> 11000000  11xxxxxx"
                 "  template positions 1 2"},
        LineCase{"three_in_a_row_as_a_run", 0x57, 0x00, 0x0E,
                 "0x57   00 -> 0E   00000000 -> 00001110  xxxx111x"
                 "  template positions 5-7"},
        LineCase{"all_of_0x57", 0x57, 0x00, 0xFF,
                 "0x57   00 -> FF   00000000 -> 11111111  11111111"
                 "  template positions 1-8"},
        LineCase{"runs_and_single", 0x57, 0xFF, 0x17,
                 "0x57   FF -> 17   11111111 -> 00010111  000x0xxx"
                 "  template positions 1-3 5"},
        LineCase{"all_of_0x58", 0x58, 0xFF, 0x00,
                 "0x58   FF -> 00   11111111 -> 00000000  00000000"
                 "  template positions 9-16"},
        // Column 79 exactly: the label stays.
        LineCase{"widest_full_label", 0x58, 0x00, 0xAA,
                 "0x58   00 -> AA   00000000 -> 10101010  1x1x1x1x"
                 "  template positions 9 11 13 15"},
        LineCase{"label_cut_one_past_column_79", 0x58, 0x00, 0x55,
                 "0x58   00 -> 55   00000000 -> 01010101  x1x1x1x1"
                 "  positions 10 12 14 16"},
        LineCase{"label_cut_for_0x57", 0x57, 0x00, 0xDB,
                 "0x57   00 -> DB   00000000 -> 11011011  11x11x11"
                 "  positions 1 2 4 5 7 8"},
        LineCase{"widest_line", 0x58, 0x00, 0xDB,
                 "0x58   00 -> DB   00000000 -> 11011011  11x11x11"
                 "  positions 9 10 12 13 15 16"},
        LineCase{"next_to_the_timing_bytes", 0x59, 0x00, 0x01,
                 "0x59   00 -> 01   00000000 -> 00000001  xxxxxxx1"}),
    CaseName());

TEST(WriteCmosChanges, EveryLineWithin79Columns) {
  for (int index : {0x57, 0x58}) {
    // The old byte is 0, so changed is at once the new value and the mask of changed bits; 1 to
    // 255 thus tries every possible set of positions for both timing bytes.
    for (int changed = 1; changed < 256; ++changed) {
      Images images;
      images.after[index] = static_cast<Byte>(changed);
      std::string out = Written(images, kAll);
      // sizeof counts the header's terminating NUL, which the output does not have.
      std::string line = out.substr(sizeof kHeader - 1);
      // The two extra characters are the CR and LF, which take no column.
      EXPECT_LE(line.size(), 79u + 2) << line;
    }
  }
}

// Both ends of the span belong to it; the bytes left out and those beyond
// its ends are passed over by the lines and the count they return alike.
TEST(CmosChanges, SpanEndsAndBytesLeftOut) {
  Images images;
  for (int i = 0; i < kDumpBytes; ++i) images.after[i] = 1;
  // Unsorted on purpose of the check: the list is searched, not walked in step with the span. It
  // names both ends of the span as well as an index inside it.
  const Byte leftOut[] = {0x32, 0x0F, 0x7F};
  const CmosSpan span = {0x0F, 0x7F, leftOut, 3};
  // 0x0F to 0x7F is 113 indexes; less the three left out, 110 lines remain.
  int expected = 0x7F - 0x0F + 1 - 3;
  std::string lines = kHeader;
  // The bounds already skip the left-out ends 0x0F and 0x7F, so only 0x32 needs a test in the
  // loop.
  for (int i = 0x10; i < 0x7F; ++i) {
    if (i == 0x32) continue;
    // The longest line here is the one for 0x58: 48 + 23 characters, CR LF and the NUL make 74,
    // within the 80.
    char line[80];
    snprintf(line, sizeof line,
             "0x%02X   00 -> 01   00000000 -> 00000001  xxxxxxx1%s\r\n", i,
             i == 0x2E || i == 0x2F || i == 0x3E || i == 0x3F ? "  checksum"
             : i == 0x57 ? "  template positions 8"
             : i == 0x58 ? "  template positions 16"
                         : "");
    lines += line;
  }
  int count;
  EXPECT_EQ(Written(images, span, &count), lines);
  EXPECT_EQ(count, expected);

  // A count of 1 uses only the first entry of leftOut, 0x32, which leaves 0x33 as the single index
  // to report.
  const CmosSpan one = {0x32, 0x33, leftOut, 1};
  EXPECT_EQ(Written(images, one, &count),
            std::string(kHeader) +
                "0x33   00 -> 01   00000000 -> 00000001  xxxxxxx1\r\n");
  EXPECT_EQ(count, 1);
  // 0x32 still differs, but a left-out byte must not bring out the header by itself.
  images.after[0x33] = 0;
  EXPECT_EQ(Written(images, one, &count), "");
  EXPECT_EQ(count, 0);
}

}  // namespace

#include "bit_field.h"

#include <gtest/gtest.h>

#include <string>

#include "../testing/case_name.h"

namespace {

// A template of 16 characters with the letter at the given positions
// (counted from 1); extra letters past 16 are appended.
std::string Template(std::initializer_list<int> positions, char letter = 'A') {
  std::string t(16, 'x');
  for (int p : positions) {
    if (p > static_cast<int>(t.size())) t.resize(p, 'x');
    t[p - 1] = letter;
  }
  return t;
}

struct FieldCase {
  const char* name;
  std::string templateLine;
  Word before;
  Byte value;
  Word after;
};

class SetBitFieldTest : public testing::TestWithParam<FieldCase> {};

TEST_P(SetBitFieldTest, MergesTheValue) {
  const FieldCase& c = GetParam();
  Text t;
  SetText(t, c.templateLine.c_str());
  Byte high = static_cast<Byte>(c.before >> 8);
  Byte low = static_cast<Byte>(c.before);
  SetBitField(high, low, t, c.value, 'A');
  EXPECT_EQ(high << 8 | low, c.after) << std::hex << (high << 8 | low);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, SetBitFieldTest,
    testing::Values(
        // Two letters at 3 and 4 are bits 13 and 12, code 2 = binary 10.
        FieldCase{"two_letters", Template({3, 4}), 0x0000, 2, 0x2000},
        FieldCase{"two_letters_keep_rest", Template({3, 4}), 0xFFFF, 2, 0xEFFF},
        // One letter at 3: the bit under position 4 (bit 12), not under it.
        FieldCase{"one_letter", Template({3}), 0x0000, 1, 0x1000},
        FieldCase{"one_letter_keeps_own_bit", Template({3}), 0x2000, 0, 0x2000},
        // Three letters at 1-3: positions 16, 1, 2 (bits 0, 15, 14).
        FieldCase{"three_letters_wrap", Template({1, 2, 3}), 0xFFFF, 1,
                  0x7FFE},
        FieldCase{"three_letters_untouched_13", Template({1, 2, 3}), 0x0000, 7,
                  0xC001},
        // One letter at 16: its bit is the one under position 1.
        FieldCase{"letter_at_16", Template({16}), 0x0000, 1, 0x8000},
        FieldCase{"letter_at_15", Template({15}), 0x0000, 1, 0x0001},
        // A third letter past 16 widens the field to positions 2-4.
        FieldCase{"letter_past_16", Template({3, 4, 20}), 0xFFFF, 0, 0x8FFF},
        // Letters at 1 and 16: a two-bit field under positions 1 and 2.
        FieldCase{"letters_1_and_16", Template({1, 16}), 0x0000, 3, 0xC000},
        FieldCase{"letters_1_and_16_keep_bit0", Template({1, 16}), 0x0001, 0,
                  0x0001},
        FieldCase{"value_cut_to_width", Template({5, 6}), 0x0000, 0xFF, 0x0C00},
        FieldCase{"absent", Template({}), 0x1234, 3, 0x1234},
        FieldCase{"lower_case_is_no_letter", "xxaaxxxxxxxxxxxx", 0x1234, 3,
                  0x1234},
        // Eight letters at 1-8: positions 11-16, 1, 2 (bits 5-0, 15, 14).
        FieldCase{"eight_letters_whole_byte", Template({1, 2, 3, 4, 5, 6, 7, 8}),
                  0x0000, 0xA5, 0x4029},
        // Nine or more clear the field; past sixteen it is the whole word.
        FieldCase{"nine_letters_clear",
                  Template({1, 2, 3, 4, 5, 6, 7, 8, 9}), 0xFFFF, 0xFF, 0x3F80},
        FieldCase{"twenty_letters",
                  std::string(20, 'A'), 0xFFFF, 0xFF, 0x0000}),
    CaseName());

TEST(SetBitField, FieldsOfOneTemplateDoNotOverlap) {
  Text t;
  SetText(t, "xxAAxBBxCCxxxxDD");
  Byte high = 0x00, low = 0x00;
  SetBitField(high, low, t, 2, 'A');
  SetBitField(high, low, t, 3, 'B');
  SetBitField(high, low, t, 1, 'C');
  SetBitField(high, low, t, 2, 'D');
  EXPECT_EQ(high, 0x26);  // 00 10 0 11 0
  EXPECT_EQ(low, 0x42);   // 01 0000 10
}

}  // namespace

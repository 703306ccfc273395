#include "learned_field.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "../base/text.h"
#include "../testing/case_name.h"
#include "bit_field.h"

namespace {

// The word after k7tune /m merged code into start, the field's two letters
// at position and position + 1.
Word Merged(Word start, int position, Byte code) {
  std::string t(16, 'x');
  t[position - 1] = t[position] = 'A';
  Text line;
  SetText(line, t.c_str());
  Byte high = static_cast<Byte>(start >> 8), low = static_cast<Byte>(start);
  SetBitField(high, low, line, code, 'A');
  return static_cast<Word>(high << 8 | low);
}

// Every set of two or more codes, at every place a field can lie, on
// random words: the field is found exactly when the codes tell both bits
// apart, and then at the place it was written.
TEST(LearnField, FindsTheFieldWhereverTheCodesTellItsBits) {
  std::mt19937 random(22);
  for (int set = 0; set < 16; ++set) {
    std::vector<Byte> codes;
    for (Byte code = 0; code < 4; ++code)
      if (set >> code & 1) codes.push_back(code);
    if (codes.size() < 2) continue;
    Byte differ = 0;
    bool apart = false;
    for (Byte code : codes) {
      differ |= code ^ codes[0];
      apart |= ((code >> 1) ^ code) & 1;
    }
    FieldProblem expected = differ != 3  ? kFieldCodeBitSteady
                            : !apart     ? kFieldCodeBitsTogether
                                         : kFieldFound;
    for (int position = 1; position <= 15; ++position) {
      for (int round = 0; round < 20; ++round) {
        Word start = static_cast<Word>(random());
        std::vector<Word> words;
        for (Byte code : codes) words.push_back(Merged(start, position, code));
        SCOPED_TRACE(testing::Message() << "set " << set << " position "
                                        << position << " start " << start);
        LearnedField field =
            LearnField(words.data(), codes.data(), static_cast<int>(codes.size()));
        ASSERT_EQ(field.problem, expected);
        if (expected == kFieldCodeBitSteady)
          EXPECT_EQ(field.codeBit, differ & 2 ? 0 : 1);
        if (expected != kFieldFound) continue;
        EXPECT_EQ(TemplatePosition(field.high), position);
        EXPECT_EQ(TemplatePosition(field.low), position + 1);
        EXPECT_EQ(field.others, 0);
      }
    }
  }
}

struct ProblemCase {
  const char* name;
  std::vector<Word> words;
  std::vector<Byte> codes;
  FieldProblem problem;
  Byte codeBit;
  Word high, low, others;
};

// Codes 1 (A2) and 2 (A4) tell both bits apart, but not a field from its
// mirror image; 3 (C3) joins them where that matters.
const ProblemCase kProblems[] = {
    {"one_word", {0x1234}, {2}, kFieldOneWord, 0, 0, 0, 0},
    {"bit_0_steady", {0x0000, 0x2000}, {1, 3}, kFieldCodeBitSteady, 0, 0, 0, 0},
    {"another_bit_changes", {0x1001, 0x2000, 0x3000}, {1, 2, 3},
     kFieldOtherBits, 0, 0x2000, 0x1000, 0x0001},
    {"field_inverted", {0x2000, 0x1000, 0x0000}, {1, 2, 3}, kFieldOtherBits, 0,
     0, 0, 0x3000},
    {"two_bits_follow_bit_1", {0x1000, 0x2400}, {1, 2}, kFieldOtherBits, 0,
     0x2400, 0x1000, 0x2400},
    {"nothing_follows_bit_1", {0x1000, 0x0000}, {1, 2}, kFieldNoBit, 1, 0,
     0x1000, 0},
    {"nothing_follows_bit_0", {0x0000, 0x0001}, {1, 2}, kFieldNoBit, 0, 0x0001,
     0, 0},
    {"apart", {0x0001, 0x2000}, {1, 2}, kFieldNotAdjacent, 0, 0x2000, 0x0001, 0},
    {"low_bit_first", {0x1000, 0x2000, 0x3000}, {2, 1, 3}, kFieldNotAdjacent, 0,
     0x1000, 0x2000, 0},
};

class LearnFieldProblem : public testing::TestWithParam<ProblemCase> {};

TEST_P(LearnFieldProblem, SaysWhy) {
  const ProblemCase& c = GetParam();
  LearnedField field = LearnField(c.words.data(), c.codes.data(),
                                  static_cast<int>(c.words.size()));
  EXPECT_EQ(field.problem, c.problem);
  EXPECT_EQ(field.codeBit, c.codeBit);
  EXPECT_EQ(field.high, c.high);
  EXPECT_EQ(field.low, c.low);
  EXPECT_EQ(field.others, c.others);
}

INSTANTIATE_TEST_SUITE_P(Problems, LearnFieldProblem,
                         testing::ValuesIn(kProblems), CaseName());

TEST(TemplatePosition, CountsFromBit15) {
  EXPECT_EQ(TemplatePosition(0x8000), 1);
  EXPECT_EQ(TemplatePosition(0x0100), 8);
  EXPECT_EQ(TemplatePosition(0x0080), 9);
  EXPECT_EQ(TemplatePosition(0x0001), 16);
}

}  // namespace

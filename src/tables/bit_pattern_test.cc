/*
 * Checks the cutting of words at blanks, the laying of a pattern over a byte, and the preset
 * decoding that chains the two. Each test walks a table of cases and names the failing one by its
 * input text. The line is set anew for each case, because cutting words uses it up.
 */
#include "bit_pattern.h"

#include <gtest/gtest.h>

#include <string>

#include "fsb_preset.h"

namespace {

std::string Str(const Text& t) { return std::string(t.chars, t.length); }

TEST(CutBlankWord, SplitsAtEachSingleBlank) {
  const struct {
    const char* text;
    const char* word;
    const char* rest;
  } cases[] = {
      {"ab cd ef", "ab", "cd ef"}, {"ab", "ab", ""},    {"ab ", "ab", ""},
      {"ab  cd", "ab", " cd"},     {" ab", "", "ab"},   {"", "", ""},
      {"a\tb c", "a\tb", "c"},
  };
  for (const auto& c : cases) {
    Text text, word;
    SetText(text, c.text);
    CutBlankWord(text, word);
    EXPECT_EQ(Str(word), c.word) << c.text;
    EXPECT_EQ(Str(text), c.rest) << c.text;
  }
}

// 0x5A is 01011010; 1x0xxx11 sets bits 7, 1 and 0 and clears bit 5, which gives 11011011, 0xDB. Of
// the twelve-character pattern only the first eight, 00000001, count.
TEST(ApplyBitPattern, SetsClearsAndKeeps) {
  const struct {
    Byte value;
    const char* pattern;
    Byte result;
  } cases[] = {
      {0x5A, "1x0xxx11", 0xDB}, {0x00, "11111111", 0xFF},
      {0xFF, "00000000", 0x00}, {0xA5, "xxxxxxxx", 0xA5},
      {0xA5, "ab-?.#zZ", 0xA5}, {0x00, "000000011111", 0x01},
      {0xFF, "0", 0x7F},        {0x0F, "", 0x0F},
  };
  for (const auto& c : cases) {
    Text pattern;
    SetText(pattern, c.pattern);
    EXPECT_EQ(ApplyBitPattern(c.value, pattern), c.result) << c.pattern;
  }
}

TEST(DecodePresetLine, TakesNameAndThreePatterns) {
  // Three different bytes, so that a pattern applied to the wrong one shows.
  const Byte current[3] = {0x12, 0x34, 0x56};
  const struct {
    const char* line;
    const char* name;
    Byte b70, b71, b72;
  } cases[] = {
      {"133MHz 00000001 11111111 00000000", "133MHz", 0x01, 0xFF, 0x00},
      // Without a 0x72 pattern, with or without one trailing blank.
      {"100 11111111 00000000", "100", 0xFF, 0x00, 0x56},
      {"100 11111111 00000000 ", "100", 0xFF, 0x00, 0x56},
      // Two blanks: the 0x72 pattern is an empty word and keeps the byte.
      {"100 11111111 00000000  ", "100", 0xFF, 0x00, 0x56},
      // Two blanks after the name move every pattern one byte on.
      {"100  11111111 00000000", "100", 0x12, 0xFF, 0x00},
      {"n 1xxxxxxx 1xxxxxxx 1xxxxxxx extra words", "n", 0x92, 0xB4, 0xD6},
      {"VeryLongName xxxxxxxx", "VeryLong", 0x12, 0x34, 0x56},
      {"a\tb 00000000", "a\tb", 0x00, 0x34, 0x56},
      {"", "", 0x12, 0x34, 0x56},
  };
  for (const auto& c : cases) {
    Text line;
    SetText(line, c.line);
    FsbPreset preset;
    DecodePresetLine(line, current, preset);
    // The name is built with its length because DecodePresetLine writes no ending zero.
    EXPECT_EQ(std::string(preset.Name, preset.NameLength), c.name) << c.line;
    EXPECT_EQ(preset.Cmos[0], c.b70) << c.line;
    EXPECT_EQ(preset.Cmos[1], c.b71) << c.line;
    EXPECT_EQ(preset.Cmos[2], c.b72) << c.line;
  }
}

}  // namespace

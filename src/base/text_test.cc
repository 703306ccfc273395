#include "text.h"

#include <gtest/gtest.h>

#include <string>

// 300 characters go in and 255 stay, so the append reports the cut but keeps the part that fits.
// CString then puts its terminator in the 256th array element, past the last kept character.
TEST(Text, CutsAt255Characters) {
  Text t{};
  std::string long_text(300, 'q');
  EXPECT_FALSE(AppendString(t, long_text.c_str()));
  EXPECT_EQ(t.length, 255);
  EXPECT_FALSE(AppendChar(t, 'x'));
  EXPECT_EQ(t.length, 255);
  EXPECT_EQ(std::string(CString(t)), std::string(255, 'q'));
}

TEST(Text, FindsBytesExactly) {
  Text t;
  SetText(t, "ab030214cd");
  EXPECT_EQ(FindInText(t, "030214", 6), 2);
  EXPECT_EQ(FindInText(t, "ABC", 3), -1);
  EXPECT_EQ(FindInText(t, "cdx", 3), -1);
  EXPECT_TRUE(TextEquals(t, "ab030214cd"));
  EXPECT_FALSE(TextEquals(t, "ab030214c"));
  // The embedded NUL must count as data: the search goes by the count passed, 3, and the text's
  // own length.
  const char withNul[] = {'0', '\0', '1'};
  Text u{3, {'0', '\0', '1'}};
  EXPECT_EQ(FindInText(u, withNul, 3), 0);
}

// Every offset, with decoys that share the first characters.
TEST(Text, FindsTheFirstWholeOccurrenceAtAnyOffset) {
  for (int length = 6; length <= 40; ++length) {
    for (int at = 0; at + 6 <= length; ++at) {
      // The fill reads 300300..., so "030" keeps turning up and a match fails only at its fourth
      // character. The digit 2 occurs only in the inserted piece, which makes the expected
      // position equal to at.
      std::string s(length, '0');
      for (int i = 0; i < length; i += 3) s[i] = '3';  // "0302" decoys
      s.replace(at, 6, "030214");
      Text t;
      SetText(t, s.c_str());
      int expected = static_cast<int>(s.find("030214"));
      EXPECT_EQ(FindInText(t, "030214", 6), expected) << s;
      EXPECT_LE(expected, at);
    }
  }
}

TEST(Text, AppendsNumbersInDecimalAfterWhatIsThere) {
  const struct {
    Word n;
    const char* shown;
  } cases[] = {{0, "x0"}, {7, "x7"}, {10, "x10"}, {99, "x99"},
               {1000, "x1000"}, {65535, "x65535"}};
  for (const auto& c : cases) {
    Text t;
    SetText(t, "x");
    EXPECT_TRUE(AppendNumber(t, c.n));
    EXPECT_EQ(std::string(CString(t)), c.shown) << c.n;
  }
  // Digits that do not fit are dropped from the end, as AppendString does.
  Text full{};
  // 253 characters leave room for two more, so 123 loses its 3.
  std::string almost(253, 'q');
  SetText(full, almost.c_str());
  EXPECT_FALSE(AppendNumber(full, 123));
  EXPECT_EQ(std::string(CString(full)), almost + "12");
}

TEST(Text, AppendsWideNumbersWhole) {
  const struct {
    uint64_t n;
    const char* shown;
  } cases[] = {{0, "x0"}, {65536, "x65536"}, {4294967296, "x4294967296"},
               {UINT64_MAX, "x18446744073709551615"}};
  for (const auto& c : cases) {
    Text t;
    SetText(t, "x");
    EXPECT_TRUE(AppendWideNumber(t, c.n));
    EXPECT_EQ(std::string(CString(t)), c.shown) << c.n;
  }
}

// The digits of the base, as many as there are, and at left on the first
// character past them; nothing moves when there is no digit or the number
// does not fit.
TEST(Text, ReadsNumbersUpToTheFirstOtherCharacter) {
  const struct {
    const char* text;
    int base;
    bool read;
    uint32_t value;
    int past;
  } cases[] = {{"0070-0077", 16, true, 0x70, 4},
               {"fFaA :", 16, true, 0xFFAA, 4},
               {"12 SIGINT", 10, true, 12, 2},
               {"12a", 10, true, 12, 2},
               {"4294967295", 10, true, 4294967295, 10},
               {"4294967296", 10, false, 0, 0},
               {"ffffffff", 16, true, 0xFFFFFFFF, 8},
               {"100000000", 16, false, 0, 0},
               {"", 10, false, 0, 0},
               {"-1", 10, false, 0, 0},
               {" 1", 10, false, 0, 0},
               {"g", 16, false, 0, 0}};
  for (const auto& c : cases) {
    const char* at = c.text;
    uint32_t value = 7;
    EXPECT_EQ(ReadNumber(at, c.base, value), c.read) << c.text;
    EXPECT_EQ(value, c.read ? c.value : 7) << c.text;
    EXPECT_EQ(at - c.text, c.past) << c.text;
  }
}

TEST(HexByte, TwoUpperCaseDigits) {
  const struct {
    Byte value;
    const char* digits;
  } cases[] = {{0x00, "00"}, {0x05, "05"}, {0x0A, "0A"},
               {0x7F, "7F"}, {0xAB, "AB"}, {0xFF, "FF"}};
  for (const auto& c : cases) {
    char out[2];
    HexByte(c.value, out);
    // HexByte writes no terminator, hence the explicit length of 2.
    EXPECT_EQ(std::string(out, 2), c.digits);
  }
}

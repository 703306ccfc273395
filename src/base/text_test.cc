/*
 * Checks Text's append, set, search and compare calls and HexByte at their limits: a text filled
 * to 255 characters, searches that match only in part, a NUL inside the data, and the smallest and
 * largest numbers. Results are read back through CString or compared by length.
 */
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

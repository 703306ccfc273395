#include "text.h"

void ClearText(Text& text) { text.length = 0; }

bool AppendChar(Text& text, char c) {
  if (text.length >= kTextMax) return false;
  text.chars[text.length++] = c;
  return true;
}

// When this returns false, the characters that fitted stay in text.
bool AppendString(Text& text, const char* s) {
  for (; *s; ++s)
    if (!AppendChar(text, *s)) return false;
  return true;
}

void SetText(Text& text, const char* s) {
  ClearText(text);
  AppendString(text, s);
}

namespace {

template <typename Number>
bool AppendDecimal(Text& text, Number n) {
  char digits[sizeof(Number) * 5 / 2];  // a byte holds under 2.5 digits
  const int end = sizeof digits;
  int at = end;
  do {
    digits[--at] = static_cast<char>('0' + n % 10);
    n = static_cast<Number>(n / 10);
  } while (n > 0);
  for (; at < end; ++at)
    if (!AppendChar(text, digits[at])) return false;
  return true;
}

}  // namespace

bool AppendNumber(Text& text, Word n) { return AppendDecimal(text, n); }

bool AppendWideNumber(Text& text, uint64_t n) { return AppendDecimal(text, n); }

char UpperCase(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

int DigitValue(char c, int base) {
  int v = -1;
  c = UpperCase(c);
  if (c >= '0' && c <= '9') v = c - '0';
  else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
  return v < base ? v : -1;
}

bool ReadNumber(const char*& at, int base, uint32_t& value) {
  const char* digit = at;
  uint32_t number = 0;
  for (int v; (v = DigitValue(*digit, base)) >= 0; ++digit) {
    uint32_t d = static_cast<uint32_t>(v), b = static_cast<uint32_t>(base);
    if (number > (0xFFFFFFFF - d) / b) return false;
    number = number * b + d;
  }
  if (digit == at) return false;
  at = digit;
  value = number;
  return true;
}

const char* PastBlanks(const char* at) {
  while (*at == ' ' || *at == '\t') ++at;
  return at;
}

const char kHexDigits[] = "0123456789ABCDEF";

void HexByte(Byte value, char out[2]) {
  out[0] = kHexDigits[value >> 4];
  out[1] = kHexDigits[value & 0x0F];
}

int NextTailWord(const Text& tail, int i, Text& word) {
  ClearText(word);
  while (i < tail.length && static_cast<Byte>(tail.chars[i]) <= 0x20) ++i;
  while (i < tail.length && static_cast<Byte>(tail.chars[i]) > 0x20)
    AppendChar(word, tail.chars[i++]);
  return i;
}

int FindInText(const Text& text, const char* bytes, int count) {
  if (count == 0) return 0;
  const char* start = text.chars;
  // The last place where all count bytes still fit: index 3 for two bytes in a text of five.
  const char* last = text.chars + text.length - count;
  while (start <= last) {
    start = static_cast<const char*>(
        __builtin_memchr(start, bytes[0], last - start + 1));
    if (start == nullptr) return -1;
    if (__builtin_memcmp(start, bytes, count) == 0)
      return static_cast<int>(start - text.chars);
    ++start;
  }
  return -1;
}

bool TextEquals(const Text& text, const char* s) {
  int n = StringLength(s);
  // With equal lengths, only index 0 can match.
  return n == text.length && FindInText(text, s, n) == 0;
}

const char* CString(Text& text) {
  // The terminator is not counted in length, so the next AppendChar overwrites it.
  text.chars[text.length] = '\0';
  return text.chars;
}

int StringLength(const char* s) {
  int n = 0;
  while (s[n]) ++n;
  return n;
}

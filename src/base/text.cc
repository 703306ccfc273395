#include "text.h"

void ClearText(Text& text) { text.length = 0; }

bool AppendChar(Text& text, char c) {
  if (text.length >= kTextMax) return false;
  text.chars[text.length++] = c;
  return true;
}

bool AppendString(Text& text, const char* s) {
  for (; *s; ++s)
    if (!AppendChar(text, *s)) return false;
  return true;
}

void SetText(Text& text, const char* s) {
  ClearText(text);
  AppendString(text, s);
}

int FindInText(const Text& text, const char* bytes, int count) {
  if (count == 0) return 0;
  const char* start = text.chars;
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
  return n == text.length && FindInText(text, s, n) == 0;
}

const char* CString(Text& text) {
  text.chars[text.length] = '\0';
  return text.chars;
}

int StringLength(const char* s) {
  int n = 0;
  while (s[n]) ++n;
  return n;
}

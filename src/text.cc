/*
 * Builds and searches text of bounded length. The appends go through AppendChar, which refuses a
 * character past kTextMax, so a string that is too long keeps the part that fits.
 */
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

bool AppendText(Text& text, const Text& more) {
  for (int i = 0; i < more.length; ++i)
    if (!AppendChar(text, more.chars[i])) return false;
  return true;
}

void SetText(Text& text, const char* s) {
  ClearText(text);
  AppendString(text, s);
}

int FindInText(const Text& text, const char* bytes, int count) {
  for (int start = 0; start + count <= text.length; ++start) {
    int i = 0;
    while (i < count && text.chars[start + i] == bytes[i]) ++i;
    // A count of 0 matches at once, at index 0.
    if (i == count) return start;
  }
  return -1;
}

bool TextEquals(const Text& text, const char* s) {
  int n = StringLength(s);
  return n == text.length && FindInText(text, s, n) == 0;
}

const char* CString(Text& text) {
  // The zero is not counted in length, so a later append overwrites it; chars needs kTextMax + 1
  // places.
  text.chars[text.length] = '\0';
  return text.chars;
}

int StringLength(const char* s) {
  int n = 0;
  while (s[n]) ++n;
  return n;
}

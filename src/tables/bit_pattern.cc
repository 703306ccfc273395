#include "bit_pattern.h"

void CutBlankWord(Text& text, Text& word) {
  ClearText(word);
  int i = 0;
  while (i < text.length && text.chars[i] != ' ') AppendChar(word, text.chars[i++]);
  if (i < text.length) ++i;  // the blank goes with the word
  int rest = 0;
  // rest never passes i, so the copy down in place overwrites nothing unread.
  for (; i < text.length; ++i) text.chars[rest++] = text.chars[i];
  text.length = rest;
}

Byte ApplyBitPattern(Byte value, const Text& pattern) {
  for (int i = 0; i < 8 && i < pattern.length; ++i) {
    Byte mask = static_cast<Byte>(0x80 >> i);
    if (pattern.chars[i] == '0') value = static_cast<Byte>(value & ~mask);
    else if (pattern.chars[i] == '1') value = static_cast<Byte>(value | mask);
  }
  return value;
}

bool KeepsEveryBit(const Text& pattern) {
  return ApplyBitPattern(0x00, pattern) == 0x00 &&
         ApplyBitPattern(0xFF, pattern) == 0xFF;
}

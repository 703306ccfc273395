#ifndef K7TUNE_TABLES_BIT_PATTERN_H
#define K7TUNE_TABLES_BIT_PATTERN_H

#include "../base/text.h"

// Cuts the first blank-separated word off text (with the blank that ends
// it) into word. Only 0x20 separates; two blanks give an empty word.
void CutBlankWord(Text& text, Text& word);
// Pattern characters stand for bits 7..0: "0" clears, "1" sets, anything
// else, and every position past the end of a short pattern, keeps the bit.
Byte ApplyBitPattern(Byte value, const Text& pattern);
// The pattern has no 0 or 1 where ApplyBitPattern looks: it keeps every
// bit of any value.
bool KeepsEveryBit(const Text& pattern);

#endif

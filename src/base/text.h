// A text of at most 255 one-byte characters: table lines, answers, paths.
#ifndef K7TUNE_BASE_TEXT_H
#define K7TUNE_BASE_TEXT_H

#include "types.h"

const int kTextMax = 255;

struct Text {
  int length;
  char chars[kTextMax + 1];  // one more for the terminator CString adds
};
// The programs keep each Text they fill in static storage, never on the
// stack: on DOS the link then checks that all of them fit in the one
// segment, beside the 8 KiB that it leaves for the stack.

void ClearText(Text& text);
// Appends one character; returns false (and changes nothing) when full.
bool AppendChar(Text& text, char c);
// Appends as much of the NUL-terminated string as fits; false if cut.
bool AppendString(Text& text, const char* s);
void SetText(Text& text, const char* s);
// Appends n, 0 to 65535, in decimal; false if cut.
bool AppendNumber(Text& text, Word n);
// The same for a host's larger numbers (file sizes).
bool AppendWideNumber(Text& text, uint64_t n);
// The value of c as a digit in base (at most 16, letters in either case),
// or -1.
int DigitValue(char c, int base);
// The number that the digits in base from at on write, into value, with at
// moved past them; false when at holds no digit or the number passes
// 0xFFFFFFFF.
bool ReadNumber(const char*& at, int base, uint32_t& value);
// The first character from at on that is neither a space nor a tab.
const char* PastBlanks(const char* at);
// The digits 0-9 and A-F in order: upper case only, as every dump is.
extern const char kHexDigits[];
// Two upper-case hex digits of value into out[0] and out[1].
void HexByte(Byte value, char out[2]);
// The next word of a command tail from position at on, into word (empty
// when none is left); words are split by codes 0x00-0x20. Returns the
// position just past it.
int NextTailWord(const Text& tail, int at, Text& word);
// Position (from 0) of the first occurrence of the bytes, or -1.
int FindInText(const Text& text, const char* bytes, int count);
bool TextEquals(const Text& text, const char* s);
// c in upper case when it is a lower-case letter (ASCII only: a DOS name
// has no other case); any other character as it is.
char UpperCase(char c);
// The text NUL-terminated, for operating-system calls.
const char* CString(Text& text);
int StringLength(const char* s);

#endif

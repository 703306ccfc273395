#ifndef K7TUNE_CMOS_CMOS_DUMP_H
#define K7TUNE_CMOS_CMOS_DUMP_H

#include "../base/types.h"

// The digits 0-9 and A-F in order: upper case only, as every dump is.
extern const char kHexDigits[];
// Two upper-case hex digits of value into out[0] and out[1].
void HexByte(Byte value, char out[2]);
// Writes the two digits.
void WriteHexByte(Byte value);
// Writes the format with each @ in it replaced by the next of bytes as two
// hex digits.
void WriteWithHex(const char* format, const Byte* bytes);
// Prints CMOS 0x00-0x7F as sixteen columns, each byte read as it is shown.
void DumpCmos();

#endif

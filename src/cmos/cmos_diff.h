// The bytes in which two CMOS images differ, one line each, for building a
// table section and for showing what a restore would write:
//
//   index  old -> new  bits 7..0            pattern
//   0x3F   2D -> CF   00101101 -> 11001111  110xxx1x  checksum
//   0x57   4A -> 6A   01001010 -> 01101010  xx1xxxxx  template positions 3
//   0x58   31 -> B3   00110001 -> 10110011  1xxxxx1x  template positions 9 15
//   0x70   06 -> 07   00000110 -> 00000111  xxxxxxx1
//
// The pattern is in the tables' language: the new value of each changed
// bit, x for a kept one. The checksum bytes (0x2E and 0x2F, the firmware's
// standard checksum; 0x3E and 0x3F, the board's setup checksum) say so, so
// that nobody copies them into a table. For the timing bytes 0x57 and 0x58
// the line names the changed bits' positions in a memory table's template
// (1-8 for 0x57, 9-16 for 0x58), three or more in a row as one run:
//
//   0x57   00 -> 0F   00000000 -> 00001111  xxxx1111  template positions 5-8
//
// Where that would pass column 79 (four or more bits changed apart from
// each other) the label is cut to "  positions". Every line ends CR LF and stays within 79
// columns.
#ifndef K7TUNE_CMOS_CMOS_DIFF_H
#define K7TUNE_CMOS_CMOS_DIFF_H

#include "../base/types.h"

// The indexes first to last, both included, but those of leftOut.
struct CmosSpan {
  Byte first;
  Byte last;
  const Byte* leftOut;  // null when none is
  int leftOutCount;
};

// Bits 7..0 of value, x for each bit set in kept: a pattern of the tables.
void WriteBits(Byte value, Byte kept);

// before (the old image) and after (the new one) hold 128 bytes each.
// The header line and a line per changed byte of the span, in ascending
// order; nothing at all when none changed. Returns the number of changes.
int WriteCmosChanges(const Byte* before, const Byte* after,
                     const CmosSpan& span);

#endif

/*
 * Compares two CMOS images over a span and prints a line per differing byte. WriteCmosChanges
 * filters indexes through Changed and hands each one left to WriteChange, which adds the bit
 * pattern and, for the two timing bytes, the template positions. Output goes straight to the
 * console as it is built.
 */
#include "cmos_diff.h"

#include "../base/cmos_layout.h"
#include "../console/console.h"
#include "../base/text.h"

namespace {

const int kLineMax = 79;
// "0x57   4A -> 6A   01001010 -> 01101010  xx1xxxxx"
const int kFixedPart = 48;
const char kTemplateLabel[] = "  template positions";
const char kShortLabel[] = "  positions";

bool Changed(const Byte* before, const Byte* after, const CmosSpan& span,
             int index) {
  if (before[index] == after[index]) return false;
  for (int i = 0; i < span.leftOutCount; ++i)
    if (span.leftOut[i] == index) return false;
  return true;
}

// The template positions of the changed bits, bit 7 first, a run of three
// or more as first-last.
void WritePositions(Byte changed, int firstPosition) {
  static Text list;
  // The list is static and so keeps the previous call's text until cleared.
  ClearText(list);
  for (int bit = 0; bit < 8; ++bit) {
    if (!(changed & 0x80 >> bit)) continue;
    int end = bit;
    while (end < 7 && changed & 0x80 >> (end + 1)) ++end;
    AppendChar(list, ' ');
    AppendNumber(list, static_cast<Word>(firstPosition + bit));
    // A run of two is not joined: the loop goes on to its second bit and prints that by itself.
    // For 0xE8 the first three bits give " 1-3", bit jumps to 2, and the later single bit gives "
    // 5".
    if (end - bit >= 2) {
      AppendChar(list, '-');
      AppendNumber(list, static_cast<Word>(firstPosition + end));
      bit = end;
    }
  }
  // The label is chosen only after the list is complete, because its length decides. 48 + 20 + 11
  // for " 9 11 13 15" is exactly 79 and keeps the full label; " 10 12 14 16" makes 80 and gets the
  // short one.
  const char* label = kTemplateLabel;
  if (kFixedPart + StringLength(label) + list.length > kLineMax)
    label = kShortLabel;
  WriteString(label);
  WriteTextOut(list);
}

void WriteChange(int index, Byte old, Byte now) {
  const Byte shown[3] = {static_cast<Byte>(index), old, now};
  WriteWithHex("0x@   @ -> @   ", shown);
  WriteBits(old, 0);
  WriteString(" -> ");
  WriteBits(now, 0);
  WriteString("  ");
  Byte changed = old ^ now;
  // The complement marks unchanged bits as kept: 0x4A to 0x6A changes 0x20, so kept is 0xDF and
  // the pattern is xx1xxxxx.
  WriteBits(now, static_cast<Byte>(~changed));
  if (IsChecksumByte(index)) WriteString("  checksum");
  if (index == kTimingHigh) WritePositions(changed, 1);
  if (index == kTimingLow) WritePositions(changed, 9);
  WriteLineEnd();
}

}  // namespace

void WriteBits(Byte value, Byte kept) {
  char chars[8];
  for (int i = 0; i < 8; ++i) {
    int bit = 7 - i;
    chars[i] = kept >> bit & 1 ? 'x'
                               : static_cast<char>('0' + (value >> bit & 1));
  }
  WriteChars(chars, 8);
}

int WriteCmosChanges(const Byte* before, const Byte* after,
                     const CmosSpan& span) {
  int count = 0;
  for (int i = span.first; i <= span.last; ++i) {
    if (!Changed(before, after, span, i)) continue;
    // The header waits for the first change, so equal images print nothing.
    if (count++ == 0)
      WriteString("index  old -> new  bits 7..0            pattern\r\n");
    WriteChange(i, before[i], after[i]);
  }
  return count;
}

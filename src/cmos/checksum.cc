/*
 * Reads and writes runs of setup bytes and keeps CmosChecksum in step by difference. Nothing here
 * loads the working copy from CMOS: a caller sets it, subtracts old values and adds new ones
 * before WriteSetupBytes stores it.
 */
#include "checksum.h"

#include "../base/cmos_layout.h"
#include "../machine/machine.h"

Word CmosChecksum;

Word ReadCmosChecksum() {
  Byte low = ReadCmos(kSetupChecksumLow);
  Byte high = ReadCmos(kSetupChecksumHigh);
  return static_cast<Word>(high << 8 | low);
}

void WriteCmosChecksum(Word checksum) {
  WriteCmos(kSetupChecksumHigh, static_cast<Byte>(checksum >> 8));
  WriteCmos(kSetupChecksumLow, static_cast<Byte>(checksum));
}

void SubtractFromChecksum(Byte oldValue) {
  // Wraps modulo 65536: 0x0005 less 0x10 and 0x20 gives 0xFFD5, and adding both back restores
  // 0x0005.
  CmosChecksum = static_cast<Word>(CmosChecksum - oldValue);
}

void AddToChecksum(Byte newValue) {
  CmosChecksum = static_cast<Word>(CmosChecksum + newValue);
}

void ReadSetupBytes(Byte firstIndex, Byte* values, int count) {
  for (int i = 0; i < count; ++i)
    values[i] = ReadCmos(static_cast<Byte>(firstIndex + i));
}

void WriteSetupBytes(Byte firstIndex, const Byte* values, int count) {
  for (int i = 0; i < count; ++i)
    WriteCmos(static_cast<Byte>(firstIndex + i), values[i]);
  WriteCmosChecksum(CmosChecksum);
}

bool SetupBytesKept(Byte firstIndex, const Byte* values, int count) {
  // &= does not short-circuit, so the remaining bytes are still read after a mismatch.
  bool kept = true;
  while (count-- > 0) kept &= ReadCmos(firstIndex++) == *values++;
  return kept;
}

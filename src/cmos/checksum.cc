#include "checksum.h"

#include "../machine/machine.h"

Word CmosChecksum;

bool IsChecksumByte(int index) {
  return index == 0x2E || index == 0x2F || index == kChecksumHigh ||
         index == kChecksumLow;
}

Word ReadCmosChecksum() {
  Byte low = ReadCmos(kChecksumLow);
  Byte high = ReadCmos(kChecksumHigh);
  return static_cast<Word>(high << 8 | low);
}

void WriteCmosChecksum(Word checksum) {
  WriteCmos(kChecksumHigh, static_cast<Byte>(checksum >> 8));
  WriteCmos(kChecksumLow, static_cast<Byte>(checksum));
}

void SubtractFromChecksum(Byte oldValue) {
  CmosChecksum = static_cast<Word>(CmosChecksum - oldValue);
}

void AddToChecksum(Byte newValue) {
  CmosChecksum = static_cast<Word>(CmosChecksum + newValue);
}

void WriteSetupBytes(Byte firstIndex, const Byte* values, int count) {
  for (int i = 0; i < count; ++i)
    WriteCmos(static_cast<Byte>(firstIndex + i), values[i]);
  WriteCmosChecksum(CmosChecksum);
}

bool SetupBytesKept(Byte firstIndex, const Byte* values, int count) {
  bool kept = true;
  while (count-- > 0) kept &= ReadCmos(firstIndex++) == *values++;
  return kept;
}

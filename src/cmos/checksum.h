// The firmware's 16-bit setup checksum: CMOS 0x3E (high) and 0x3F (low).
// It is kept right by difference: the old value of every changed byte
// leaves it and the new value enters it; no range is ever summed.
#ifndef K7TUNE_CMOS_CHECKSUM_H
#define K7TUNE_CMOS_CHECKSUM_H

#include "../base/types.h"

// The working copy that a setting mode updates.
extern Word CmosChecksum;

// Reads 0x3F, then 0x3E.
Word ReadCmosChecksum();
// Writes 0x3E, then 0x3F.
void WriteCmosChecksum(Word checksum);

void SubtractFromChecksum(Byte oldValue);
void AddToChecksum(Byte newValue);

// Reads count setup bytes from firstIndex up into values.
void ReadSetupBytes(Byte firstIndex, Byte* values, int count);
// Writes count setup bytes from firstIndex up, in ascending order, then the
// working checksum. Nothing in here may call the operating system: a break
// is only taken inside such a call, so the board never holds new data
// bytes with an old checksum.
void WriteSetupBytes(Byte firstIndex, const Byte* values, int count);
// Reads count setup bytes from firstIndex up back: false when one of them
// did not keep its value (a platform that swallows port writes).
bool SetupBytesKept(Byte firstIndex, const Byte* values, int count);

#endif

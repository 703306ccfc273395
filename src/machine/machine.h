// The only way to the board: CMOS RAM, the F000 firmware segment and the
// BIOS keyboard flags. Each platform links one implementation.
#ifndef K7TUNE_MACHINE_MACHINE_H
#define K7TUNE_MACHINE_MACHINE_H

#include "../os/os.h"
#include "../base/types.h"

const Word kFirmwareHalf = 0x8000;

// Makes the board reachable. Where it cannot be reached this reports why
// and ends the run with exit code failureExit, before anything has been
// written; so does a later access that fails. The code is the caller's:
// what a dead board means to a batch file depends on the mode.
void StartMachine(int failureExit);

Byte ReadCmos(Byte index);
void WriteCmos(Byte index, Byte value);

// Copies count bytes of the firmware segment from offset on.
void ReadFirmware(Word offset, Byte* out, Word count);
// Writes count bytes of the firmware segment to an open file, taken from
// where the firmware is (no copy where the platform can avoid one).
bool WriteFirmwareToFile(OsFile file, Word offset, Word count);

// The BIOS keyboard flag byte (0040:0017 on a PC).
Byte ReadKeyboardFlags();

#endif

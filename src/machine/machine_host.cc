// Machine access on a host: K7TUNE_BOARD names a simulated board; without
// it the run goes to the real hardware.
#include <stdlib.h>

#include "backend.h"

namespace {
const MachineBackend* board;
int exitOnFailure = 1;
const OsFile kStandardError = 2;
}

// The line goes to standard error in its parts, whole: a path from the
// environment may be longer than a Text holds.
void BoardFailure(const char* what, const char* problem) {
  const char* const parts[] = {ProgramName, ": ", what, ": ", problem, "\n"};
  for (const char* part : parts)
    OsWriteFile(kStandardError, reinterpret_cast<const Byte*>(part),
                StringLength(part));
  OsExit(exitOnFailure);
}

void StartMachine(int failureExit) {
  exitOnFailure = failureExit;
  const char* dir = getenv("K7TUNE_BOARD");
  if (dir == nullptr) {
    board = OpenLinuxBoard();
    return;
  }
  // Set but empty is a slip, not a request for the real board.
  if (*dir == '\0')
    BoardFailure("K7TUNE_BOARD", "empty; name a simulated board's directory, "
                 "or unset it to use the real hardware");
  board = OpenSimulatedBoard(dir, getenv("K7TUNE_TRACE"),
                             getenv("K7TUNE_SIM_FAULT"));
}

Byte ReadCmos(Byte index) { return board->readCmos(index); }

void WriteCmos(Byte index, Byte value) { board->writeCmos(index, value); }

void ReadFirmware(Word offset, Byte* out, Word count) {
  board->readFirmware(offset, out, count);
}

bool WriteFirmwareToFile(OsFile file, Word offset, Word count) {
  static Byte copy[kFirmwareHalf];
  if (count > sizeof copy) return false;
  board->readFirmware(offset, copy, count);
  return OsWriteFile(file, copy, count);
}

Byte ReadKeyboardFlags() { return board->readKeyboardFlags(); }

// Machine access on a host: K7TUNE_BOARD names a simulated board; without
// it the run goes to the real hardware.
#include <stdio.h>
#include <stdlib.h>

#include "backend.h"

namespace {
const MachineBackend* board;
int exitOnFailure = 1;
}

void BoardFailure(const char* what, const char* problem) {
  fprintf(stderr, "%s: %s: %s\n", ProgramName, what, problem);
  exit(exitOnFailure);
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

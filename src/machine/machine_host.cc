// Machine access on a host: K7TUNE_BOARD names a simulated board.
#include <stdio.h>
#include <stdlib.h>

#include "backend.h"

namespace {
const MachineBackend* board;
}

void BoardFailure(const char* what, const char* problem) {
  fprintf(stderr, "k7tune: %s: %s\n", what, problem);
  exit(1);
}

void StartMachine() {
  const char* dir = getenv("K7TUNE_BOARD");
  if (dir == nullptr || *dir == '\0')
    BoardFailure("no hardware access",
                 "this build reaches only a simulated board; set K7TUNE_BOARD "
                 "to its directory");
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

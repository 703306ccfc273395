/*
 * Serves the machine layer's calls from the global fakeMachine, logging CMOS reads and writes
 * there in call order. A write is logged with its new value before that value is stored.
 */
#include "fake_machine.h"

#include <stdio.h>
#include <string.h>

#include "../machine/machine.h"

FakeMachine fakeMachine;

namespace {
void Log(char kind, Byte index, Byte value) {
  char line[9];
  // Seven characters and the ending zero, as in "R 3F 2D".
  snprintf(line, sizeof line, "%c %02X %02X", kind, index, value);
  fakeMachine.accesses.push_back(line);
}
}  // namespace

void StartMachine(int) {}

Byte ReadCmos(Byte index) {
  Log('R', index, fakeMachine.cmos[index]);
  return fakeMachine.cmos[index];
}

void WriteCmos(Byte index, Byte value) {
  Log('W', index, value);
  fakeMachine.cmos[index] = value;
}

void ReadFirmware(Word offset, Byte* out, Word count) {
  memcpy(out, fakeMachine.firmware + offset, count);
}

bool WriteFirmwareToFile(OsFile, Word, Word) { return false; }

Byte ReadKeyboardFlags() { return fakeMachine.keyboardFlags; }

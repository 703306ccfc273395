#include "keyboard.h"

#include "machine.h"

// Bits 0 and 1 of the BIOS flag byte: right and left Shift.
bool ShiftHeld() { return (ReadKeyboardFlags() & 0x03) != 0; }

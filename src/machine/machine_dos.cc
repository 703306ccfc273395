// The board in real mode: CMOS through ports 0x70/0x71, the firmware and the
// BIOS data area straight from memory. Nothing in here calls DOS, so a CMOS
// change built from these operations cannot be cut by a break.
#include "../os/os_dos.h"
#include "../os/real_mode_dos.h"
#include "machine.h"

namespace {

const Word kFirmwareSegment = 0xF000;
const Word kBiosDataSegment = 0x0040;
const Word kKeyboardFlags = 0x0017;

}  // namespace

// Real mode needs no set-up: the ports and the memory are simply there.
void StartMachine(int) {}

// Interrupts stay off from the index write to the data access: a handler
// that used the same ports in between (a clock interrupt reading the time)
// would leave the index pointing elsewhere.
Byte ReadCmos(Byte index) {
  Byte value = index;
  asm volatile(
      "pushfw\n\t"
      "cli\n\t"
      "outb %%al, $0x70\n\t"
      "inb $0x71, %%al\n\t"
      "popfw"
      : "+a"(value));
  return value;
}

void WriteCmos(Byte index, Byte value) {
  Word pair = static_cast<Word>(value << 8 | index);
  asm volatile(
      "pushfw\n\t"
      "cli\n\t"
      "outb %%al, $0x70\n\t"
      "movb %%ah, %%al\n\t"
      "outb %%al, $0x71\n\t"
      "popfw"
      : "+a"(pair));
}

void ReadFirmware(Word offset, Byte* out, Word count) {
  asm volatile(
      "pushw %%ds\n\t"
      "movw %w3, %%ds\n\t"
      "rep movsb\n\t"
      "popw %%ds"
      : "+S"(offset), "+D"(out), "+c"(count)
      : "r"(kFirmwareSegment)
      : "memory");
}

bool WriteFirmwareToFile(OsFile file, Word offset, Word count) {
  return OsWriteFarToFile(file, kFirmwareSegment, offset, count);
}

Byte ReadKeyboardFlags() { return PeekFar(kBiosDataSegment, kKeyboardFlags); }

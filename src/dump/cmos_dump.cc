#include "cmos_dump.h"

#include "../front/console.h"
#include "../machine/machine.h"

namespace {

const char kHexDigits[] = "0123456789ABCDEF";

void WriteHex(Byte value) {
  static char digits[2];  // static: shorter to address under -m16
  HexByte(value, digits);
  WriteChars(digits, 2);
}

void WriteHexAndBlank(Byte value) {
  WriteHex(value);
  WriteString(" ");
}

}  // namespace

void HexByte(Byte value, char out[2]) {
  out[0] = kHexDigits[value >> 4];
  out[1] = kHexDigits[value & 0x0F];
}

// Line ends come at the start of each piece, so the header and the rows
// carry one trailing blank and the rule none.
void DumpCmos() {
  WriteString("\nCMOS dump\r\n     ");
  for (Byte column = 0; column < 0x10; ++column) WriteHexAndBlank(column);
  WriteLineEnd();
  WriteString("----------------------------------------------------");
  for (int index = 0; index < 0x80; ++index) {
    if (index % 16 == 0) {
      WriteLineEnd();
      WriteHex(static_cast<Byte>(index));
      WriteString(" - ");
    }
    WriteHexAndBlank(ReadCmos(static_cast<Byte>(index)));
  }
  WriteLineEnd();
}

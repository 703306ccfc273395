#include "cmos_dump.h"

#include "../base/cmos_layout.h"
#include "../console/console.h"
#include "../machine/machine.h"

const char kHexDigits[] = "0123456789ABCDEF";

namespace {

// The two digits, and the blank after them when count is 3.
void WriteHex(Byte value, int count) {
  char digits[3] = {'0', '0', ' '};
  HexByte(value, digits);
  WriteChars(digits, count);
}

}  // namespace

void HexByte(Byte value, char out[2]) {
  out[0] = kHexDigits[value >> 4];
  out[1] = kHexDigits[value & 0x0F];
}

void WriteHexByte(Byte value) { WriteHex(value, 2); }

void WriteWithHex(const char* format, const Byte* bytes) {
  for (const char* c = format; *c != 0; ++c) {
    if (*c == '@') WriteHexByte(*bytes++);
    else WriteChars(c, 1);
  }
}

// Line ends come at the start of each piece, so the header and the rows
// carry one trailing blank and the rule none.
void DumpCmos() {
  WriteString("\nCMOS dump\r\n     ");
  for (Byte column = 0; column < 0x10; ++column) WriteHex(column, 3);
  WriteLineEnd();
  WriteString("----------------------------------------------------");
  for (int index = 0; index < kCmosSize; ++index) {
    if (index % 16 == 0) {
      WriteLineEnd();
      WriteHex(static_cast<Byte>(index), 2);
      WriteString(" - ");
    }
    WriteHex(ReadCmos(static_cast<Byte>(index)), 3);
  }
  WriteLineEnd();
}

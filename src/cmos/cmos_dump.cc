#include "cmos_dump.h"

#include "../base/cmos_layout.h"
#include "../console/console.h"
#include "../machine/machine.h"

namespace {

// A byte's two digits and the blank after them.
void WriteCell(Byte value) {
  WriteHexByte(value);
  WriteChars(" ", 1);
}

}  // namespace

// Line ends come at the start of each piece, so the header and the rows
// carry one trailing blank and the rule none.
void DumpCmos() {
  WriteString("\nCMOS dump\r\n     ");
  for (Byte column = 0; column < 0x10; ++column) WriteCell(column);
  WriteLineEnd();
  WriteString("----------------------------------------------------");
  for (int index = 0; index < kCmosSize; ++index) {
    if (index % 16 == 0) {
      WriteLineEnd();
      WriteHexByte(static_cast<Byte>(index));
      WriteString(" - ");
    }
    WriteCell(ReadCmos(static_cast<Byte>(index)));
  }
  WriteLineEnd();
}

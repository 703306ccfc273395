#include "firmware_dump.h"

#include "../console/console.h"
#include "../console/safe_file.h"
#include "../machine/machine.h"

namespace {

const char kFailure[] = "Could not write bios.bin: ";

[[gnu::always_inline]] inline bool WriteImage(OsFile file) {
  return WriteFirmwareToFile(file, 0x0000, kFirmwareHalf) &&
         WriteFirmwareToFile(file, kFirmwareHalf, kFirmwareHalf);
}

}  // namespace

bool DumpFirmware() {
  // bios.bin lies in the current directory: the directory part is empty.
  static Text temp;  // static: shorter to address under -m16
  const char* reason = WriteFileSafely("bios.bin", temp, WriteImage);
  if (reason == nullptr) return true;
  WriteString(kFailure);
  if (!OsReplaceLeftOnlyFrom) {
    WriteLine(reason);
    return false;
  }
  // The new image is all that is left of bios.bin: it stays, and the line
  // says where.
  WriteString(reason);
  WriteString("; the image is saved as ");
  WriteLine(temp.chars);
  return false;
}

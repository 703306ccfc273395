#include "firmware_dump.h"

#include "../console/safe_file.h"
#include "../machine/machine.h"

namespace {

bool WriteImage(OsFile file) {
  return WriteFirmwareToFile(file, 0x0000, kFirmwareHalf) &&
         WriteFirmwareToFile(file, kFirmwareHalf, kFirmwareHalf);
}

}  // namespace

bool DumpFirmware() {
  // bios.bin lies in the current directory: the directory part is empty.
  static Text temp;  // static: shorter to address under -m16
  return WriteFileSafely("bios.bin", temp, WriteImage);
}

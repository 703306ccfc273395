#include "firmware_dump.h"

#include "../console/safe_file.h"
#include "../machine/machine.h"
#include "../tables/table_file.h"

namespace {

const char kTarget[] = "bios.bin";

bool WriteImage(OsFile file) {
  return WriteFirmwareToFile(file, 0x0000, kFirmwareHalf) &&
         WriteFirmwareToFile(file, kFirmwareHalf, kFirmwareHalf);
}

}  // namespace

bool DumpFirmware() {
  static Text temp;
  // bios.bin is followed where it is a link: never onto a table.
  const char* reason =
      WriteUnlessTable(kTarget, temp, 2 * int32_t{kFirmwareHalf}, WriteImage);
  if (reason == nullptr) return true;
  WriteSafeFileFailure(kTarget, reason, temp, "; the image is saved as ");
  return false;
}

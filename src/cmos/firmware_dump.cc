#include "firmware_dump.h"

#include "../console/console.h"
#include "../machine/machine.h"
#include "../os/os.h"

namespace {

const char kImageName[] = "bios.bin";

const char kFailure[] = "Could not write bios.bin: ";

bool Fail(const char* reason) {
  WriteString(kFailure);
  WriteLine(reason);
  return false;
}

}  // namespace

bool DumpFirmware() {
  // Output that cannot be written ends the run here, before bios.bin or a
  // temporary file has been touched.
  FlushOutput();
  static Text tempName;  // static: shorter to address under -m16
  OsFile file = OsCreateTempFile(tempName);
  if (file == kNoFile) return Fail(OsErrorText());
  const char* temp = CString(tempName);
  // On DOS a break can come inside any of the calls below.
  RemoveOnBreak(temp, file);
  // Each reason is taken at once: a later call may change what the system
  // reports.
  bool ok = WriteFirmwareToFile(file, 0x0000, kFirmwareHalf) &&
            WriteFirmwareToFile(file, kFirmwareHalf, kFirmwareHalf);
  const char* reason = ok ? "" : OsErrorText();
  if (!OsFinishFile(file) && ok) {
    ok = false;
    reason = OsErrorText();
  }
  // From here on the new image is all there may be: on DOS the replace
  // deletes bios.bin before it renames, and a break between the two must
  // not take the new image as well.
  RemoveOnBreak(nullptr, file);
  if (ok && !OsReplaceFile(temp, kImageName)) {
    ok = false;
    reason = OsErrorText();
  }
  if (ok) return true;
  if (!OsReplaceLeftOnlyFrom) {
    OsRemoveFile(temp);
    return Fail(reason);
  }
  // The new image is all that is left of bios.bin: it stays, and the line
  // says where.
  WriteString(kFailure);
  WriteString(reason);
  WriteString("; the image is saved as ");
  WriteLine(temp);
  return false;
}

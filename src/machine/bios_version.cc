/*
 * Builds the version text from the firmware's date stamp, once the machine is started.
 */
#include "bios_version.h"

#include "machine.h"

char BiosVersion[kBiosVersionLength + 1];

void StartBoardVersion(int failureExit) {
  StartMachine(failureExit);
  ReadBiosVersion(BiosVersion);
}

void ReadBiosVersion(char out[kBiosVersionLength + 1]) {
  Byte stamp[8];  // MM/DD/YY
  ReadFirmware(0xFFF5, stamp, sizeof stamp);
  // 02/14/03 gives 030214; the slashes at 2 and 5 are skipped.
  static const Byte kOrder[kBiosVersionLength] = {6, 7, 0, 1, 3, 4};
  for (int i = 0; i < kBiosVersionLength; ++i)
    out[i] = static_cast<char>(stamp[kOrder[i]]);
  out[kBiosVersionLength] = '\0';
}

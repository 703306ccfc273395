// The Linux board's CMOS access on descriptors the caller opened, so that
// tests can put ordinary files in place of the kernel's devices.
#ifndef K7TUNE_MACHINE_MACHINE_LINUX_H
#define K7TUNE_MACHINE_MACHINE_LINUX_H

#include "backend.h"

// nvram stands for /dev/nvram (offset = CMOS index - 14), port for /dev/port
// (offset = port number), or -1 for ports held by the kernel's portOwner.
const MachineBackend* LinuxBoardOnFiles(int nvram, int port,
                                        const char* portOwner);

#endif

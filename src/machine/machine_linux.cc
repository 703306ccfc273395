// The real board under Linux: CMOS RAM through /dev/port, the F000 segment
// through /dev/mem, the Shift keys from the virtual console's shift state.
// Both devices are opened and tried before the run shows anything, so that a
// machine that refuses them ends the run before its first CMOS access.
#include <errno.h>
#include <fcntl.h>
#include <linux/keyboard.h>
#include <linux/tiocl.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "backend.h"

namespace {

const char kPortDevice[] = "/dev/port";
const char kMemoryDevice[] = "/dev/mem";
// In /dev/port the file offset is the port number.
const off_t kCmosIndexPort = 0x70;
const off_t kCmosDataPort = 0x71;
const off_t kFirmwareBase = 0xF0000;
const size_t kFirmwareSize = 65536;

int portFile = -1;
int memoryFile = -1;

[[noreturn]] void DeviceFailure(const char* device, const char* problem,
                                const char* advice) {
  char line[240];
  snprintf(line, sizeof line, "%s; %s", problem, advice);
  BoardFailure(device, line);
}

// What the user can do about a device that would not open or answer.
[[noreturn]] void OpenFailure(const char* device, int error) {
  const char* advice;
  if (error == ENOENT || error == ENODEV || error == ENXIO)
    advice = "this kernel offers no such device: boot one that does, or use "
             "the DOS build";
  else if (error == EPERM && geteuid() == 0)
    // Root without the raw I/O right: the kernel is locked down.
    advice = "the kernel refuses it to root (lockdown): boot without "
             "lockdown, or use the DOS build";
  else if (error == EACCES || error == EPERM)
    advice = "run k7tune as root";
  else
    advice = "run k7tune as root, or use the DOS build";
  DeviceFailure(device, strerror(error), advice);
}

const char kRangeRefused[] =
    "the kernel refuses the firmware range 0xF0000-0xFFFFF (STRICT_DEVMEM): "
    "boot a kernel that allows it, or use the DOS build";

int OpenDevice(const char* device, int flags) {
  int fd = open(device, flags | O_CLOEXEC);
  if (fd < 0) OpenFailure(device, errno);
  struct stat st;
  if (fstat(fd, &st) != 0) OpenFailure(device, errno);
  if (!S_ISCHR(st.st_mode))
    DeviceFailure(device, "not a character device",
                  "k7tune reaches the board only through the kernel's device");
  return fd;
}

void ReadMemory(Word offset, Byte* out, size_t count) {
  size_t done = 0;
  while (done < count) {
    ssize_t n = pread(memoryFile, out + done, count - done,
                      kFirmwareBase + offset + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EPERM)
      DeviceFailure(kMemoryDevice, strerror(errno), kRangeRefused);
    if (n < 0) OpenFailure(kMemoryDevice, errno);
    if (n == 0)
      DeviceFailure(kMemoryDevice, "ends before 0x100000",
                    "k7tune needs the physical memory device");
    done += static_cast<size_t>(n);
  }
}

// A refused page in the first megabyte reads as zeros instead of failing;
// a firmware segment never is all zeros (the reset vector lies in it).
void CheckFirmwareReadable() {
  static Byte segment[kFirmwareSize];
  ReadMemory(0, segment, kFirmwareSize);
  for (size_t i = 0; i < kFirmwareSize; ++i)
    if (segment[i] != 0) return;
  DeviceFailure(kMemoryDevice, "the firmware segment reads as zeros",
                kRangeRefused);
}

[[noreturn]] void PortFailure() {
  DeviceFailure(kPortDevice, strerror(errno),
                "the CMOS ports did not answer; check the board with /d");
}

Byte LinuxReadCmos(Byte index) {
  Byte value;
  if (pwrite(portFile, &index, 1, kCmosIndexPort) != 1) PortFailure();
  if (pread(portFile, &value, 1, kCmosDataPort) != 1) PortFailure();
  return value;
}

// One call puts the index on 0x70 and the value on 0x71, so nothing of this
// program's own comes between them.
void LinuxWriteCmos(Byte index, Byte value) {
  const Byte pair[2] = {index, value};
  if (pwrite(portFile, pair, 2, kCmosIndexPort) != 2) PortFailure();
}

void LinuxReadFirmware(Word offset, Byte* out, Word count) {
  ReadMemory(offset, out, count);
}

// The BIOS flag byte is stale once Linux runs; a virtual console knows the
// Shift state. Shift comes back as the flag byte's right-Shift bit.
Byte LinuxReadKeyboardFlags() {
  char request = TIOCL_GETSHIFTSTATE;
  if (ioctl(0, TIOCLINUX, &request) != 0) return 0;
  return (request & (1 << KG_SHIFT)) != 0 ? 0x01 : 0x00;
}

const MachineBackend kLinuxBoard = {LinuxReadCmos, LinuxWriteCmos,
                                    LinuxReadFirmware, LinuxReadKeyboardFlags};

}  // namespace

const MachineBackend* OpenLinuxBoard() {
  portFile = OpenDevice(kPortDevice, O_RDWR);
  memoryFile = OpenDevice(kMemoryDevice, O_RDONLY);
  CheckFirmwareReadable();
  return &kLinuxBoard;
}

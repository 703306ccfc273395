// The real board under Linux: CMOS 0x0E-0x7F through the kernel's nvram
// driver (/dev/nvram), which takes the kernel's RTC lock for every access,
// so that its clock driver and hwclock never land between an index and its
// data. The clock registers 0x00-0x0D, which that driver does not offer, come
// from /dev/port only while no kernel driver holds the CMOS ports. The F000
// segment comes through /dev/mem, the Shift keys from the virtual console's
// shift state. Every device is opened and tried before the run shows
// anything, so that a machine that refuses one ends the run before its first
// CMOS access.
#include <errno.h>
#include <fcntl.h>
#include <linux/keyboard.h>
#include <linux/tiocl.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "../base/cmos_layout.h"
#include "backend.h"
#include "machine_linux.h"

namespace {

const char kNvramDevice[] = "/dev/nvram";
const char kPortDevice[] = "/dev/port";
const char kMemoryDevice[] = "/dev/mem";
const char kPortList[] = "/proc/ioports";
// /dev/nvram begins after the clock's registers: offset = index - 14.
const Byte kFirstNvramIndex = kClockEnd;
// In /dev/port the file offset is the port number.
const off_t kCmosIndexPort = 0x70;
const off_t kCmosDataPort = 0x71;
const off_t kFirmwareBase = 0xF0000;
const size_t kFirmwareSize = 65536;

int nvramFile = -1;
int portFile = -1;  // -1 while a kernel driver holds the CMOS ports
int memoryFile = -1;
Text portHolder;  // the driver that holds the CMOS ports, for the clock note
bool clockNoted;

// A driver's name is short: a longer one is cut.
const int kPortHolderMax = 63;

void HoldPortsAs(const char* name, int length) {
  ClearText(portHolder);
  for (int i = 0; i < length && i < kPortHolderMax; ++i)
    AppendChar(portHolder, name[i]);
}

// The advice names the program where it holds %s.
[[noreturn]] void DeviceFailure(const char* device, const char* problem,
                                const char* advice) {
  static Text line;
  SetText(line, problem);
  AppendString(line, "; ");
  for (const char* c = advice; *c != '\0'; ++c) {
    if (c[0] == '%' && c[1] == 's') {
      AppendString(line, ProgramName);
      ++c;
    } else {
      AppendChar(line, *c);
    }
  }
  BoardFailure(device, CString(line));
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
    advice = "run %s as root";
  else
    advice = "run %s as root, or use the DOS build";
  DeviceFailure(device, strerror(error), advice);
}

const char kRangeRefused[] =
    "the kernel refuses the firmware range 0xF0000-0xFFFFF (STRICT_DEVMEM): "
    "boot a kernel that allows it, or use the DOS build";

int CheckDevice(const char* device, int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) OpenFailure(device, errno);
  if (!S_ISCHR(st.st_mode))
    DeviceFailure(device, "not a character device",
                  "%s reaches the board only through the kernel's device");
  return fd;
}

int OpenDevice(const char* device, int flags) {
  int fd = open(device, flags | O_CLOEXEC);
  if (fd < 0) OpenFailure(device, errno);
  return CheckDevice(device, fd);
}

int OpenNvram() {
  int fd = open(kNvramDevice, O_RDWR | O_CLOEXEC);
  // The driver is a module on most kernels, and nothing loads it by default.
  if (fd < 0 && (errno == ENOENT || errno == ENODEV || errno == ENXIO))
    DeviceFailure(kNvramDevice, strerror(errno),
                  "load the kernel's CMOS driver (modprobe nvram), or use the "
                  "DOS build");
  // On x86 it lets one program at a time open it for writing.
  if (fd < 0 && errno == EBUSY)
    DeviceFailure(kNvramDevice, strerror(errno),
                  "another program has it open for writing: let it end, then "
                  "try again");
  if (fd < 0) OpenFailure(kNvramDevice, errno);
  return CheckDevice(kNvramDevice, fd);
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
                    "%s needs the physical memory device");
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

[[noreturn]] void NvramFailure() {
  DeviceFailure(kNvramDevice, strerror(errno),
                "the kernel's CMOS driver did not answer; check the board "
                "with /d");
}

[[noreturn]] void PortFailure() {
  DeviceFailure(kPortDevice, strerror(errno),
                "the CMOS ports did not answer; check the board with /d");
}

// The driver refuses every access while the checksum over 0x10-0x2D at
// 0x2E/0x2F is wrong; a board's firmware keeps it right, or complains at boot.
void CheckNvramReadable() {
  Byte probe;
  ssize_t n = pread(nvramFile, &probe, 1, 0);
  if (n == 1) return;
  if (n < 0 && errno == EIO)
    DeviceFailure(kNvramDevice, strerror(errno),
                  "the kernel refuses CMOS while its checksum at " STANDARD_CHECKSUM_SPAN
                  " "
                  "is wrong: save the BIOS setup once to mend it, or use the "
                  "DOS build");
  if (n < 0) NvramFailure();
  DeviceFailure(kNvramDevice, "no CMOS byte at its start",
                "%s reaches CMOS only through the kernel's nvram driver");
}

// A line of /proc/ioports is "  0070-0077 : rtc0", indented by its depth;
// it ends at end, on its newline or the list's closing NUL, which none of
// the steps below passes. A PCI bus window spans the ports without using
// them.
bool HoldsCmosPorts(const char* line, const char* end) {
  const char* at = PastBlanks(line);
  uint32_t first, last;
  if (!ReadNumber(at, 16, first) || *at++ != '-' || !ReadNumber(at, 16, last))
    return false;
  at = PastBlanks(at);
  if (*at++ != ':') return false;
  const char* name = PastBlanks(at);
  if (first > kCmosDataPort || last < kCmosIndexPort) return false;
  const char kBusWindow[] = "PCI Bus";
  if (strncmp(name, kBusWindow, sizeof kBusWindow - 1) == 0) return false;
  HoldPortsAs(name, static_cast<int>(end - name));
  return true;
}

// Whether a kernel driver has claimed port 0x70 or 0x71. Where the list
// cannot be read the answer is yes: the ports are then left alone.
bool KernelHoldsCmosPorts() {
  int fd = open(kPortList, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    SetText(portHolder, "driver (");
    AppendString(portHolder, kPortList);
    AppendString(portHolder, " unreadable)");
    return true;
  }
  static char list[65536];
  size_t size = 0;
  ssize_t n;
  while (size < sizeof list - 1 &&
         (n = read(fd, list + size, sizeof list - 1 - size)) > 0)
    size += static_cast<size_t>(n);
  close(fd);
  list[size] = '\0';
  for (const char* line = list; *line != '\0';) {
    const char* end = strchr(line, '\n');
    if (end == nullptr) end = line + strlen(line);
    if (HoldsCmosPorts(line, end)) return true;
    line = *end == '\n' ? end + 1 : end;
  }
  return false;
}

Byte ReadPort(Byte index) {
  Byte value;
  if (pwrite(portFile, &index, 1, kCmosIndexPort) != 1) PortFailure();
  if (pread(portFile, &value, 1, kCmosDataPort) != 1) PortFailure();
  return value;
}

// Reading a clock register through the ports behind the back of the
// kernel's clock driver could send one of its writes to another register;
// while it holds them, the clock registers are shown as 00 instead.
Byte ReadClockRegister(Byte index) {
  if (portFile >= 0) return ReadPort(index);
  if (!clockNoted) {
    static Text note;
    SetText(note, ProgramName);
    AppendString(note, ": CMOS " CLOCK_SPAN ": ports 0x70-0x71 belong to the "
                       "kernel's ");
    AppendString(note, CString(portHolder));
    AppendString(note, "; the clock bytes show as 00 (hwclock -r reads the "
                       "clock)");
    OsWriteErrorLine(note);
  }
  clockNoted = true;
  return 0;
}

Byte LinuxReadCmos(Byte index) {
  if (index < kFirstNvramIndex) return ReadClockRegister(index);
  Byte value;
  if (pread(nvramFile, &value, 1, index - kFirstNvramIndex) != 1)
    NvramFailure();
  return value;
}

// One byte per call, each under the kernel's lock. The driver then sets its
// own checksum over 0x10-0x2D, which no byte of this program's lies in. A
// clock register below 0x0E is never written: its offset is refused.
void LinuxWriteCmos(Byte index, Byte value) {
  if (pwrite(nvramFile, &value, 1, index - kFirstNvramIndex) != 1)
    NvramFailure();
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
  nvramFile = OpenNvram();
  CheckNvramReadable();
  if (!KernelHoldsCmosPorts()) portFile = OpenDevice(kPortDevice, O_RDWR);
  memoryFile = OpenDevice(kMemoryDevice, O_RDONLY);
  CheckFirmwareReadable();
  return &kLinuxBoard;
}

const MachineBackend* LinuxBoardOnFiles(int nvram, int port,
                                        const char* portOwner) {
  nvramFile = nvram;
  portFile = port;
  HoldPortsAs(portOwner, StringLength(portOwner));
  clockNoted = false;
  return &kLinuxBoard;
}

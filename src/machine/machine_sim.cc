// A simulated board: CMOS RAM in cmos.bin (index = file offset), the F000
// segment in firmware.bin, the keyboard flag byte in keyboard.bin. Every
// CMOS access goes to the file at once, as it would go to the RAM.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdint.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "../base/cmos_layout.h"
#include "backend.h"

namespace {

const long kFirmwareSize = 65536;

char cmosPath[4096];
int cmosFile = -1;
bool writesDropped;  // cmos.bin without write permission: ports ignore writes
int traceFile = -1;
Byte firmware[kFirmwareSize];
Byte keyboardFlags;

// A fault the tests inject right after the k-th CMOS access of the run.
enum FaultKind {
  kNoFault,
  kFaultSignal,
  kFaultTruncate,
  kFaultGrow,
  kFaultRemove,
  kFaultCrash
};
FaultKind faultKind;
int faultSignal;
uint32_t faultAt;
uint32_t accessCount;

void JoinPath(char* out, size_t size, const char* dir, const char* name) {
  size_t dirLength = strlen(dir), nameLength = strlen(name);
  if (dirLength + 1 + nameLength >= size)
    BoardFailure(dir, "directory name too long");
  memcpy(out, dir, dirLength);
  out[dirLength] = '/';
  memcpy(out + dirLength + 1, name, nameLength + 1);
}

// Opens a board file and checks its size; false when it does not exist.
bool OpenBoardFile(const char* path, long size, int flags, int& fd) {
  fd = open(path, flags | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT) return false;
  if (fd < 0) BoardFailure(path, strerror(errno));
  struct stat st;
  if (fstat(fd, &st) != 0) BoardFailure(path, strerror(errno));
  if (!S_ISREG(st.st_mode)) BoardFailure(path, "not a regular file");
  if (st.st_size != size) {
    static Text problem;
    SetText(problem, "must be ");
    AppendWideNumber(problem, static_cast<uint64_t>(size));
    AppendString(problem, " bytes, is ");
    AppendWideNumber(problem, static_cast<uint64_t>(st.st_size));
    BoardFailure(path, CString(problem));
  }
  return true;
}

void ReadWhole(const char* path, int fd, Byte* out, long size) {
  long done = 0;
  while (done < size) {
    ssize_t n = read(fd, out + done, static_cast<size_t>(size - done));
    if (n <= 0) BoardFailure(path, n < 0 ? strerror(errno) : "ends early");
    done += n;
  }
}

// The file may have been cut or removed since the board was opened.
void CheckCmosFile() {
  struct stat st;
  if (fstat(cmosFile, &st) != 0) BoardFailure(cmosPath, strerror(errno));
  if (st.st_nlink == 0) BoardFailure(cmosPath, "removed while in use");
  if (st.st_size != kCmosSize)
    BoardFailure(cmosPath, "no longer 128 bytes long");
}

// A trace that cannot be written is reported and given up, but does not
// end the run: that could fall between the data bytes and the checksum.
void Trace(char kind, Byte index, Byte value) {
  if (traceFile < 0) return;
  char line[8] = {kind, ' ', 0, 0, ' ', 0, 0, '\n'};
  HexByte(index, line + 2);
  HexByte(value, line + 5);
  if (write(traceFile, line, sizeof line) == sizeof line) return;
  static Text note;
  SetText(note, ProgramName);
  AppendString(note, ": K7TUNE_TRACE: ");
  AppendString(note, strerror(errno));
  AppendString(note, "; tracing stopped");
  OsWriteErrorLine(note);
  close(traceFile);
  traceFile = -1;
}

void ParseFault(const char* fault) {
  if (fault == nullptr || *fault == '\0') return;
  const char* at = PastBlanks(fault);
  if (!ReadNumber(at, 10, faultAt) || faultAt < 1 || *PastBlanks(at) == '\0')
    BoardFailure("K7TUNE_SIM_FAULT", "expected \"K ACTION\"");
  const char* action = PastBlanks(at);
  const struct {
    const char* name;
    FaultKind kind;
    int signal;
  } kActions[] = {{"SIGINT", kFaultSignal, SIGINT},
                  {"SIGTERM", kFaultSignal, SIGTERM},
                  {"SIGHUP", kFaultSignal, SIGHUP},
                  {"SIGQUIT", kFaultSignal, SIGQUIT},
                  {"SIGUSR1", kFaultSignal, SIGUSR1},
                  {"SIGALRM", kFaultSignal, SIGALRM},
                  {"SIGPWR", kFaultSignal, SIGPWR},
                  {"truncate", kFaultTruncate, 0},
                  {"grow", kFaultGrow, 0},
                  {"remove", kFaultRemove, 0},
                  {"crash", kFaultCrash, 0}};
  for (const auto& a : kActions) {
    if (strcmp(action, a.name) == 0) {
      faultKind = a.kind;
      faultSignal = a.signal;
      return;
    }
  }
  // A signal by its number, for those the C library has no name for (the
  // real-time ones from 32 on).
  uint32_t number;
  if (ReadNumber(action, 10, number) && *action == '\0' && number >= 1 &&
      number <= 64) {
    faultKind = kFaultSignal;
    faultSignal = static_cast<int>(number);
    return;
  }
  BoardFailure("K7TUNE_SIM_FAULT",
               "ACTION is SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, "
               "SIGALRM, SIGPWR, a signal's number (1-64), truncate, grow, "
               "remove or crash");
}

// A fault of the program's own, which the kernel answers with SIGSEGV: a
// store to an address in the first page, which nothing maps. Not to 0,
// which the undefined-behaviour sanitizer would catch before the store;
// the address is read from memory so that the compiler cannot see it.
volatile uintptr_t unmappedAddress = 16;
void Crash() { *reinterpret_cast<volatile char*>(unmappedAddress) = 0; }

// What another process (or the user at the keyboard) might do to a running
// program: a signal comes in as it would from outside, pending while the
// program keeps it blocked. Or the program itself faults.
void InjectFault() {
  if (faultKind == kNoFault || ++accessCount != faultAt) return;
  bool done = true;
  switch (faultKind) {
    case kFaultSignal: done = kill(getpid(), faultSignal) == 0; break;
    case kFaultTruncate: done = ftruncate(cmosFile, kCmosSize - 1) == 0; break;
    case kFaultGrow: done = ftruncate(cmosFile, kCmosSize + 1) == 0; break;
    case kFaultRemove: done = unlink(cmosPath) == 0; break;
    case kFaultCrash: Crash(); break;
    case kNoFault: break;
  }
  if (!done) BoardFailure("K7TUNE_SIM_FAULT", strerror(errno));
}

// The file is checked before each access and the access traced only once
// made, so that the trace never shows one that did not happen.
Byte SimReadCmos(Byte index) {
  CheckCmosFile();
  Byte value;
  if (index >= kCmosSize || pread(cmosFile, &value, 1, index) != 1)
    BoardFailure(cmosPath, "CMOS read failed");
  Trace('R', index, value);
  InjectFault();
  return value;
}

void SimWriteCmos(Byte index, Byte value) {
  if (!writesDropped) {
    CheckCmosFile();
    if (index >= kCmosSize || pwrite(cmosFile, &value, 1, index) != 1)
      BoardFailure(cmosPath, "CMOS write failed");
  }
  Trace('W', index, value);
  InjectFault();
}

void SimReadFirmware(Word offset, Byte* out, Word count) {
  memcpy(out, firmware + offset, count);
}

Byte SimReadKeyboardFlags() { return keyboardFlags; }

const MachineBackend kSimulatedBoard = {SimReadCmos, SimWriteCmos,
                                        SimReadFirmware, SimReadKeyboardFlags};

}  // namespace

const MachineBackend* OpenSimulatedBoard(const char* dir, const char* trace,
                                         const char* fault) {
  struct stat st;
  if (stat(dir, &st) != 0 || !S_ISDIR(st.st_mode))
    BoardFailure(dir, "no such board directory");

  JoinPath(cmosPath, sizeof cmosPath, dir, "cmos.bin");
  // The mode bits decide, not whether the open succeeds: root may write
  // any file.
  writesDropped = stat(cmosPath, &st) == 0 && (st.st_mode & 0222) == 0;
  if (!OpenBoardFile(cmosPath, kCmosSize, writesDropped ? O_RDONLY : O_RDWR,
                     cmosFile))
    BoardFailure(cmosPath, "missing");

  char path[4096];
  int fd;
  JoinPath(path, sizeof path, dir, "firmware.bin");
  if (!OpenBoardFile(path, kFirmwareSize, O_RDONLY, fd))
    BoardFailure(path, "missing");
  ReadWhole(path, fd, firmware, kFirmwareSize);
  close(fd);

  JoinPath(path, sizeof path, dir, "keyboard.bin");
  if (OpenBoardFile(path, 1, O_RDONLY, fd)) {
    ReadWhole(path, fd, &keyboardFlags, 1);
    close(fd);
  }

  if (trace != nullptr && *trace != '\0') {
    traceFile = open(trace, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (traceFile < 0) BoardFailure(trace, strerror(errno));
  }
  ParseFault(fault);
  return &kSimulatedBoard;
}

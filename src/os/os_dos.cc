// The operating-system layer on real-mode DOS, reached through INT 21h.
//
// A break (Ctrl-C, Ctrl-Break) reaches the program only through INT 23h,
// and DOS issues INT 23h only from inside an INT 21h call: while the
// program makes none, no break can cut in. That is what keeps a CMOS change
// whole, from its first data byte to the second checksum byte: the code
// that makes it must never call DOS, not even to write a line.
#include "os_dos.h"

#include "real_mode_dos.h"

namespace {

// Where the PSP keeps what DOS tells a program at its start.
const Word kPspEnvironment = 0x2C;
const Word kPspTailLength = 0x80;
const Word kPspTail = 0x81;

// Every INT 21h function the program calls, as AX is loaded for it: the
// function in AH, the subfunction in AL (00h where it takes none; 4Ch's
// exit code is added to it).
const Word kDosResetDisk = 0x0D00;
const Word kDosSetTransferArea = 0x1A00;
const Word kDosSetBreakVector = 0x2523;        // INT 23h
const Word kDosSetDeviceErrorVector = 0x2524;  // INT 24h
const Word kDosVersion = 0x3000;
const Word kDosFreeSpace = 0x3600;
const Word kDosMakeDirectory = 0x3900;
const Word kDosOpenRead = 0x3D00;
const Word kDosClose = 0x3E00;
const Word kDosRead = 0x3F00;
const Word kDosWrite = 0x4000;
const Word kDosDelete = 0x4100;
const Word kDosGetAttributes = 0x4300;
const Word kDosDeviceInfo = 0x4400;
const Word kDosExit = 0x4C00;
const Word kDosFindFirst = 0x4E00;
const Word kDosRename = 0x5600;
const Word kDosCreateUnique = 0x5A00;
const Word kDosTrueName = 0x6000;
const Word kDosCommit = 0x6800;

const Word kStandardOutput = 1;
const Word kStandardError = 2;

const Word kErrorFileNotFound = 2;
const Word kErrorPathNotFound = 3;
// DOS reports a full disk as a short write, with no code; 27h is the
// code later versions gave to it.
const Word kErrorDiskFull = 0x27;
const Word kErrorAccessDenied = 5;
// A name that DOS opens as a device: no DOS code, one of the program's own
// that no DOS call returns.
const Word kErrorNotRegularFile = 0x7F;
// The program's own too, for a target that changed between its finding and
// its replace.
const Word kErrorChangedMeanwhile = 0x7E;

Word lastError;

void CountDosCall();

// One INT 21h call: AX, BX, CX, DX and DI as given, DS:DX in segment (0 for
// the program's own, which ES always is). Returns AX, or -1 with the error
// code kept when DOS sets the carry flag.
__attribute__((noinline)) long Int21(unsigned ax, unsigned dx, unsigned bx,
                                     unsigned cx, unsigned di,
                                     unsigned segment) {
  CountDosCall();
  if (segment == 0) asm("movw %%ds, %w0" : "=r"(segment));
  bool failed;
  asm volatile(
      "pushw %%ds\n\t"
      "movw %w[segment], %%ds\n\t"
      "int $0x21\n\t"
      "popw %%ds"
      : "+a"(ax), "=@ccc"(failed), "+b"(bx), "+c"(cx), "+d"(dx), "+D"(di)
      : [segment] "r"(segment)
      : "memory", "cc");
  if (!failed) return static_cast<Word>(ax);
  lastError = static_cast<Word>(ax);
  return -1;
}

// The calls that take no more than DS:DX, BX and CX.
__attribute__((noinline)) long Dos(unsigned ax, unsigned dx = 0,
                                   unsigned bx = 0, unsigned cx = 0) {
  return Int21(ax, dx, bx, cx, 0, 0);
}

unsigned Address(const void* p) {
  return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p));
}

// Writes count bytes from segment:offset to a file or a device; a short
// count (a full disk) fails too.
bool WriteAll(unsigned handle, unsigned segment, unsigned offset,
              int count) {
  long done = Int21(kDosWrite, offset, handle, static_cast<unsigned>(count),
                    0, segment);
  if (done < 0) return false;
  if (done == count) return true;
  lastError = kErrorDiskFull;
  return false;
}

#ifdef K7TUNE_COUNT_DOS_CALLS
// The bench's build counts every INT 21h call and, as the run ends, writes
// the count as a last line of its own (the closing 4Ch counted in).
Word dosCalls;
void CountDosCall() { ++dosCalls; }
void ReportDosCalls() {
  char line[] = "\r\nINT 21h calls: 00000\r\n";
  Word n = static_cast<Word>(dosCalls + 1);
  // Five digits end before the closing CR LF and NUL.
  for (int i = sizeof line - 4; i > static_cast<int>(sizeof line) - 9;
       --i, n = static_cast<Word>(n / 10))
    line[i] = static_cast<char>('0' + n % 10);
  WriteAll(kStandardOutput, 0, Address(line), sizeof line - 1);
}
#else
void CountDosCall() {}
void ReportDosCalls() {}
#endif

// A .COM program's segment starts with its PSP, so PSP fields are plain
// addresses.
template <typename T>
const T& InPsp(Word offset) {
  return *reinterpret_cast<const T*>(offset);
}

}  // namespace

// The start-up code in start_dos.asm turns these into the interrupt
// handlers; the break handler jumps through dosBreakHandler, or, while
// dosBreakHeld is set, notes the break in dosBreakWaiting and lets the call
// go on.
extern "C" {
void (*dosBreakHandler)();
volatile bool dosBreakHeld;
volatile bool dosBreakWaiting;
void DosBreakEntry();
void DosDeviceErrorEntry();
}

void OsStartConsole(void (*onBreak)()) {
  dosBreakHandler = onBreak;
  // DOS puts both vectors back from the PSP when the program ends.
  Dos(kDosSetBreakVector, Address(reinterpret_cast<void*>(DosBreakEntry)));
  Dos(kDosSetDeviceErrorVector, Address(reinterpret_cast<void*>(DosDeviceErrorEntry)));
}

void OsHoldBreaks(bool hold) {
  dosBreakHeld = hold;
  if (hold || !dosBreakWaiting) return;
  dosBreakWaiting = false;
  dosBreakHandler();
}

// Output that cannot be written (a full disk) would leave the user
// answering questions never shown, or holding a backup cut short: the run
// ends here, in a console write and so never inside a CMOS change.
void OsWriteOutput(const Byte* bytes, int count) {
  if (WriteAll(kStandardOutput, 0, Address(bytes), count)) return;
  static Text line;
  SetText(line, ProgramName);
  AppendString(line, ": standard output: ");
  AppendString(line, OsErrorText());
  OsWriteErrorLine(line);
  OsExit(1);
}

// The line end goes apart: a line of 255 characters has no room for it.
void OsWriteErrorLine(Text& line) {
  WriteAll(kStandardError, 0, Address(line.chars), line.length);
  WriteAll(kStandardError, 0, Address("\r\n"), 2);
}

void OsExit(int code) {
  ReportDosCalls();
  Dos(kDosExit | static_cast<unsigned>(code & 0xFF));
  __builtin_unreachable();
}

void OsCommandTail(Text& tail) {
  ClearText(tail);
  const char* text = &InPsp<char>(kPspTail);
  int length = InPsp<Byte>(kPspTailLength);
  for (int i = 0; i < length && text[i] != '\r'; ++i) AppendChar(tail, text[i]);
}

OsWordFound OsCommandWord(int index, Text& word) {
  static Text tail;
  OsCommandTail(tail);
  int at = 0;
  do at = NextTailWord(tail, at, word);
  while (index-- > 0);
  return word.length > 0 ? kWord : kNoWord;
}

// From DOS 3.0 on, the environment block ends with two NULs, a word (the
// count of strings that follow, 1) and the program's full path. Nothing is
// read past the block, whose size in paragraphs its arena header (the
// paragraph below it) gives: a segment of 0 or a block that holds no path
// gives none.
bool OsProgramPath(Text& path) {
  if (static_cast<Byte>(Dos(kDosVersion)) < 3) return false;
  Word environment = InPsp<Word>(kPspEnvironment);
  if (environment == 0) return false;
  // An environment holds at most 32 KiB: the size fits in a word.
  Word end = static_cast<Word>(
      PeekFarWord(static_cast<Word>(environment - 1), 3) << 4);
  Word at = 0;
  for (;; ++at) {
    if (at + 2 > end) return false;
    if (PeekFarWord(environment, at) == 0) break;
  }
  ClearText(path);
  for (at += 4;; ++at) {
    if (at >= end) return false;
    Byte c = PeekFar(environment, at);
    if (c == 0) return true;
    if (!AppendChar(path, static_cast<char>(c))) return false;
  }
}

bool OsIsDirSeparator(char c) { return c == '\\' || c == '/' || c == ':'; }

// DOS opens a device for any name that is a device's (NUL, CON, PRN, AUX,
// COMn, LPTn, CLOCK$ and the names that installed drivers add), with a
// drive, a directory or an extension around it or not: only IOCTL 4400h
// on the open handle tells (bit 7 of the device information word in DX;
// on a handle just opened the call cannot fail). Opened for reading only,
// none of the standard devices acts, and none is read: CON would wait for
// the keyboard.
OsFile OsOpenRead(const char* path) {
  long handle = Dos(kDosOpenRead, Address(path));
  if (handle < 0) return kNoFile;
  Word ax = kDosDeviceInfo, info;
  CountDosCall();
  asm volatile("int $0x21"
               : "+a"(ax), "=d"(info)
               : "b"(handle)
               : "memory", "cc");
  if ((info & 0x80) == 0) return static_cast<OsFile>(handle);
  OsCloseFile(static_cast<OsFile>(handle));
  lastError = kErrorNotRegularFile;
  return kNoFile;
}

OsFile OsOpenReadOrUpperCase(Text& path, int) {
  return OsOpenRead(CString(path));
}

bool OsTargetIsOrUpperCase(Text& path, int) {
  return OsTargetIs(CString(path));
}

int OsReadFile(OsFile file, Byte* buffer, int count) {
  return static_cast<int>(Dos(kDosRead, Address(buffer),
                              static_cast<unsigned>(file),
                              static_cast<unsigned>(count)));
}

void OsCloseFile(OsFile file) {
  Dos(kDosClose, 0, static_cast<unsigned>(file));
}

namespace {

// DOS has no links: the held target is the path, as it was given.
const char* target;
// What tells the file found there from one put in its place or written to
// later: its directory entry's attributes, time, date and size, as Find
// First (4Eh) leaves them at 15h-1Dh of its transfer area.
const int kEntryFirst = 0x15;
const int kEntrySize = 9;
typedef Byte TransferArea[43];
TransferArea found;
bool targetExists;

// A file (read-only, hidden or system ones too, no directory) is at the
// target, its entry in area.
__attribute__((noinline)) bool FindTargetEntry(TransferArea& area) {
  Dos(kDosSetTransferArea, Address(area));
  return Dos(kDosFindFirst, Address(target), 0, 0x07) >= 0;
}

// The true name DOS gives a path (from DOS 3.0): drive, directories from
// the root, upper case. 128 bytes hold the longest.
bool TrueName(const char* path, char (&name)[128]) {
  CountDosCall();
  Word ax = kDosTrueName;
  bool failed;
  asm volatile("int $0x21"
               : "+a"(ax), "=@ccc"(failed)
               : "S"(path), "D"(name)
               : "memory", "cc");
  return !failed;
}

// a and b name one existing file, however each is written (through other
// directories or drives).
bool SameFile(const char* a, const char* b) {
  static char first[128], second[128];
  if (!TrueName(a, first) || !TrueName(b, second)) return false;
  // An existing file (its attributes read): DOS gives a true name for any
  // path.
  if (Dos(kDosGetAttributes, Address(a)) < 0) return false;
  int i = 0;
  while (first[i] == second[i] && first[i] != 0) ++i;
  return first[i] == second[i];
}

}  // namespace

// A device is refused before anything is made: a file made under its name
// could never be put in place, and writing to it would reach the device (a
// printer, a serial line). It is told by opening the target for reading,
// which neither makes nor changes a file.
bool OsFindTarget(const char* path) {
  target = path;
  OsFile file = OsOpenRead(path);
  if (file != kNoFile) OsCloseFile(file);
  if (file == kNoFile && lastError == kErrorNotRegularFile) return false;
  targetExists = FindTargetEntry(found);
  return true;
}

bool OsTargetDirectory(Text& dir) {
  SetText(dir, target);
  while (dir.length > 0 && !OsIsDirSeparator(dir.chars[dir.length - 1]))
    --dir.length;
  return true;
}

// DOS has no links: the path is the target's.
bool OsTargetPath(Text& path) {
  SetText(path, target);
  return true;
}

bool OsTargetExists() { return targetExists; }

bool OsTargetIs(const char* path) { return SameFile(path, target); }

OsFile OsCreateTempFile(Text& name, int32_t maxSize) {
  // DOSBox, with no cluster free, gives a new file a sector of the root
  // directory and reads it back as written: the data is lost once the
  // session ends, and no write ever fails. A disk that cannot take the
  // whole file beside the old one is refused before anything is made.
  // AX = sectors per cluster (FFFFh: no such drive, left to the create),
  // BX = free clusters, CX = bytes per sector.
  unsigned drive = target[0] != 0 && target[1] == ':'
                       ? (static_cast<unsigned>(target[0]) | 0x20) - 'a' + 1
                       : 0;
  Word sectors = kDosFreeSpace, free = 0, bytes = 0;
  CountDosCall();
  asm volatile("int $0x21"
               : "+a"(sectors), "=b"(free), "=c"(bytes), "+d"(drive)
               :
               : "memory", "cc");
  if (sectors != 0xFFFF) {
    uint32_t cluster = static_cast<uint32_t>(sectors) * bytes;
    if (cluster != 0 &&
        (static_cast<uint32_t>(maxSize) + cluster - 1) / cluster > free) {
      lastError = kErrorDiskFull;
      return kNoFile;
    }
  }
  // DOS appends a name of its own (up to 13 bytes, its NUL included) to the
  // target's directory; an empty one would be taken for the root, so the
  // current directory is named.
  SetText(name, target);
  while (name.length > 0 && !OsIsDirSeparator(name.chars[name.length - 1]))
    --name.length;
  char* end = name.chars + name.length;
  if (name.length == 0) {
    *end++ = '.';
    *end++ = '\\';
  }
  *end = '\0';
  long handle = Dos(kDosCreateUnique, Address(name.chars));
  name.length = StringLength(name.chars);
  return handle < 0 ? kNoFile : static_cast<OsFile>(handle);
}

bool OsWriteFile(OsFile file, const Byte* bytes, int count) {
  return WriteAll(static_cast<unsigned>(file), 0, Address(bytes), count);
}

bool OsWriteFarToFile(OsFile file, Word segment, Word offset, Word count) {
  return WriteAll(static_cast<unsigned>(file), segment, offset, count);
}

// A disk cache that writes behind (SMARTDRV and the like) may still hold
// the sectors when the user reboots into setup, which is what comes next:
// the file is committed to the disk before it is closed (INT 21h 68h, from
// DOS 3.3). Its result is left to the close and to the read-back after it:
// an older DOS knows no such call.
bool OsFinishFile(OsFile file) {
  Dos(kDosCommit, 0, static_cast<unsigned>(file));
  return Dos(kDosClose, 0, static_cast<unsigned>(file)) >= 0;
}

// DOS refuses to delete a read-only file (access denied), so a read-only
// target stays as it was and the new file is not put in its place. DOS
// renames only onto a name that is free: once the target is deleted, a
// failed rename leaves the new file as the only one. The directory as
// changed then goes to the disk at once (INT 21h 0Dh, which write-behind
// caches take as a flush too), before anything is reported; 0Dh never
// fails, so the rename's reason stays at hand.
bool OsReplaceTarget(const char* from) {
  const char* to = target;
  // Still the file found, or still none: a question in between may have
  // waited long for its answer.
  static TransferArea now;
  bool exists = FindTargetEntry(now);
  if (exists != targetExists ||
      (exists && __builtin_memcmp(now + kEntryFirst, found + kEntryFirst,
                                  kEntrySize) != 0)) {
    lastError = kErrorChangedMeanwhile;
    return false;
  }
  bool deleted = Dos(kDosDelete, Address(to)) >= 0;
  if (!deleted && lastError != kErrorFileNotFound) return false;
  OsNewFileIsOnlyCopy = deleted;
  bool renamed = Int21(kDosRename, Address(from), 0, 0, Address(to), 0) >= 0;
  Dos(kDosResetDisk);
  return renamed;
}

void OsRemoveTempFile(const char* name) { Dos(kDosDelete, Address(name)); }

OsFile OsOpenTarget() { return OsOpenRead(target); }

bool OsMakeDirectory(const char* path) {
  // A name that is taken gives access denied. It is taken as the
  // directory wanted: a file of that name makes the files put into it
  // fail, with their own reason.
  return Dos(kDosMakeDirectory, Address(path)) >= 0 || lastError == kErrorAccessDenied;
}

// Each phrase follows the byte of its DOS error code; a code not listed
// gets the last, general phrase.
const char kErrorPhrases[] =
    "\x02" "file not found\0"
    "\x03" "path not found\0"
    "\x04" "too many open files\0"
    "\x05" "access denied\0"
    "\x13" "disk write-protected\0"
    "\x15" "drive not ready\0"
    "\x27" "disk full\0"
    "\x7F" "not a regular file\0"
    "\x7E" "it changed meanwhile\0"
    "\x00" "DOS error";

const char* OsErrorText() {
  const char* p = kErrorPhrases;
  while (*p != 0 && *p != lastError) p += StringLength(p) + 1;
  return p + 1;
}

bool OsFileWasMissing() { return lastError == kErrorFileNotFound; }

bool OsPathWasMissing() {
  return lastError == kErrorFileNotFound || lastError == kErrorPathNotFound;
}

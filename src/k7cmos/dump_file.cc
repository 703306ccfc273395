/*
 * Brings a saved dump file and the running board into the same DumpRead form, so that either can
 * be a side of a version and byte comparison. A file goes block by block through StartDump,
 * FeedDump and FinishDump; for the board, StartBoard gives the version and ReadBoardCmos the
 * bytes. The block buffer is shared by all reads, so one file is read to its end before the next.
 */
#include "dump_file.h"

#include "../base/cmos_layout.h"
#include "../console/console.h"
#include "../machine/bios_version.h"
#include "../machine/machine.h"
#include "../os/os.h"

namespace {

// One block at a time: the reader keeps what it needs between blocks. A
// saved dump fits in one.
Byte block[1024];

void WriteVersion(const DumpRead& dump) {
  if (dump.hasVersion)
    WriteChars(dump.version, kDumpVersionLength);
  else
    WriteString("none");
}

}  // namespace

bool ReadDumpFile(Text& path, DumpRead& dump) {
  const char* name = CString(path);
  OsFile file = OsOpenRead(name);
  const char* reason =
      file == kNoFile ? OsErrorText() : ReadOpenDump(file, dump);
  if (reason == nullptr) return true;
  WritePathLine(name, reason);
  return false;
}

const char* ReadOpenDump(OsFile file, DumpRead& dump) {
  StartDump(dump);
  int count = 0;
  // A file past the limit is refused whatever follows: no need to read on.
  while (dump.size <= kDumpFileMax &&
         (count = OsReadFile(file, block, sizeof block)) > 0)
    FeedDump(dump, block, count);
  // count is 0 at the end of the file and still positive when the size limit stopped the loop, so
  // only a failed read gives a reason here. It is taken before the close, which may change what
  // the system reports.
  const char* reason = count < 0 ? OsErrorText() : nullptr;
  OsCloseFile(file);
  if (reason != nullptr) return reason;
  FinishDump(dump);
  if (dump.problem == kDumpWhole) return nullptr;
  // Static, as the returned string must outlive the call; the next bad dump overwrites it.
  static Text phrase;
  DescribeDumpProblem(dump, phrase);
  return CString(phrase);
}

void WriteBoardVersionLine() {
  WriteString(kDumpVersionPrefix);
  WriteChars(BiosVersion, kBiosVersionLength);
  WriteLineEnd();
}

void StartBoard(DumpRead& board, int failureExit) {
  StartBoardVersion(failureExit);
  __builtin_memcpy(board.version, BiosVersion, kDumpVersionLength);
  board.hasVersion = true;
}

void ReadBoardCmos(DumpRead& board, bool restoredOnly) {
  for (int i = kClockEnd; i < kDumpBytes; ++i)
    if (!restoredOnly || IsRestored(i))
      board.cmos[i] = ReadCmos(static_cast<Byte>(i));
}

bool SameVersion(const DumpRead& file, const char* path,
                 const DumpRead& other, const char* place, const char* name) {
  // Two missing versions count as the same, one missing as different; bytes are compared only when
  // both are present.
  if (file.hasVersion == other.hasVersion &&
      (!file.hasVersion ||
       __builtin_memcmp(file.version, other.version, kDumpVersionLength) == 0))
    return true;
  WriteString("Bios versions differ: ");
  WriteVersion(file);
  WriteString(" in ");
  WriteString(path);
  WriteString(", ");
  WriteVersion(other);
  WriteString(place);
  // place brings its own blanks: " in " before a path, or " on the board" with an empty name.
  WriteLine(name);
  return false;
}

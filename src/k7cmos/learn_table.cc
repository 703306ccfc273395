// k7cmos /l: the learned section added to the table in the program's
// directory, through a new file that replaces the old one only when whole.
// Every byte of the old table is kept: the section goes in at the end of
// the text k7tune reads, in front of the first Ctrl-Z, which would hide
// anything after it.
#include "../console/byte_source.h"
#include "../console/console.h"
#include "../console/program_dir.h"
#include "../console/safe_file.h"
#include "../machine/bios_version.h"
#include "../tables/table_file.h"
#include "learn.h"

namespace {

Text tablePath;
int32_t tableSize;
const Byte* section;
int sectionLength;
Byte block[512];
// The text before the first Ctrl-Z so far: whether there is any, and its
// last two bytes.
bool textSeen;
Byte last, beforeLast;

bool Put(OsFile file, const Byte* bytes, int count) {
  return count == 0 || OsWriteFile(file, bytes, count);
}

// The end of the old text: its last line completed, then the section.
bool PutSectionAfterText(OsFile file) {
  bool ended = !textSeen || last == kCr || (last == kLf && beforeLast == kCr);
  if (!ended && !Put(file, reinterpret_cast<const Byte*>("\r\n"), 2))
    return false;
  return Put(file, section, sectionLength);
}

bool WriteTable(OsFile file) {
  OsFile old = OsOpenRead(CString(tablePath));
  if (old == kNoFile) return OsFileWasMissing() && PutSectionAfterText(file);
  bool inText = true;
  bool ok = true;
  int count;
  while (ok && (count = OsReadFile(old, block, sizeof block)) > 0) {
    int cut = 0;
    if (inText) {
      while (cut < count && block[cut] != kCtrlZ) ++cut;
      if (cut > 0) {
        textSeen = true;
        beforeLast = cut > 1 ? block[cut - 2] : last;
        last = block[cut - 1];
      }
      ok = Put(file, block, cut);
      if (cut < count) {
        ok = ok && PutSectionAfterText(file);
        inText = false;
      }
    }
    ok = ok && Put(file, block + cut, count - cut);
  }
  if (count < 0) ok = false;
  if (ok && inText) ok = PutSectionAfterText(file);
  OsCloseFile(old);
  return ok;
}

}  // namespace

bool TableTakesSection(const char* name) {
  if (!TablePath(name, tablePath)) {
    WritePathLine(name, "path too long");
    return false;
  }
  // Where k7tune finds it, in either case; one that is missing is made.
  OsFile old = OsOpenReadOrUpperCase(tablePath, ProgramDir.length);
  const char* path = CString(tablePath);
  if (old == kNoFile) {
    if (OsFileWasMissing()) return true;
    WritePathLine(path, OsErrorText());
    return false;
  }
  int count;
  while ((count = OsReadFile(old, block, sizeof block)) > 0) tableSize += count;
  OsCloseFile(old);
  if (count < 0) {
    WritePathLine(path, OsErrorText());
    return false;
  }
  // Read as k7tune reads it: the first line that holds the version is the
  // only header it will ever find.
  TableLineNumber = 0;
  if (!TryOpenBoardTable(name)) return false;
  SearchBiosSection();
  CloseBoardTable();
  if (!LineHoldsVersion()) return true;
  WriteString(name);
  WriteString(" line ");
  WriteDecimal(TableLineNumber);
  WriteString(" holds ");
  WriteString(BiosVersion);
  WriteString(" already: ");
  WriteTextOut(Line);
  WriteLineEnd();
  WriteLine("k7tune would never reach a second section.");
  return false;
}

bool AddSection(const Byte* bytes, int count) {
  section = bytes;
  sectionLength = count;
  const char* path = CString(tablePath);
  static Text temp;
  const char* reason =
      WriteFileSafely(path, temp, tableSize + 2 + count, WriteTable);
  if (reason == nullptr) return true;
  WriteSafeFileFailure(path, reason, temp, "; the new table is kept as ");
  return false;
}

// A learned section put into its table in the program's directory: added at
// the end of the text k7tune reads, or in place of the section the table
// holds for the BIOS already, after the user has seen both and agreed. The
// new table is the old one's bytes with the section spliced in; it is
// checked as k7tune would read it before the question, and written through
// a new file that replaces the old one only when whole.
#include "../console/byte_source.h"
#include "../console/console.h"
#include "../console/program_dir.h"
#include "../console/safe_file.h"
#include "../machine/bios_version.h"
#include "../tables/fsb_preset.h"
#include "../tables/table_file.h"
#include "learn.h"
#include "modes.h"

namespace {

Text tablePath;
bool tableMissing;  // it is to be made
int32_t tableSize;
const Byte* section;
int sectionLength;
Byte block[512];

// The new table: the old one's bytes in front of cutFrom, a line end when
// they stop within a line, the section, then the old one's bytes from cutTo
// on. Adding cuts nothing out: both are the end of the text, the first
// Ctrl-Z (which would hide the section) or the end of the file. Replacing
// cuts out the old section.
int32_t cutFrom, cutTo;
bool lineEndFirst;
// The old section's lines, by their numbers; 0 when the table has none.
Word oldFirst, oldLast;

// Where the making of the new table stands: the old table's bytes read so
// far, the section's bytes out (from -2 when a line end goes first), and
// whether a read of the old table failed.
int32_t oldAt;
int sectionOut;
bool readFailed;

// The line "PATH: reason" for the table; false.
bool SayWhy() {
  WritePathLine(CString(tablePath), OsErrorText());
  return false;
}

// As OsReadFile, old bytes up to the offset end (-1: the end of the file).
// A file that ends short of end is no longer the one measured: an error.
int ReadOld(OsFile old, Byte* to, int room, int32_t end) {
  if (old == kNoFile) return 0;
  if (end >= 0 && end - oldAt < room) room = static_cast<int>(end - oldAt);
  int got = OsReadFile(old, to, room);
  if (got > 0) oldAt += got;
  if (got == 0 && end >= 0) got = -1;
  readFailed |= got < 0;
  return got;
}

// The next bytes of the new table, read from the old table open as old:
// a ByteReader.
int NewTableBytes(OsFile old, Byte* to, int room) {
  if (oldAt < cutFrom) return ReadOld(old, to, room, cutFrom);
  if (sectionOut < 0) {
    sectionOut = 0;
    to[0] = kCr;
    to[1] = kLf;
    return 2;
  }
  if (sectionOut < sectionLength) {
    int count = sectionLength - sectionOut;
    if (count > room) count = room;
    __builtin_memcpy(to, section + sectionOut, static_cast<unsigned>(count));
    sectionOut += count;
    return count;
  }
  while (oldAt < cutTo)
    if (ReadOld(old, to, room, cutTo) < 0) return -1;
  return ReadOld(old, to, room, -1);
}

// The old table's bytes as they are: a ByteReader.
int OldTableBytes(OsFile old, Byte* to, int room) {
  return ReadOld(old, to, room, -1);
}

// Opens the old table to be read from its start, alone or for the new
// table; false, with the system's reason at hand, when it cannot be.
bool OpenOld(OsFile& old) {
  oldAt = 0;
  sectionOut = lineEndFirst ? -2 : 0;
  readFailed = false;
  old = tableMissing ? kNoFile : OsOpenTarget();
  return tableMissing || old != kNoFile;
}

// A line for a read of the old table that failed (or found it changed);
// true when none did.
bool ReadWhole() { return !readFailed || SayWhy(); }

bool WriteTable(OsFile file) {
  OsFile old;
  if (!OpenOld(old)) return false;
  int count;
  bool ok = true;
  while (ok && (count = NewTableBytes(old, block, sizeof block)) > 0)
    ok = OsWriteFile(file, block, count);
  if (old != kNoFile) OsCloseFile(old);
  return ok && count == 0;
}

// Finds the table where k7tune finds it, in either case, and holds it as
// the target of the write (a missing one is made under its own name): from
// here until it is replaced, what is read, checked and shown is the file
// replaced, and one that changes meanwhile is refused then. Reads it whole
// for its size. False after a line saying why not.
bool MeasureTable(const char* name) {
  tableSize = 0;
  if (!TablePath(name, tablePath)) {
    WritePathLine(name, "path too long");
    return false;
  }
  OsFile old = OsOpenReadOrUpperCase(tablePath, ProgramDir.length);
  bool ok = old != kNoFile || OsFileWasMissing();
  if (old != kNoFile) OsCloseFile(old);
  ok = ok && OsFindTarget(CString(tablePath));
  tableMissing = !OsTargetExists();
  int count = 0;
  if (ok && !tableMissing) {
    old = OsOpenTarget();
    ok = old != kNoFile;
    while (ok && (count = OsReadFile(old, block, sizeof block)) > 0) tableSize += count;
    if (ok) OsCloseFile(old);
  }
  return (ok && count == 0) || SayWhy();
}

void WriteLineRange() {
  WriteString("lines ");
  WriteDecimal(oldFirst);
  WriteString("-");
  WriteDecimal(oldLast);
}

// Finds where the section goes, as k7tune reads the table: the first line
// that holds the version, which is the only header it will ever find, and
// the lines it reads after it, are the old section, shown; without one the
// section is added at the end of the text. A second line that holds the
// version after the old section is refused: the table holds two sections
// for the BIOS, and which one was meant is for the user to say. False after
// a line saying why not.
bool FindPlace(const char* name, int dataLines) {
  oldFirst = oldLast = 0;
  lineEndFirst = false;
  if (tableMissing) {
    cutFrom = cutTo = 0;
    return true;
  }
  TableLineNumber = 0;
  // Read here, where a read that fails is told from the end of the table.
  OsFile old;
  if (!OpenOld(old)) return SayWhy();
  OpenTableFrom(old, OldTableBytes);
  bool ended = true;  // the text so far ends with a line end
  while (!TableAtEnd()) {
    int32_t start = TableOffset();
    ended = ReadTableLine();
    // A line cut short by a read that failed is never shown.
    if (readFailed || !LineHoldsVersion()) continue;
    if (oldFirst != 0) {
      WriteString(name);
      WriteString(" line ");
      WriteDecimal(TableLineNumber);
      WriteString(" holds ");
      WriteString(BiosVersion);
      WriteString(" too: ");
      WriteTextOut(Line);
      WriteLineEnd();
      WriteLine("Nothing written: k7tune reads only the first section for a BIOS.");
      CloseBoardTable();
      return false;
    }
    oldFirst = TableLineNumber;
    cutFrom = start;
    WriteString("The section for ");
    WriteString(BiosVersion);
    WriteString(" in ");
    WriteString(name);
    WriteString(", from line ");
    WriteDecimal(oldFirst);
    WriteLine(":");
    for (int n = 0; n <= dataLines; ++n) {
      if (n > 0) {
        if (TableAtEnd()) break;
        ReadTableLine();
        if (readFailed) break;
      }
      // The guided step's screen has room for the old presets, not for
      // the fillers after them, which set nothing.
      if (GuidedSource != nullptr && TextEquals(Line, kFillerPresetLine)) continue;
      WriteTextOut(Line);
      WriteLineEnd();
    }
    oldLast = TableLineNumber;
    cutTo = TableOffset();
  }
  if (oldFirst == 0) {
    cutFrom = cutTo = TableOffset();
    lineEndFirst = !ended;
  }
  CloseBoardTable();
  return ReadWhole();
}

}  // namespace

int OfferSection(bool fsb, const Byte* bytes, int count) {
  section = bytes;
  sectionLength = count;
  const char* name = fsb ? kFsbTableName : kMemoryTableName;
  if (!MeasureTable(name) || !FindPlace(name, fsb ? kFsbPresets : 1))
    return kExitNothingAdded;
  if (oldFirst != 0) WriteLine("The section learned:");
  WriteChars(reinterpret_cast<const char*>(section), sectionLength);
  // The new table as k7tune will read it, before anything is asked.
  OsFile old;
  if (!OpenOld(old)) {
    SayWhy();
    return kExitNothingAdded;
  }
  int found = CheckTableForm(fsb, old, NewTableBytes);
  if (!ReadWhole()) return kExitNothingAdded;
  const char* path = CString(tablePath);
  if (found == kExitUnreadable) {
    WriteLine("Nothing written: the new table would hold the traps named above.");
    return kExitNothingAdded;
  }
  if (oldFirst != 0) {
    WriteString("Replace ");
    WriteLineRange();
    WriteString(" of ");
  } else {
    WriteString("Add this section to ");
  }
  WriteString(name);
  if (!AskYes("? (y/n): ")) {
    WriteLine("Nothing written.");
    return kExitNothingAdded;
  }
  static Text temp;
  const char* reason = WriteHeldTarget(temp, tableSize + 2 + count, WriteTable);
  if (reason != nullptr) {
    WriteSafeFileFailure(path, reason, temp, "; the new table is kept as ");
    return kExitNothingAdded;
  }
  if (oldFirst != 0) {
    WriteString("Replaced ");
    WriteLineRange();
    WriteString(" of ");
  } else {
    WriteString("Added to ");
  }
  // The file written, at the end of any links (on a live system the
  // stick's table behind the one beside the program); where the system
  // cannot tell, the path it was reached by.
  static Text written;
  if (!OsTargetPath(written)) written = tablePath;
  WriteTextOut(written);
  WriteLine(".");
  return found;
}

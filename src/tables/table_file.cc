#include "table_file.h"

#include "../console/byte_source.h"
#include "../console/console.h"
#include "../console/program_dir.h"
#include "../console/safe_file.h"
#include "../machine/bios_version.h"
#include "../os/os.h"

Text Line;
Word TableLineNumber;
void (*AfterTableLine)(bool endedByCr);

namespace {
ByteSource tableFile;
}  // namespace

bool TablePath(const char* name, Text& path) {
  path = ProgramDir;
  return AppendString(path, name);
}

bool TryOpenBoardTable(const char* name) {
  static Text path;
  OsFile file = kNoFile;
  if (TablePath(name, path))
    file = OsOpenReadOrUpperCase(path, ProgramDir.length);
  if (file == kNoFile) {
    WriteString(name);
    WriteLine(" is missing!");
    return false;
  }
  OpenTableFrom(file, OsReadFile);
  return true;
}

void OpenTableFrom(OsFile file, ByteReader read) {
  OpenSource(tableFile, file, TableBlock, kTableBlockSize, read);
}

namespace {

// The held target is one of the two tables in ProgramDir (the same file,
// however the path is written).
bool TargetIsBoardTable() {
  static Text table;
  // Under either name that the tables are opened by.
  const char* const names[] = {kFsbTableName, kMemoryTableName};
  for (const char* name : names)
    if (TablePath(name, table) &&
        OsTargetIsOrUpperCase(table, ProgramDir.length))
      return true;
  return false;
}

}  // namespace

const char* HoldTargetUnlessTable(const char* target) {
  if (!OsFindTarget(target)) return OsErrorText();
  if (TargetIsBoardTable()) return "it is a table (fsball.txt or memall.txt)";
  return nullptr;
}

const char* WriteUnlessTable(const char* target, Text& temp, int32_t maxSize,
                             bool (*write)(OsFile file)) {
  const char* reason = HoldTargetUnlessTable(target);
  return reason != nullptr ? reason : WriteHeldTarget(temp, maxSize, write);
}

void OpenBoardTable(const char* name) {
  if (!TryOpenBoardTable(name)) EndRun(kExitFailure);
}

bool SearchBiosSection() {
  ClearText(Line);
  for (;;) {
    if (AtEnd(tableFile)) return false;
    if (LineHoldsVersion()) return true;
    ReadTableLine();
  }
}

void FindBiosSection() {
  if (!SearchBiosSection()) {
    WriteLine("No luck, your BIOS is not on my list.");
    PointToLearning();
    EndRun(kExitFailure);
  }
  WritePicking();
}

void PointToLearning() {
  // After the output held so far, which it explains.
  FlushOutput();
  static Text line;
  SetText(line, ProgramName);
  AppendString(line, ": ");
  for (int i = 0; i < kBiosVersionLength; ++i) AppendChar(line, BiosVersion[i]);
  // Fits an 80-column screen with either program's name.
  AppendString(line, " has no section: the boot floppy learns one, or k7cmos /l by hand");
  OsWriteErrorLine(line);
}

void WritePicking() {
  WriteString("Picking: ");
  WriteTextOut(Line);
  WriteLineEnd();
}

bool LineHoldsVersion() {
  return FindInText(Line, BiosVersion, kBiosVersionLength) >= 0;
}

bool ReadTableLine() {
  bool endedByCr = ReadLineInto(tableFile, Line);
  ++TableLineNumber;
  if (AfterTableLine != nullptr) AfterTableLine(endedByCr);
  return endedByCr;
}

int32_t TableOffset() { return SourceOffset(tableFile); }

bool TableLfAfterCr() {
  PeekByte(tableFile);  // passes over the LF, if there is one
  return tableFile.lfSkipped;
}

bool TableAtEnd() { return AtEnd(tableFile); }

void CloseBoardTable() {
  // A table still to be written may have no file behind it at all.
  if (tableFile.file != kNoFile) OsCloseFile(tableFile.file);
}

#include "table_file.h"

#include "../console/byte_source.h"
#include "../console/console.h"
#include "../console/program_dir.h"
#include "../machine/bios_version.h"
#include "../os/os.h"

Text Line;
Word TableLineNumber;

namespace {
// Large blocks: the section may stand at the end of a table of megabytes.
Byte tableBlock[32768];
ByteSource tableFile;
}  // namespace

bool TryOpenBoardTable(const char* name) {
  static Text path;
  path = ProgramDir;
  // A directory too long to take the name gives no path at all, never a
  // shortened one that could name some other file.
  OsFile file = kNoFile;
  if (AppendString(path, name))
    file = OsOpenReadOrUpperCase(path, ProgramDir.length);
  if (file == kNoFile) {
    WriteString(name);
    WriteLine(" is missing!");
    return false;
  }
  OpenSource(tableFile, file, tableBlock, sizeof tableBlock);
  return true;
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
  if (!SearchBiosSection()) Fatal("No luck, your BIOS is not on my list.");
  WritePicking();
}

void WritePicking() {
  WriteString("Picking: ");
  WriteTextOut(Line);
  WriteLineEnd();
}

bool LineHoldsVersion() {
  return FindInText(Line, BiosVersion, kBiosVersionLength) >= 0;
}

void ReadTableLine() {
  ReadLineInto(tableFile, Line);
  ++TableLineNumber;
}

bool TableAtEnd() { return AtEnd(tableFile); }

void CloseBoardTable() { OsCloseFile(tableFile.file); }

// k7cmos /s: the version line and the dump block, as k7tune shows them,
// written safely and read back.
#include "../cmos/cmos_dump.h"
#include "../console/console.h"
#include "../console/program_dir.h"
#include "../console/safe_file.h"
#include "../machine/bios_version.h"
#include "../os/os.h"
#include "../tables/table_file.h"
#include "dump_file.h"
#include "modes.h"

namespace {

// What the file is to hold, made by the console's own writers: the dump
// block is the one k7tune /d shows, byte for byte. Its 580-odd bytes fit
// in what the console holds, and are read back whole in one call.
Byte saved[kOutputHeld];
int savedCount;
Byte readBack[kOutputHeld];
void (*writeBefore)();

// Nothing is held as it starts: WriteFileSafely has passed it on.
bool WriteSave(OsFile file) {
  if (writeBefore != nullptr) writeBefore();
  WriteBoardVersionLine();
  DumpCmos();
  savedCount = TakeHeldOutput(saved);
  return OsWriteFile(file, saved, savedCount);
}

bool Fail(const char* path, const char* reason) {
  WritePathLine(path, reason);
  return false;
}

// The file as it now lies on the disk against what was written: the file
// replaced, not whatever path may lead to by now.
bool CheckSaved(const char* path) {
  OsFile file = OsOpenTarget();
  if (file == kNoFile) return Fail(path, OsErrorText());
  int at = 0;
  bool same = true;
  int count;
  while ((count = OsReadFile(file, readBack, sizeof readBack)) > 0) {
    for (int i = 0; i < count; ++i)
      same &= at < savedCount && saved[at++] == readBack[i];
  }
  const char* reason = count < 0 ? OsErrorText() : nullptr;
  OsCloseFile(file);
  if (reason != nullptr) return Fail(path, reason);
  if (!same || at != savedCount)
    return Fail(path, "reads back other than saved");
  return true;
}

// An existing FILE, named as a restore would read it, is replaced only
// after an explicit yes: it may be the only way back.
void AskToReplace(const char* path) {
  static DumpRead old;
  OsFile file = OsOpenTarget();
  WriteString(path);
  if (file == kNoFile || ReadOpenDump(file, old) != nullptr) {
    WriteString(" is not a CMOS dump.");
  } else if (!old.hasVersion) {
    WriteString(" is a CMOS dump without a BIOS version.");
  } else {
    WriteString(" is a CMOS dump of BIOS ");
    WriteChars(old.version, kDumpVersionLength);
    WriteString(".");
  }
  if (AskYes(" Replace it? (y/n): ")) return;
  // A save that saved nothing has failed its task.
  WriteString("Nothing written: ");
  WriteString(path);
  Fatal(" is kept.");
}

}  // namespace

bool SaveDump(const char* name, void (*before)(), bool askFirst) {
  static Text temp;
  writeBefore = before;
  const char* reason = HoldTargetUnlessTable(name);
  // The question comes after every refusal, and the answer may take long:
  // the replace checks that the file is still the one named.
  if (reason == nullptr && askFirst && OsTargetExists()) AskToReplace(name);
  // The dump fits in what the console holds.
  if (reason == nullptr) reason = WriteHeldTarget(temp, kOutputHeld, WriteSave);
  if (reason == nullptr) return CheckSaved(name);
  WriteSafeFileFailure(name, reason, temp, "; the dump is saved as ");
  return false;
}

void RunSave(Text& path) {
  StartBoardVersion(kExitFailure);
  const char* name = CString(path);
  // Where the tables are, which a dump never replaces.
  FindProgramDir();
  if (!SaveDump(name, nullptr, true)) EndRun(kExitFailure);
  WriteString("Saved 128 bytes of CMOS to ");
  WriteString(name);
  WriteLine(".");
  EndRun(kExitDone);
}

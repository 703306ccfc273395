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

}  // namespace

bool SaveDump(const char* name, void (*before)()) {
  static Text temp;
  writeBefore = before;
  // The dump fits in what the console holds.
  const char* reason = WriteUnlessTable(name, temp, kOutputHeld, WriteSave);
  if (reason == nullptr) return CheckSaved(name);
  WriteSafeFileFailure(name, reason, temp, "; the dump is saved as ");
  return false;
}

void RunSave(Text& path) {
  StartBoardVersion(kExitFailure);
  const char* name = CString(path);
  // Where the tables are, which a dump never replaces.
  FindProgramDir();
  if (!SaveDump(name, nullptr)) EndRun(kExitFailure);
  WriteString("Saved 128 bytes of CMOS to ");
  WriteString(name);
  WriteLine(".");
  EndRun(kExitDone);
}

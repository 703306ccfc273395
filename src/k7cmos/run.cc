// k7cmos: title, and the mode that the command line asks for.
#include "../console/console.h"
#include "../console/program_dir.h"
#include "../os/os.h"
#include "modes.h"
#include "version.h"

const char ProgramName[] = "k7cmos";

namespace {

void WriteUsage() {
  WriteString(
      "\r\n"
      "  /s FILE         - save CMOS to FILE\r\n"
      "  /c FILE [FILE2] - compare FILE with CMOS, or with FILE2\r\n"
      "  /r FILE         - restore CMOS from FILE\r\n"
      "  /t              - check fsball.txt and memall.txt on this board\r\n");
}

}  // namespace

void RunProgram() {
  StartConsole();
  WriteString("k7cmos v" K7TUNE_VERSION
              " saves, compares and restores CMOS (ECS K7S5A boards only)\r\n");
  // In the BSS rather than on the stack: under -m16 an absolute address is
  // shorter than one relative to the stack pointer.
  static Text tail, mode, path, other, extra;
  OsCommandTail(tail);
  int at = NextWord(tail, 0, mode);
  at = NextWord(tail, at, path);
  at = NextWord(tail, at, other);
  NextWord(tail, at, extra);
  if (mode.length == 0) {
    WriteUsage();
    EndRun(kExitDone);
  }
  if (TextEquals(mode, "/t") && path.length == 0) RunTableCheck();
  if (path.length > 0 && extra.length == 0) {
    if (TextEquals(mode, "/c")) RunCompare(path, other);
    if (other.length == 0) {
      if (TextEquals(mode, "/s")) RunSave(path);
      if (TextEquals(mode, "/r")) RunRestore(path);
    }
  }
  WriteUsage();
  EndRun(kExitFailure);
}

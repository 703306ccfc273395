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
  static Text tail, words[4];
  OsCommandTail(tail);
  int at = 0;
  for (Text& word : words) at = NextWord(tail, at, word);
  Text &mode = words[0], &path = words[1], &other = words[2],
       &extra = words[3];
  // The mode's letter, or 0 when the first word is no "/x".
  char letter = mode.length == 2 && mode.chars[0] == '/' ? mode.chars[1] : 0;
  if (letter == 't' && path.length == 0) RunTableCheck();
  if (path.length > 0 && extra.length == 0) {
    if (letter == 'c') RunCompare(path, other);
    if (other.length == 0) {
      if (letter == 's') RunSave(path);
      if (letter == 'r') RunRestore(path);
    }
  }
  // Asked for with no words at all; else the words are no known mode.
  WriteUsage();
  EndRun(mode.length == 0 ? kExitDone : kExitFailure);
}

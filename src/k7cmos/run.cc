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
  static Text tail, words[4];
  OsCommandTail(tail);
  // Four words are enough to tell: no mode takes more than three.
  int count = 0;
  int at = 0;
  for (Text& word : words) {
    at = NextTailWord(tail, at, word);
    if (word.length > 0) ++count;
  }
  Text &mode = words[0], &path = words[1], &other = words[2];
  // The mode's letter, or 0 when the first word is no "/x".
  char letter = mode.length == 2 && mode.chars[0] == '/' ? mode.chars[1] : 0;
  if (letter == 's' && count == 2) RunSave(path);
  if (letter == 'c' && (count == 2 || count == 3)) RunCompare(path, other);
  if (letter == 'r' && count == 2) RunRestore(path);
  if (letter == 't' && count == 1) RunTableCheck();
  // Asked for with no words at all; else the words are no known mode.
  WriteUsage();
  EndRun(count == 0 ? kExitDone : kExitFailure);
}

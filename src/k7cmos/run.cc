// k7cmos: title, and the mode that the command line asks for.
#include "../console/console.h"
#include "../os/os.h"
#include "../tables/table_file.h"
#include "modes.h"
#include "version.h"

// The program's name, written once: ProgramName and the title take it.
#define K7CMOS_PROGRAM_NAME "k7cmos"
const char ProgramName[] = K7CMOS_PROGRAM_NAME;
// Smaller than k7tune's: on DOS the program and all its data (the guided
// learning's dumps among them) share one 64 KiB segment with its stack,
// and a table check can take its time.
Byte TableBlock[4096];
extern const int kTableBlockSize = sizeof TableBlock;

namespace {

void WriteUsage() {
  WriteString(
      "\r\n"
      "  /s FILE         - save CMOS to FILE\r\n"
      "  /c FILE [FILE2] - compare FILE with CMOS, or with FILE2\r\n"
      "  /r FILE         - restore CMOS from FILE\r\n"
      "  /t              - check fsball.txt and memall.txt on this board\r\n"
      "  /l              - learn the sections step by step, a dump per boot\r\n"
      "  /l fsb FILE...  - learn an fsball.txt section from dumps, one per FSB\r\n"
      "  /l mem FILE...  - learn a memall.txt template from dumps named A2..D3\r\n");
}

}  // namespace

void RunProgram() {
  StartConsole();
  WriteString(K7CMOS_PROGRAM_NAME " v" K7TUNE_VERSION
              " saves, compares and restores CMOS (ECS K7S5A boards only)\r\n");
  static Text words[4];
  // Four words are enough to tell: no mode takes more than three.
  int count = 0;
  bool cut = false;  // a word too long for a text
  for (Text& word : words) {
    OsWordFound found = OsCommandWord(count, word);
    if (found == kNoWord) break;
    cut |= found == kWordTooLong;
    ++count;
  }
  Text &mode = words[0], &path = words[1], &other = words[2];
  // The mode's letter in upper case (DOS users type /S as often as /s),
  // or 0 when the first word is no "/x".
  char letter = mode.length == 2 && mode.chars[0] == '/'
                    ? UpperCase(mode.chars[1])
                    : 0;
  bool save = letter == 'S' && count == 2;
  bool compare = letter == 'C' && (count == 2 || count == 3);
  bool restore = letter == 'R' && count == 2;
  // Only a file name can be longer than a text (255 characters). Cut
  // short, it could name some other file: it is refused instead.
  if (cut && (save || compare || restore))
    Fatal("File name too long.", compare ? kExitUnreadable : kExitFailure);
  if (save) RunSave(path);
  if (compare) RunCompare(path, other);
  if (restore) RunRestore(path);
  if (letter == 'T' && count == 1) RunTableCheck();
  if (letter == 'L' && count == 1) RunGuided();
  if (letter == 'L' && count > 1) RunLearn();
  // Asked for with no words at all or with /?; else the words are no
  // known mode. Where 1 is a result (/c: they differ, /t: warnings, /l:
  // added with a warning), words the mode cannot take give 2, so that a
  // batch file never takes a mistyped line for a result.
  WriteUsage();
  int code = count == 0 || letter == '?' ? kExitDone : kExitFailure;
  if (letter == 'C' || letter == 'T' || letter == 'L') code = kExitUsage;
  EndRun(code);
}

// k7tune: banner, firmware version, and the one mode that the first word
// of the command line asks for.
#include "../cmos/cmos_dump.h"
#include "../console/console.h"
#include "../console/program_dir.h"
#include "../machine/bios_version.h"
#include "../machine/keyboard.h"
#include "../machine/machine.h"
#include "../os/os.h"
#include "../tables/table_file.h"
#include "firmware_dump.h"
#include "fsb_settings.h"
#include "memory_settings.h"
#include "version.h"

// The program's name, written once: ProgramName and the banner take it.
#define K7TUNE_PROGRAM_NAME "k7tune"
const char ProgramName[] = K7TUNE_PROGRAM_NAME;
// Large: the section may stand at the end of a table of megabytes.
Byte TableBlock[32768];
extern const int kTableBlockSize = sizeof TableBlock;

namespace {

void WriteBanner() {
  WriteString(
      K7TUNE_PROGRAM_NAME " v" K7TUNE_VERSION
      " by its two authors (for ECS K7S5A boards only)\r\n"
      "Greetings to all the members of the K7S5A owners' web forum!\r\n"
      "Free software under the GNU GPL version 2, see gpl.txt\r\n");
}

void WriteVersionLine() {
  WriteString("\nBios version: ");
  WriteChars(BiosVersion, kBiosVersionLength);
  WriteLineEnd();
}

void WriteUsage() {
  WriteString(
      "\n\r"
      "  /i - run FSB settings\r\n"
      "  /m - memory settings(expert mode!)\r\n"
      "  /d - dump cmos memory\r\n"
      "  /b - dump BIOS at 0xF000\r\n");
}

}  // namespace

void RunProgram() {
  StartConsole();
  StartMachine(kExitFailure);
  WriteBanner();
  ReadBiosVersion(BiosVersion);
  WriteVersionLine();

  FindProgramDir();

  static Text tail, mode;
  OsCommandTail(tail);
  FirstWord(tail, mode);
  if (TextEquals(mode, "/d")) {
    DumpCmos();
    EndRun(kExitDone);
  }
  if (TextEquals(mode, "/b")) EndRun(DumpFirmware() ? kExitDone : kExitFailure);
  if (TextEquals(mode, "/m")) RunMemorySettings();
  if (TextEquals(mode, "/i") || ShiftHeld()) RunFsbSettings();
  WriteUsage();
  // The usage list and the exit code stay as they are for any word; a word
  // that is no mode (DOS users type /D by habit) is told so beside them,
  // after the list. /? asks for just the list.
  if (mode.length > 0 && !TextEquals(mode, "/?")) {
    FlushOutput();
    static Text line;
    SetText(line, ProgramName);
    AppendString(line, ": ");
    AppendString(line, CString(mode));
    AppendString(line, " is not a mode; the modes are /i /m /d /b, in lower case");
    OsWriteErrorLine(line);
  }
  EndRun(kExitDone);
}

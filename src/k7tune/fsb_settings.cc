/*
 * Merges the lines of the board's table section with the setup bytes now in CMOS, lists the
 * results and writes the one the user picks. The merged presets stay in FsbPresetTable, which the
 * list, the prompt and the write all use, so it must be filled first. Answer 0 or the end of input
 * leaves before any byte is written.
 */
#include "fsb_settings.h"

#include "../base/cmos_layout.h"
#include "../console/console.h"
#include "../cmos/checksum.h"
#include "../tables/fsb_preset.h"
#include "../tables/table_file.h"
#include "setting_end.h"

namespace {

void WritePresetList(const Byte current[kFsbBytes]) {
  for (int n = 0; n < kFsbPresets; ++n) {
    const FsbPreset& preset = FsbPresetTable[n];
    const char number[3] = {static_cast<char>('1' + n), '.', ' '};
    WriteChars(number, 3);
    WriteChars(preset.Name, preset.NameLength);
    if (IsInForce(preset, current)) WriteString(" <-");
    WriteLineEnd();
  }
}

// The preset number, 0 to 9, never a filler's; 0 also at the end of input.
int AskPresetNumber() {
  for (;;) {
    AnswerKind kind = AskNumber("Set FSB(0=none): ");
    if (kind == kAnswerEnd) return 0;
    if (kind != kAnswerNumber || Answer < 0 || Answer > kFsbPresets) {
      WriteLine("Please answer with a number from 0 to 9.");
    } else if (Answer > 0 && FsbPresetTable[Answer - 1].Filler) {
      // Written, it would change nothing and still ask for a reboot.
      WriteString("Preset ");
      WriteDecimal(static_cast<Word>(Answer));
      WriteLine(" changes nothing; please answer with another number.");
    } else {
      return Answer;
    }
  }
}

}  // namespace

void RunFsbSettings() {
  OpenBoardTable(kFsbTableName);
  FindBiosSection();
  Byte current[kFsbBytes];
  // Read before the table lines: each is decoded over these bytes, so an x bit keeps its present
  // value.
  ReadSetupBytes(kFsbFirst, current, kFsbBytes);
  for (int n = 0; n < kFsbPresets; ++n) {
    ReadTableLine();
    DecodePresetLine(Line, current, FsbPresetTable[n]);
  }
  CloseBoardTable();

  WritePresetList(current);
  int number = AskPresetNumber();
  // Does not return, so the index below is never -1.
  if (number == 0) LeaveWithoutWriting();
  const FsbPreset& chosen = FsbPresetTable[number - 1];
  WriteString("Seting FSB to ");
  WriteChars(chosen.Name, chosen.NameLength);
  WriteLineEnd();

  const Byte* values = chosen.Cmos;
  // The stored sum is corrected by the difference alone: a byte going from 0x10 to 0x13 raises it
  // by 3.
  CmosChecksum = ReadCmosChecksum();
  for (int i = 0; i < kFsbBytes; ++i) {
    SubtractFromChecksum(current[i]);
    AddToChecksum(values[i]);
  }
  WriteSetupBytes(kFsbFirst, values, kFsbBytes);
  ConfirmAndExit(SetupBytesKept(kFsbFirst, values, kFsbReadBack));
}

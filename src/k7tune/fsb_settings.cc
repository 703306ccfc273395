#include "fsb_settings.h"

#include "../console/console.h"
#include "../cmos/checksum.h"
#include "../machine/machine.h"
#include "../tables/fsb_preset.h"
#include "../tables/table_file.h"

namespace {

void WritePresetList(const Byte current[3]) {
  for (int n = 0; n < kFsbPresets; ++n) {
    const FsbPreset& preset = FsbPresetTable[n];
    // static: shorter to address under -m16
    static char number[3] = {'1', '.', ' '};
    number[0] = static_cast<char>('1' + n);
    WriteChars(number, 3);
    WriteChars(preset.Name, preset.NameLength);
    if (IsInForce(preset, current)) WriteString(" <-");
    WriteLineEnd();
  }
}

// The preset number, 0 to 9; 0 also at the end of input.
int AskPresetNumber() {
  for (;;) {
    AnswerKind kind = AskNumber("Set FSB(0=none): ");
    if (kind == kAnswerEnd) return 0;
    if (kind == kAnswerNumber && Answer >= 0 && Answer <= kFsbPresets)
      return Answer;
    WriteLine("Please answer with a number from 0 to 9.");
  }
}

}  // namespace

void RunFsbSettings() {
  OpenBoardTable("fsball.txt");
  FindBiosSection();
  static Byte current[3];  // static: shorter to address under -m16
  for (int i = 0; i < 3; ++i)
    current[i] = ReadCmos(static_cast<Byte>(kFsbFirstIndex + i));
  for (int n = 0; n < kFsbPresets; ++n) {
    ReadTableLine();
    DecodePresetLine(Line, current, FsbPresetTable[n]);
  }
  CloseBoardTable();

  WritePresetList(current);
  int number = AskPresetNumber();
  if (number == 0) LeaveWithoutWriting();
  const FsbPreset& chosen = FsbPresetTable[number - 1];
  WriteString("Seting FSB to ");
  WriteChars(chosen.Name, chosen.NameLength);
  WriteLineEnd();

  const Byte* values = chosen.Cmos;
  CmosChecksum = ReadCmosChecksum();
  for (int i = 0; i < 3; ++i) {
    SubtractFromChecksum(current[i]);
    AddToChecksum(values[i]);
  }
  WriteSetupBytes(kFsbFirstIndex, values, 3);
  ConfirmAndExit(SetupBytesKept(kFsbFirstIndex, values, 1));
}

// k7cmos /l fsb: one preset line per dump, named after its file. A bit of
// 0x70-0x72 that differs between the dumps belongs to the setting and
// takes each dump's value; every other bit is kept (x). So a preset writes
// its dump's three bytes on a board that holds any of the others.
#include "../cmos/cmos_diff.h"
#include "../console/console.h"
#include "../tables/fsb_preset.h"
#include "learn.h"

namespace {

Byte settingBits[kFsbBytes];  // the bits that belong to the setting

}  // namespace

int LearnFsbPresets() {
  bool learned = true;
  static Text name;
  for (int n = 0; n < LearnDumpCount; ++n) {
    for (int i = 0; i < kFsbBytes; ++i)
      settingBits[i] |=
          static_cast<Byte>(LearnedBytes[n][i] ^ LearnedBytes[0][i]);
    DumpName(n, name);
    const char* wrong = PresetNameProblem(name);
    if (wrong != nullptr) {
      static Text path;
      WritePathLine(DumpPath(n, path), wrong);
      learned = false;
    }
  }
  if ((settingBits[0] | settingBits[1] | settingBits[2]) == 0) {
    WriteLine("No bit of " FSB_SPAN " differs between the dumps.");
    return 0;
  }
  for (int m = 1; m < LearnDumpCount; ++m)
    for (int n = 0; n < m; ++n)
      if (__builtin_memcmp(LearnedBytes[m], LearnedBytes[n], kFsbBytes) == 0) {
        WriteTwoPaths(n, m, " hold the same " FSB_SPAN ".");
        learned = false;
      }
  return learned ? kFsbPresets : 0;
}

void WriteFsbLine(int n) {
  if (n >= LearnDumpCount) {
    WriteString(kFillerPresetLine);
    return;
  }
  static Text name;
  DumpName(n, name);
  WriteTextOut(name);
  // A 0x72 pattern of x alone is left out: a missing one keeps the byte.
  int patterns = settingBits[2] != 0 ? 3 : 2;
  for (int i = 0; i < patterns; ++i) {
    WriteChars(" ", 1);
    WriteBits(LearnedBytes[n][i], static_cast<Byte>(~settingBits[i]));
  }
}

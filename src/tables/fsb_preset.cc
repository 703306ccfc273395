#include "fsb_preset.h"

#include "bit_pattern.h"

FsbPreset FsbPresetTable[kFsbPresets];

void DecodePresetLine(Text& line, const Byte current[kFsbBytes],
                      FsbPreset& preset) {
  static Text word;
  CutBlankWord(line, word);
  preset.NameLength = word.length < kPresetNameMax ? word.length : kPresetNameMax;
  for (int i = 0; i < preset.NameLength; ++i) preset.Name[i] = word.chars[i];
  // A line that ends after the 0x71 pattern leaves an empty pattern for
  // 0x72, which keeps every bit of it.
  preset.Filler = true;
  for (int i = 0; i < kFsbBytes; ++i) {
    CutBlankWord(line, word);
    preset.Cmos[i] = ApplyBitPattern(current[i], word);
    preset.Filler &= KeepsEveryBit(word);
  }
}

bool IsInForce(const FsbPreset& preset, const Byte current[kFsbBytes]) {
  return !preset.Filler &&
         __builtin_memcmp(preset.Cmos, current, kFsbBytes) == 0;
}

const char* PresetNameProblem(const Text& name) {
  const char* problem = nullptr;
  if (name.length == 0 || name.length > kPresetNameMax)
    problem = "name not 1 to 8 long";
  for (int i = 0; i < name.length; ++i)
    if (static_cast<Byte>(name.chars[i]) <= ' ' || name.chars[i] == 0x7F)
      problem = "name holds a blank or control character";
  return problem;
}

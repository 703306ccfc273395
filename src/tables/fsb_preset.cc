#include "fsb_preset.h"

#include "bit_pattern.h"

FsbPreset FsbPresetTable[kFsbPresets];

void DecodePresetLine(Text& line, const Byte current[3], FsbPreset& preset) {
  static Text word;  // static: shorter to address under -m16
  NextWord(line, word);
  preset.NameLength = word.length < kPresetNameMax ? word.length : kPresetNameMax;
  for (int i = 0; i < preset.NameLength; ++i) preset.Name[i] = word.chars[i];
  NextWord(line, word);
  preset.Cmos70 = ApplyBitPattern(current[0], word);
  NextWord(line, word);
  preset.Cmos71 = ApplyBitPattern(current[1], word);
  // A line that ends after the 0x71 pattern leaves an empty pattern for
  // 0x72, which keeps every bit of it.
  NextWord(line, word);
  preset.Cmos72 = ApplyBitPattern(current[2], word);
}

bool IsInForce(const FsbPreset& preset, const Byte current[3]) {
  return preset.Cmos70 == current[0] && preset.Cmos71 == current[1] &&
         preset.Cmos72 == current[2];
}

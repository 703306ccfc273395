#ifndef K7TUNE_K7TUNE_FSB_SETTINGS_H
#define K7TUNE_K7TUNE_FSB_SETTINGS_H

#include "../base/text.h"

const int kFsbPresets = 9;
const int kPresetNameMax = 8;

struct FsbPreset {
  char Name[kPresetNameMax];
  int NameLength;
  Byte Cmos70;
  Byte Cmos71;
  Byte Cmos72;
};

extern FsbPreset FsbPresetTable[kFsbPresets];

// Turns one preset line into a preset, the patterns applied to current.
void DecodePresetLine(Text& line, const Byte current[3], FsbPreset& preset);
// The FSB dialogue on fsball.txt; ends the run.
[[noreturn]] void RunFsbSettings();

#endif

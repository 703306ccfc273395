// One line of an fsball.txt section: a preset's name and the three bytes
// its patterns make of CMOS 0x70-0x72.
#ifndef K7TUNE_TABLES_FSB_PRESET_H
#define K7TUNE_TABLES_FSB_PRESET_H

#include "../base/cmos_layout.h"
#include "../base/text.h"

const int kFsbPresets = 9;
const int kPresetNameMax = 8;

struct FsbPreset {
  char Name[kPresetNameMax];
  int NameLength;
  Byte Cmos[kFsbBytes];  // the values for 0x70, 0x71, 0x72
  // No pattern holds a 0 or 1: a blank line, a line past the end of the
  // file or a filler line, which changes nothing. It is no preset: never
  // in force, never written.
  bool Filler;
};

extern FsbPreset FsbPresetTable[kFsbPresets];

// A preset that keeps every bit: the line that fills a section whose
// setting has fewer than nine values, so that choosing it changes nothing.
inline constexpr char kFillerPresetLine[] = "- xxxxxxxx xxxxxxxx";

// Why the text cannot be a preset's name: 1 to 8 characters, none of them
// a blank (which would end the name in the table and shift the patterns)
// or a control character. Null for a good name.
const char* PresetNameProblem(const Text& name);

// Turns one preset line into a preset, the patterns applied to current.
void DecodePresetLine(Text& line, const Byte current[kFsbBytes],
                      FsbPreset& preset);
// The preset makes exactly these three bytes and is no filler; with the
// bytes now, it is the one in force.
bool IsInForce(const FsbPreset& preset, const Byte current[kFsbBytes]);

#endif

// What k7cmos /l alone, the guided learning, shares between its parts: the
// dumps it keeps for the running BIOS in its folder, each with the values
// BIOS setup showed when it was saved.
#ifndef K7TUNE_K7CMOS_GUIDED_H
#define K7TUNE_K7CMOS_GUIDED_H

#include "../base/cmos_layout.h"
#include "../base/text.h"
#include "../tables/fsb_preset.h"
#include "learn.h"

// The exit codes of the guided step, in the order a batch file tests them
// (IF ERRORLEVEL n is n or higher).
const int kGuidedOver = 0;       // learning has ended, or nothing to learn
const int kGuidedNotNow = 1;     // not learning this boot; nothing saved
const int kGuidedGoesOn = 2;     // a dump kept or refused: the next step shown
const int kGuidedFailed = 3;     // something could not be read or written

// The settings as setup shows them: the FSB's name and, for each timing
// question, the index of its answer in the question's choices.
const int kSettings = 1 + kTimingQuestions;
struct SetupValues {
  char fsb[kPresetNameMax];
  Byte fsbLength;
  Byte choice[kTimingQuestions];
};

// Enough for every value of every setting, one at a time: 9 FSB values
// and 15 timing values.
const int kKeptMax = kFsbPresets + kLearnDumpsMax;
// Each dump's setup bytes, from past the clock's status bytes on.
const int kKeptFirst = kRestoreFirst;
struct KeptDump {
  SetupValues values;
  Byte cmos[kCmosSize - kKeptFirst];
};
extern KeptDump Kept[kKeptMax];
extern int KeptCount;

// The folder beside the final file of fsball.txt (after links), with its
// closing separator: LEARN in that directory.
extern Text LearnFolder;

// Finds LearnFolder and reads the dumps kept there for BiosVersion, in
// their order; false after a line naming a file that cannot be read or is
// not one this mode saved.
bool ReadKeptDumps();
// Dump n's path (from 0), or with ending "END" the marker that ends
// learning for BiosVersion, into path.
void KeptPath(int n, Text& path, const char* ending = nullptr);
// Saves CMOS now with the values as the next dump, in the folder (made
// where it is missing), and reads it back into Kept; false after the line
// saying why not.
bool KeepDump(const SetupValues& values);
// The marker that ends learning for BiosVersion is in the folder.
bool LearningEnded();
// Writes the marker; false after the line saying why not.
bool EndLearning();
// "FSB 133 A 3 B 6 C 2.5 D 1", as the dump files record them.
void WriteValues(const SetupValues& values);
// Setting s (0 the FSB, then the timing questions) is the same in both.
bool SameSetting(const SetupValues& a, const SetupValues& b, int s);

#endif

// What k7cmos /l shares between its parts: the dumps named on the command
// line, each cut down to the bytes of the setting learned.
#ifndef K7TUNE_K7CMOS_LEARN_H
#define K7TUNE_K7CMOS_LEARN_H

#include "../base/cmos_layout.h"
#include "../base/text.h"
#include "../tables/fsb_preset.h"

// Every value of the four timings, one dump each.
constexpr int TimingValuesInAll() {
  int values = 0;
  for (const TimingQuestion& question : kTimingQuestionList)
    values += question.choiceCount;
  return values;
}
const int kLearnDumpsMax = TimingValuesInAll();
static_assert(kFsbPresets <= kLearnDumpsMax, "a dump for each FSB preset");

// The setting's bytes of each dump, from the setting's first index: the FSB
// bytes, or the timing bytes in the first kTimingBytes of a row.
static_assert(kTimingBytes <= kFsbBytes,
              "a row sized for the FSB bytes holds the timing bytes too");
extern Byte LearnedBytes[kLearnDumpsMax][kFsbBytes];
extern int LearnDumpCount;

// Where the dumps come from when not from the command line: the guided
// learning's, each with its path and its name (the preset's name, or a
// timing's letter and value as A2 or C25).
struct DumpSource {
  void (*path)(int n, Text& path);
  void (*name)(int n, Text& name);
};
extern const DumpSource* GuidedSource;  // null for the command line

// Dump n's path as the command line gave it, into path; returns it.
const char* DumpPath(int n, Text& path);
// Dump n's name: its path less the directory and the extension (from the
// last dot on), into name.
void DumpName(int n, Text& name);
// Starts the dumps of the setting to learn.
const int kLearnFsb = 0;
const int kLearnTimings = 1;
void StartLearning(int setting);
// Takes dump n's setup bytes (0x10-0x7F, from setup[0] on) for the
// setting, and notes the bits in which they differ from those of against.
void AddLearnedDump(int n, const Byte* setup, const Byte* against);
// Learns the section of the setting from the LearnDumpCount dumps added
// and offers it for its table (OfferSection): k7cmos /l's exit code, 0 when
// written, 1 when written with a warning, 2 when nothing was written.
int LearnSection();
// Learns the section as LearnSection does, but without a word, and offers
// nothing: its data lines, each ended by CR LF, from lines on; returns
// their length, 0 when the dumps teach no section.
int LearnQuietly(const Byte*& lines);
// "PATH and PATH" of dumps one and other, then the text, as a line.
void WriteTwoPaths(int one, int other, const char* text);

// Each checks the dumps for its setting and writes a line for each reason
// it cannot learn it, returning 0 then; else it returns the number of data
// lines of its section, which WriteFsbLine or WriteTemplateLine then
// writes one by one (n from 0), without the line end.
int LearnFsbPresets();
void WriteFsbLine(int n);
int LearnTemplate();
void WriteTemplateLine(int n);

// Puts a learned section into fsball.txt (fsb) or memall.txt in
// ProgramDir, for BiosVersion: section holds count bytes, its header line
// and data lines, each ended by CR LF. Where the table holds a section for
// the version already, its lines are shown first and the new section takes
// their place; else it is added at the end of the text. The section is
// shown, the new table checked as /t checks its form, and only then, when
// no trap is found, the question is put; the table is written only after
// an explicit yes, through a new file that replaces it when whole, and
// every other byte of it is kept. Refused: a table that cannot be read, or
// that holds two sections for the version. Returns kExitDone when written,
// kExitDiffers when written with letters left out of a template, and
// kExitNothingAdded when nothing was written, after a line saying why.
int OfferSection(bool fsb, const Byte* section, int count);

#endif

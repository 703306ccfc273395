// k7cmos /l alone: guided learning, one step per boot. Each run shows what
// has been kept for the running BIOS, asks what BIOS setup shows now, keeps
// a dump of CMOS with those values and says which setting to change next.
// A setting is learned from the dumps in which it alone differs, so that a
// bit that two settings changed together is given to neither. Learning goes
// on while a table lacks its section or the dumps teach a section other
// than the one it holds, which is then offered in its place; only the
// owner's end stops it for good.
#include "../base/cmos_layout.h"
#include "../console/console.h"
#include "../console/program_dir.h"
#include "../machine/bios_version.h"
#include "../machine/machine.h"
#include "../os/os.h"
#include "../tables/fsb_preset.h"
#include "../tables/table_file.h"
#include "dump_file.h"
#include "guided.h"
#include "learn.h"
#include "modes.h"

namespace {

// Bit s for a setting that its table sets for this BIOS (0 the FSB, then
// the timings whose letters memall.txt's template holds).
int heldSettings;
bool memoryHeld;  // memall.txt has a section for this BIOS

bool TableSets(int s) { return (heldSettings >> s & 1) != 0; }
SetupValues values;
Text answer, word;

// What a table holds for BiosVersion: no section (a table that is missing
// has none), a section, or one whose data lines are those given.
enum Held { kNoSection, kSection, kSameSection };

// Reads the section the table holds for BiosVersion, the header k7tune
// would pick and the data lines it reads after it, the last of them left
// in Line, and compares them with lines (length bytes, each line ended by
// CR LF).
Held ReadHeld(const char* name, int dataLines, const Byte* lines = nullptr,
              int length = 0) {
  static Text path;
  if (!TablePath(name, path)) return kNoSection;
  OsFile file = OsOpenReadOrUpperCase(path, ProgramDir.length);
  if (file == kNoFile) return kNoSection;
  OsCloseFile(file);
  TableLineNumber = 0;
  Held held = kNoSection;
  if (TryOpenBoardTable(name) && SearchBiosSection()) {
    bool same = true;
    int at = 0;
    for (int n = 0; n < dataLines && !TableAtEnd(); ++n) {
      ReadTableLine();
      int end = at + Line.length;
      same &= end < length && lines[end] == kCr &&
              __builtin_memcmp(lines + at, Line.chars,
                               static_cast<unsigned>(Line.length)) == 0;
      at = end + 2;
    }
    held = same && at == length ? kSameSection : kSection;
  }
  CloseBoardTable();
  return held;
}

// The dumps that differ from each other in setting s alone (0 the FSB,
// then the timings), the largest such set: bit n for dump n.
uint32_t Group(int s) {
  uint32_t best = 0;
  int bestCount = 0;
  for (int i = 0; i < KeptCount; ++i) {
    uint32_t members = 0;
    int count = 0;
    for (int j = 0; j < KeptCount; ++j) {
      bool others = true;
      for (int t = 0; t < kSettings; ++t)
        others &= t == s || SameSetting(Kept[i].values, Kept[j].values, t);
      if (!others) continue;
      members |= uint32_t{1} << j;
      ++count;
    }
    if (count > bestCount) {
      best = members;
      bestCount = count;
    }
  }
  return best;
}

bool InGroup(uint32_t group, int n) { return (group >> n & 1) != 0; }

// The codes of timing q in the group, and extra (a choice, or -1), tell
// the field's two bits apart: each bit differs somewhere, and some code
// has bit 1 unlike bit 0.
bool ToldApart(int q, uint32_t group, int extra) {
  const TimingQuestion& question = kTimingQuestionList[q];
  int first = -1, differ = 0;
  bool unlike = false;
  for (int n = -1; n < KeptCount; ++n) {
    int c = n < 0 ? extra : InGroup(group, n) ? Kept[n].values.choice[q] : -1;
    if (c < 0) continue;
    int code = question.choices[c].code;
    if (first < 0) first = code;
    differ |= code ^ first;
    unlike |= code == 1 || code == 2;
  }
  return differ == 3 && unlike;
}

// A value of timing q to set next: the first that tells the bits apart
// with those kept, else the first not kept; -1 when none is needed.
int NeededChoice(int q) {
  uint32_t group = Group(q + 1);
  if (ToldApart(q, group, -1)) return -1;
  int other = -1;
  const TimingQuestion& question = kTimingQuestionList[q];
  for (int c = question.choiceCount - 1; c >= 0; --c) {
    bool kept = false;
    for (int n = 0; n < KeptCount; ++n)
      kept |= InGroup(group, n) && Kept[n].values.choice[q] == c;
    if (kept) continue;
    other = c;
    if (ToldApart(q, group, c)) return c;
  }
  return other;
}

int FsbValuesKept() {
  int count = 0;
  uint32_t group = Group(0);
  for (int n = 0; n < KeptCount; ++n) count += InGroup(group, n);
  return count;
}

// "RAS Precharge time": the timing's prompt up to its list of values.
void WriteTimingName(int q) {
  const char* prompt = kTimingPrompts[q];
  int length = 0;
  while (prompt[length] != '(') ++length;
  WriteChars(prompt, length);
}

const char* ChoiceAnswer(int q, int choice) {
  return kTimingQuestionList[q].choices[choice].answer;
}

// What is kept, setting by setting: the values of its dumps that differ
// in it alone.
void WriteStatus() {
  WriteString("Learning for BIOS ");
  WriteString(BiosVersion);
  WriteString("; dumps kept in ");
  WriteTextOut(LearnFolder);
  WriteString(": ");
  WriteDecimal(static_cast<Word>(KeptCount));
  WriteLineEnd();
  for (int s = 0; s < kSettings; ++s) {
    int q = s - 1;
    WriteString("  ");
    if (s == 0) {
      WriteString("FSB");
    } else {
      WriteChars(&kTimingQuestionList[q].letter, 1);
      WriteString(" ");
      WriteTimingName(q);
    }
    WriteString(":");
    if (TableSets(s)) {
      WriteString(" in ");
      WriteLine(s == 0 ? kFsbTableName : kMemoryTableName);
      continue;
    }
    uint32_t group = Group(s);
    for (int n = 0; n < KeptCount; ++n) {
      if (!InGroup(group, n)) continue;
      const SetupValues& kept = Kept[n].values;
      WriteString(" ");
      if (s == 0)
        WriteChars(kept.fsb, kept.fsbLength);
      else
        WriteString(ChoiceAnswer(q, kept.choice[q]));
    }
    if (s == 0 && FsbValuesKept() < 2)
      WriteString(" (a section needs 2 values)");
    if (s > 0 && NeededChoice(q) >= 0) WriteString(" (bits not told apart yet)");
    WriteLineEnd();
  }
}

// "TEXT BIOS 020722 AFTER" as the run's last line.
[[noreturn]] void EndForBios(const char* text, const char* after, int code) {
  WriteString(text);
  WriteString(" BIOS ");
  WriteString(BiosVersion);
  EndWithLine(after, code);
}

// The first question. Returns to go on; else the run ends, with the
// marker written when learning is over for good.
void AskToLearn() {
  WriteLine("y: tell what BIOS setup shows now, and keep a dump of CMOS;");
  WriteLine("end: learning is over for good; Enter alone: not this boot.");
  for (;;) {
    if (!AskLine("Learn from this boot? (y/end/Enter): ", answer) ||
        answer.length == 0)
      EndWithLine("Not learning this boot.", kGuidedNotNow);
    if (TextEquals(answer, "y") || TextEquals(answer, "Y")) return;
    if (TextEquals(answer, "end") || TextEquals(answer, "END")) {
      if (!EndLearning()) EndRun(kGuidedFailed);
      EndForBios("Learning has ended for", ": the boot floppy asks no more.",
                 kGuidedOver);
    }
    WriteLine("Please answer y, end, or Enter alone.");
  }
}

// Asks the question, with the last dump's value in brackets; false for
// Enter alone (the last dump's value). The run ends at the end of input.
bool AskValue(const char* prompt, int length, const char* last) {
  for (;;) {
    WriteChars(prompt, length);
    if (KeptCount > 0) {
      WriteString(" [");
      WriteString(last);
      WriteString("]");
    }
    if (!AskLine(": ", answer)) EndWithLine("Nothing saved.", kGuidedNotNow);
    NextTailWord(answer, 0, word);
    if (word.length > 0) return true;
    if (KeptCount > 0) return false;
  }
}

// The FSB as setup shows it: the preset's name, 1 to 8 characters, none
// of them a blank or a control character.
void AskFsb(const SetupValues& last) {
  static Text shown;
  ClearText(shown);
  for (int i = 0; i < last.fsbLength; ++i) AppendChar(shown, last.fsb[i]);
  for (;;) {
    const char prompt[] = "FSB as setup shows it (1-8 characters, no blank)";
    if (!AskValue(prompt, sizeof prompt - 1, CString(shown))) {
      values.fsbLength = last.fsbLength;
      __builtin_memcpy(values.fsb, last.fsb, last.fsbLength);
      return;
    }
    if (PresetNameProblem(answer) == nullptr) {
      values.fsbLength = static_cast<Byte>(answer.length);
      __builtin_memcpy(values.fsb, answer.chars, answer.length);
      return;
    }
    WriteLine("Please answer 1 to 8 characters, no blank.");
  }
}

// A timing as k7tune /m asks it, with the same answers: a number (02 or
// $2 is 2) or, for the CAS latency, the line as it stands.
void AskTiming(int q, const SetupValues& last) {
  const TimingQuestion& question = kTimingQuestionList[q];
  const char* prompt = kTimingPrompts[q];
  for (;;) {
    if (!AskValue(prompt, StringLength(prompt) - 2,
                  ChoiceAnswer(q, last.choice[q]))) {
      values.choice[q] = last.choice[q];
      return;
    }
    int16_t number;
    if (question.wholeLine) {
      word = answer;
    } else if (ParseNumber(word, number) && number >= 0) {
      ClearText(word);
      AppendNumber(word, static_cast<Word>(number));
    }
    for (int c = 0; c < question.choiceCount; ++c)
      if (TextEquals(word, question.choices[c].answer)) {
        values.choice[q] = static_cast<Byte>(c);
        return;
      }
    WriteLine("Please answer one of the values in brackets ().");
  }
}

// The dump that holds these values already, or the one whose setup bytes
// (the setup data) CMOS now holds for other
// values: -1 after the line that says so. Else the number of settings in
// which the values differ from the last dump's (1 for the first dump).
int CheckAgainstKept(const Byte* now) {
  static Text path;
  int differ = 1;
  for (int n = 0; n < KeptCount; ++n) {
    differ = 0;
    for (int s = 0; s < kSettings; ++s)
      differ += !SameSetting(values, Kept[n].values, s);
    bool sameBytes = true;
    for (int i = kKeptFirst; i < kCmosSize; ++i)
      sameBytes &= !IsSetupData(i) || now[i] == Kept[n].cmos[i - kKeptFirst];
    KeptPath(n, path);
    if (differ == 0) {
      WriteString(CString(path));
      WriteLine(" holds these values already.");
      return -1;
    }
    if (sameBytes) {
      WriteString("CMOS is as in ");
      WriteString(CString(path));
      WriteString(", kept for ");
      WriteValues(Kept[n].values);
      WriteLineEnd();
      WriteLine("Setup's change did not reach CMOS, or was not saved.");
      return -1;
    }
  }
  return differ;
}

// The dumps learned from, for k7cmos /l's learners: entry k is kept dump
// learnedFrom[k], for setting learnedFor[k].
Byte learnedFrom[kLearnDumpsMax];
Byte learnedFor[kLearnDumpsMax];

void LearnedPath(int k, Text& path) { KeptPath(learnedFrom[k], path); }

// The preset's name, or the timing's letter and value as A2 or C25.
void LearnedName(int k, Text& name) {
  const SetupValues& kept = Kept[learnedFrom[k]].values;
  ClearText(name);
  int s = learnedFor[k];
  if (s == 0) {
    for (int i = 0; i < kept.fsbLength; ++i) AppendChar(name, kept.fsb[i]);
    return;
  }
  AppendChar(name, kTimingQuestionList[s - 1].letter);
  for (const char* a = ChoiceAnswer(s - 1, kept.choice[s - 1]); *a != 0; ++a)
    if (*a != '.') AppendChar(name, *a);
}

const DumpSource kLearned = {LearnedPath, LearnedName};

// The dumps of setting s's group, each against the group's first: a bit
// that differs between them belongs to s, or is named as outside it.
void AddGroup(int s) {
  uint32_t group = Group(s);
  int first = -1;
  for (int n = 0; n < KeptCount; ++n) {
    if (!InGroup(group, n)) continue;
    if (first < 0) first = n;
    learnedFrom[LearnDumpCount] = static_cast<Byte>(n);
    learnedFor[LearnDumpCount] = static_cast<Byte>(s);
    AddLearnedDump(LearnDumpCount++, Kept[n].cmos, Kept[first].cmos);
  }
}

// The dumps added teach the very section that the table holds: nothing new
// to offer.
bool TeachesHeld(const char* table, int dataLines) {
  const Byte* lines;
  int length = LearnQuietly(lines);
  return length > 0 && ReadHeld(table, dataLines, lines, length) == kSameSection;
}

// Offers what the dumps can teach of each table, where it has no section
// yet or the dumps teach another than the one it holds (the new one then
// takes the old one's place): the FSB presets from two FSB values on, the
// template from one timing whose bits are told apart on, the others left
// out and named.
void OfferSections() {
  GuidedSource = &kLearned;
  if (FsbValuesKept() >= 2) {
    StartLearning(kLearnFsb);
    AddGroup(0);
    if (!TeachesHeld(kFsbTableName, kFsbPresets) && LearnSection() < kExitNothingAdded)
      heldSettings |= 1;
  }
  StartLearning(kLearnTimings);
  int apart = 0;  // bit q for a timing whose bits are told apart
  for (int q = 0; q < kTimingQuestions; ++q)
    if (NeededChoice(q) < 0) apart |= 1 << q;
  if (apart == 0) return;
  for (int q = 0; q < kTimingQuestions; ++q)
    if (apart >> q & 1) AddGroup(q + 1);
  if (TeachesHeld(kMemoryTableName, 1)) return;
  bool named = false;
  for (int q = 0; q < kTimingQuestions; ++q) {
    if (apart >> q & 1) continue;
    WriteString(named ? " " : "Left out, their bits not yet told apart: ");
    WriteChars(&kTimingQuestionList[q].letter, 1);
    named = true;
  }
  if (named) WriteLineEnd();
  if (LearnSection() >= kExitNothingAdded) return;
  memoryHeld = true;
  heldSettings = (heldSettings & 1) | apart << 1;
}

// A timing that the template leaves out and whose bits are not told apart
// yet; kTimingQuestions when there is none.
int NeededTiming() {
  int q = 0;
  while (q < kTimingQuestions && (TableSets(q + 1) || NeededChoice(q) < 0)) ++q;
  return q;
}

// Reboot into setup, change one setting (one still needed named), save,
// boot again; and which values not to try.
void WriteNextStep() {
  WriteString("Next: reboot into BIOS setup, change one setting only");
  if (!TableSets(0) && FsbValuesKept() < 2) {
    WriteString(", the FSB");
  } else {
    int q = NeededTiming();
    if (q < kTimingQuestions) {
      WriteString(", ");
      WriteTimingName(q);
      WriteString(" to ");
      WriteString(ChoiceAnswer(q, NeededChoice(q)));
    }
  }
  WriteLine(",");
  WriteLine("save, and boot again for the next step. Set only values that the board runs:");
  WriteLine("one that does not boot cannot be learned; then clear CMOS with the board's");
  WriteLine("jumper, and put the first backup back with K7CMOS /r.");
}

}  // namespace

void RunGuided() {
  StartBoardVersion(kGuidedFailed);
  FindProgramDir();
  if (ReadHeld(kFsbTableName, 0) != kNoSection) heldSettings = 1;
  memoryHeld = ReadHeld(kMemoryTableName, 1) != kNoSection;
  // The timings whose fields the template sets.
  for (int q = 0; memoryHeld && q < kTimingQuestions; ++q)
    if (FindInText(Line, &kTimingQuestionList[q].letter, 1) >= 0) heldSettings |= 2 << q;
  if (!ReadKeptDumps()) EndRun(kGuidedFailed);
  if (LearningEnded()) {
    WriteString("Learning has ended for BIOS ");
    WriteString(BiosVersion);
    WriteString(" (");
    static Text path;
    KeptPath(0, path, "END");
    WriteTextOut(path);
    EndWithLine(").", kGuidedOver);
  }
  // Sections that came with the tables, or were made by hand: nothing was
  // learned here, and there is nothing to learn.
  if (TableSets(0) && memoryHeld && KeptCount == 0)
    EndForBios("Both tables have a section for", ": nothing to learn.", kGuidedOver);
  WriteStatus();
  AskToLearn();
  WriteLine("What BIOS setup shows now (Enter alone: as in the last dump):");
  const SetupValues& last = Kept[KeptCount > 0 ? KeptCount - 1 : 0].values;
  AskFsb(last);
  for (int q = 0; q < kTimingQuestions; ++q) AskTiming(q, last);
  static Byte now[kCmosSize];
  for (int i = kKeptFirst; i < kCmosSize; ++i)
    now[i] = ReadCmos(static_cast<Byte>(i));
  int differ = CheckAgainstKept(now);
  if (differ > 0 && KeptCount == kKeptMax) {
    WriteDecimal(static_cast<Word>(kKeptMax));
    WriteLine(" dumps are kept: no more can be.");
    differ = -1;
  }
  if (differ > 0) {
    if (!KeepDump(values)) EndRun(kGuidedFailed);
    static Text path;
    KeptPath(KeptCount - 1, path);
    WriteString("Kept ");
    WriteString(CString(path));
    WriteString(": ");
    WriteValues(values);
    WriteLineEnd();
    if (differ > 1)
      WriteLine("More than one setting changed since the last dump: change one at a time.");
  }
  OfferSections();
  if (TableSets(0) && memoryHeld) {
    // The tables serve now; a timing left out can still be learned.
    if (NeededTiming() < kTimingQuestions) WriteNextStep();
    EndForBios("Both tables have a section for", " now: try K7TUNE /i and /m.",
               kGuidedOver);
  }
  WriteNextStep();
  EndRun(kGuidedGoesOn);
}

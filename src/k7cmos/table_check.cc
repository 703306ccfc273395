// k7cmos /t: what k7tune would make of fsball.txt and memall.txt on this
// board, read by k7tune's own table code, and the traps in them. Only
// CMOS 0x70-0x72, 0x57 and 0x58 are read; nothing is written. Without the
// board (after /l) only the traps are shown.
#include "../base/cmos_layout.h"
#include "../cmos/checksum.h"
#include "../console/console.h"
#include "../console/program_dir.h"
#include "../machine/bios_version.h"
#include "../tables/bit_field.h"
#include "../tables/bit_pattern.h"
#include "../tables/fsb_preset.h"
#include "../tables/table_file.h"
#include "dump_file.h"
#include "modes.h"

namespace {

int status;        // the exit code so far
bool trapped;      // a line flagged, other than a letter left out
bool onBoard = true;  // the bytes k7tune would write are shown
// Without the board: the table still to be written, read through this.
OsFile newTableFile;
ByteReader newTable;
Word headerLine;   // where the section starts
bool crCrLfNamed;    // the table's CR CR LF line ends told already
bool lastEndLoneCr;  // the line before ended in a CR without an LF
bool pointed;        // told where a missing section is learned
Text copy, word;

void Flag(int level) {
  if (status < level) status = level;
}

// "line N: " before a warning about line N; trap is false only for a
// template's letter left out, which k7tune /m takes as a field to leave
// alone: what a template learned in part has.
void WriteAtLine(Word line, bool trap = true) {
  Flag(kExitDiffers);
  trapped |= trap;
  WriteString("line ");
  WriteDecimal(line);
  WriteString(": ");
}

// A warning about line N, with the number of an earlier line after the
// text when there is one.
void Warn(Word line, const char* text, Word earlier = 0) {
  WriteAtLine(line);
  WriteString(text);
  if (earlier != 0) WriteDecimal(earlier);
  WriteLineEnd();
}

// Numbers the lines as an editor does: CR CR LF, which k7tune reads as the
// line and an empty one, is one line end to an editor. It is what
// "sed 's/$/\r/'" makes of a file that had CR LF already, and the presets
// shift: told once per table, where first met.
void CountEditorLine(bool endedByCr) {
  bool endedByCrLf = endedByCr && TableLfAfterCr();
  if (lastEndLoneCr && endedByCrLf && Line.length == 0) {
    --TableLineNumber;
    if (!crCrLfNamed)
      Warn(TableLineNumber, "CR CR LF line ends: each line is read as two");
    crCrLfNamed = true;
  }
  lastEndLoneCr = endedByCr != endedByCrLf;
}

// Each later line that holds the version too: only the first one counts,
// and the other may be the section that was meant.
void ReadCheckedLine() {
  ReadTableLine();
  if (LineHoldsVersion())
    Warn(TableLineNumber, "the version again, as on line ", headerLine);
}

// Says why k7tune would find no section in the table just searched.
void WriteWhyNoSection() {
  if (TableLineNumber == 1 && FindInText(Line, "\n", 1) >= 0) {
    WriteLine("LF line ends: convert to CR LF (unix2dos)");
  } else if (LineHoldsVersion()) {
    WriteLine("the header is the last line");
  } else {
    WriteLine("no line holds the version");
    // Once, for both tables alike.
    if (!pointed) PointToLearning();
    pointed = true;
  }
}

// Opens the table and finds its section as k7tune does, or says why k7tune
// would not; true with the header echoed as k7tune echoes it. A table still
// to be written has the section: one found without it was cut short by a
// read that failed, which its maker tells.
bool StartTable(const char* name) {
  TableLineNumber = 0;
  crCrLfNamed = false;
  lastEndLoneCr = false;
  if (!onBoard) OpenTableFrom(newTableFile, newTable);
  if (!onBoard || TryOpenBoardTable(name)) {
    if (onBoard) WriteLine(name);
    if (SearchBiosSection()) {
      headerLine = TableLineNumber;
      WritePicking();
      return true;
    }
    if (onBoard) WriteWhyNoSection();
    CloseBoardTable();
  }
  Flag(kExitUnreadable);
  return false;
}

void EndTable() {
  while (!TableAtEnd()) ReadCheckedLine();
  CloseBoardTable();
}

bool IsPattern(const Text& pattern) {
  if (pattern.length != 8) return false;
  for (int i = 0; i < 8; ++i) {
    char c = pattern.chars[i];
    if (c != '0' && c != '1' && c != 'x') return false;
  }
  return true;
}

void CheckPresetLine(Word line) {
  copy = Line;
  if (FindInText(copy, "  ", 2) >= 0 || (copy.length > 0 && copy.chars[0] == ' ')) {
    Warn(line, "empty word (two blanks)");
  }
  // The name, then the three patterns.
  for (int i = 0; i < 4; ++i) {
    CutBlankWord(copy, word);
    if (i == 0) {
      if (word.length > kPresetNameMax) Warn(line, "name cut to 8");
      continue;
    }
    // An empty last pattern keeps the byte, as a left-out one does.
    if (IsPattern(word) || (i == 3 && word.length == 0)) continue;
    WriteAtLine(line);
    Byte index = static_cast<Byte>(kFsbFirst + i - 1);
    WriteWithHex("0x@ pattern \"", &index);
    WriteTextOut(word);
    WriteLine("\" not 8 of 0 1 x");
  }
}

void CheckFsbTable() {
  if (!StartTable(kFsbTableName)) return;
  // Without the board the patterns work on zeros: presets that differ in
  // a bit they set still differ.
  Byte current[kFsbBytes] = {};
  if (onBoard) ReadSetupBytes(kFsbFirst, current, kFsbBytes);
  int present = 0;  // presets read from lines of the file
  // The filler lines, which k7tune never writes: they may stand many times.
  Word fillers = 0;
  static Word presetLine[kFsbPresets];
  for (int n = 0; n < kFsbPresets; ++n) {
    // Past the end, the line count goes on as if there were lines.
    if (TableAtEnd()) {
      ReadTableLine();
      if (present == n) Warn(TableLineNumber, "file ends before preset 9");
    } else {
      ++present;
      ReadCheckedLine();
      CheckPresetLine(TableLineNumber);
    }
    presetLine[n] = TableLineNumber;
    FsbPreset& preset = FsbPresetTable[n];
    DecodePresetLine(Line, current, preset);
    if (preset.Filler) fillers |= 1 << n;
    if (!onBoard) continue;
    WriteDecimal(static_cast<Word>(n + 1));
    WriteString(". ");
    WriteChars(preset.Name, preset.NameLength);
    WriteChars("        ", kPresetNameMax - preset.NameLength);
    Byte shown[2 * kFsbBytes];
    for (int i = 0; i < kFsbBytes; ++i) {
      shown[2 * i] = current[i];
      shown[2 * i + 1] = preset.Cmos[i];
    }
    WriteWithHex(" 70:@->@ 71:@->@ 72:@->@", shown);
    if (IsInForce(preset, current)) WriteString(" <-");
    if (preset.Filler) WriteString(" no 0 or 1: not a preset");
    WriteLineEnd();
  }
  // Each preset against the first earlier one that writes the same.
  for (int m = 1; m < present; ++m)
    for (int n = 0; n < m; ++n)
      if (!((fillers >> m | fillers >> n) & 1) &&
          IsInForce(FsbPresetTable[m], FsbPresetTable[n].Cmos)) {
        Warn(presetLine[m], "same bytes as line ", presetLine[n]);
        break;
      }
  EndTable();
}

// The bits of the timing word that k7tune's merge gives the letter's field.
Word FieldBits(char letter) {
  Byte high = 0xFF, low = 0xFF;
  SetBitField(high, low, Line, 0, letter);
  return static_cast<Word>(~(high << 8 | low));
}

// The bits under the letter itself, in the template's first 16 positions.
Word LetterBits(char letter) {
  Word bits = 0;
  for (int i = 0; i < 16 && i < Line.length; ++i)
    if (Line.chars[i] == letter) bits |= static_cast<Word>(0x8000u >> i);
  return bits;
}

// "A ..AA............": the letter over each bit of its field.
void WriteFieldPicture(char letter, Word field) {
  WriteChars(&letter, 1);
  WriteString(" ");
  for (int i = 0; i < 16; ++i)
    WriteChars(field & 0x8000u >> i ? &letter : ".", 1);
}

// " 2:5A31 3:4A31 4:6A31": the timing bytes that each answer would leave.
void WriteAnswers(const TimingQuestion& question, const Byte now[2]) {
  for (int i = 0; i < question.choiceCount; ++i) {
    const TimingChoice& choice = question.choices[i];
    Byte after[kTimingBytes] = {now[0], now[1]};
    SetBitField(after[0], after[1], Line, choice.code, question.letter);
    WriteString(" ");
    WriteString(choice.answer);
    WriteWithHex(":@@", after);
  }
}

void CheckMemoryTable() {
  if (!StartTable(kMemoryTableName)) return;
  ReadCheckedLine();
  Word line = TableLineNumber;
  Byte now[kTimingBytes];
  if (onBoard) {
    ReadSetupBytes(kTimingHigh, now, kTimingBytes);
    WriteString("Template: ");
    WriteTextOut(Line);
    WriteLineEnd();
    WriteWithHex("57 58 now: @@\r\n", now);
  }
  if (Line.length != 16) Warn(line, "template not 16 long");
  Word taken = 0;  // the bits of the fields so far
  for (const TimingQuestion& question : kTimingQuestionList) {
    char letter = question.letter;
    Word field = FieldBits(letter);
    if (onBoard) {
      WriteFieldPicture(letter, field);
      WriteAnswers(question, now);
      WriteLineEnd();
    }
    const char* trap = nullptr;
    if (field == 0) trap = " is missing";
    else if (field != LetterBits(letter)) trap = " not 2 adjacent letters";
    else if (field & taken) trap = " overlaps a field";
    taken |= field;
    if (trap != nullptr) {
      WriteAtLine(line, field != 0);
      WriteChars(&letter, 1);
      WriteLine(trap);
    }
  }
  EndTable();
}

}  // namespace

void RunTableCheck() {
  AfterTableLine = CountEditorLine;
  // A board that cannot be read is no warning: 2, as for a table.
  StartBoardVersion(kExitUnreadable);
  FindProgramDir();
  WriteBoardVersionLine();
  CheckFsbTable();
  CheckMemoryTable();
  EndRun(status);
}

int CheckTableForm(bool fsb, OsFile file, ByteReader read) {
  AfterTableLine = CountEditorLine;
  onBoard = false;
  newTableFile = file;
  newTable = read;
  status = kExitDone;
  trapped = false;
  if (fsb)
    CheckFsbTable();
  else
    CheckMemoryTable();
  AfterTableLine = nullptr;
  return trapped || status == kExitUnreadable ? kExitUnreadable : status;
}

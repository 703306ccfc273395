// k7cmos /l alone: the dumps the guided learning keeps, in the folder LEARN
// beside fsball.txt's final file (so that on a live system, whose tables
// are links to a stick, they land on the stick). Dump n of BIOS V is V.NN
// (020722.01 the first), a name the program makes itself and never writes
// over: the line "Setup: " and the values setup showed, then the dump as
// k7cmos /s saves it, which /c and /r read as any other. The empty file
// V.END marks the end of learning for V.
#include "../console/byte_source.h"
#include "../console/console.h"
#include "../console/program_dir.h"
#include "../console/safe_file.h"
#include "../machine/bios_version.h"
#include "../os/os.h"
#include "../tables/fsb_preset.h"
#include "../tables/table_file.h"
#include "dump_file.h"
#include "guided.h"

KeptDump Kept[kKeptMax];
int KeptCount;
Text LearnFolder;

namespace {

const char kValuesPrefix[] = "Setup:";
const char kEndMarker[] = "END";
// The values line and some more.
Byte head[64];
const SetupValues* saving;
DumpRead dump;
Text path;

bool FindFolder() {
  static Text table;
  const char* reason = "path too long";
  if (TablePath(kFsbTableName, table)) {
    // Where the table is found, in either case; one that is missing is
    // made where its name points.
    OsFile file = OsOpenReadOrUpperCase(table, ProgramDir.length);
    if (file != kNoFile) OsCloseFile(file);
    if (OsFindTarget(CString(table)) && OsTargetDirectory(LearnFolder)) {
      int end = LearnFolder.length;
      char last = end > 0 ? LearnFolder.chars[end - 1] : '/';
      if (AppendString(LearnFolder, "LEARN") &&
          AppendChar(LearnFolder, last == '/' ? '/' : '\\'))
        return true;
    } else {
      reason = OsErrorText();
    }
  }
  WritePathLine(kFsbTableName, reason);
  return false;
}

// "Setup: FSB name A a B b C c D d" read from the start of the file into
// values, each value one that setup offers; false when it is not so.
bool ParseValues(int count, SetupValues& values) {
  static Text line, word;
  ClearText(line);
  for (int i = 0; i < count && head[i] != kCr; ++i)
    AppendChar(line, static_cast<char>(head[i]));
  int at = NextTailWord(line, 0, word);
  bool ok = TextEquals(word, kValuesPrefix);
  at = NextTailWord(line, at, word);
  ok &= TextEquals(word, "FSB");
  at = NextTailWord(line, at, word);
  ok &= PresetNameProblem(word) == nullptr;
  if (ok) {
    values.fsbLength = static_cast<Byte>(word.length);
    __builtin_memcpy(values.fsb, word.chars, values.fsbLength);
  }
  for (int q = 0; ok && q < kTimingQuestions; ++q) {
    const TimingQuestion& question = kTimingQuestionList[q];
    at = NextTailWord(line, at, word);
    ok = word.length == 1 && word.chars[0] == question.letter;
    at = NextTailWord(line, at, word);
    int c = question.choiceCount;
    while (c > 0 && !TextEquals(word, question.choices[c - 1].answer)) --c;
    values.choice[q] = static_cast<Byte>(c - 1);
    ok &= c > 0;
  }
  NextTailWord(line, at, word);
  return ok && word.length == 0;
}

enum KeptRead { kKeptRead, kKeptMissing, kKeptBad };

KeptRead ReadKept(int n, KeptDump& kept) {
  KeptPath(n, path);
  const char* name = CString(path);
  OsFile file = OsOpenRead(name);
  if (file == kNoFile) {
    // No such dump, or no folder yet.
    if (OsPathWasMissing()) return kKeptMissing;
    WritePathLine(name, OsErrorText());
    return kKeptBad;
  }
  int count = OsReadFile(file, head, sizeof head);
  OsCloseFile(file);
  if (!ReadDumpFile(path, dump)) return kKeptBad;
  if (!ParseValues(count, kept.values) || !dump.hasVersion ||
      __builtin_memcmp(dump.version, BiosVersion, kBiosVersionLength) != 0) {
    WritePathLine(name, "not a dump that k7cmos /l saved for this BIOS");
    return kKeptBad;
  }
  __builtin_memcpy(kept.cmos, dump.cmos + kKeptFirst, kCmosSize - kKeptFirst);
  return kKeptRead;
}

void WriteValuesLine() {
  WriteString(kValuesPrefix);
  WriteChars(" ", 1);
  WriteValues(*saving);
  WriteLineEnd();
}

bool WriteNothing(OsFile) { return true; }

// The folder, made where it is missing, and the path of the file in it
// ending as KeptPath says; false after the line saying why not.
bool MakeFolder(int n, const char* ending) {
  static Text folder;
  folder = LearnFolder;
  --folder.length;  // without its closing separator
  const char* name = CString(folder);
  KeptPath(n, path, ending);
  if (OsMakeDirectory(name)) return true;
  WriteString("Could not make ");
  WritePathLine(name, OsErrorText());
  return false;
}

}  // namespace

void WriteValues(const SetupValues& values) {
  WriteString("FSB ");
  WriteChars(values.fsb, values.fsbLength);
  for (int q = 0; q < kTimingQuestions; ++q) {
    const TimingQuestion& question = kTimingQuestionList[q];
    const char shown[3] = {' ', question.letter, ' '};
    WriteChars(shown, 3);
    WriteString(question.choices[values.choice[q]].answer);
  }
}

bool SameSetting(const SetupValues& a, const SetupValues& b, int s) {
  if (s > 0) return a.choice[s - 1] == b.choice[s - 1];
  return a.fsbLength == b.fsbLength &&
         __builtin_memcmp(a.fsb, b.fsb, a.fsbLength) == 0;
}

void KeptPath(int n, Text& to, const char* ending) {
  to = LearnFolder;
  AppendString(to, BiosVersion);
  AppendChar(to, '.');
  if (ending != nullptr) {
    AppendString(to, ending);
    return;
  }
  ++n;
  AppendChar(to, static_cast<char>('0' + n / 10));
  AppendChar(to, static_cast<char>('0' + n % 10));
}

bool ReadKeptDumps() {
  if (!FindFolder()) return false;
  for (KeptCount = 0; KeptCount < kKeptMax; ++KeptCount) {
    KeptRead read = ReadKept(KeptCount, Kept[KeptCount]);
    if (read == kKeptMissing) break;
    if (read == kKeptBad) return false;
  }
  return true;
}

bool LearningEnded() {
  KeptPath(0, path, kEndMarker);
  OsFile file = OsOpenRead(CString(path));
  if (file == kNoFile) return false;
  OsCloseFile(file);
  return true;
}

bool EndLearning() {
  if (!MakeFolder(0, kEndMarker)) return false;
  static Text temp;
  const char* name = CString(path);
  const char* reason = WriteFileSafely(name, temp, 0, WriteNothing);
  if (reason == nullptr) return true;
  WriteSafeFileFailure(name, reason, temp, "; the marker is saved as ");
  return false;
}

bool KeepDump(const SetupValues& values) {
  saving = &values;
  if (!MakeFolder(KeptCount, nullptr) || !SaveDump(CString(path), WriteValuesLine))
    return false;
  // Read back as the next run will read it.
  if (ReadKept(KeptCount, Kept[KeptCount]) != kKeptRead) return false;
  ++KeptCount;
  return true;
}

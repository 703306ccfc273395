// k7cmos /l: a table section for a BIOS learned from dumps that were saved
// after each value of one setting had been picked in BIOS setup. It reads
// the dumps and the table only; the board is never touched.
#include "learn.h"

#include "../console/console.h"
#include "../console/program_dir.h"
#include "../machine/bios_version.h"
#include "../os/os.h"
#include "../tables/fsb_preset.h"
#include "../tables/table_file.h"
#include "dump_file.h"
#include "modes.h"

Byte LearnedBytes[kLearnDumpsMax][kFsbBytes];
int LearnDumpCount;

namespace {

// The words before the dumps': /l and the setting.
const int kFirstDump = 2;

struct Setting {
  const char* word;  // after /l, in any case; in upper case here
  const char* span;  // the bytes a section sets
  Byte first;
  int bytes;
  int mostDumps;
  int (*learn)();
  void (*writeLine)(int n);
};

const Setting kSettings[] = {
    {"FSB", FSB_SPAN, kFsbFirst, kFsbBytes, kFsbPresets,
     LearnFsbPresets, WriteFsbLine},
    {"MEM", TIMING_SPAN, kTimingHigh, kTimingBytes,
     kLearnDumpsMax, LearnTemplate, WriteTemplateLine},
};

const Setting* learning;  // the setting being learned
int dataLines;
DumpRead first, dump;
// The bits of 0x10-0x7F in which some dump differs from the first.
Byte changed[kCmosSize - kRestoreFirst];
// The section as it goes into the table; it fits in what the console holds.
Byte section[kOutputHeld];
int sectionLength;

bool IsLearnedByte(int index) {
  return index >= learning->first && index < learning->first + learning->bytes;
}

// Reads every dump: all whole, all of one version, which becomes the
// version the section is for.
void ReadDumps() {
  static Text path;
  for (int n = 0; n < LearnDumpCount; ++n) {
    DumpRead& read = n == 0 ? first : dump;
    DumpPath(n, path);
    if (!ReadDumpFile(path, read)) EndRun(kExitNothingAdded);
    if (n == 0 && !first.hasVersion) {
      WritePathLine(CString(path), "no Bios version line");
      EndRun(kExitNothingAdded);
    }
    static Text firstPath;
    if (!SameVersion(first, DumpPath(0, firstPath), read, " in ", CString(path)))
      EndRun(kExitNothingAdded);
    AddLearnedDump(n, read.cmos + kRestoreFirst, first.cmos + kRestoreFirst);
  }
  __builtin_memcpy(BiosVersion, first.version, kBiosVersionLength);
  BiosVersion[kBiosVersionLength] = '\0';
}

// Each setup byte outside the setting that differs between the dumps: the
// firmware may keep part of the setting there, which no section writes.
// True when there is one.
bool WarnOfOtherBytes() {
  bool warned = false;
  for (int i = kRestoreFirst; i < kCmosSize; ++i) {
    if (changed[i - kRestoreFirst] == 0 || IsLearnedByte(i) || !IsSetupData(i))
      continue;
    Byte index = static_cast<Byte>(i);
    WriteWithHex("0x@ differs too: a section sets only ", &index);
    WriteLine(learning->span);
    warned = true;
  }
  return warned;
}

// The header, then the data lines, made by the console's own writers and
// taken from what they hold.
void MakeSection() {
  FlushOutput();
  WriteChars("[", 1);
  WriteString(BiosVersion);
  WriteLine("] learned by k7cmos /l");
  for (int n = 0; n < dataLines; ++n) {
    learning->writeLine(n);
    WriteLineEnd();
  }
  sectionLength = TakeHeldOutput(section);
}

bool SameInAnyCase(const Text& word, const char* upper) {
  int i = 0;
  for (; i < word.length && upper[i] != 0; ++i)
    if (UpperCase(word.chars[i]) != upper[i]) return false;
  return i == word.length && upper[i] == 0;
}

}  // namespace

const DumpSource* GuidedSource;

const char* DumpPath(int n, Text& path) {
  // A word too long for a text is left empty: no file of that name opens.
  if (GuidedSource != nullptr)
    GuidedSource->path(n, path);
  else
    OsCommandWord(kFirstDump + n, path);
  return CString(path);
}

void DumpName(int n, Text& name) {
  if (GuidedSource != nullptr) {
    GuidedSource->name(n, name);
    return;
  }
  DumpPath(n, name);
  int start = 0;
  for (int i = 0; i < name.length; ++i)
    if (OsIsDirSeparator(name.chars[i])) start = i + 1;
  int end = name.length;
  for (int i = start; i < name.length; ++i)
    if (name.chars[i] == '.') end = i;
  for (int i = start; i < end; ++i) name.chars[i - start] = name.chars[i];
  name.length = end - start;
}

void WriteTwoPaths(int one, int other, const char* text) {
  static Text path;
  WriteString(DumpPath(one, path));
  WriteString(" and ");
  WriteString(DumpPath(other, path));
  WriteLine(text);
}

void StartLearning(int which) {
  learning = &kSettings[which];
  LearnDumpCount = 0;
  __builtin_memset(changed, 0, sizeof changed);
}

void AddLearnedDump(int n, const Byte* setup, const Byte* against) {
  for (int i = 0; i < kCmosSize - kRestoreFirst; ++i)
    changed[i] |= static_cast<Byte>(setup[i] ^ against[i]);
  __builtin_memcpy(LearnedBytes[n], setup + (learning->first - kRestoreFirst),
                   static_cast<unsigned>(learning->bytes));
}

int LearnSection() {
  bool warned = WarnOfOtherBytes();
  dataLines = learning->learn();
  if (dataLines == 0) return kExitNothingAdded;
  MakeSection();
  int result = OfferSection(learning == &kSettings[kLearnFsb], section,
                            sectionLength);
  return warned && result == kExitDone ? kExitDiffers : result;
}

int LearnQuietly(const Byte*& lines) {
  DropOutput(true);
  dataLines = learning->learn();
  DropOutput(false);
  if (dataLines == 0) return 0;
  MakeSection();
  int header = 0;
  while (section[header++] != kLf) {
  }
  lines = section + header;
  return sectionLength - header;
}

void RunLearn() {
  static Text word;
  OsCommandWord(1, word);
  int which = 0;
  while (which < 2 && !SameInAnyCase(word, kSettings[which].word)) ++which;
  if (which == 2) return;
  StartLearning(which);
  for (OsWordFound found;
       (found = OsCommandWord(kFirstDump + LearnDumpCount, word)) != kNoWord;
       ++LearnDumpCount)
    // Cut short, it could name some other file.
    if (found == kWordTooLong) Fatal("File name too long.", kExitNothingAdded);
  if (LearnDumpCount < 2 || LearnDumpCount > learning->mostDumps) {
    WriteString("Name 2 to ");
    WriteDecimal(static_cast<Word>(learning->mostDumps));
    Fatal(" dumps.", kExitNothingAdded);
  }
  ReadDumps();
  FindProgramDir();
  EndRun(LearnSection());
}

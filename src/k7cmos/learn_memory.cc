// k7cmos /l mem: the template line of memall.txt, learned from dumps named
// by a timing's letter and the value picked for it in setup (A2, C25 for
// 2.5): for each letter, the two bits of the timing word that follow the
// codes of its values, as k7tune /m writes them, high bit first.
#include "../console/console.h"
#include "../tables/learned_field.h"
#include "learn.h"

namespace {

const int kTemplateLength = 16;

Byte questionOf[kLearnDumpsMax];  // in kTimingQuestionList
Byte codeOf[kLearnDumpsMax];
char templateLine[kTemplateLength];

Text name;

// The name after its letter is the answer, written without its dot.
bool NameIsAnswer(const char* answer) {
  int at = 1;
  for (; *answer != 0; ++answer) {
    if (*answer == '.') continue;
    if (at == name.length || name.chars[at++] != *answer) return false;
  }
  return at == name.length;
}

// The dump's question and the code of its value, from its name.
bool ReadName(int n) {
  DumpName(n, name);
  for (int q = 0; q < kTimingQuestions; ++q) {
    const TimingQuestion& question = kTimingQuestionList[q];
    if (name.length == 0 || UpperCase(name.chars[0]) != question.letter) continue;
    for (int c = 0; c < question.choiceCount; ++c) {
      if (!NameIsAnswer(question.choices[c].answer)) continue;
      questionOf[n] = static_cast<Byte>(q);
      codeOf[n] = question.choices[c].code;
      return true;
    }
  }
  return false;
}

// "; add A4" for the question's value c, written without its dot, as a
// line; the line end alone for none (c == choiceCount).
void WriteAdd(const TimingQuestion& question, int c) {
  if (c < question.choiceCount) {
    WriteString("; add ");
    WriteChars(&question.letter, 1);
    for (const char* a = question.choices[c].answer; *a != 0; ++a)
      if (*a != '.') WriteChars(a, 1);
  }
  WriteLineEnd();
}

// The first value of the question whose code differs from code in bit.
int ValueUnlikeInBit(const TimingQuestion& question, int bit, Byte code) {
  int c = 0;
  while (c < question.choiceCount &&
         ((question.choices[c].code ^ code) >> bit & 1) == 0)
    ++c;
  return c;
}

// The first value of the question whose code has bit 1 unlike bit 0.
int ValueWithBitsUnlike(const TimingQuestion& question) {
  int c = 0;
  while (c < question.choiceCount &&
         ((question.choices[c].code >> 1 ^ question.choices[c].code) & 1) == 0)
    ++c;
  return c;
}

// ": template positions 3 4" and the text after them, as a line.
void WritePositions(Word bits, const char* after) {
  WriteString(": template positions");
  for (Word bit = 0x8000; bit != 0; bit = static_cast<Word>(bit >> 1)) {
    if (!(bits & bit)) continue;
    WriteChars(" ", 1);
    WriteDecimal(static_cast<Word>(TemplatePosition(bit)));
  }
  WriteLine(after);
}

// Learns one letter's field into the template; false after the line that
// says why it cannot.
bool LearnLetter(int q) {
  const TimingQuestion& question = kTimingQuestionList[q];
  Word words[kLearnDumpsMax];
  Byte codes[kLearnDumpsMax];
  int count = 0;
  int last = 0;  // the letter's last dump
  for (int n = 0; n < LearnDumpCount; ++n) {
    if (questionOf[n] != q) continue;
    const Byte* bytes = LearnedBytes[n];
    words[count] = static_cast<Word>(bytes[0] << 8 | bytes[1]);
    codes[count++] = codeOf[n];
    last = n;
  }
  if (count == 0) return true;
  LearnedField field = LearnField(words, codes, count);
  int high = TemplatePosition(field.high) - 1;
  if (field.problem == kFieldFound) {
    if (templateLine[high] == 'x' && templateLine[high + 1] == 'x') {
      templateLine[high] = templateLine[high + 1] = question.letter;
      return true;
    }
  }
  WriteChars(&question.letter, 1);
  Word found = static_cast<Word>(field.high | field.low);
  const char* digit = field.codeBit ? "1" : "0";
  switch (field.problem) {
    case kFieldOneWord:
      static Text path;
      WriteString(": one dump only, ");
      WriteString(DumpPath(last, path));
      WriteLine("; add another value");
      break;
    case kFieldCodeBitSteady:
      WriteString(": the files' codes never differ in bit ");
      WriteString(digit);
      WriteAdd(question, ValueUnlikeInBit(question, field.codeBit, codes[0]));
      break;
    case kFieldCodeBitsTogether:
      WriteString(": the files' codes have bits 1 and 0 alike");
      WriteAdd(question, ValueWithBitsUnlike(question));
      break;
    case kFieldOtherBits:
      WritePositions(field.others, " change unlike the codes");
      break;
    case kFieldNoBit:
      WriteString(": no bit follows bit ");
      WriteString(digit);
      WriteLine(" of the codes");
      break;
    case kFieldNotAdjacent:
      WritePositions(found, " follow the codes, not bit 1 before bit 0");
      break;
    case kFieldFound:
      WritePositions(found, " belong to another letter");
      break;
  }
  return false;
}

}  // namespace

int LearnTemplate() {
  bool learned = true;
  for (int n = 0; n < LearnDumpCount; ++n) {
    if (ReadName(n)) continue;
    static Text path;
    WritePathLine(DumpPath(n, path), "name not a timing's value, as A2 or C25");
    learned = false;
  }
  if (!learned) return 0;
  __builtin_memset(templateLine, 'x', kTemplateLength);
  for (int q = 0; q < kTimingQuestions; ++q) learned &= LearnLetter(q);
  return learned ? 1 : 0;
}

void WriteTemplateLine(int) { WriteChars(templateLine, kTemplateLength); }

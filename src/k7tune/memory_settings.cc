/*
 * Asks the timing questions in turn and gathers the answers in two bytes held in memory. CMOS is
 * written once, after the last question, so input that ends at any question leaves it unchanged.
 * The bytes are then read back to choose the ending.
 */
#include "memory_settings.h"

#include "../base/cmos_layout.h"
#include "../console/console.h"
#include "../cmos/checksum.h"
#include "../tables/bit_field.h"
#include "../tables/table_file.h"
#include "setting_end.h"

namespace {

// "Please answer 2, 3 or 4." from the question's own list.
void WriteHint(const TimingQuestion& question) {
  WriteString("Please answer ");
  for (int i = 0; i < question.choiceCount; ++i) {
    // With three choices, i = 1 gives a comma and i = 2 gives "or", since 2 + 1 is not below 3.
    if (i > 0) WriteString(i + 1 < question.choiceCount ? ", " : " or ");
    WriteString(question.choices[i].answer);
  }
  WriteLine(".");
}

// Asks until a listed answer comes; returns its code. A number answered is
// compared in decimal, as the choices are written, so "02" and "$2" are 2.
Byte AskCode(const TimingQuestion& question, const char* prompt) {
  static Text answer;
  for (;;) {
    if (question.wholeLine) {
      if (!AskLine(prompt, answer)) LeaveWithoutWriting();
    } else {
      AnswerKind kind = AskNumber(prompt);
      if (kind == kAnswerEnd) LeaveWithoutWriting();
      // The text is static: without this, a negative or non-numeric answer would be compared as
      // the previous one.
      ClearText(answer);
      if (kind == kAnswerNumber && Answer >= 0)
        AppendNumber(answer, static_cast<Word>(Answer));
    }
    for (int i = 0; i < question.choiceCount; ++i)
      if (TextEquals(answer, question.choices[i].answer))
        return question.choices[i].code;
    WriteHint(question);
  }
}

}  // namespace

void RunMemorySettings() {
  OpenBoardTable(kMemoryTableName);
  FindBiosSection();
  ReadTableLine();
  Byte timing[kTimingBytes];
  ReadSetupBytes(kTimingHigh, timing, kTimingBytes);
  CmosChecksum = ReadCmosChecksum();
  // The old values must leave the sum here, before the loop changes timing in place.
  SubtractFromChecksum(timing[0]);
  SubtractFromChecksum(timing[1]);

  for (int i = 0; i < kTimingQuestions; ++i) {
    const TimingQuestion& question = kTimingQuestionList[i];
    Byte code = AskCode(question, kTimingPrompts[i]);
    // Line must still be the table line read before the loop.
    SetBitField(timing[0], timing[1], Line, code, question.letter);
  }

  AddToChecksum(timing[0]);
  AddToChecksum(timing[1]);
  WriteSetupBytes(kTimingHigh, timing, kTimingBytes);
  ConfirmAndExit(SetupBytesKept(kTimingHigh, timing, kTimingBytes));
}

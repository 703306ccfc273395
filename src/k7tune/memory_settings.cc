#include "memory_settings.h"

#include "../console/console.h"
#include "../cmos/checksum.h"
#include "../machine/machine.h"
#include "../tables/bit_field.h"
#include "../tables/table_file.h"

namespace {

const Byte kTimingHigh = 0x57;  // TimingWord is CMOS 0x57:0x58
const int kChoices = 4;

struct NumberQuestion {
  const char* prompt;
  const char* hint;
  int choices;
  int16_t answers[kChoices];
  Byte codes[kChoices];
};

const NumberQuestion kRasPrecharge = {
    "RAS Precharge time(2, 3, 4): ", "Please answer 2, 3 or 4.", 3,
    {2, 3, 4}, {1, 0, 2}};
const NumberQuestion kRasActive = {
    "RAS Active time(4, 5, 6, 7): ", "Please answer 4, 5, 6 or 7.", 4,
    {4, 5, 6, 7}, {3, 2, 0, 1}};
const NumberQuestion kDramTiming = {
    "DRAM Timing(Configuration 0=SAFE, 1=NORMAL, 2=FAST, 3=ULTRA): ",
    "Please answer 0, 1, 2 or 3.", 4, {0, 1, 2, 3}, {0, 1, 2, 3}};

// The CAS latency is matched as the whole line, so 2.5 stays a text.
const char* const kCasAnswers[kChoices] = {"0", "2", "2.5", "3"};

// Asks until a listed answer comes; returns its code.
Byte AskCodedNumber(const NumberQuestion& q) {
  for (;;) {
    AnswerKind kind = AskNumber(q.prompt);
    if (kind == kAnswerEnd) LeaveWithoutWriting();
    for (int i = 0; kind == kAnswerNumber && i < q.choices; ++i)
      if (Answer == q.answers[i]) return q.codes[i];
    WriteLine(q.hint);
  }
}

// The CAS latency's code is its place in the list.
Byte AskCasLatency() {
  for (;;) {
    static Text casAnswer;  // static: shorter to address under -m16
    if (!AskLine("CAS Latency(0=SPD, 2, 2.5, 3): ", casAnswer))
      LeaveWithoutWriting();
    for (int i = 0; i < kChoices; ++i)
      if (TextEquals(casAnswer, kCasAnswers[i])) return static_cast<Byte>(i);
    WriteLine("Please answer 0, 2, 2.5 or 3.");
  }
}

}  // namespace

void RunMemorySettings() {
  OpenBoardTable("memall.txt");
  FindBiosSection();
  ReadTableLine();
  static Byte timing[2];  // static: shorter to address under -m16
  timing[0] = ReadCmos(kTimingHigh);
  timing[1] = ReadCmos(kTimingHigh + 1);
  CmosChecksum = ReadCmosChecksum();
  SubtractFromChecksum(timing[0]);
  SubtractFromChecksum(timing[1]);

  SetBitField(timing[0], timing[1], Line, AskCodedNumber(kRasPrecharge), 'A');
  SetBitField(timing[0], timing[1], Line, AskCodedNumber(kRasActive), 'B');
  SetBitField(timing[0], timing[1], Line, AskCasLatency(), 'C');
  SetBitField(timing[0], timing[1], Line, AskCodedNumber(kDramTiming), 'D');

  AddToChecksum(timing[0]);
  AddToChecksum(timing[1]);
  WriteSetupBytes(kTimingHigh, timing, 2);
  ConfirmAndExit(SetupBytesKept(kTimingHigh, timing, 2));
}

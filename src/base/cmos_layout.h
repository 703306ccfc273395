// The K7S5A's CMOS RAM, byte by byte: which bytes the firmware gives which
// meaning, which ones the programs read and write, and the four questions
// whose answers become the DRAM timing fields. Every other file takes these
// facts from here. Pure data, low in the stack, so that the machine
// backends may use it as well as the modes.
#ifndef K7TUNE_BASE_CMOS_LAYOUT_H
#define K7TUNE_BASE_CMOS_LAYOUT_H

#include "types.h"

// 128 bytes, 0x00 to 0x7F.
const int kCmosSize = 128;
const Byte kCmosLast = 0x7F;

// The real-time clock's registers, 0x00 up to kClockEnd, change by
// themselves. The kernel's nvram device on Linux starts where they end.
const Byte kClockEnd = 0x0E;
// The firmware's diagnostic status (0x0E) and shutdown status (0x0F): a
// stale shutdown code would send the next reset down a wrong path.
const Byte kShutdownStatus = 0x0F;
// The clock's century, which the firmware keeps beside the setup bytes.
const Byte kCentury = 0x32;

// The firmware's standard checksum over 0x10-0x2D, and the board's setup
// checksum over 0x40-0x7F, which hold the FSB and the timing bytes below.
// Each is a 16-bit sum, stored just below the bytes it covers, its high
// byte at the lower index. They follow from other bytes and are never set
// for their own sake.
const Byte kStandardSumFirst = 0x10;
const Byte kStandardSumLast = 0x2D;
const Byte kStandardChecksumHigh = 0x2E;
const Byte kStandardChecksumLow = 0x2F;
const Byte kSetupSumFirst = 0x40;
const Byte kSetupSumLast = kCmosLast;
const Byte kSetupChecksumHigh = 0x3E;
const Byte kSetupChecksumLow = 0x3F;

inline bool IsChecksumByte(int index) {
  return index == kStandardChecksumHigh || index == kStandardChecksumLow ||
         index == kSetupChecksumHigh || index == kSetupChecksumLow;
}

// A restore writes the bytes from just past the status bytes to the end,
// but the century; the checksums among them go last.
const Byte kRestoreFirst = kShutdownStatus + 1;
static_assert(kRestoreFirst == kStandardSumFirst,
              "a restore starts where the standard checksum's bytes do");

// What a restore writes: every byte from kRestoreFirst to the end but the
// century.
inline bool IsRestored(int index) {
  return index >= kRestoreFirst && index != kCentury;
}
// The setup data: what BIOS setup's choices leave in CMOS, the bytes a
// restore writes but the checksums that follow from them.
inline bool IsSetupData(int index) {
  return IsRestored(index) && !IsChecksumByte(index);
}

// The FSB setting: three bytes from 0x70 up, each changed through its own
// pattern in fsball.txt. Only the first is read back after a preset is
// written, to see that the writes took: where a system keeps programs off
// the ports (Windows 2000 and XP drop the writes), that one byte shows it.
const Byte kFsbFirst = 0x70;
const int kFsbBytes = 3;
const int kFsbReadBack = 1;

// The DRAM timings: a 16-bit word, 0x57 its high byte and 0x58 its low
// byte, whose bits a memory table's template marks by letter, position 1
// for bit 7 of 0x57 to position 16 for bit 0 of 0x58. Both bytes are read
// back after a change.
const Byte kTimingHigh = 0x57;
const Byte kTimingLow = 0x58;
const int kTimingBytes = 2;

// The spans as the programs' messages name them, "0xFF-0xLL": macros, so
// that a message stays one literal, each held to the numbers above.
#define CLOCK_SPAN "0x00-0x0D"
#define PAST_CLOCK_SPAN "0x0E-0x7F"
#define STANDARD_CHECKSUM_SPAN "0x2E-0x2F"
#define FSB_SPAN "0x70-0x72"
#define TIMING_SPAN "0x57-0x58"

constexpr char UpperHexDigit(int value) { return "0123456789ABCDEF"[value & 15]; }
constexpr bool NamesSpan(const char* text, int first, int last) {
  const char named[] = {'0', 'x', UpperHexDigit(first >> 4), UpperHexDigit(first),
                        '-', '0', 'x', UpperHexDigit(last >> 4),
                        UpperHexDigit(last), '\0'};
  for (int i = 0; i < static_cast<int>(sizeof named); ++i)
    if (text[i] != named[i]) return false;
  return true;
}
static_assert(NamesSpan(CLOCK_SPAN, 0, kClockEnd - 1), CLOCK_SPAN);
static_assert(NamesSpan(PAST_CLOCK_SPAN, kClockEnd, kCmosLast), PAST_CLOCK_SPAN);
static_assert(NamesSpan(STANDARD_CHECKSUM_SPAN, kStandardChecksumHigh,
                        kStandardChecksumLow),
              STANDARD_CHECKSUM_SPAN);
static_assert(NamesSpan(FSB_SPAN, kFsbFirst, kFsbFirst + kFsbBytes - 1), FSB_SPAN);
static_assert(NamesSpan(TIMING_SPAN, kTimingHigh, kTimingLow), TIMING_SPAN);

// One answer to a timing question, as the user types it, and the code it
// stands for in the field.
struct TimingChoice {
  char answer[4];
  Byte code;
};

const int kTimingChoicesMax = 4;

// A question of the memory dialogue and the field its letter marks. A
// numeric question takes its answer as a number, so that "02" is 2; the
// CAS latency is matched as the whole line, since 2.5 is no number.
struct TimingQuestion {
  char letter;
  bool wholeLine;
  int choiceCount;
  TimingChoice choices[kTimingChoicesMax];
};

const int kTimingQuestions = 4;

// In the order they are asked, each with its prompt in kTimingPrompts.
inline constexpr TimingQuestion kTimingQuestionList[kTimingQuestions] = {
    {'A', false, 3, {{"2", 1}, {"3", 0}, {"4", 2}}},
    {'B', false, 4, {{"4", 3}, {"5", 2}, {"6", 0}, {"7", 1}}},
    {'C', true, 4, {{"0", 0}, {"2", 1}, {"2.5", 2}, {"3", 3}}},
    {'D', false, 4, {{"0", 0}, {"1", 1}, {"2", 2}, {"3", 3}}},
};
// The prompts apart from the rest: only k7tune's dialogue shows them, and a
// program that never does (k7cmos) then carries none of them.
inline constexpr const char* kTimingPrompts[kTimingQuestions] = {
    "RAS Precharge time(2, 3, 4): ",
    "RAS Active time(4, 5, 6, 7): ",
    "CAS Latency(0=SPD, 2, 2.5, 3): ",
    "DRAM Timing(Configuration 0=SAFE, 1=NORMAL, 2=FAST, 3=ULTRA): ",
};

#endif

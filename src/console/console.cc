#include "console.h"

#include "../os/os.h"
#include "byte_source.h"

int16_t Answer;

namespace {

Byte held[kOutputHeld];
int heldCount;
bool dropping;

// Answers are short; a block of input is a few lines at most.
Byte inputBlock[512];
ByteSource input;
const char* removeOnBreak;
OsFile closeOnBreak;

// DOS must not be left an open handle to a file it has deleted: closing
// it at the end of the run would write its entry back.
[[noreturn]] void EndRunOnBreak() {
  if (removeOnBreak != nullptr) {
    OsCloseFile(closeOnBreak);
    OsRemoveTempFile(removeOnBreak);
  }
  EndRun(kExitBreak);
}

// Takes an int so that kEndOfData, -1, stays distinct from the bytes and is no separator. CR and
// LF are separators, which lets AskNumber pass over empty lines.
bool IsSeparator(int c) { return c >= 0x00 && c <= 0x20; }

}  // namespace

// Sign, then digits or $ and hex digits, nothing else; false when the
// word is no number or lies outside -32768..32767.
bool ParseNumber(const Text& word, int16_t& value) {
  int i = 0;
  bool negative = false;
  if (i < word.length && (word.chars[i] == '+' || word.chars[i] == '-'))
    negative = word.chars[i++] == '-';
  int base = 10;
  if (i < word.length && word.chars[i] == '$') {
    base = 16;
    ++i;
  }
  if (i == word.length) return false;
  int32_t magnitude = 0;
  for (; i < word.length; ++i) {
    int digit = DigitValue(word.chars[i], base);
    if (digit < 0) return false;
    magnitude = magnitude * base + digit;
    // Checked after every digit, so the next step is at most 32768 * 16 + 15 = 524303 and no
    // length of input can overflow.
    if (magnitude > 32768) return false;
  }
  // A magnitude of 32768 is valid only with a minus sign.
  if (!negative && magnitude > 32767) return false;
  value = static_cast<int16_t>(negative ? -magnitude : magnitude);
  return true;
}

void StartConsole() {
  OsStartConsole(EndRunOnBreak);
  OpenSource(input, kStandardInput, inputBlock, sizeof inputBlock);
}

void FlushOutput() {
  // Emptied before the write, so that a break taken inside it does not
  // write the same bytes twice.
  int count = heldCount;
  heldCount = 0;
  if (count > 0) OsWriteOutput(held, count);
}

int TakeHeldOutput(Byte* out) {
  int count = heldCount;
  heldCount = 0;
  __builtin_memcpy(out, held, static_cast<unsigned>(count));
  return count;
}

void DropOutput(bool drop) { dropping = drop; }

void WriteChars(const char* chars, int count) {
  if (dropping) return;
  for (int i = 0; i < count; ++i) {
    if (heldCount == kOutputHeld) FlushOutput();
    held[heldCount++] = static_cast<Byte>(chars[i]);
  }
}

void WriteString(const char* s) { WriteChars(s, StringLength(s)); }

void WriteTextOut(const Text& text) { WriteChars(text.chars, text.length); }

void WriteLineEnd() { WriteChars("\r\n", 2); }

void WriteLine(const char* s) {
  WriteString(s);
  WriteLineEnd();
}

void WriteHexByte(Byte value) {
  char digits[2];
  HexByte(value, digits);
  WriteChars(digits, 2);
}

void WriteWithHex(const char* format, const Byte* bytes) {
  for (const char* c = format; *c != 0; ++c) {
    if (*c == '@') WriteHexByte(*bytes++);
    else WriteChars(c, 1);
  }
}

void WriteDecimal(Word n) {
  static Text digits;
  ClearText(digits);
  AppendNumber(digits, n);
  WriteTextOut(digits);
}

void WritePathLine(const char* path, const char* reason) {
  WriteString(path);
  WriteString(": ");
  WriteLine(reason);
}

AnswerKind AskNumber(const char* prompt) {
  WriteString(prompt);
  FlushOutput();
  Answer = 0;
  int c;
  while ((c = PeekByte(input)) != kEndOfData && IsSeparator(c))
    SkipByte(input);
  if (c == kEndOfData) return kAnswerEnd;
  static Text word;
  ClearText(word);
  bool tooLong = false;
  while ((c = PeekByte(input)) != kEndOfData && !IsSeparator(c)) {
    // An overlong word is still read to its end, and then refused instead of being judged by its
    // first part.
    if (!AppendChar(word, static_cast<char>(c))) tooLong = true;
    SkipByte(input);
  }
  SkipLineEnd(input);
  int16_t value;
  if (tooLong || !ParseNumber(word, value)) return kAnswerNotNumber;
  Answer = value;
  return kAnswerNumber;
}

bool AskLine(const char* prompt, Text& answer) {
  WriteString(prompt);
  FlushOutput();
  // Asked before the read, because ReadLineInto also returns false for a last line that has text
  // but no CR.
  bool ended = AtEnd(input);
  ReadLineInto(input, answer);
  return !ended;
}

bool AskYes(const char* prompt) {
  WriteString(prompt);
  FlushOutput();
  static Text answer;
  if (!ReadLineInto(input, answer) || answer.length != 1) return false;
  char c = answer.chars[0];
  return c == 'y' || c == 'Y';
}

void RemoveOnBreak(const char* path, OsFile file) {
  removeOnBreak = path;
  closeOnBreak = file;
}

void EndRun(int exitCode) {
  FlushOutput();
  OsExit(exitCode);
}

void EndWithLine(const char* line, int exitCode) {
  WriteLine(line);
  EndRun(exitCode);
}

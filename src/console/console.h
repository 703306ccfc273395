// Console conventions: held output, line ends CR LF, the questions put to
// the user and every end of a run.
#ifndef K7TUNE_CONSOLE_CONSOLE_H
#define K7TUNE_CONSOLE_CONSOLE_H

#include "../base/text.h"
#include "../os/os.h"

const int kExitDone = 0;
const int kExitFailure = 1;
const int kExitBreak = 255;

// The last number answered.
extern int16_t Answer;

void StartConsole();

void WriteChars(const char* chars, int count);
void WriteString(const char* s);
void WriteTextOut(const Text& text);
void WriteLineEnd();
void WriteLine(const char* s);
// Two upper-case hex digits.
void WriteHexByte(Byte value);
// Writes the format with each @ in it replaced by the next of bytes as two
// hex digits.
void WriteWithHex(const char* format, const Byte* bytes);
// A number in decimal, 0 to 65535.
void WriteDecimal(Word n);
// The line "PATH: reason".
void WritePathLine(const char* path, const char* reason);
// Passes held output on to standard output.
void FlushOutput();
// While set, output is dropped: for a pass made for its result alone.
void DropOutput(bool drop);

// Output is held up to this many bytes before it is passed on.
const int kOutputHeld = 1024;
// Moves the output held so far, not yet passed on, to out (kOutputHeld
// bytes) and returns its length: output made for a file instead of the
// screen. What is to be captured must fit, and be preceded by FlushOutput.
int TakeHeldOutput(Byte* out);

// Sign, then digits or $ and hex digits, nothing else; false when the
// word is no number or lies outside -32768..32767.
bool ParseNumber(const Text& word, int16_t& value);

enum AnswerKind { kAnswerNumber, kAnswerNotNumber, kAnswerEnd };

// Puts the prompt and reads one numeric answer: decimal, or $ and hex, with
// an optional sign, in -32768..32767. Empty lines are passed over. At the
// end of input Answer is 0. The rest of the answer's line is discarded.
AnswerKind AskNumber(const char* prompt);
// Puts the prompt and reads one line as it stands (at most 255 characters).
// Returns false at the end of input, where answer is empty.
bool AskLine(const char* prompt, Text& answer);
// Puts a question that leads to a write and reads its answer line: true
// only for an explicit yes, the line exactly "y" or "Y" ended by Enter
// (CR). Anything else is no: other text, blanks around the letter, a lone
// LF after it, and the end of the input (Ctrl-Z, or a pipe that ends
// after the "y").
bool AskYes(const char* prompt);

// A file that a break must not leave behind (a half-written image, open
// as file), or null. A break closes it before it deletes it.
void RemoveOnBreak(const char* path, OsFile file);

[[noreturn]] void EndRun(int exitCode);
// Writes the line and ends the run: the last line of a run that did its
// work, had none to do, or was told not to.
[[noreturn]] void EndWithLine(const char* line, int exitCode);
// Writes the message as a line and ends the run: the end of a failure.
[[noreturn]] inline void Fatal(const char* message,
                               int exitCode = kExitFailure) {
  EndWithLine(message, exitCode);
}
#endif

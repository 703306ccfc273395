// Plain models of how the program reads answers, tables and saved dumps,
// written from the rules rather than from the code, for the fuzz targets to
// compare the program against.
#ifndef K7TUNE_FUZZ_REFERENCE_H
#define K7TUNE_FUZZ_REFERENCE_H

#include <stdint.h>

#include <string>
#include <vector>

#include "../src/console/console.h"
#include "../src/base/text.h"

// Standard input as the dialogue sees it: up to the first Ctrl-Z, lines
// ending at CR with an LF right after it belonging to the line end.
class ReferenceInput {
 public:
  explicit ReferenceInput(const std::string& bytes);
  // One numeric answer: the next word after bytes 0x00-0x20, then the rest
  // of its line is dropped. value is 0 unless the word is a number.
  AnswerKind Number(int16_t& value);
  // One text answer; false at the end of the input.
  bool Line(std::string& text);

 private:
  void SkipLineEnd();
  std::string data_;
  size_t pos_ = 0;
};

// A table file's lines by the same line rules, each cut to 255 characters.
std::vector<std::string> ReferenceLines(const std::string& bytes);
// Index of the section header among those lines, or -1 when the table has
// no usable section for the version (none, or only on the last line).
int ReferenceHeader(const std::string& bytes, const std::string& version);

// The byte value as a preset pattern changes it, bit 7 first.
uint8_t ReferencePattern(uint8_t value, const std::string& pattern);
// One preset line of fsball.txt applied to the current FSB bytes.
struct ReferencePreset {
  std::string name;
  uint8_t bytes[3];
  bool filler;  // no pattern holds a 0 or 1: no preset, never written
};
ReferencePreset DecodeReferencePreset(const std::string& line,
                                      const uint8_t current[3]);
// The 16-bit word after a field merge, computed bit by bit.
uint16_t ReferenceBitField(uint16_t word, const std::string& templateLine,
                           uint8_t value, char letter);

// A saved CMOS dump of at most 64 KiB read back: the fault as a phrase (""
// when the block is whole), the version if a line carries one, and the 128
// bytes when whole.
struct ReferenceDump {
  std::string phrase;
  bool hasVersion = false;
  std::string version;
  std::string cmos;
};
ReferenceDump ReadReferenceDump(const std::string& bytes);

std::string AsString(const Text& text);
void SetTextBytes(Text& text, const std::string& bytes);

// Ends the process with a message: a property of the program did not hold.
[[noreturn]] void Violated(const char* what, const std::string& detail = "");
#define REQUIRE(cond, ...) \
  do {                     \
    if (!(cond)) Violated(#cond, ##__VA_ARGS__); \
  } while (0)

#endif

/*
 * Works out the results the fuzz targets expect from the program, using plain strings and
 * single-bit steps. Answers, tables and dumps are all cut at the first Ctrl-Z before being split.
 * A ReferenceInput keeps one forward-moving position shared by Number and Line, so a target must
 * ask its questions in the order the program does. The other functions keep no state:
 * ReferenceHeader returns an index into what ReferenceLines gives for the same bytes, and a line
 * from there goes to the preset or bit field model. A target hands any mismatch to Violated.
 */
#include "reference.h"

#include <stdio.h>
#include <stdlib.h>

namespace {

const char kCr = '\r';
const char kLf = '\n';
const size_t kMaxText = 255;

std::string CutAtCtrlZ(const std::string& bytes) {
  return bytes.substr(0, bytes.find('\x1a'));
}

// The cast keeps bytes from 0x80 up out of the blanks where char is signed.
bool IsBlankOrControl(char c) { return static_cast<uint8_t>(c) <= 0x20; }

// [+|-] then decimal digits, or $ and hex digits; -32768..32767.
bool ReferenceNumber(const std::string& word, int16_t& value) {
  size_t i = 0;
  bool negative = false;
  if (i < word.size() && (word[i] == '+' || word[i] == '-'))
    negative = word[i++] == '-';
  int base = 10;
  if (i < word.size() && word[i] == '$') {
    base = 16;
    ++i;
  }
  // A sign or $ with no digit after it is no number.
  if (i == word.size() || word.size() > kMaxText) return false;
  long long magnitude = 0;
  for (; i < word.size(); ++i) {
    char c = word[i];
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else return false;
    magnitude = magnitude * base + digit;
    // The cap prevents overflow on long words, yet stays out of range for either sign. Digits
    // still multiply it upwards, so it never drops back into range.
    if (magnitude > 1 << 20) magnitude = 1 << 20;  // far out of range
  }
  long long v = negative ? -magnitude : magnitude;
  // The sign counts before the range check: -$8000 is -32768 and passes, while $8000 is 32768 and
  // fails.
  if (v < -32768 || v > 32767) return false;
  value = static_cast<int16_t>(v);
  return true;
}

}  // namespace

ReferenceInput::ReferenceInput(const std::string& bytes)
    : data_(CutAtCtrlZ(bytes)) {}

// Only a CR ends the line; a lone LF is passed over like any other character. Without a CR the
// rest of the input is used up.
void ReferenceInput::SkipLineEnd() {
  size_t cr = data_.find(kCr, pos_);
  if (cr == std::string::npos) {
    pos_ = data_.size();
    return;
  }
  pos_ = cr + 1;
  if (pos_ < data_.size() && data_[pos_] == kLf) ++pos_;
}

// CR and LF count as blanks here, so empty lines before the word are skipped rather than answered.
// With "12 abc", CR, "7", the first call gives 12 and drops abc, the second gives 7.
AnswerKind ReferenceInput::Number(int16_t& value) {
  value = 0;
  while (pos_ < data_.size() && IsBlankOrControl(data_[pos_])) ++pos_;
  if (pos_ == data_.size()) return kAnswerEnd;
  size_t end = pos_;
  while (end < data_.size() && !IsBlankOrControl(data_[end])) ++end;
  std::string word = data_.substr(pos_, end - pos_);
  pos_ = end;
  SkipLineEnd();
  return ReferenceNumber(word, value) ? kAnswerNumber : kAnswerNotNumber;
}

// An empty line is an answer and returns true with empty text. Characters past the 255th are
// dropped, not left for the next question.
bool ReferenceInput::Line(std::string& text) {
  text.clear();
  if (pos_ == data_.size()) return false;
  size_t cr = data_.find(kCr, pos_);
  size_t end = cr == std::string::npos ? data_.size() : cr;
  text = data_.substr(pos_, std::min(end - pos_, kMaxText));
  pos_ = end;
  SkipLineEnd();
  return true;
}

std::vector<std::string> ReferenceLines(const std::string& bytes) {
  std::string data = CutAtCtrlZ(bytes);
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < data.size()) {
    size_t cr = data.find(kCr, pos);
    size_t end = cr == std::string::npos ? data.size() : cr;
    lines.push_back(data.substr(pos, std::min(end - pos, kMaxText)));
    // A CR at the very end of the data adds no empty last line.
    pos = end == data.size() ? end : end + 1;
    if (pos < data.size() && data[pos] == kLf && cr != std::string::npos) ++pos;
  }
  return lines;
}

// The first line holding the version anywhere decides alone: if it is the last line, the result is
// -1.
int ReferenceHeader(const std::string& bytes, const std::string& version) {
  std::vector<std::string> lines = ReferenceLines(bytes);
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].find(version) == std::string::npos) continue;
    // Found only with something left after its line end.
    return i + 1 < lines.size() ? static_cast<int>(i) : -1;
  }
  return -1;
}

// Characters other than 0 and 1 keep their bit, as do positions past a short pattern's end; those
// past the eighth are ignored. 0x0F with "1x01" becomes 0x9F.
uint8_t ReferencePattern(uint8_t value, const std::string& pattern) {
  for (int bit = 7; bit >= 0; --bit) {
    size_t position = static_cast<size_t>(7 - bit);
    char c = position < pattern.size() ? pattern[position] : 'x';
    if (c == '0') value = static_cast<uint8_t>(value & ~(1u << bit));
    if (c == '1') value = static_cast<uint8_t>(value | 1u << bit);
  }
  return value;
}

namespace {
// Splits off the first blank-separated word, as the preset format says.
std::string CutWord(std::string& rest) {
  // Just one blank is taken off, so two in a row yield an empty word.
  size_t blank = rest.find(' ');
  std::string word = rest.substr(0, blank);
  rest = blank == std::string::npos ? "" : rest.substr(blank + 1);
  return word;
}
}  // namespace

ReferencePreset DecodeReferencePreset(const std::string& line,
                                      const uint8_t current[3]) {
  std::string rest = line;
  ReferencePreset preset;
  preset.name = CutWord(rest).substr(0, 8);
  std::string patterns[3];
  patterns[0] = CutWord(rest);
  patterns[1] = CutWord(rest);
  patterns[2] = rest.empty() ? "xxxxxxxx" : CutWord(rest);
  preset.filler = true;
  for (int i = 0; i < 3; ++i) {
    preset.bytes[i] = ReferencePattern(current[i], patterns[i]);
    // A 1 shows up against 0x00 and a 0 against 0xFF, so the test finds either even when the
    // current byte already has that bit.
    preset.filler = preset.filler && ReferencePattern(0x00, patterns[i]) == 0x00 &&
                    ReferencePattern(0xFF, patterns[i]) == 0xFF;
  }
  return preset;
}

// Bit 0 of value goes to word bit 15 - p, p being the letter's first position from 1, and higher
// bits go upwards. For "xxAA" and value 2, p is 3: bit 12 is cleared and bit 13 set. Without the
// letter the word is unchanged; more than 8 letters only clear bits.
uint16_t ReferenceBitField(uint16_t word, const std::string& templateLine,
                           uint8_t value, char letter) {
  size_t first = templateLine.find(letter);
  int p = first == std::string::npos ? 0 : static_cast<int>(first) + 1;
  int n = 0;
  for (char c : templateLine) n += c == letter;
  if (n > 16) n = 16;
  for (int k = 0; k < n; ++k) {
    // For p above 15 the difference can be negative, and so can its remainder; adding 16 brings it
    // into 0 to 15. p = 20, k = 0 gives bit 11.
    int bit = ((15 - p + k) % 16 + 16) % 16;
    int v = n <= 8 ? value >> k & 1 : 0;
    word = static_cast<uint16_t>(v ? word | 1u << bit : word & ~(1u << bit));
  }
  return word;
}

namespace {

bool IsUpperHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

struct DumpLine {
  std::string text;
  int number;  // from 1; a CR, an LF or a CR LF ends each line
};

// Lines split at every CR and every LF, trailing blanks dropped, lines left
// empty by that left out.
std::vector<DumpLine> DumpLines(const std::string& bytes) {
  std::vector<DumpLine> lines;
  std::string data = CutAtCtrlZ(bytes);
  int number = 1;
  for (size_t start = 0; start <= data.size();) {
    size_t end = std::min(data.find_first_of("\r\n", start), data.size());
    std::string line = data.substr(start, end - start);
    // On an all-blank line the search gives npos, and npos + 1 is 0, so the whole line is erased.
    line.erase(line.find_last_not_of(' ') + 1);
    if (!line.empty()) lines.push_back({line, number});
    bool lfOfCrLf = end < data.size() && data[end] == '\n' && end > 0 &&
                    data[end - 1] == '\r';
    if (end < data.size() && !lfOfCrLf) ++number;
    start = end + 1;
  }
  return lines;
}

// The row number of a label "R0 -", or -1.
int RowLabel(const std::string& line) {
  if (line.size() < 4 || line[0] < '0' || line[0] > '7') return -1;
  return line.compare(1, 3, "0 -") == 0 ? line[0] - '0' : -1;
}

std::string RowName(int row) {
  char name[8];
  snprintf(name, sizeof name, "row %d0", row);
  return name;
}

}  // namespace

ReferenceDump ReadReferenceDump(const std::string& bytes) {
  ReferenceDump dump;
  const std::string prefix = "Bios version: ";
  std::vector<DumpLine> numbered = DumpLines(bytes);
  std::vector<std::string> lines;
  for (const DumpLine& l : numbered) lines.push_back(l.text);
  // Blanks run on past the end of every line.
  auto isVersionLine = [&](const std::string& text) {
    // Trailing blanks were dropped from the line, so the padding lets a version that is blank or
    // ends in blanks still match.
    std::string padded = text + std::string(prefix.size() + 6, ' ');
    return padded.compare(0, prefix.size(), prefix) == 0 &&
           text.size() <= prefix.size() + 6;
  };
  size_t first = 0;
  while (first < lines.size() && RowLabel(lines[first]) < 0) {
    std::string line = lines[first++] + std::string(prefix.size() + 6, ' ');
    if (isVersionLine(lines[first - 1])) {
      // A later version line before the first row replaces an earlier one.
      dump.hasVersion = true;
      dump.version = line.substr(prefix.size(), 6);
    }
  }
  if (first == lines.size()) dump.phrase = "no CMOS dump in the file";
  for (int row = 0; row < 8 && dump.phrase.empty(); ++row) {
    size_t at = first + static_cast<size_t>(row);
    int label = at < lines.size() ? RowLabel(lines[at]) : -1;
    // Rows 0, 1, 3 give "row 20 missing"; rows 0, 1, 1 give "row 10 out of order". The first fault
    // ends both loops.
    if (label < 0 || label > row) {
      dump.phrase = RowName(row) + " missing";
    } else if (label < row) {
      dump.phrase = RowName(label) + " out of order";
    } else {
      // The padding keeps every cell index in range and turns a cell missing from a short row into
      // a bad cell.
      std::string line = lines[at] + std::string(60, ' ');
      for (int cell = 0; cell < 16 && dump.phrase.empty(); ++cell) {
        size_t p = 4 + 3 * static_cast<size_t>(cell);
        bool wellFormed = line[p] == ' ' && IsUpperHex(line[p + 1]) &&
                          IsUpperHex(line[p + 2]);
        if (!wellFormed) {
          char name[32];
          snprintf(name, sizeof name, "bad cell %02X in ", cell);
          dump.phrase = name + RowName(row);
        } else {
          dump.cmos += static_cast<char>(
              std::stoi(line.substr(p + 1, 2), nullptr, 16));
        }
      }
      if (dump.phrase.empty() && lines[at].size() > 4 + 3 * 16)
        dump.phrase = "more than 16 cells in " + RowName(row);
    }
  }
  // After the block, a row or a version line is a second dump, which
  // begins at the first line after the block.
  for (size_t at = first + 8; dump.phrase.empty() && at < lines.size(); ++at)
    if (RowLabel(lines[at]) >= 0 || isVersionLine(lines[at]))
      dump.phrase = "a second dump at line " +
                    std::to_string(numbered[first + 8].number);
  // A fault may come after some cells were read, so those are discarded; the version stays.
  if (!dump.phrase.empty()) dump.cmos.clear();
  return dump;
}

std::string AsString(const Text& text) {
  // The explicit length keeps zero bytes in the text.
  return std::string(text.chars, static_cast<size_t>(text.length));
}

void SetTextBytes(Text& text, const std::string& bytes) {
  ClearText(text);
  for (char c : bytes) AppendChar(text, c);
}

void Violated(const char* what, const std::string& detail) {
  fprintf(stderr, "property violated: %s\n%s\n", what, detail.c_str());
  // Aborting makes the fuzzer record the input as a crash.
  abort();
}

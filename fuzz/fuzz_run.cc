// A whole run of /i or /m on a board in memory, from one input that holds
// the board's starting bytes, the table and standard input. Whatever the
// input, CMOS changes only in the mode's bytes and the checksum, the
// checksum moves by exactly the change of those bytes, and the write comes
// only after a complete, valid answer, with the values the rules give.
#include <stdio.h>
#include <string.h>

#include "../src/console/program_dir.h"
#include "../src/machine/bios_version.h"
#include "../src/os/os.h"
#include "../src/testing/fake_machine.h"
#include "../src/testing/fake_console.h"
#include "reference.h"

namespace {

const char kVersion[] = "020517";
const char kConfirm[] =
    "Press [Enter] to continue or [ctrl]+[alt]+[del] to reboot";
const Byte kStartIndexes[] = {0x70, 0x71, 0x72, 0x57, 0x58, 0x3E, 0x3F};

struct Access {
  char kind;
  int index;
  int value;
};

std::vector<Access> Accesses() {
  std::vector<Access> list;
  for (const std::string& line : fakeMachine.accesses) {
    Access a;
    unsigned index, value;
    if (sscanf(line.c_str(), "%c %2x %2x", &a.kind, &index, &value) != 3)
      Violated("trace line", line);
    a.index = static_cast<int>(index);
    a.value = static_cast<int>(value);
    list.push_back(a);
  }
  return list;
}

std::string Describe(const std::vector<Access>&) {
  std::string s;
  for (const std::string& line : fakeMachine.accesses) s += line + "\n";
  return s;
}

void RequireAccess(const std::vector<Access>& list, size_t at, char kind,
                   int index, int value) {
  REQUIRE(at < list.size(), Describe(list));
  REQUIRE(list[at].kind == kind && list[at].index == index &&
              list[at].value == value,
          Describe(list));
}

bool EndsWith(const std::string& s, const std::string& end) {
  return s.size() >= end.size() &&
         s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// A numeric question by the reference: false at the end of the input.
bool AskReference(ReferenceInput& input, const std::vector<int>& answers,
                  const std::vector<int>& codes, int& code) {
  for (;;) {
    int16_t value;
    AnswerKind kind = input.Number(value);
    if (kind == kAnswerEnd) return false;
    for (size_t i = 0; kind == kAnswerNumber && i < answers.size(); ++i) {
      if (value == answers[i]) {
        code = codes[i];
        return true;
      }
    }
  }
}

bool AskCasReference(ReferenceInput& input, int& code) {
  const char* const texts[] = {"0", "2", "2.5", "3"};
  for (;;) {
    std::string text;
    if (!input.Line(text)) return false;
    for (int i = 0; i < 4; ++i) {
      if (text == texts[i]) {
        code = i;
        return true;
      }
    }
  }
}

// The FSB dialogue's expected writes: empty when nothing may be written.
// A filler line is no preset: choosing it asks again.
std::vector<int> ExpectedFsb(const std::vector<std::string>& lines, int header,
                             const Byte start[128], const std::string& input,
                             std::string& name) {
  ReferenceInput answers(input);
  const uint8_t current[3] = {start[0x70], start[0x71], start[0x72]};
  for (;;) {
    int16_t value;
    AnswerKind kind = answers.Number(value);
    if (kind == kAnswerEnd) return {};
    if (kind != kAnswerNumber || value < 0 || value > 9) continue;
    if (value == 0) return {};
    size_t at = static_cast<size_t>(header + value);
    ReferencePreset preset =
        DecodeReferencePreset(at < lines.size() ? lines[at] : "", current);
    if (preset.filler) continue;
    name = preset.name;
    return {preset.bytes[0], preset.bytes[1], preset.bytes[2]};
  }
}

std::vector<int> ExpectedTiming(const std::vector<std::string>& lines,
                                int header, const Byte start[128],
                                const std::string& input) {
  ReferenceInput answers(input);
  int a, b, c, d;
  if (!AskReference(answers, {2, 3, 4}, {1, 0, 2}, a) ||
      !AskReference(answers, {4, 5, 6, 7}, {3, 2, 0, 1}, b) ||
      !AskCasReference(answers, c) ||
      !AskReference(answers, {0, 1, 2, 3}, {0, 1, 2, 3}, d))
    return {};
  const std::string& templateLine = lines[static_cast<size_t>(header + 1)];
  uint16_t word = static_cast<uint16_t>(start[0x57] << 8 | start[0x58]);
  word = ReferenceBitField(word, templateLine, static_cast<uint8_t>(a), 'A');
  word = ReferenceBitField(word, templateLine, static_cast<uint8_t>(b), 'B');
  word = ReferenceBitField(word, templateLine, static_cast<uint8_t>(c), 'C');
  word = ReferenceBitField(word, templateLine, static_cast<uint8_t>(d), 'D');
  return {word >> 8, word & 0xFF};
}

}  // namespace

// Input: a byte choosing the mode (bit 0: /m) and the read size, the table
// length (two bytes, low first), the starting CMOS bytes 0x70-0x72,
// 0x57-0x58 and 0x3E-0x3F, the table, then standard input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const size_t kHeader = 3 + sizeof kStartIndexes;
  if (size < kHeader) return 0;
  bool memory = data[0] & 1;
  size_t tableLength = std::min<size_t>(data[1] | data[2] << 8, size - kHeader);
  std::string table(reinterpret_cast<const char*>(data) + kHeader, tableLength);
  std::string input(reinterpret_cast<const char*>(data) + kHeader + tableLength,
                    size - kHeader - tableLength);

  fakeMachine = FakeMachine();
  for (int i = 0; i < 128; ++i)
    fakeMachine.cmos[i] = static_cast<Byte>(i * 37 + 11);
  for (size_t i = 0; i < sizeof kStartIndexes; ++i)
    fakeMachine.cmos[kStartIndexes[i]] = data[3 + i];
  memcpy(fakeMachine.firmware + 0xFFF5, "05/17/02", 8);
  Byte start[128];
  memcpy(start, fakeMachine.cmos, sizeof start);

  StartFakeConsole(input);
  fakeOs.readChunk = data[0] >> 1 & 7 ? 1u << (data[0] >> 1 & 7) : 0;
  fakeOs.commandTail = memory ? "/m" : "/i";
  fakeOs.files[memory ? "/opt/k7/memall.txt" : "/opt/k7/fsball.txt"] = table;
  int code = -1;
  try {
    RunProgram();
  } catch (const RunEnded& end) {
    code = end.code;
  }
  const std::string& out = fakeOs.output;

  // Only the mode's bytes and the checksum change, and the checksum by
  // exactly their change.
  const std::vector<int> modeBytes =
      memory ? std::vector<int>{0x57, 0x58} : std::vector<int>{0x70, 0x71, 0x72};
  unsigned difference = 0;
  for (int i = 0; i < 128; ++i) {
    bool mode = false;
    for (int m : modeBytes) mode |= m == i;
    if (mode) difference += fakeMachine.cmos[i] - start[i];
    else if (i != 0x3E && i != 0x3F)
      REQUIRE(fakeMachine.cmos[i] == start[i], std::to_string(i));
  }
  unsigned before = start[0x3E] << 8 | start[0x3F];
  unsigned after = fakeMachine.cmos[0x3E] << 8 | fakeMachine.cmos[0x3F];
  REQUIRE(after == ((before + difference) & 0xFFFF));

  // The dialogue by the rules, and the accesses it allows.
  std::vector<Access> list = Accesses();
  std::vector<std::string> lines = ReferenceLines(table);
  int header = ReferenceHeader(table, kVersion);
  if (header < 0) {
    REQUIRE(list.empty(), Describe(list));
    REQUIRE(code == 1);
    REQUIRE(EndsWith(out, "\r\nNo luck, your BIOS is not on my list.\r\n"), out);
    return 0;
  }
  REQUIRE(code == 0, out);
  std::string name;
  std::vector<int> expected =
      memory ? ExpectedTiming(lines, header, start, input)
             : ExpectedFsb(lines, header, start, input, name);
  size_t at = 0;
  for (int m : modeBytes) RequireAccess(list, at++, 'R', m, start[m]);
  if (memory) {
    RequireAccess(list, at++, 'R', 0x3F, start[0x3F]);
    RequireAccess(list, at++, 'R', 0x3E, start[0x3E]);
  }
  if (expected.empty()) {
    REQUIRE(list.size() == at, Describe(list));
    REQUIRE(EndsWith(out, "Exiting..\r\n"), out);
    return 0;
  }
  if (!memory) {
    RequireAccess(list, at++, 'R', 0x3F, start[0x3F]);
    RequireAccess(list, at++, 'R', 0x3E, start[0x3E]);
  }
  for (size_t i = 0; i < modeBytes.size(); ++i)
    RequireAccess(list, at++, 'W', modeBytes[i], expected[i]);
  RequireAccess(list, at++, 'W', 0x3E, static_cast<int>(after >> 8));
  RequireAccess(list, at++, 'W', 0x3F, static_cast<int>(after & 0xFF));
  // The read-back: 0x70 for a preset, both timing bytes for the timings.
  for (size_t i = 0; i < (memory ? 2 : 1); ++i)
    RequireAccess(list, at++, 'R', modeBytes[i], expected[i]);
  REQUIRE(list.size() == at, Describe(list));
  std::string ending = memory ? std::string(kConfirm)
                              : "Seting FSB to " + name + "\r\n" + kConfirm;
  REQUIRE(EndsWith(out, ending), out);
  return 0;
}

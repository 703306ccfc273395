// k7cmos /l on simulated boards: sections learned from dumps, then used by
// k7tune itself; every refusal and warning with its whole output; the
// table's bytes before and after; and the board never touched.
#include <errno.h>
#include <sched.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "../src/testing/case_name.h"
#include "fixtures.h"
#include "run_program.h"

namespace {

// Both name one date: the board's stamp is month/day/year, the version year, month, day. Dumps
// saved under kVersion and a board made with Firmware(kStamp) therefore match, so k7tune picks the
// learned section there.
const char kVersion[] = "030214";
const char kStamp[] = "02/14/03";
// The expected sections further down are put together from kHeader and kFiller before main runs,
// so both have to stay defined above them.
const std::string kHeader = "[030214] learned by k7cmos /l\r\n";
// A preset of this name with an x for each of 16 bits: an x leaves the board's bit as it is, so
// choosing the preset changes nothing.
const std::string kFiller = "- xxxxxxxx xxxxxxxx\r\n";

// Puts a CR before each LF, so that expected tables can be written with plain \n. The text must
// not hold CRs yet: "\r\n" would become "\r\r\n".
std::string Crlf(const std::string& lines) {
  std::string s;
  for (char c : lines) {
    if (c == '\n') s += '\r';
    s += c;
  }
  return s;
}

std::string Fillers(int count) {
  std::string s;
  for (int i = 0; i < count; ++i) s += kFiller;
  return s;
}

// The cast keeps bytes from 0x80 up positive. Where char is signed, 0xEE would otherwise enter the
// sums and shifts as -18.
unsigned char At(const std::string& cmos, int index) {
  return static_cast<unsigned char>(cmos[index]);
}

// The stored 16-bit checksum, high byte at 0x3E. The tests move it by the change of the bytes
// written and never sum up the whole CMOS, so it may start from any random value.
int Checksum(const std::string& cmos) { return At(cmos, 0x3E) << 8 | At(cmos, 0x3F); }

class Learn : public K7cmos {
 protected:
  // Writes each dump into the current directory.
  void WriteDumps(const std::vector<std::pair<std::string, std::string>>& dumps,
                  const std::string& version = kVersion) {
    for (const auto& d : dumps)
      WriteFile(box.workDir() + "/" + d.first, SavedDump(d.second, version));
  }
  std::string Table(const char* name) {
    return ReadFile(box.programDir() + "/" + name);
  }
  // A run of /l that must leave the board alone.
  Outcome RunLearn(const std::vector<std::string>& args, const std::string& input) {
    std::vector<std::string> all = {"/l"};
    all.insert(all.end(), args.begin(), args.end());
    const std::string board = box.Cmos();
    Outcome o = RunFresh(all, input);
    EXPECT_EQ(box.Trace(), "");
    EXPECT_EQ(box.Cmos(), board);
    EXPECT_EQ(o.err, "");
    return o;
  }
  // The program's directory holds nothing but the program and these.
  void ExpectOnlyInProgramDir(std::set<std::string> names) {
    names.insert({"k7cmos", "k7tune"});
    EXPECT_EQ(Listing(box.programDir()), names);
  }
  // After the section: the check of the new table, with the lines it
  // flags, then the question and the table's whole path once it is added.
  std::string Added(const char* table, const std::string& flagged = "") {
    return Asked(table, flagged) + "Added to " + box.programDir() + "/" + table +
           ".\r\n";
  }
  static std::string Asked(const char* table, const std::string& flagged = "") {
    return "Picking: " + kHeader + flagged + "Add this section to " + table +
           "? (y/n): ";
  }
};

// Random dumps of one board, the FSB setting changed in random bits of
// 0x70-0x72 between them, the clock, status, checksum and century bytes
// changing as they will: the section picks each dump's bytes through
// k7tune /i on a board that holds any other's.
TEST_F(Learn, FsbPresetsWriteEachDumpsBytes) {
  std::mt19937 random(2203);
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    const int count = 2 + round % 8;
    std::string base(128, '\0');
    for (char& c : base) c = static_cast<char>(random());
    int mask[3];
    do {
      for (int& m : mask) m = random() & random() & 0xFF;
    } while ((mask[0] | mask[1] | mask[2]) == 0 ||
             __builtin_popcount(mask[0]) + __builtin_popcount(mask[1]) +
                     __builtin_popcount(mask[2]) < 4);
    std::vector<std::pair<std::string, std::string>> dumps;
    std::vector<std::string> args = {round % 2 ? "FSB" : "fsb"};
    while (static_cast<int>(dumps.size()) < count) {
      std::string cmos = base;
      for (int i = 0; i < 3; ++i)
        cmos[0x70 + i] = static_cast<char>((At(base, 0x70 + i) & ~mask[i]) |
                                           (random() & mask[i]));
      for (int i : {0x00, 0x05, 0x0E, 0x0F, 0x2E, 0x2F, 0x32, 0x3E, 0x3F})
        cmos[i] = static_cast<char>(random());
      bool repeated = false;
      for (const auto& d : dumps)
        repeated |= d.second.substr(0x70, 3) == cmos.substr(0x70, 3);
      if (repeated) continue;
      std::string name = "p" + std::to_string(dumps.size()) + "x" +
                         std::to_string(random() % 1000);
      dumps.emplace_back(name + (dumps.size() % 3 ? ".txt" : ""), cmos);
      args.push_back(dumps.back().first);
    }
    WriteDumps(dumps);
    box.InstallTable("fsball.txt", kFsbTable);
    Outcome o = RunLearn(args, "y\r");
    ASSERT_EQ(o.exitCode, 0) << o.out;
    size_t start = kCmosTitle.size();
    size_t end = o.out.find("Picking: " + kHeader);
    ASSERT_NE(end, std::string::npos) << o.out;
    const std::string section = o.out.substr(start, end - start);
    EXPECT_EQ(o.out, kCmosTitle + section + Added("fsball.txt"));
    EXPECT_EQ(Table("fsball.txt"), kFsbTable + section);
    EXPECT_EQ(section.substr(0, kHeader.size()), kHeader);
    EXPECT_EQ(section.substr(section.size() - (9 - count) * kFiller.size()),
              Fillers(9 - count));

    for (int k = 0; k < count; ++k) {
      const std::string& board = dumps[random() % count].second;
      const std::string& chosen = dumps[k].second;
      box.WriteBoard(board, Firmware(kStamp));
      Outcome t = RunTune({"/i"}, std::to_string(k + 1) + "\r\n\r\n");
      std::string name = dumps[k].first.substr(0, dumps[k].first.find('.'));
      EXPECT_NE(t.out.find("Seting FSB to " + name + "\r\n"), std::string::npos)
          << t.out;
      std::string expected = board;
      expected.replace(0x70, 3, chosen.substr(0x70, 3));
      int sum = Checksum(board);
      for (int i = 0x70; i < 0x73; ++i) sum += At(chosen, i) - At(board, i);
      expected[0x3E] = static_cast<char>(sum >> 8);
      expected[0x3F] = static_cast<char>(sum);
      EXPECT_EQ(box.Cmos(), expected) << "preset " << k + 1;
    }
    // The filler presets write nothing.
    if (count < 9) {
      const std::string& board = dumps[0].second;
      box.WriteBoard(board, Firmware(kStamp));
      RunTune({"/i"}, "9\r\n\r\n");
      EXPECT_EQ(box.Cmos(), board);
    }
  }
}

// The answers of k7tune /m and their codes, by letter.
struct Value {
  // What is typed at k7tune's question; the code is the two bits that the answer puts into the
  // letter's field.
  const char* answer;
  int code;
};
// Letters A to D in order. The codes do not rise with the answers: for A, answer 2 is code 1 and
// answer 3 is code 0. A has no answer for code 3.
const std::vector<Value> kValues[4] = {
    {{"2", 1}, {"3", 0}, {"4", 2}},
    {{"4", 3}, {"5", 2}, {"6", 0}, {"7", 1}},
    {{"0", 0}, {"2", 1}, {"2.5", 2}, {"3", 3}},
    {{"0", 0}, {"1", 1}, {"2", 2}, {"3", 3}},
};

// The dump's name for a value, without extension: the letter and the answer with its point
// dropped, since 2.5 has to be written C25.
std::string FileName(int letter, const Value& v) {
  std::string name(1, static_cast<char>('A' + letter));
  for (const char* a = v.answer; *a; ++a)
    if (*a != '.') name += *a;
  return name;
}

// Puts a 2-bit code into the 16-bit word of 0x57 and 0x58, other bits kept. Position 1 is bit 15.
// Position 3 gives shift 12, so the field is bits 13 and 12; with word 4A31, code 2 makes 6A31.
// The position must be 1 to 15, or the low bit falls off the end.
int Merge(int word, int position, int code) {
  int shift = 15 - position;  // the low bit lies under position + 1
  return (word & ~(3 << shift)) | code << shift;
}

// Random fields at random places, learned from random sets of values
// that tell the two bits apart: k7tune /m answering a dump's value, the
// others as the board holds them, gives that dump's bits in its field.
TEST_F(Learn, TemplateGivesEachDumpsField) {
  std::mt19937 random(2204);
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    int position[4] = {0, 0, 0, 0};  // of the high bit, from 1; 0 when left out
    std::string expected(16, 'x');
    for (int letter = 0; letter < 4; ++letter) {
      if (letter > 0 && round % 4 != 0 && random() % 3 == 0) continue;
      while (position[letter] == 0) {
        int p = 1 + static_cast<int>(random() % 15);
        if (expected[p - 1] != 'x' || expected[p] != 'x') continue;
        position[letter] = p;
        expected[p - 1] = expected[p] = static_cast<char>('A' + letter);
      }
    }
    // The board's fields hold valid codes to begin with.
    std::string base(128, '\0');
    for (char& c : base) c = static_cast<char>(random());
    int baseWord = At(base, 0x57) << 8 | At(base, 0x58);
    int baseValue[4];
    for (int letter = 0; letter < 4; ++letter) {
      baseValue[letter] = static_cast<int>(random() % kValues[letter].size());
      if (position[letter])
        baseWord = Merge(baseWord, position[letter],
                         kValues[letter][baseValue[letter]].code);
    }
    struct Dump {
      int letter;
      int value;
      std::string cmos;
    };
    std::vector<Dump> dumps;
    std::vector<std::pair<std::string, std::string>> files;
    std::vector<std::string> args = {"mem"};
    for (int letter = 0; letter < 4; ++letter) {
      if (!position[letter]) continue;
      std::vector<int> chosen;
      const auto& values = kValues[letter];
      for (;;) {
        chosen.clear();
        int differ = 0, apart = 0;
        for (size_t v = 0; v < values.size(); ++v)
          if (random() % 2) {
            chosen.push_back(static_cast<int>(v));
            differ |= values[v].code ^ values[chosen[0]].code;
            apart |= (values[v].code ^ values[v].code >> 1) & 1;
          }
        if (differ == 3 && apart) break;
      }
      for (int v : chosen) {
        int word = Merge(baseWord, position[letter], values[v].code);
        std::string cmos = base;
        cmos[0x57] = static_cast<char>(word >> 8);
        cmos[0x58] = static_cast<char>(word);
        for (int i : {0x00, 0x0F, 0x3E, 0x3F}) cmos[i] = static_cast<char>(random());
        std::string name = FileName(letter, values[v]);
        if (random() % 2) name[0] = static_cast<char>(name[0] | 0x20);
        name += random() % 2 ? ".TXT" : ".dmp";
        dumps.push_back({letter, v, cmos});
        files.emplace_back(name, cmos);
        args.push_back(name);
      }
    }
    WriteDumps(files);
    box.InstallTable("memall.txt", kMemTable);
    Outcome o = RunLearn(args, "Y\r");
    std::string section = kHeader + expected + "\r\n";
    std::string check;
    for (int letter = 0; letter < 4; ++letter)
      if (!position[letter])
        check += "line 6: " + std::string(1, static_cast<char>('A' + letter)) +
                 " is missing\r\n";
    EXPECT_EQ(o.out, kCmosTitle + section + Added("memall.txt", check));
    EXPECT_EQ(o.exitCode, check.empty() ? 0 : 1);
    EXPECT_EQ(Table("memall.txt"), kMemTable + section);

    for (const Dump& x : dumps) {
      const Dump& on = dumps[random() % dumps.size()];
      std::string input;
      for (int letter = 0; letter < 4; ++letter) {
        int v = letter == x.letter    ? x.value
                : letter == on.letter ? on.value
                : position[letter]    ? baseValue[letter]
                                      : static_cast<int>(random() % kValues[letter].size());
        input += std::string(kValues[letter][v].answer) + "\r\n";
      }
      box.WriteBoard(on.cmos, Firmware(kStamp));
      Outcome t = RunTune({"/m"}, input + "\r\n");
      ASSERT_EQ(t.exitCode, 0) << t.out;
      int field = 3 << (15 - position[x.letter]);
      int was = At(on.cmos, 0x57) << 8 | At(on.cmos, 0x58);
      int wanted = At(x.cmos, 0x57) << 8 | At(x.cmos, 0x58);
      int word = (was & ~field) | (wanted & field);
      std::string expectedCmos = on.cmos;
      expectedCmos[0x57] = static_cast<char>(word >> 8);
      expectedCmos[0x58] = static_cast<char>(word);
      int sum = Checksum(on.cmos) + (word >> 8) + (word & 0xFF) -
                At(on.cmos, 0x57) - At(on.cmos, 0x58);
      expectedCmos[0x3E] = static_cast<char>(sum >> 8);
      expectedCmos[0x3F] = static_cast<char>(sum);
      EXPECT_EQ(box.Cmos(), expectedCmos) << input;
    }
  }
}

// The board's FSB bytes 06 01 80 and timing word 4A31 (StartCmos), with
// the given bytes changed, saved under the section's version.
std::string Dump(std::initializer_list<std::pair<int, int>> bytes,
                 const std::string& version = kVersion) {
  return SavedDump(Changed(bytes), version);
}

// One run of /l that must add nothing. Where files is empty the arguments name files that do not
// exist; the expected line shows that the count is refused before a file is opened.
struct RefusalCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> files;  // name, content
  std::vector<std::string> args;                           // after /l
  std::string out;  // after the title
};

// Drops the first line of the dump, which must be the version line ended by CR LF.
std::string WithoutVersion(const std::string& dump) {
  return dump.substr(dump.find("\r\n") + 2);
}

const RefusalCase kRefusals[] = {
    {"one_dump", {{"a.txt", Dump({})}}, {"fsb", "a.txt"}, "Name 2 to 9 dumps.\r\n"},
    {"ten_dumps", {},
     {"fsb", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10"},
     "Name 2 to 9 dumps.\r\n"},
    {"sixteen_timings", {},
     {"Mem", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13",
      "14", "15", "16"},
     "Name 2 to 15 dumps.\r\n"},
    {"missing", {{"a.txt", Dump({})}}, {"fsb", "a.txt", "b.txt"},
     "b.txt: No such file or directory\r\n"},
    {"not_a_dump", {{"a.txt", Dump({})}, {"b.txt", "hello\r\n"}},
     {"fsb", "a.txt", "b.txt"}, "b.txt: no CMOS dump in the file\r\n"},
    {"no_version", {{"a.txt", WithoutVersion(Dump({}))}, {"b.txt", Dump({{0x70, 7}})}},
     {"fsb", "a.txt", "b.txt"}, "a.txt: no Bios version line\r\n"},
    {"versions_differ",
     {{"a.txt", Dump({})}, {"b.txt", Dump({{0x70, 7}}, "030215")}},
     {"fsb", "a.txt", "b.txt"},
     "Bios versions differ: 030214 in a.txt, 030215 in b.txt\r\n"},
    {"version_missing_later",
     {{"a.txt", Dump({})}, {"b.txt", WithoutVersion(Dump({{0x70, 7}}))}},
     {"fsb", "a.txt", "b.txt"},
     "Bios versions differ: 030214 in a.txt, none in b.txt\r\n"},
    // Eight characters are enough, nine too many.
    {"names_too_long_or_empty",
     {{"a.txt", Dump({})}, {"sub/Longname9.txt", Dump({{0x70, 0}})},
      {"sub/.txt", Dump({{0x70, 2}})}, {"sub/Eightchr.txt", Dump({{0x70, 3}})}},
     {"fsb", "a.txt", "sub/Longname9.txt", "sub/.txt", "sub/Eightchr.txt"},
     "sub/Longname9.txt: name not 1 to 8 long\r\n"
     "sub/.txt: name not 1 to 8 long\r\n"},
    // A preset's name is 1 to 8 characters, none a blank or a control
    // character (each of which would end the name or shift the patterns).
    {"names_with_blanks_or_controls",
     {{"a.txt", Dump({})}, {"fsb 133.txt", Dump({{0x70, 0}})},
      {"tab\t.txt", Dump({{0x70, 2}})}, {"del\x7f.txt", Dump({{0x70, 3}})},
      {"cr\r", Dump({{0x70, 4}})}, {"nine is 9", Dump({{0x70, 5}})},
      {"\xe9t\xe9.txt", Dump({{0x70, 7}})}},
     {"fsb", "a.txt", "fsb 133.txt", "tab\t.txt", "del\x7f.txt", "cr\r", "nine is 9",
      "\xe9t\xe9.txt"},
     "fsb 133.txt: name holds a blank or control character\r\n"
     "tab\t.txt: name holds a blank or control character\r\n"
     "del\x7f.txt: name holds a blank or control character\r\n"
     "cr\r: name holds a blank or control character\r\n"
     "nine is 9: name holds a blank or control character\r\n"},
    {"fsb_not_there", {{"a.txt", Dump({})}, {"b.txt", Dump({{0x57, 0x5A}})}},
     {"fsb", "a.txt", "b.txt"},
     "0x57 differs too: a section sets only 0x70-0x72\r\n"
     "No bit of 0x70-0x72 differs between the dumps.\r\n"},
    {"same_fsb",
     {{"a.txt", Dump({})}, {"b.txt", Dump({{0x72, 0x81}})},
      {"c.txt", Dump({{0x3F, 0x99}})}, {"d.txt", Dump({{0x72, 0x81}})}},
     {"fsb", "a.txt", "b.txt", "c.txt", "d.txt"},
     "a.txt and c.txt hold the same 0x70-0x72.\r\n"
     "b.txt and d.txt hold the same 0x70-0x72.\r\n"},
    {"same_fsb_side_by_side",
     {{"a.txt", Dump({})}, {"b.txt", Dump({{0x70, 7}})}, {"c.txt", Dump({{0x70, 7}})}},
     {"fsb", "a.txt", "b.txt", "c.txt"},
     "b.txt and c.txt hold the same 0x70-0x72.\r\n"},
    {"bad_timing_names",
     {{"A2.txt", Dump({})}, {"A5.txt", Dump({})}, {"E1.txt", Dump({})},
      {"C2.5.txt", Dump({})}, {"A22.txt", Dump({})}},
     {"mem", "A2.txt", "A5.txt", "E1.txt", "C2.5.txt", "A22.txt"},
     "A5.txt: name not a timing's value, as A2 or C25\r\n"
     "E1.txt: name not a timing's value, as A2 or C25\r\n"
     "C2.5.txt: name not a timing's value, as A2 or C25\r\n"
     "A22.txt: name not a timing's value, as A2 or C25\r\n"},
    // The fields of kMemTable: A at positions 3-4 (bits 5 4 of 0x57), B at
    // 6-7 (bits 2 1 of 0x57), C at 9-10 (bits 7 6 of 0x58), D at 15-16.
    {"letters_that_cannot_be_learned",
     {{"A2", Dump({{0x57, 0x5A}})}, {"A3", Dump({})},
      {"B4", Dump({{0x57, 0x4E}})}, {"C0", Dump({})},
      {"C3", Dump({{0x58, 0xF1}})}, {"D0", Dump({{0x58, 0x30}})},
      {"D3", Dump({{0x58, 0x33}})}},
     {"mem", "A2", "A3", "B4", "C0", "C3", "D0", "D3"},
     "A: the files' codes never differ in bit 1; add A4\r\n"
     "B: one dump only, B4; add another value\r\n"
     "C: the files' codes have bits 1 and 0 alike; add C2\r\n"
     "D: the files' codes have bits 1 and 0 alike; add D1\r\n"},
    {"bit_0_never_differs",
     {{"B5", Dump({{0x57, 0x4C}})}, {"B6", Dump({{0x57, 0x48}})}},
     {"mem", "B5", "B6"},
     "B: the files' codes never differ in bit 0; add B4\r\n"},
    // A2 A3 A4 move bits 5 and 4 of 0x57, and also...
    {"another_bit_moves",
     {{"A2", Dump({{0x57, 0x5A}})}, {"A3", Dump({{0x58, 0x35}})},
      {"A4", Dump({{0x57, 0x6A}})}},
     {"mem", "A2", "A3", "A4"},
     "A: template positions 14 change unlike the codes\r\n"},
    // ...the field backwards, apart, upside down, on A's bits, half missing.
    {"field_backwards",
     {{"A2", Dump({{0x57, 0x6A}})}, {"A4", Dump({{0x57, 0x5A}})}},
     {"mem", "A2", "A4"},
     "A: template positions 3 4 follow the codes, not bit 1 before bit 0\r\n"},
    {"field_apart",
     {{"a2.txt", Dump({{0x57, 0x4B}})}, {"a4.txt", Dump({{0x57, 0x6A}})}},
     {"mem", "a2.txt", "a4.txt"},
     "A: template positions 3 8 follow the codes, not bit 1 before bit 0\r\n"},
    {"field_upside_down",
     {{"A2", Dump({{0x57, 0x6A}})}, {"A3", Dump({{0x57, 0x7A}})},
      {"A4", Dump({{0x57, 0x5A}})}},
     {"mem", "A2", "A3", "A4"},
     "A: template positions 3 4 change unlike the codes\r\n"},
    {"field_of_another_letter",
     {{"A2", Dump({{0x57, 0x5A}})}, {"A4", Dump({{0x57, 0x6A}})},
      {"B5", Dump({{0x57, 0x6A}})}, {"B7", Dump({{0x57, 0x5A}})}},
     {"mem", "A2", "A4", "B5", "B7"},
     "B: template positions 3 4 belong to another letter\r\n"},
    // B's field on A's, one position apart: its low bit on A's high bit,
    // then its high bit on A's low bit.
    {"field_over_another_letters_high_bit",
     {{"A2", Dump({})}, {"A4", Dump({{0x57, 0x52}})},
      {"B5", Dump({{0x57, 0x6A}})}, {"B7", Dump({{0x57, 0x5A}})}},
     {"mem", "A2", "A4", "B5", "B7"},
     "B: template positions 3 4 belong to another letter\r\n"},
    {"field_over_another_letters_low_bit",
     {{"A2", Dump({{0x57, 0x5A}})}, {"A4", Dump({{0x57, 0x6A}})},
      {"B5", Dump({{0x57, 0x52}})}, {"B7", Dump({})}},
     {"mem", "A2", "A4", "B5", "B7"},
     "B: template positions 4 5 belong to another letter\r\n"},
    {"bit_1_not_kept",
     {{"A2", Dump({{0x57, 0x5A}})}, {"A4", Dump({})}},
     {"mem", "A2", "A4"},
     "A: no bit follows bit 1 of the codes\r\n"},
};

class LearnRefusal : public Learn,
                     public testing::WithParamInterface<RefusalCase> {};

TEST_P(LearnRefusal, SaysWhyAndAddsNothing) {
  const RefusalCase& c = GetParam();
  // Made for all cases, though only names_too_long_or_empty puts files there.
  mkdir((box.workDir() + "/sub").c_str(), 0755);
  for (const auto& f : c.files) WriteFile(box.workDir() + "/" + f.first, f.second);
  // A yes is waiting in the input, yet the expected output holds no question: the refusal must
  // come before the prompt.
  Outcome o = RunLearn(c.args, "y\r");
  EXPECT_EQ(o.out, kCmosTitle + c.out);
  EXPECT_EQ(o.exitCode, 2);
  EXPECT_EQ(Table("fsball.txt"), kFsbTable);
  EXPECT_EQ(Table("memall.txt"), kMemTable);
  ExpectOnlyInProgramDir({"fsball.txt", "memall.txt"});
}

INSTANTIATE_TEST_SUITE_P(Cases, LearnRefusal, testing::ValuesIn(kRefusals),
                         CaseName());

// Three of the nine presets; the section for 030214 on each table end.
const std::string kFsbSection = kHeader + Crlf(
    "slow xxxx0x01 xxxxxxxx\n"
    "mid xxxx0x10 xxxxxxxx\n"
    "fast xxxx1x11 xxxxxxxx\n") + Fillers(6);

// 0x70 is 01, 02 and 0B in the three dumps: 00000001, 00000010, 00001011. Bits 3, 1 and 0 differ,
// so the presets name those three and leave the rest as x. 0x71 and 0x72 are the same in all,
// hence their x patterns.
class LearnFsb : public Learn {
 protected:
  void SetUp() override {
    Learn::SetUp();
    // Besides 0x70, mid differs in a checksum byte and fast in a status byte and the century. None
    // of these may bring a warning, since the tests compare the whole output.
    WriteFile(box.workDir() + "/slow.txt", Dump({{0x70, 0x01}}));
    WriteFile(box.workDir() + "/mid.txt", Dump({{0x70, 0x02}, {0x3F, 0x00}}));
    WriteFile(box.workDir() + "/fast.txt",
              Dump({{0x70, 0x0B}, {0x0E, 0x00}, {0x32, 0x21}}));
  }
  Outcome Run(const std::string& input) {
    // The order of the arguments is the order of the presets, so slow is preset 1 and fast preset
    // 3.
    return RunLearn({"fsb", "slow.txt", "mid.txt", "fast.txt"}, input);
  }
};

// Only a line that is exactly y or Y ended by CR adds the section.
TEST_F(LearnFsb, AnythingButYesAddsNothing) {
  for (const std::string answer :
       {"n\r", "N\r", "", "\r", "yes\r", " y\r", "y \r", "y", "y\n", "\x1A"}) {
    Outcome o = Run(answer);
    EXPECT_EQ(o.out, kCmosTitle + kFsbSection + Asked("fsball.txt") +
                         "Nothing written.\r\n")
        << answer;
    EXPECT_EQ(o.exitCode, 2) << answer;
    EXPECT_EQ(Table("fsball.txt"), kFsbTable) << answer;
  }
  ExpectOnlyInProgramDir({"fsball.txt", "memall.txt"});
}

// What the old table ends with decides only what comes before the
// section and where a Ctrl-Z goes; every other byte stays.
TEST_F(LearnFsb, TheOldTableIsKeptWhole) {
  const std::string text = Crlf("; mine\n[020517] b\nP x x\n");
  const struct {
    const char* name;
    std::string before;  // none when "<none>"
    std::string after;
  } cases[] = {
      {"crlf", text, text + kFsbSection},
      {"no_line_end", text + "last", text + "last\r\n" + kFsbSection},
      {"lone_cr", text + "last\r", text + "last\r" + kFsbSection},
      {"lone_lf", text + "last\n", text + "last\n\r\n" + kFsbSection},
      {"ctrl_z", text + "\x1A", text + kFsbSection + "\x1A"},
      {"ctrl_z_and_more", text + "x\x1A[030214] old\r\n\x1A",
       text + "x\r\n" + kFsbSection + "\x1A[030214] old\r\n\x1A"},
      {"only_ctrl_z", "\x1A", kFsbSection + "\x1A"},
      {"empty", "", kFsbSection},
      {"none", "<none>", kFsbSection},
      {"large", std::string(70000, ';') + "\r\n", std::string(70000, ';') + "\r\n" + kFsbSection},
      // The table's last CR LF split between two blocks of its reader, be
      // they 512 bytes or any power of two up to 8 KiB.
      {"crlf_across_512", std::string(511, ';') + "\r\n",
       std::string(511, ';') + "\r\n" + kFsbSection},
      {"crlf_across_8192", std::string(8191, ';') + "\r\n",
       std::string(8191, ';') + "\r\n" + kFsbSection},
  };
  for (const auto& c : cases) {
    unlink((box.programDir() + "/fsball.txt").c_str());
    if (c.before != "<none>") box.InstallTable("fsball.txt", c.before);
    Outcome o = Run("y\r");
    EXPECT_EQ(o.out, kCmosTitle + kFsbSection + Added("fsball.txt")) << c.name;
    EXPECT_EQ(o.exitCode, 0) << c.name;
    EXPECT_EQ(Table("fsball.txt"), c.after) << c.name;
    ExpectOnlyInProgramDir({"fsball.txt", "memall.txt"});
  }
}

// A table copied from a DOS disk under its DOS name is the one k7tune
// reads, and the one that gets the section.
TEST_F(LearnFsb, ATableUnderItsDosNameIsTheOneAddedTo) {
  unlink((box.programDir() + "/fsball.txt").c_str());
  box.InstallTable("FSBALL.TXT", kFsbTable);
  Outcome o = Run("y\r");
  EXPECT_EQ(o.out, kCmosTitle + kFsbSection + Asked("fsball.txt") + "Added to " +
                       box.programDir() + "/FSBALL.TXT.\r\n");
  EXPECT_EQ(o.exitCode, 0);
  EXPECT_EQ(Table("FSBALL.TXT"), kFsbTable + kFsbSection);
  ExpectOnlyInProgramDir({"FSBALL.TXT", "memall.txt"});
}

// The first line that holds the version, anywhere k7tune reads, is the
// header it takes, and the lines it reads after it are the old section:
// shown, then replaced after yes, every other byte kept. One after a
// Ctrl-Z is never read.
TEST_F(LearnFsb, AnOldSectionIsShownAndReplacedAfterYes) {
  const std::string nine = Crlf("A 0 0\nB 0 0\nC 0 0\nD 0 0\nE 0 0\nF 0 0\nG 0 0\nH 0 0\n");
  const struct {
    const char* name;
    std::string table;
    std::string shown;  // the old section's lines
    const char* lines;
    std::string after;
  } cases[] = {
      {"at_the_end", kFsbTable + "[030214] mine\r\nP x x\r\n", "[030214] mine\r\nP x x\r\n",
       "15-16", kFsbTable + kFsbSection},
      {"between_others",
       "; head\r\n[030214] old\r\nx030214 0 0\r\n" + nine + "[020101] next\r\nQ 0 0\r\n\x1A;",
       "[030214] old\r\nx030214 0 0\r\n" + nine, "2-11",
       "; head\r\n" + kFsbSection + "[020101] next\r\nQ 0 0\r\n\x1A;"},
      {"lone_cr_ends", "[030214] old\rA 0 0\r" + nine + "; kept\r", "[030214] old\r\nA 0 0\r\n" + nine,
       "1-10", kFsbSection + "; kept\r"},
      {"header_alone", "; for 030214 too\r\n", "; for 030214 too\r\n", "1-1", kFsbSection},
      {"no_line_end", "\r\n\r\n; 030214", "; 030214\r\n", "3-3", "\r\n\r\n" + kFsbSection},
      {"ctrl_z_within", "[030214] old\r\nA 1 1\x1A[030214] unseen\r\n",
       "[030214] old\r\nA 1 1\r\n", "1-2", kFsbSection + "\x1A[030214] unseen\r\n"},
  };
  for (const auto& c : cases) {
    const std::string first = std::string(c.lines).substr(0, std::string(c.lines).find('-'));
    const std::string asked = kCmosTitle + "The section for 030214 in fsball.txt, from line " +
                              first + ":\r\n" + c.shown + "The section learned:\r\n" +
                              kFsbSection + "Picking: " + kHeader + "Replace lines " +
                              c.lines + " of fsball.txt? (y/n): ";
    box.InstallTable("fsball.txt", c.table);
    for (const std::string answer : {"n\r", "", "yes\r"}) {
      Outcome o = Run(answer);
      EXPECT_EQ(o.out, asked + "Nothing written.\r\n") << c.name << answer;
      EXPECT_EQ(o.exitCode, 2) << c.name;
      EXPECT_EQ(Table("fsball.txt"), c.table) << c.name;
    }
    Outcome o = Run("y\r");
    EXPECT_EQ(o.out, asked + "Replaced lines " + c.lines + " of " + box.programDir() +
                         "/fsball.txt.\r\n")
        << c.name;
    EXPECT_EQ(o.exitCode, 0) << c.name;
    EXPECT_EQ(Table("fsball.txt"), c.after) << c.name;
    ExpectOnlyInProgramDir({"fsball.txt", "memall.txt"});
  }
}

// A second line that holds the version past the old section: which of the
// two was meant is for the user to say.
TEST_F(LearnFsb, TwoSectionsForTheVersionAreRefused) {
  const std::string old = Crlf("[030214] mine\nA 0 0\nB 0 0\n");
  const std::string table = kFsbTable + old + "- 0 0\r\n" + Fillers(6) + "; 030214 again\r\n";
  box.InstallTable("fsball.txt", table);
  Outcome o = Run("y\r");
  EXPECT_EQ(o.out, kCmosTitle + "The section for 030214 in fsball.txt, from line 15:\r\n" +
                       old + "- 0 0\r\n" + Fillers(6) +
                       "fsball.txt line 25 holds 030214 too: ; 030214 again\r\n"
                       "Nothing written: k7tune reads only the first section for a BIOS.\r\n");
  EXPECT_EQ(o.exitCode, 2);
  EXPECT_EQ(Table("fsball.txt"), table);
  ExpectOnlyInProgramDir({"fsball.txt", "memall.txt"});
}

// A template's section is its header and the one line after it.
TEST_F(Learn, AnOldTemplateIsReplaced) {
  WriteFile(box.workDir() + "/A2", Dump({{0x57, 0x5A}}));
  WriteFile(box.workDir() + "/A4", Dump({{0x57, 0x6A}}));
  const std::string old = Crlf("[030214] old\nxxxxxxxxxxxxxxAA\n");
  box.InstallTable("memall.txt", kMemTable + old + "; rest\r\n");
  Outcome o = RunLearn({"mem", "A2", "A4"}, "y\r");
  const std::string section = kHeader + "xxAAxxxxxxxxxxxx\r\n";
  EXPECT_EQ(o.out, kCmosTitle + "The section for 030214 in memall.txt, from line 5:\r\n" +
                       old + "The section learned:\r\n" + section + "Picking: " + kHeader +
                       "line 6: B is missing\r\nline 6: C is missing\r\n"
                       "line 6: D is missing\r\n"
                       "Replace lines 5-6 of memall.txt? (y/n): Replaced lines 5-6 of " +
                       box.programDir() + "/memall.txt.\r\n");
  EXPECT_EQ(o.exitCode, 1);
  EXPECT_EQ(Table("memall.txt"), kMemTable + section + "; rest\r\n");
}

// A byte outside 0x70-0x72 that moves with the FSB: the section is added,
// with a warning and exit 1.
TEST_F(LearnFsb, OtherBytesThatDifferAreNamed) {
  WriteFile(box.workDir() + "/mid.txt",
            Dump({{0x70, 0x02}, {0x41, 0x10}, {0x6F, 1}, {0x73, 1}, {0x7F, 0}}));
  Outcome o = Run("y\r");
  EXPECT_EQ(o.out, kCmosTitle +
                       "0x41 differs too: a section sets only 0x70-0x72\r\n"
                       "0x6F differs too: a section sets only 0x70-0x72\r\n"
                       "0x73 differs too: a section sets only 0x70-0x72\r\n"
                       "0x7F differs too: a section sets only 0x70-0x72\r\n" +
                       kFsbSection + Added("fsball.txt"));
  EXPECT_EQ(o.exitCode, 1);
  EXPECT_EQ(Table("fsball.txt"), kFsbTable + kFsbSection);
}

// The same for the timing word, on both sides of it.
TEST_F(Learn, BytesBesideTheTimingWordAreNamed) {
  WriteFile(box.workDir() + "/A2", Dump({{0x57, 0x5A}, {0x56, 1}}));
  WriteFile(box.workDir() + "/A4", Dump({{0x57, 0x6A}, {0x59, 1}}));
  Outcome o = RunLearn({"mem", "A2", "A4"}, "y\r");
  const std::string section = kHeader + "xxAAxxxxxxxxxxxx\r\n";
  EXPECT_EQ(o.out, kCmosTitle +
                       "0x56 differs too: a section sets only 0x57-0x58\r\n"
                       "0x59 differs too: a section sets only 0x57-0x58\r\n" +
                       section +
                       Added("memall.txt",
                             "line 6: B is missing\r\nline 6: C is missing\r\n"
                             "line 6: D is missing\r\n"));
  EXPECT_EQ(o.exitCode, 1);
  EXPECT_EQ(Table("memall.txt"), kMemTable + section);
}

// The new table is checked before the question: one that would hold a
// trap is never written, and nothing is asked.
TEST_F(LearnFsb, TheNewTableIsCheckedBeforeTheQuestion) {
  WriteFile(box.workDir() + "/x030214.txt", Dump({{0x70, 0x0F}}));
  const std::string section =
      kHeader + Crlf("slow xxxx000x xxxxxxxx\nx030214 xxxx111x xxxxxxxx\n") + Fillers(7);
  const std::string refused =
      "Nothing written: the new table would hold the traps named above.\r\n";
  Outcome o = RunLearn({"fsb", "slow.txt", "x030214.txt"}, "y\r");
  EXPECT_EQ(o.out, kCmosTitle + section + "Picking: " + kHeader +
                       "line 17: the version again, as on line 15\r\n" + refused);
  EXPECT_EQ(o.exitCode, 2);
  EXPECT_EQ(Table("fsball.txt"), kFsbTable);

  // A trap of the old table's that the new one keeps (CR CR LF line ends,
  // which shift the presets) refuses it as well.
  const std::string doubled = "; mine\r\r\n[020517] b\r\r\nP x x\r\r\n";
  box.InstallTable("fsball.txt", doubled);
  o = Run("y\r");
  EXPECT_EQ(o.out, kCmosTitle + kFsbSection +
                       "line 1: CR CR LF line ends: each line is read as two\r\n"
                       "Picking: " + kHeader + refused);
  EXPECT_EQ(o.exitCode, 2);
  EXPECT_EQ(Table("fsball.txt"), doubled);
  ExpectOnlyInProgramDir({"fsball.txt", "memall.txt"});
}

// The old table stays whole when the new one cannot be written.
TEST_F(LearnFsb, AFailedWriteKeepsTheOldTable) {
  // Larger than what the run writes on standard output, which the file
  // size limit below holds as well.
  const std::string table = std::string(2000, ';') + "\r\n" + kFsbTable;
  const std::string path = box.programDir() + "/fsball.txt";
  box.InstallTable("fsball.txt", table);
  chmod(path.c_str(), 0444);
  Outcome o = Run("y\r");
  EXPECT_EQ(o.out, kCmosTitle + kFsbSection + Asked("fsball.txt") +
                       "Could not write " + path + ": Permission denied\r\n");
  EXPECT_EQ(o.exitCode, 2);
  EXPECT_EQ(Table("fsball.txt"), table);
  ExpectOnlyInProgramDir({"fsball.txt", "memall.txt"});
  chmod(path.c_str(), 0644);

  box.fileSizeLimit = static_cast<long>(table.size()) + 100;
  o = Run("y\r");
  EXPECT_EQ(o.out, kCmosTitle + kFsbSection + Asked("fsball.txt") +
                       "Could not write " + path + ": File too large\r\n");
  EXPECT_EQ(o.exitCode, 2);
  EXPECT_EQ(Table("fsball.txt"), table);
  ExpectOnlyInProgramDir({"fsball.txt", "memall.txt"});
}

// A table that is a link is written where the link leads (on a live
// system, the stick's table), and the last line names that file.
TEST_F(LearnFsb, ATableBehindALinkIsNamedWhereItLies) {
  const std::string link = box.programDir() + "/fsball.txt";
  const std::string table = box.root() + "/stick/FSB.TXT";
  mkdir((box.root() + "/stick").c_str(), 0755);
  WriteFile(table, kFsbTable);
  unlink(link.c_str());
  ASSERT_EQ(symlink("../stick/FSB.TXT", link.c_str()), 0);
  Outcome o = Run("y\r");
  EXPECT_EQ(o.out, kCmosTitle + kFsbSection + Asked("fsball.txt") + "Added to " + table +
                       ".\r\n");
  EXPECT_EQ(o.exitCode, 0);
  EXPECT_EQ(ReadFile(table), kFsbTable + kFsbSection);
  ExpectOnlyInProgramDir({"fsball.txt", "memall.txt"});
}

// The table found at the start is the one replaced: one put in its place
// while the question waits is kept, and nothing is written.
TEST_F(LearnFsb, ATableChangedWhileTheQuestionWaitsIsKept) {
  const std::string path = box.programDir() + "/fsball.txt";
  int inputPipe;
  pid_t pid = box.Start({"/l", "fsb", "slow.txt", "mid.txt", "fast.txt"}, inputPipe);
  bool asked = box.AwaitOutputEnding(Asked("fsball.txt"));
  const std::string other = kFsbTable + "; edited meanwhile\r\n";
  WriteFile(box.root() + "/other", other);
  EXPECT_EQ(rename((box.root() + "/other").c_str(), path.c_str()), 0);
  EXPECT_EQ(write(inputPipe, "y\r", 2), 2);
  close(inputPipe);
  Outcome o = box.Wait(pid);
  ASSERT_TRUE(asked) << o.out;
  EXPECT_EQ(o.out, kCmosTitle + kFsbSection + Asked("fsball.txt") + "Could not write " +
                       path + ": it changed meanwhile\r\n");
  EXPECT_EQ(o.exitCode, 2);
  EXPECT_EQ(Table("fsball.txt"), other);
  ExpectOnlyInProgramDir({"fsball.txt", "memall.txt"});
}

// A full disk and an installed copy's directory that cannot be written:
// a file system of their own mounted over the program's directory, which
// then holds the program and its tables again.
class LearnOnMounts : public LearnFsb {
 protected:
  bool Mount(unsigned long flags, std::string& reason) {
    if (unshare(CLONE_NEWNS) != 0 ||
        mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      reason = std::string("no private mount namespace: ") + strerror(errno);
      return false;
    }
    const std::string dir = box.programDir();
    const std::string program = ReadFile(dir + "/k7cmos");
    if (mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=16m") != 0) {
      reason = strerror(errno);
      return false;
    }
    mounted = true;
    WriteFile(dir + "/k7cmos", program);
    chmod((dir + "/k7cmos").c_str(), 0755);
    box.InstallTable("fsball.txt", kFsbTable);
    if (flags == 0) return true;
    return mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | flags, nullptr) == 0;
  }
  void TearDown() override {
    if (mounted) umount2(box.programDir().c_str(), MNT_DETACH);
  }
  void ExpectFailure(const std::string& reason) {
    const std::string path = box.programDir() + "/fsball.txt";
    Outcome o = Run("y\r");
    EXPECT_EQ(o.out, kCmosTitle + kFsbSection + Asked("fsball.txt") +
                         "Could not write " + path + ": " + reason + "\r\n");
    EXPECT_EQ(o.exitCode, 2);
    EXPECT_EQ(ReadFile(path), kFsbTable);
  }
  bool mounted = false;
};

TEST_F(LearnOnMounts, FullDisk) {
  std::string reason;
  if (!Mount(0, reason)) GTEST_SKIP() << reason;
  // Every page of the file system taken.
  const std::string pad = box.programDir() + "/pad";
  FILE* f = fopen(pad.c_str(), "w");
  ASSERT_NE(f, nullptr);
  const std::string block(4096, 'p');
  // Ends at the first short write, which comes when the 16 MB are used up; the empty body is
  // meant.
  while (fwrite(block.data(), 1, block.size(), f) == block.size()) {
  }
  fclose(f);
  ExpectFailure("No space left on device");
  // Listed in full here, since the new file system holds neither k7tune nor memall.txt. A
  // temporary file left by the failed write would show up.
  EXPECT_EQ(Listing(box.programDir()),
            (std::set<std::string>{"k7cmos", "fsball.txt", "pad"}));
}

TEST_F(LearnOnMounts, ReadOnlyDirectory) {
  std::string reason;
  if (!Mount(MS_RDONLY, reason)) GTEST_SKIP() << reason;
  ExpectFailure("Read-only file system");
}

}  // namespace

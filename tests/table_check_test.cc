// k7cmos /t on simulated boards: the whole report and exit code for each
// table, CMOS untouched, and every byte it predicts written by k7tune
// itself when given that preset or those answers on the same board.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "../src/testing/case_name.h"
#include "fixtures.h"
#include "run_program.h"

namespace {

// Runs k7cmos /t against pairs of preset and memory tables on a simulated board and compares its
// whole report, exit code, standard error and CMOS accesses with what kCases expects. The report
// is then taken as a set of predictions: its rows are parsed back out of the output, k7tune is run
// with the same number or answers on a freshly written board, and the bytes it leaves must be the
// ones printed. The small line-end helpers build the table texts, and both programs run in one
// sandbox so that they read the same tables. A table given as kMissing is not installed at all.
const char kMissing[] = "(missing)";

// The lines with each LF replaced by the line end given.
std::string Ended(const std::string& lines, const std::string& end) {
  // Built one character at a time because the replacement may itself contain LF, which a search
  // and replace in place would have to step over.
  std::string s;
  for (char c : lines) {
    if (c == '\n') s += end;
    else s += c;
  }
  return s;
}

// Tables and expected reports are written with plain LF and converted here once. Text already
// converted must be joined on outside the call, since a second pass would turn CR LF into CR CR
// LF.
std::string Crlf(const std::string& lines) { return Ended(lines, "\r\n"); }

// The CR LF text with its LFs taken out.
std::string LoneCr(const std::string& crlf) {
  // Dropping only the LFs leaves each CR as the sole line end, so the text keeps the same number
  // of lines and the line numbers in the report stay comparable.
  std::string s;
  for (char c : crlf)
    if (c != '\n') s += c;
  return s;
}

// Changes the first occurrence only. The text searched for must be present: otherwise find gives
// npos and replace throws std::out_of_range, while kCases is still being built.
std::string Replaced(std::string text, const std::string& from,
                     const std::string& to) {
  text.replace(text.find(from), from.size(), to);
  return text;
}

// Board bytes 70-72 are 06 01 80, 57 58 are 4A 31 (StartCmos).
const std::string kGoodFsb = Crlf(
    "; presets\n"
    "[020517] test board\n"
    "P0 xxxxx000 xxxxxxxx\n"
    "P1 xxxxx001 xxxxxxxx xxxxxxxx\n"
    "P2 xxxxx010 xxxxxxxx\n"
    "P3 xxxxx011 xxxxxxxx\n"
    "P4 xxxxx100 xxxxxxxx\n"
    "P5 xxxxx101 xxxxxxxx\n"
    "P6 xxxxx110 xxxxxxxx\n"
    "P7 xxxxx111 xxxxxxxx\n"
    "Top 1xxxxxxx 00000000 0xxxxxxx\n"
    "[920101] another board\n");
// Each pattern character stands for one bit, highest first: 0 clears, 1 sets, x keeps. P0's
// xxxxx000 turns 06 into 00, Top's 1xxxxxxx turns 06 into 86, and its 0xxxxxxx turns 80 into 00. A
// preset without a third pattern leaves byte 72 alone. The arrow marks P6, whose bytes are those
// already on the board.
const std::string kGoodFsbReport = Crlf(
    "fsball.txt\n"
    "Picking: [020517] test board\n"
    "1. P0       70:06->00 71:01->01 72:80->80\n"
    "2. P1       70:06->01 71:01->01 72:80->80\n"
    "3. P2       70:06->02 71:01->01 72:80->80\n"
    "4. P3       70:06->03 71:01->01 72:80->80\n"
    "5. P4       70:06->04 71:01->01 72:80->80\n"
    "6. P5       70:06->05 71:01->01 72:80->80\n"
    "7. P6       70:06->06 71:01->01 72:80->80 <-\n"
    "8. P7       70:06->07 71:01->01 72:80->80\n"
    "9. Top      70:06->86 71:01->00 72:80->00\n");

// The first template character is the highest bit of the word made of bytes 57 and 58. A is thus
// 0x3000, B 0x0600, C 0x00C0 and D 0x0003.
const std::string kGoodMem = Crlf(
    "; layout\n"
    "[020517] test board\n"
    "xxAAxBBxCCxxxxDD\n");
// Each answer is shown as the whole word with only that field changed. From 4A31, A's answer 2
// puts 01 in its two bits and gives 5A31, while 3 puts 00 there and gives 4A31 again. The answers
// do not simply count upwards in binary: for A, 4 is 10, and for B, 4 is 11 and 7 is 01.
const std::string kGoodMemReport = Crlf(
    "memall.txt\n"
    "Picking: [020517] test board\n"
    "Template: xxAAxBBxCCxxxxDD\n"
    "57 58 now: 4A31\n"
    "A ..AA............ 2:5A31 3:4A31 4:6A31\n"
    "B .....BB......... 4:4E31 5:4C31 6:4831 7:4A31\n"
    "C ........CC...... 0:4A31 2:4A71 2.5:4AB1 3:4AF1\n"
    "D ..............DD 0:4A30 1:4A31 2:4A32 3:4A33\n");

// The real tables are read from the source tree when the test program starts, so changing a
// shipped preset that the cases cover means changing ShippedReport or its arguments too. The
// strings above kCases must stay above it, because the array copies them while it is initialised
// and one file's variables are set up in order of definition.
const std::string kShippedFsb = ReadFile(K7TUNE_SOURCE_DIR "/tables/fsball.txt");
const std::string kShippedMem = ReadFile(K7TUNE_SOURCE_DIR "/tables/memall.txt");
// Read as version 020517, the section that the hand-written tables carry.
const char kStamp[] = "05/17/02";

// The shipped presets' bytes on the board, and its timing fields.
std::string ShippedReport(const std::string& fsbHeader, const char* ninth,
                          const std::string& memHeader) {
  // The three shipped sections under test agree in their first eight presets and differ in the
  // ninth, so only that row and the two headers are passed in. The memory part from "Template" on
  // is the same as for kGoodMem; it already has CR LF and is therefore added after the Crlf call.
  return Crlf("fsball.txt\n"
              "Picking: " + fsbHeader + "\n"
              "1. 100MHz   70:06->00 71:01->01 72:80->80\n"
              "2. 105MHz   70:06->01 71:01->01 72:80->80\n"
              "3. 110MHz   70:06->02 71:01->01 72:80->80\n"
              "4. 115MHz   70:06->03 71:01->01 72:80->80\n"
              "5. 120MHz   70:06->04 71:01->01 72:80->80\n"
              "6. 124MHz   70:06->05 71:01->01 72:80->80\n"
              "7. 133MHz   70:06->06 71:01->01 72:80->80 <-\n"
              "8. 140MHz   70:06->07 71:01->01 72:80->80\n" +
              ninth + "\n"
              "memall.txt\n"
              "Picking: " + memHeader + "\n") +
         kGoodMemReport.substr(kGoodMemReport.find("Template"));
}

// One board and pair of tables with everything k7cmos must say about them. The fields are filled
// by position, so a new field belongs at the end with a default, or every entry has to change.
struct CheckCase {
  const char* name;
  // Also decides which section both programs pick: 02/14/03 selects [030214].
  const char* stamp;  // the firmware's date stamp, MM/DD/YY
  // The exact bytes of the file, line ends included, or kMissing.
  std::string fsb;
  std::string mem;
  std::string report;  // after the title line and the version line
  // In these cases 0 means nothing to complain about, 1 means both tables could be read but a line
  // drew a remark, and 2 means that a table is missing or its section could not be used. Filler
  // lines are reported but still give 0.
  int exitCode;
  // Expected standard error, empty unless the case sets it; here only the cases without a matching
  // section do.
  std::string err = "";
};

// Remarks name lines of the file, while rows count presets from 1 after the header. In
// pattern_not_8, xxxxx01 covers bits 7 to 1 of 06: bit 2 is cleared, bit 1 set and bit 0 kept,
// which gives 02. That is also P2's result, hence "same bytes". In empty_words_and_long_name the
// leading blank makes P4 the pattern for 70, so xxxxx100 falls on 71 and turns 01 into 04. A
// faulty pattern still yields a row, and k7tune must then write exactly that.
const CheckCase kCases[] = {
    {"good", kStamp, kGoodFsb, kGoodMem, kGoodFsbReport + kGoodMemReport, 0},
    {"shipped_demo_board", "02/14/03", kShippedFsb, kShippedMem,
     ShippedReport("[030214] k7tune demo board",
                   "9. 150MHz   70:06->08 71:01->01 72:80->80",
                   "[030214] k7tune demo board"),
     0},
    {"shipped_dosbox", "01/01/92", kShippedFsb, kShippedMem,
     ShippedReport("[920101] DOSBox (CMOS keeps 7 bits, 0x70 is its 0x30)",
                   "9. bit7     70:06->86 71:01->01 72:80->80",
                   "[920101] DOSBox (CMOS keeps 7 bits, 0x57 is its 0x17)"),
     0},
    {"shipped_seabios", "06/23/99", kShippedFsb, kShippedMem,
     ShippedReport("[990623] SeaBIOS (QEMU)",
                   "9. 150MHz   70:06->08 71:01->01 72:80->80",
                   "[990623] SeaBIOS (QEMU)"),
     0},
    {"fsb_missing", kStamp, kMissing, kGoodMem,
     "fsball.txt is missing!\r\n" + kGoodMemReport, 2},
    {"mem_missing", kStamp, kGoodFsb, kMissing,
     kGoodFsbReport + "memall.txt is missing!\r\n", 2},
    {"lf_line_ends", kStamp,
     Lines({"[020517] test board", "P0 xxxxx000 xxxxxxxx"}), kGoodMem,
     Crlf("fsball.txt\n"
          "LF line ends: convert to CR LF (unix2dos)\n") +
         kGoodMemReport,
     2},
    {"no_version", kStamp, kGoodFsb, Crlf("[020518] near\nxxAAxBBxCCxxxxDD\n"),
     kGoodFsbReport + Crlf("memall.txt\nno line holds the version\n"), 2,
     NoSectionLine("k7cmos", "020517")},
    // Where to learn the sections is told once.
    {"no_version_in_either", kStamp, Crlf("[020518] near\nP0 xxxxx000 xxxxxxxx\n"),
     Crlf("[020518] near\nxxAAxBBxCCxxxxDD\n"),
     Crlf("fsball.txt\nno line holds the version\n"
          "memall.txt\nno line holds the version\n"),
     2, NoSectionLine("k7cmos", "020517")},
    {"header_last", kStamp, Crlf("; presets\n[020517] test board\n"), kGoodMem,
     Crlf("fsball.txt\nthe header is the last line\n") +
         kGoodMemReport,
     2},
    {"section_short", kStamp,
     Crlf("[020517] test board\n"
          "P0 xxxxx000 xxxxxxxx\n"
          "P1 xxxxx001 xxxxxxxx\n"),
     kGoodMem,
     Crlf("fsball.txt\n"
          "Picking: [020517] test board\n"
          "1. P0       70:06->00 71:01->01 72:80->80\n"
          "2. P1       70:06->01 71:01->01 72:80->80\n"
          "line 4: file ends before preset 9\n"
          "3.          70:06->06 71:01->01 72:80->80 no 0 or 1: not a preset\n"
          "4.          70:06->06 71:01->01 72:80->80 no 0 or 1: not a preset\n"
          "5.          70:06->06 71:01->01 72:80->80 no 0 or 1: not a preset\n"
          "6.          70:06->06 71:01->01 72:80->80 no 0 or 1: not a preset\n"
          "7.          70:06->06 71:01->01 72:80->80 no 0 or 1: not a preset\n"
          "8.          70:06->06 71:01->01 72:80->80 no 0 or 1: not a preset\n"
          "9.          70:06->06 71:01->01 72:80->80 no 0 or 1: not a preset\n") +
         kGoodMemReport,
     1},
    // Seven characters leave bit 0 alone; X is no x and keeps bit 7.
    {"pattern_not_8", kStamp,
     Crlf("[020517] test board\n"
          "P0 xxxxx000 xxxxxxxx\n"
          "P1 xxxxx01 xxxxxxxx\n"
          "P2 xxxxx010 xxxxxxxx X0000000\n"
          "P3 xxxxx011 xxxxxxxx\n"
          "P4 xxxxx100 xxxxxxxx\n"
          "P5 xxxxx101 xxxxxxxx\n"
          "P6 xxxxx110 xxxxxxxx\n"
          "P7 xxxxx111 xxxxxxxx\n"
          "Top 1xxxxxxx 00000000 0xxxxxxx\n"),
     kGoodMem,
     Crlf("fsball.txt\n"
          "Picking: [020517] test board\n"
          "1. P0       70:06->00 71:01->01 72:80->80\n"
          "line 3: 0x70 pattern \"xxxxx01\" not 8 of 0 1 x\n"
          "2. P1       70:06->02 71:01->01 72:80->80\n"
          "line 4: 0x72 pattern \"X0000000\" not 8 of 0 1 x\n"
          "3. P2       70:06->02 71:01->01 72:80->80\n"
          "4. P3       70:06->03 71:01->01 72:80->80\n"
          "5. P4       70:06->04 71:01->01 72:80->80\n"
          "6. P5       70:06->05 71:01->01 72:80->80\n"
          "7. P6       70:06->06 71:01->01 72:80->80 <-\n"
          "8. P7       70:06->07 71:01->01 72:80->80\n"
          "9. Top      70:06->86 71:01->00 72:80->00\n"
          "line 4: same bytes as line 3\n") +
         kGoodMemReport,
     1},
    // Two blanks shift P1's patterns one byte on; a blank at the start
    // leaves no name; two at the end make an empty (harmless) last word.
    {"empty_words_and_long_name", kStamp,
     Crlf("[020517] test board\n"
          "P0 xxxxx000 xxxxxxxx\n"
          "P1  xxxxx001 xxxxxxxx\n"
          "LongName9 xxxxx010 xxxxxxxx\n"
          "P3 xxxxx011 xxxxxxxx  \n"
          " P4 xxxxx100 xxxxxxxx\n"
          "P5 xxxxx101 xxxxxxxx\n"
          "P6 xxxxx110 xxxxxxxx\n"
          "P7 xxxxx111 xxxxxxxx\n"
          "Top 1xxxxxxx 00000000 0xxxxxxx\n"),
     kGoodMem,
     Crlf("fsball.txt\n"
          "Picking: [020517] test board\n"
          "1. P0       70:06->00 71:01->01 72:80->80\n"
          "line 3: empty word (two blanks)\n"
          "line 3: 0x70 pattern \"\" not 8 of 0 1 x\n"
          "2. P1       70:06->06 71:01->01 72:80->80 <-\n"
          "line 4: name cut to 8\n"
          "3. LongName 70:06->02 71:01->01 72:80->80\n"
          "line 5: empty word (two blanks)\n"
          "4. P3       70:06->03 71:01->01 72:80->80\n"
          "line 6: empty word (two blanks)\n"
          "line 6: 0x70 pattern \"P4\" not 8 of 0 1 x\n"
          "5.          70:06->06 71:01->04 72:80->80\n"
          "6. P5       70:06->05 71:01->01 72:80->80\n"
          "7. P6       70:06->06 71:01->01 72:80->80 <-\n"
          "8. P7       70:06->07 71:01->01 72:80->80\n"
          "9. Top      70:06->86 71:01->00 72:80->00\n"
          "line 8: same bytes as line 3\n") +
         kGoodMemReport,
     1},
    // A line that keeps every bit, as the filler of a learned section, is
    // no preset: never marked, never a repeat, however often it stands.
    {"fillers", kStamp,
     Crlf("[020517] test board\n"
          "P0 xxxxx000 xxxxxxxx\n"
          "P6 xxxxx110 xxxxxxxx\n"
          "- xxxxxxxx xxxxxxxx\n"
          "- xxxxxxxx xxxxxxxx\n"
          "- xxxxxxxx xxxxxxxx\n"
          "- xxxxxxxx xxxxxxxx\n"
          "- xxxxxxxx xxxxxxxx\n"
          "- xxxxxxxx xxxxxxxx xxxxxxxx\n"
          "- xxxxxxxx xxxxxxxx\n"),
     kGoodMem,
     Crlf("fsball.txt\n"
          "Picking: [020517] test board\n"
          "1. P0       70:06->00 71:01->01 72:80->80\n"
          "2. P6       70:06->06 71:01->01 72:80->80 <-\n"
          "3. -        70:06->06 71:01->01 72:80->80 no 0 or 1: not a preset\n"
          "4. -        70:06->06 71:01->01 72:80->80 no 0 or 1: not a preset\n"
          "5. -        70:06->06 71:01->01 72:80->80 no 0 or 1: not a preset\n"
          "6. -        70:06->06 71:01->01 72:80->80 no 0 or 1: not a preset\n"
          "7. -        70:06->06 71:01->01 72:80->80 no 0 or 1: not a preset\n"
          "8. -        70:06->06 71:01->01 72:80->80 no 0 or 1: not a preset\n"
          "9. -        70:06->06 71:01->01 72:80->80 no 0 or 1: not a preset\n") +
         kGoodMemReport,
     0},
    // A comment that names the version becomes the header.
    {"version_in_comment", kStamp,
     Crlf("; boards of 020517 and later\n") + kGoodFsb.substr(11), kGoodMem,
     Crlf("fsball.txt\n"
          "Picking: ; boards of 020517 and later\n"
          "line 2: the version again, as on line 1\n"
          "line 2: 0x70 pattern \"test\" not 8 of 0 1 x\n"
          "line 2: 0x71 pattern \"board\" not 8 of 0 1 x\n"
          "1. [020517] 70:06->06 71:01->01 72:80->80 no 0 or 1: not a preset\n"
          "2. P0       70:06->00 71:01->01 72:80->80\n"
          "3. P1       70:06->01 71:01->01 72:80->80\n"
          "4. P2       70:06->02 71:01->01 72:80->80\n"
          "5. P3       70:06->03 71:01->01 72:80->80\n"
          "6. P4       70:06->04 71:01->01 72:80->80\n"
          "7. P5       70:06->05 71:01->01 72:80->80\n"
          "8. P6       70:06->06 71:01->01 72:80->80 <-\n"
          "9. P7       70:06->07 71:01->01 72:80->80\n") +
         kGoodMemReport,
     1},
    // A one-letter field lies beside its letter; a letter past 16 widens
    // its field; the version further down names both lines.
    {"template_traps", kStamp, kGoodFsb,
     Crlf("[020517] t\nxxABBxxxCCxxxxxxAA\n; [020517] again\n"),
     kGoodFsbReport +
         Crlf("memall.txt\n"
              "Picking: [020517] t\n"
              "Template: xxABBxxxCCxxxxxxAA\n"
              "57 58 now: 4A31\n"
              "line 2: template not 16 long\n"
              "A .AAA............ 2:1A31 3:0A31 4:2A31\n"
              "line 2: A not 2 adjacent letters\n"
              "B ...BB........... 4:5A31 5:5231 6:4231 7:4A31\n"
              "line 2: B overlaps a field\n"
              "C ........CC...... 0:4A31 2:4A71 2.5:4AB1 3:4AF1\n"
              "D ................ 0:4A31 1:4A31 2:4A31 3:4A31\n"
              "line 2: D is missing\n"
              "line 3: the version again, as on line 1\n"),
     1},
    // The last preset repeats the fourth; C lands on the bits of A, with
    // B between them.
    {"late_repeats", kStamp,
     Crlf("[020517] test board\n"
          "P0 xxxxx000 xxxxxxxx\n"
          "P1 xxxxx001 xxxxxxxx\n"
          "P2 xxxxx010 xxxxxxxx\n"
          "P3 xxxxx011 xxxxxxxx\n"
          "P4 xxxxx100 xxxxxxxx\n"
          "P5 xxxxx101 xxxxxxxx\n"
          "P6 xxxxx110 xxxxxxxx\n"
          "P7 xxxxx111 xxxxxxxx\n"
          "Again xxxxx011 xxxxxxxx\n"),
     Crlf("[020517] t\nxxCCAxBBDDxxxxAA\n"),
     Crlf("fsball.txt\n"
          "Picking: [020517] test board\n"
          "1. P0       70:06->00 71:01->01 72:80->80\n"
          "2. P1       70:06->01 71:01->01 72:80->80\n"
          "3. P2       70:06->02 71:01->01 72:80->80\n"
          "4. P3       70:06->03 71:01->01 72:80->80\n"
          "5. P4       70:06->04 71:01->01 72:80->80\n"
          "6. P5       70:06->05 71:01->01 72:80->80\n"
          "7. P6       70:06->06 71:01->01 72:80->80 <-\n"
          "8. P7       70:06->07 71:01->01 72:80->80\n"
          "9. Again    70:06->03 71:01->01 72:80->80\n"
          "line 10: same bytes as line 5\n"
          "memall.txt\n"
          "Picking: [020517] t\n"
          "Template: xxCCAxBBDDxxxxAA\n"
          "57 58 now: 4A31\n"
          "A ...AAA.......... 2:4631 3:4231 4:4A31\n"
          "line 2: A not 2 adjacent letters\n"
          "B ......BB........ 4:4B31 5:4A31 6:4831 7:4931\n"
          "C ..CC............ 0:4A31 2:5A31 2.5:6A31 3:7A31\n"
          "line 2: C overlaps a field\n"
          "D ........DD...... 0:4A31 1:4A71 2:4AB1 3:4AF1\n"),
     1},
    // What "sed 's/$/\r/'" makes of a table with CR LF: each line is read
    // as the line and an empty one, named once; the numbers are an
    // editor's, and each empty pattern is told apart by its byte.
    {"cr_cr_lf", kStamp,
     Ended("; presets\n"
           "[020517] test board\n"
           "P0 xxxxx000 xxxxxxxx\n"
           "P1 xxxxx001 xxxxxxxx\n"
           "P2 xxxxx010 xxxxxxxx\n"
           "P3 xxxxx011 xxxxxxxx\n"
           "P4 xxxxx100 xxxxxxxx\n",
           "\r\r\n"),
     kGoodMem,
     Crlf("fsball.txt\n"
          "line 1: CR CR LF line ends: each line is read as two\n"
          "Picking: [020517] test board\n"
          "line 2: 0x70 pattern \"\" not 8 of 0 1 x\n"
          "line 2: 0x71 pattern \"\" not 8 of 0 1 x\n"
          "1.          70:06->06 71:01->01 72:80->80 no 0 or 1: not a preset\n"
          "2. P0       70:06->00 71:01->01 72:80->80\n"
          "line 3: 0x70 pattern \"\" not 8 of 0 1 x\n"
          "line 3: 0x71 pattern \"\" not 8 of 0 1 x\n"
          "3.          70:06->06 71:01->01 72:80->80 no 0 or 1: not a preset\n"
          "4. P1       70:06->01 71:01->01 72:80->80\n"
          "line 4: 0x70 pattern \"\" not 8 of 0 1 x\n"
          "line 4: 0x71 pattern \"\" not 8 of 0 1 x\n"
          "5.          70:06->06 71:01->01 72:80->80 no 0 or 1: not a preset\n"
          "6. P2       70:06->02 71:01->01 72:80->80\n"
          "line 5: 0x70 pattern \"\" not 8 of 0 1 x\n"
          "line 5: 0x71 pattern \"\" not 8 of 0 1 x\n"
          "7.          70:06->06 71:01->01 72:80->80 no 0 or 1: not a preset\n"
          "8. P3       70:06->03 71:01->01 72:80->80\n"
          "line 6: 0x70 pattern \"\" not 8 of 0 1 x\n"
          "line 6: 0x71 pattern \"\" not 8 of 0 1 x\n"
          "9.          70:06->06 71:01->01 72:80->80 no 0 or 1: not a preset\n") +
         kGoodMemReport,
     1},
    // Lone CRs end lines for an editor as for k7tune: the same numbers.
    {"lone_cr", kStamp,
     LoneCr(Replaced(kGoodFsb, "P0 xxxxx000", "P0 xxxxx00")),
     kGoodMem,
     Crlf("fsball.txt\n"
          "Picking: [020517] test board\n"
          "line 3: 0x70 pattern \"xxxxx00\" not 8 of 0 1 x\n") +
         kGoodFsbReport.substr(kGoodFsbReport.find("1. P0")) + kGoodMemReport,
     1},
    {"single_letter", kStamp, kGoodFsb,
     Crlf("[020517] t\nxxAxxBBxCCxxxxDD\n"),
     kGoodFsbReport +
         Crlf("memall.txt\n"
              "Picking: [020517] t\n"
              "Template: xxAxxBBxCCxxxxDD\n"
              "57 58 now: 4A31\n"
              "A ...A............ 2:5A31 3:4A31 4:4A31\n"
              "line 2: A not 2 adjacent letters\n"
              "B .....BB......... 4:4E31 5:4C31 6:4831 7:4A31\n"
              "C ........CC...... 0:4A31 2:4A71 2.5:4AB1 3:4AF1\n"
              "D ..............DD 0:4A30 1:4A31 2:4A32 3:4A33\n"),
     1},
};

// Holds a sandbox of its own for each case, so tables and CMOS from one case cannot reach the
// next.
class TableCheck : public testing::TestWithParam<CheckCase> {
 protected:
  void SetUp() override {
    // Both programs go into the same folder, beside which the tables are installed, so k7cmos
    // judges the very files k7tune will use.
    box.InstallProgram();
    box.InstallProgram("k7cmos", K7cmosProgram());
  }
  Outcome RunK7tune(const std::string& mode, const std::string& input) {
    // The board is written anew before every run. Otherwise the bytes of the previous preset would
    // be the starting point, and bits kept by an x would no longer match a report made from
    // StartCmos.
    box.WriteBoard(StartCmos(), Firmware(GetParam().stamp));
    // The test leaves this set to k7cmos, so it has to be switched back before the run.
    box.programName = "k7tune";
    return box.Run({mode}, input);
  }
  Sandbox box;
};

// Takes a regex group as text. std::stoi throws when the text does not begin with a hex digit,
// which fails the test.
int Hex(const std::string& s) { return std::stoi(s, nullptr, 16); }

// Checks the report first and replays it second. The replay uses the rows actually printed, so it
// tests the prediction itself and not just the expected text in kCases.
TEST_P(TableCheck, ReportsWhatK7tuneWouldDo) {
  const CheckCase& c = GetParam();
  // The string is compared by content with the marker. The sandbox is new, so skipping the install
  // is enough to make the file absent.
  if (c.fsb != kMissing) box.InstallTable("fsball.txt", c.fsb);
  if (c.mem != kMissing) box.InstallTable("memall.txt", c.mem);
  box.WriteBoard(StartCmos(), Firmware(c.stamp));
  box.programName = "k7cmos";
  Outcome o = box.Run({"/t"}, "");
  std::string stamp = c.stamp;
  // Turns MM/DD/YY into YYMMDD: 05/17/02 gives 02, 05 and 17, joined as 020517.
  std::string version =
      stamp.substr(6, 2) + stamp.substr(0, 2) + stamp.substr(3, 2);
  EXPECT_EQ(o.out, kCmosTitle + "Bios version: " + version + "\r\n" + c.report);
  EXPECT_EQ(o.err, c.err);
  EXPECT_EQ(o.exitCode, c.exitCode);
  // Checked before k7tune runs, since those runs do write to the board.
  EXPECT_EQ(box.Cmos(), StartCmos());
  // The expected trace follows from how far the report got: presets need bytes 70 to 72, timings
  // need 57 and 58, and a table that was rejected early needs none. Each byte is read once however
  // many rows use it, and no write may appear.
  std::string reads;
  if (o.out.find("\r\n1. ") != std::string::npos)
    reads += "R 70 06\nR 71 01\nR 72 80\n";
  if (o.out.find("57 58 now: ") != std::string::npos)
    reads += "R 57 4A\nR 58 31\n";
  // This has to come before the replays, because every run of the sandbox is given the same trace
  // path.
  EXPECT_EQ(box.Trace(), reads);

  // Each preset as k7tune writes it.
  std::regex preset(
      "\r\n([1-9])\\. .{8} 70:06->(..) 71:01->(..) 72:80->(..)( <-)?(?=\r\n)");
  std::string out = o.out;
  // The pattern only looks ahead at the closing CR LF and does not consume it, as the next row's
  // match begins with it. Rows ending in "not a preset" do not match and are not replayed, while a
  // row marked with the arrow is.
  for (std::sregex_iterator m(out.begin(), out.end(), preset), end; m != end;
       ++m) {
    SCOPED_TRACE((*m)[0].str());
    // The preset's number goes in as one line, followed by an empty line.
    Outcome k = RunK7tune("/i", (*m)[1].str() + "\r\n\r\n");
    // Without this a refused preset could pass unnoticed: the board would still hold its starting
    // bytes, which is just what a row such as 70:06->06 predicts. The spelling is the program's
    // own.
    ASSERT_NE(k.out.find("Seting FSB to "), std::string::npos) << k.out;
    std::string cmos = box.Cmos();
    // The cast is needed where char is signed: 0x86 would otherwise compare as -122 and not 134.
    EXPECT_EQ(static_cast<unsigned char>(cmos[0x70]), Hex((*m)[2]));
    EXPECT_EQ(static_cast<unsigned char>(cmos[0x71]), Hex((*m)[3]));
    EXPECT_EQ(static_cast<unsigned char>(cmos[0x72]), Hex((*m)[4]));
  }

  // The four fields' answers, k7tune asked all four at once: each field's
  // predicted bits, merged in the order of the questions.
  std::regex field("\r\n([ABCD]) ([A-D.]{16})((?: [0-9.]+:[0-9A-F]{4})+)(?=\r\n)");
  // The answer stays text because it is typed back as it stands, and 2.5 is not a whole number.
  std::regex answer(" ([0-9.]+):([0-9A-F]{4})");
  std::vector<std::vector<std::pair<std::string, int>>> answers;
  // For each field the bits its row marks with letters, in step with answers. It comes from the
  // printed row and not from the template, since a faulty template can give a field other bits
  // than its letters suggest.
  std::vector<int> covered;
  for (std::sregex_iterator m(out.begin(), out.end(), field), end; m != end;
       ++m) {
    int mask = 0;
    // The leftmost column is bit 15. B's row with letters in columns 5 and 6 gives 0x0400 and
    // 0x0200, together 0x0600. A field that is missing has only dots and gives 0.
    for (int i = 0; i < 16; ++i)
      if ((*m)[2].str()[i] != '.') mask |= 0x8000 >> i;
    covered.push_back(mask);
    answers.emplace_back();
    // A named copy, because the regex iterator keeps pointing into the string it searches and a
    // temporary would be gone after the first step.
    std::string list = (*m)[3];
    for (std::sregex_iterator a(list.begin(), list.end(), answer); a != end;
         ++a)
      answers.back().emplace_back((*a)[1], Hex((*a)[2]));
  }
  // A memory table that is missing or has no usable section prints no field rows, so there is
  // nothing left to replay.
  if (answers.empty()) return;
  // Each of the four questions must have its row, even when the template lacks the letter; with
  // fewer, the typed answers would slip to the wrong questions.
  ASSERT_EQ(answers.size(), 4u);
  // Four runs are enough to use every printed answer at least once, as no field offers more than
  // four.
  for (size_t pick = 0; pick < 4; ++pick) {
    std::string input;
    // Bytes 57 and 58 of StartCmos, the word that RunK7tune puts on the board each time.
    int word = 0x4A31;
    for (size_t f = 0; f < 4; ++f) {
      // A has only three answers, so the fourth run repeats its last one.
      const auto& choice = answers[f][std::min(pick, answers[f].size() - 1)];
      input += choice.first + "\r\n";
      // Each printed word changes one field of the starting word, so only that field's bits may be
      // taken over or the earlier answers would be undone. The first answers to kGoodMem, 2 4 0 0,
      // go from 4A31 to 5A31, 5E31, 5E31 and 5E30. Where fields overlap the later question wins:
      // in late_repeats A and C share 0x1000, and C decides it.
      word = (word & ~covered[f]) | (choice.second & covered[f]);
    }
    SCOPED_TRACE(input);
    // The added empty line follows the four answers and is what the confirmation reads.
    Outcome k = RunK7tune("/m", input + "\r\n");
    // Every answer taken: the run ends at the confirmation, having written.
    ASSERT_EQ(k.out.substr(k.out.size() - kConfirm.size()), kConfirm) << k.out;
    std::string cmos = box.Cmos();
    // The high byte lies at the lower index. No mask is needed here, because the field masks never
    // reach above bit 15.
    EXPECT_EQ(static_cast<unsigned char>(cmos[0x57]), word >> 8);
    EXPECT_EQ(static_cast<unsigned char>(cmos[0x58]), word & 0xFF);
  }
}

// Each entry of kCases becomes a test of its own. GoogleTest needs the generated names to be
// unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Tables, TableCheck, testing::ValuesIn(kCases),
                         CaseName());

}  // namespace

/*
 * Checks the CMOS dump reader against files derived from what the program itself writes. Saved
 * runs the dump code on the fake machine and captures its console output, and each FileCase turns
 * that text into a whole, reshaped or damaged file. ReadDumpTest reads the file in one call and
 * again byte by byte, and compares both results through Describe. The fakes are global state, so
 * Saved sets them up anew before it writes. A last test reads a dump kept on disk against a fixed
 * table, and so does not depend on the current writer.
 */
#include "dump_reader.h"

#include <gtest/gtest.h>

#include <stdio.h>

#include <fstream>
#include <sstream>
#include <string>

#include "../console/console.h"
#include "../testing/case_name.h"
#include "../testing/fake_console.h"
#include "../testing/fake_machine.h"
#include "cmos_dump.h"

namespace {

// Every hex digit in both places of a cell.
Byte BoardByte(int index) { return static_cast<Byte>(index * 37 + 5); }

// What k7cmos /s saves on a board holding BoardByte with the version
// 030214: the version line, then the dump block.
std::string Saved() {
  StartFakeConsole("");
  fakeMachine = FakeMachine();
  for (int i = 0; i < kDumpBytes; ++i) fakeMachine.cmos[i] = BoardByte(i);
  WriteString(kDumpVersionPrefix);
  WriteLine("030214");
  DumpCmos();
  // The console holds up to 1024 bytes back, so without this flush the end of the dump would not
  // have reached fakeOs.output.
  FlushOutput();
  return fakeOs.output;
}

// Replaces the first occurrence only. A missing from is recorded as a failure: otherwise a change
// in the dump's wording would leave the file unaltered, and the case would no longer test what it
// is named for.
std::string Replaced(std::string text, const std::string& from,
                     const std::string& to) {
  size_t at = text.find(from);
  if (at == std::string::npos) {
    ADD_FAILURE() << "no " << from;
    return text;
  }
  return text.replace(at, from.size(), to);
}

std::string ReplacedAll(std::string text, const std::string& from,
                        const std::string& to) {
  // The search resumes behind the inserted text, because to may contain from: turning "\r\n" into
  // "\r\r\n" would otherwise match its own result again and never end.
  for (size_t at = 0; (at = text.find(from, at)) != std::string::npos;
       at += to.size())
    text.replace(at, from.size(), to);
  return text;
}

// Row R0's line as the program writes it, line end included.
std::string Row(const std::string& saved, int row) {
  char label[8];
  // Row 3 gives "\n30 - ". The LF ties the label to the start of a line, and the + 1 below steps
  // over it. The row must be present in saved.
  snprintf(label, sizeof label, "\n%X0 - ", row);
  size_t start = saved.find(label) + 1;
  return saved.substr(start, saved.find('\n', start) + 1 - start);
}

// Puts text in place of the two digits of one cell. The label "R0 - " takes 5 characters and each
// cell 3 (two digits and a blank), so cell 7 starts at 5 + 3 * 7 = 26. A text that is not two
// characters long shifts the rest of the row.
std::string WithCell(const std::string& saved, int row, int cell,
                     const std::string& text) {
  std::string line = Row(saved, row), edited = line;
  return Replaced(saved, line, edited.replace(5 + 3 * cell, 2, text));
}

struct FileCase {
  const char* name;
  // A plain function pointer: the lambdas below convert to it only as long as they capture
  // nothing.
  std::string (*file)(const std::string& saved);
  const char* phrase;   // "" for a whole dump
  const char* version;  // null where the file carries none
};

// What a read produced, as strings that compare by value and print readably when a check fails.
struct Outcome {
  std::string phrase;
  bool hasVersion;
  std::string version;
  std::string cmos;
};

Outcome Describe(const DumpRead& dump) {
  Text phrase;
  DescribeDumpProblem(dump, phrase);
  Outcome o{std::string(phrase.chars, phrase.length), dump.hasVersion,
            dump.hasVersion ? std::string(dump.version, kDumpVersionLength)
                            : "",
            ""};
  // The bytes are taken from a whole dump only, so cmos stays empty for a refused file and no
  // half-read content is compared.
  if (dump.problem == kDumpWhole)
    o.cmos.assign(reinterpret_cast<const char*>(dump.cmos), kDumpBytes);
  return o;
}

class ReadDumpTest : public testing::TestWithParam<FileCase> {};

TEST_P(ReadDumpTest, ReadsOrRefusesTheWholeFile) {
  const FileCase& c = GetParam();
  std::string file = c.file(Saved());
  std::string board;
  for (int i = 0; i < kDumpBytes; ++i) board += static_cast<char>(BoardByte(i));

  DumpRead dump;
  // Reads the file as one piece; this result is also the reference for the second read.
  ReadDump(reinterpret_cast<const Byte*>(file.data()),
           static_cast<int32_t>(file.size()), dump);
  Outcome whole = Describe(dump);
  EXPECT_EQ(whole.phrase, c.phrase);
  // The version is checked apart from the phrase, since a refused file may still report the
  // version line found in it.
  EXPECT_EQ(whole.hasVersion, c.version != nullptr);
  EXPECT_EQ(whole.version, c.version ? c.version : "");
  // A non-empty phrase means the file was refused, and then Describe leaves cmos empty.
  EXPECT_EQ(whole.cmos, *c.phrase ? "" : board);

  // A byte at a time, as a caller reading in blocks may hand it over.
  StartDump(dump);
  // Each call passes the address of ch, which holds the next byte one step later, so the reader
  // has to keep whatever it needs across calls. Line ends, labels and cells are all split between
  // calls this way.
  for (char ch : file) FeedDump(dump, reinterpret_cast<const Byte*>(&ch), 1);
  FinishDump(dump);
  Outcome piecewise = Describe(dump);
  EXPECT_EQ(piecewise.phrase, whole.phrase);
  EXPECT_EQ(piecewise.version, whole.version);
  EXPECT_EQ(piecewise.cmos, whole.cmos);
}

std::string Same(const std::string& s) { return s; }

// Each function gets the text from Saved and changes only the detail its case is about. An empty
// phrase expects all the board's bytes back; any other phrase is the exact problem text.
INSTANTIATE_TEST_SUITE_P(
    Files, ReadDumpTest,
    testing::Values(
        FileCase{"as_the_program_writes_it", Same, "", "030214"},
        FileCase{"lf_line_ends",
                 [](const std::string& s) { return ReplacedAll(s, "\r\n", "\n"); },
                 "", "030214"},
        FileCase{"cr_line_ends",
                 [](const std::string& s) {
                   return ReplacedAll(ReplacedAll(s, "\r\n", "\r"), "\n", "\r");
                 },
                 "", "030214"},
        FileCase{"cr_doubled",
                 [](const std::string& s) { return ReplacedAll(s, "\r\n", "\r\r\n"); },
                 "", "030214"},
        FileCase{"trailing_blanks_stripped",
                 [](const std::string& s) { return ReplacedAll(s, " \r\n", "\r\n"); },
                 "", "030214"},
        FileCase{"trailing_blanks_added",
                 [](const std::string& s) { return ReplacedAll(s, "\r\n", "   \r\n"); },
                 "", "030214"},
        FileCase{"ctrl_z_ends_it",
                 [](const std::string& s) {
                   // The literal is split because a hex escape takes every hex digit that follows,
                   // so the zeros of "00" would join it. Without the Ctrl-Z, the row 00 behind it
                   // would count as a second dump.
                   return s + "\x1a" "00 - zz\r\n" + Row(s, 0);
                 },
                 "", "030214"},
        FileCase{"text_after_the_block",
                 [](const std::string& s) {
                   // None of these lines starts a second dump: the heading alone does not, the row
                   // label is indented, and the version has seven characters.
                   return s + "; before the FSB change\r\nCMOS dump\r\n"
                              " 00 - 11\r\nBios version: 0302145\r\n";
                 },
                 "", "030214"},
        // Lines 1 to 13 are the first dump (line 2 is a lone LF); the
        // second begins with its version line.
        FileCase{"two_dumps",
                 [](const std::string& s) { return s + s; },
                 "a second dump at line 14", "030214"},
        FileCase{"two_dumps_lf_line_ends",
                 [](const std::string& s) {
                   return ReplacedAll(s + "\n\n" + s, "\r\n", "\n");
                 },
                 "a second dump at line 16", "030214"},
        FileCase{"two_dumps_cr_line_ends",
                 [](const std::string& s) {
                   return ReplacedAll(ReplacedAll(s + s, "\r\n", "\r"), "\n", "\r");
                 },
                 "a second dump at line 14", "030214"},
        FileCase{"second_table_alone",
                 [](const std::string& s) { return s + "\r\n" + Row(s, 0); },
                 "a second dump at line 15", "030214"},
        FileCase{"a_later_row_after_the_block",
                 [](const std::string& s) { return s + "; x\r\n70 - zz\r\n"; },
                 "a second dump at line 14", "030214"},
        FileCase{"no_version_line",
                 [](const std::string& s) {
                   return Replaced(s, "Bios version: 030214\r\n", "");
                 },
                 "", nullptr},
        FileCase{"version_line_stripped_to_the_version",
                 [](const std::string& s) {
                   // An editor that strips trailing blanks leaves a short version like this; it is
                   // read back padded with blanks to six characters.
                   return Replaced(s, "Bios version: 030214", "Bios version: 03");
                 },
                 "", "03    "},
        FileCase{"version_with_more_after_it",
                 [](const std::string& s) {
                   // Seven characters are not cut to six: the line no longer counts as a version
                   // line, while the dump itself is still read.
                   return Replaced(s, "030214", "0302145");
                 },
                 "", nullptr},
        FileCase{"version_not_at_line_start",
                 [](const std::string& s) {
                   return Replaced(s, "Bios version: ", " Bios version: ");
                 },
                 "", nullptr},
        FileCase{"last_version_before_the_block",
                 [](const std::string& s) {
                   // With two version lines in front of the block, the later one counts.
                   return "Bios version: 111111\r\n" + s;
                 },
                 "", "030214"},
        FileCase{"largest_file",
                 [](const std::string& s) {
                   // Pads with blanks to exactly kDumpFileMax bytes, the largest size accepted;
                   // the next case goes one byte beyond it.
                   return s + std::string(kDumpFileMax - s.size(), ' ');
                 },
                 "", "030214"},
        FileCase{"one_byte_too_large",
                 [](const std::string& s) {
                   return s + std::string(kDumpFileMax + 1 - s.size(), ' ');
                 },
                 "larger than 64 KiB", "030214"},
        FileCase{"empty", [](const std::string&) { return std::string(); },
                 "no CMOS dump in the file", nullptr},
        FileCase{"version_line_only",
                 [](const std::string& s) { return s.substr(0, s.find("\nCMOS")); },
                 "no CMOS dump in the file", "030214"},
        FileCase{"ctrl_z_before_the_block",
                 [](const std::string& s) { return Replaced(s, "CMOS dump", "\x1a"); },
                 "no CMOS dump in the file", "030214"},
        FileCase{"row_indented",
                 [](const std::string& s) { return Replaced(s, "\n00 - ", "\n 00 - "); },
                 "row 00 missing", "030214"},
        FileCase{"row_deleted",
                 [](const std::string& s) { return Replaced(s, Row(s, 3), ""); },
                 "row 30 missing", "030214"},
        FileCase{"last_row_cut_off",
                 [](const std::string& s) { return Replaced(s, Row(s, 7), ""); },
                 "row 70 missing", "030214"},
        FileCase{"text_inside_the_block",
                 [](const std::string& s) {
                   // Row 40 is still in the file, one line further down. It counts as missing
                   // because the rows must follow one another without a line between them.
                   return Replaced(s, Row(s, 4), "; note\r\n" + Row(s, 4));
                 },
                 "row 40 missing", "030214"},
        FileCase{"rows_swapped",
                 [](const std::string& s) {
                   // After row 10 comes row 30, so row 20 is named as missing before its line is
                   // reached.
                   return Replaced(s, Row(s, 2) + Row(s, 3), Row(s, 3) + Row(s, 2));
                 },
                 "row 20 missing", "030214"},
        FileCase{"row_again",
                 [](const std::string& s) {
                   return Replaced(s, Row(s, 2), Row(s, 2) + Row(s, 2));
                 },
                 "row 20 out of order", "030214"},
        FileCase{"earlier_row_again",
                 [](const std::string& s) {
                   // Row 10 stands where row 50 is due. A row already read is reported as out of
                   // order, not as a gap.
                   return Replaced(s, Row(s, 5), Row(s, 1) + Row(s, 5));
                 },
                 "row 10 out of order", "030214"},
        FileCase{"not_a_hex_digit",
                 [](const std::string& s) { return WithCell(s, 5, 7, "4G"); },
                 "bad cell 07 in row 50", "030214"},
        FileCase{"lower_case_digit",
                 [](const std::string& s) { return WithCell(s, 2, 0x0A, "4a"); },
                 "bad cell 0A in row 20", "030214"},
        FileCase{"one_digit",
                 [](const std::string& s) { return WithCell(s, 6, 3, "4"); },
                 "bad cell 03 in row 60", "030214"},
        FileCase{"three_digits",
                 [](const std::string& s) { return WithCell(s, 1, 0, "4AA"); },
                 "bad cell 01 in row 10", "030214"},
        FileCase{"tab_before_a_cell",
                 [](const std::string& s) {
                   // The label is recognised without its last blank, so the tab is charged to cell
                   // 00 and not to a missing row.
                   return Replaced(s, "\n00 - ", "\n00 -\t");
                 },
                 "bad cell 00 in row 00", "030214"},
        FileCase{"fifteen_cells",
                 [](const std::string& s) {
                   std::string line = Row(s, 7);
                   // 50 is 5 + 3 * 15: the label and fifteen cells, each with its blank. The first
                   // absent cell is number 0F.
                   return Replaced(s, line, line.substr(0, 50) + "\r\n");
                 },
                 "bad cell 0F in row 70", "030214"},
        FileCase{"seventeen_cells",
                 [](const std::string& s) {
                   std::string line = Row(s, 7);
                   // 53 is 5 + 3 * 16, just behind the last cell's blank, so the added 00 is a
                   // seventeenth cell.
                   return Replaced(s, line, line.substr(0, 53) + "00 \r\n");
                 },
                 "more than 16 cells in row 70", "030214"},
        FileCase{"text_after_the_cells",
                 [](const std::string& s) {
                   std::string line = Row(s, 2);
                   return Replaced(s, line, line.substr(0, 53) + "; note\r\n");
                 },
                 "more than 16 cells in row 20", "030214"},
        FileCase{"label_alone",
                 [](const std::string& s) {
                   std::string line = Row(s, 4);
                   // The dash is enough to make this row 40, so its first cell is bad and the row
                   // is not missing.
                   return Replaced(s, line, "40 -\r\n");
                 },
                 "bad cell 00 in row 40", "030214"},
        // The first problem is the one named.
        FileCase{"bad_cell_then_missing_row",
                 [](const std::string& s) {
                   return Replaced(WithCell(s, 1, 2, "  "), Row(s, 6), "");
                 },
                 "bad cell 02 in row 10", "030214"}),
    CaseName());

// Reads a file of the source tree in binary mode, which keeps CR LF and Ctrl-Z as they are on
// disk. A file that cannot be opened gives an empty string, which the reader then reports as
// holding no dump.
std::string SourceFile(const char* path) {
  std::ifstream in(std::string(K7TUNE_SOURCE_DIR "/") + path,
                   std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// A dump the program wrote on the simulated board, kept as it was saved.
TEST(ReadDump, ReadsASavedCapture) {
  std::string file = SourceFile("tests/data/dump-before.txt");
  DumpRead dump;
  ReadDump(reinterpret_cast<const Byte*>(file.data()),
           static_cast<int32_t>(file.size()), dump);
  // Bytes in address order, twelve to a line here but sixteen to a row in the dump: row 40, cell
  // 01 is expected[0x41], the 0xC7.
  const Byte expected[kDumpBytes] = {
      0x00, 0x00, 0x30, 0x00, 0x12, 0x00, 0x02, 0x14, 0x02, 0x03, 0x26, 0x02,
      0x00, 0x80, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0x0F, 0x80, 0x02, 0x00,
      0xFC, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x20, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x0C, 0x2D, 0xC0, 0xC7, 0xCE, 0xD5, 0xDC, 0xE3, 0xEA, 0xF1,
      0xF8, 0xFF, 0x06, 0x0D, 0x14, 0x1B, 0x22, 0x29, 0x30, 0x37, 0x3E, 0x45,
      0x4C, 0x53, 0x5A, 0x4A, 0x31, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x00, 0x06, 0x01, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
  Outcome o = Describe(dump);
  EXPECT_EQ(o.phrase, "");
  EXPECT_EQ(o.version, "030214");
  // The length is passed because the table is full of zero bytes, at which a plain C string would
  // end.
  EXPECT_EQ(o.cmos, std::string(reinterpret_cast<const char*>(expected),
                                kDumpBytes));
}

}  // namespace

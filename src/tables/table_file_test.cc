/*
 * Runs the table reader on tables held as strings and checks the lines it delivers and the text it
 * prints. StartWithTable sets the file, BIOS version and directory, so it comes before the open;
 * searches and reads then share the one Line. The end of a run arrives here as a thrown RunEnded,
 * so a test can go on to compare the exit code and the output.
 */
#include "table_file.h"

#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "../console/console.h"
#include "../console/program_dir.h"
#include "../machine/bios_version.h"
#include "../testing/case_name.h"
#include "../testing/fake_console.h"

namespace {

const char kNoLuck[] = "No luck, your BIOS is not on my list.\r\n";

void StartWithTable(const std::string& content) {
  StartFakeConsole("");
  fakeOs.files["/k7/fsball.txt"] = content;
  strcpy(BiosVersion, "030214");
  // The closing slash is needed: TablePath joins directory and name without adding one.
  SetText(ProgramDir, "/k7/");
}

std::string LineString() { return std::string(Line.chars, Line.length); }

struct SearchCase {
  const char* name;
  std::string table;
  std::string output;    // everything written by the search
  std::string nextLine;  // the line read after the header, when found
};

class FindBiosSectionTest : public testing::TestWithParam<SearchCase> {};

TEST_P(FindBiosSectionTest, FindsTheFirstUsableHeader) {
  const SearchCase& c = GetParam();
  StartWithTable(c.table);
  OpenBoardTable("fsball.txt");
  // A failed search throws, so nextLine is compared only after a header was found.
  bool found = true;
  try {
    FindBiosSection();
  } catch (RunEnded& end) {
    EXPECT_EQ(end.code, kExitFailure);
    found = false;
  }
  FlushOutput();
  EXPECT_EQ(fakeOs.output, c.output);
  if (found) {
    ReadTableLine();
    EXPECT_EQ(LineString(), c.nextLine);
  }
}

// Line keeps 255 characters: 260 dashes push the version out of it, while 249 dashes and its 6
// digits just fit.
const std::string kLong(260, '-');

// SearchBiosSection tests for the end of the table before it looks at Line, so a header on the
// last line is refused, while one followed by an empty line counts. With LF only, the whole table
// is one line and fails the same way.
INSTANTIATE_TEST_SUITE_P(
    Tables, FindBiosSectionTest,
    testing::Values(
        SearchCase{"plain", "; c\r\n[030214]\r\nA 1 0\r\n",
                   "Picking: [030214]\r\n", "A 1 0"},
        SearchCase{"among_text", "x030214y z\r\nnext\r\n",
                   "Picking: x030214y z\r\n", "next"},
        SearchCase{"bare", "030214\rnext", "Picking: 030214\r\n", "next"},
        SearchCase{"empty_line_before", "\r\n030214\r\nn\r\n",
                   "Picking: 030214\r\n", "n"},
        SearchCase{"first_of_two", "030214 one\r\n030214 two\r\n",
                   "Picking: 030214 one\r\n", "030214 two"},
        SearchCase{"control_chars_echoed", "\t030214\x01\r\nn",
                   "Picking: \t030214\x01\r\n", "n"},
        SearchCase{"lf_only_is_one_line", "a\n030214\nnext\n", kNoLuck, ""},
        SearchCase{"header_last_crlf", "a\r\n030214\r\n", kNoLuck, ""},
        SearchCase{"header_last_ctrlz", "a\r\n030214\r\n\x1a" "more\r\n",
                   kNoLuck, ""},
        SearchCase{"header_last_no_end", "a\r\n030214", kNoLuck, ""},
        SearchCase{"empty_line_after_header", "030214\r\n\r\n",
                   "Picking: 030214\r\n", ""},
        SearchCase{"ctrlz_before_header", "a\x1a\r\n030214\r\nn\r\n", kNoLuck,
                   ""},
        SearchCase{"empty_file", "", kNoLuck, ""},
        SearchCase{"not_listed", "920101\r\nn\r\n", kNoLuck, ""},
        SearchCase{"case_matters", "O30214\r\nn\r\n", kNoLuck, ""},
        SearchCase{"beyond_255th", kLong + "030214\r\nn\r\n", kNoLuck, ""},
        SearchCase{"ends_at_255th", std::string(249, '-') + "030214\r\nn\r\n",
                   "Picking: " + std::string(249, '-') + "030214\r\n", "n"}),
    CaseName());

TEST(OpenBoardTable, MissingFileEndsTheRun) {
  StartWithTable("");
  try {
    OpenBoardTable("memall.txt");
    FAIL();
  } catch (RunEnded& end) {
    EXPECT_EQ(end.code, kExitFailure);
  }
  FlushOutput();
  EXPECT_EQ(fakeOs.output, "memall.txt is missing!\r\n");
}

TEST(OpenBoardTable, LooksInTheProgramDirectoryOnly) {
  StartWithTable("030214\r\nn\r\n");
  // The table lies in /k7/; an empty ProgramDir leaves the bare name, which must not find it
  // either.
  SetText(ProgramDir, "/other/");
  EXPECT_THROW(OpenBoardTable("fsball.txt"), RunEnded);
  SetText(ProgramDir, "");
  EXPECT_THROW(OpenBoardTable("fsball.txt"), RunEnded);
}

// The 45 characters past the 255th are dropped, not returned as a line of their own. The Ctrl-Z
// after c hides the d, and later reads give empty lines.
TEST(ReadTableLine, CutsLongLinesAndStaysAtTheEnd) {
  StartWithTable(std::string(300, 'a') + "\r\nb\rc\x1a" "d\r\n");
  OpenBoardTable("fsball.txt");
  const std::string expected[] = {std::string(255, 'a'), "b", "c", "", ""};
  for (const std::string& line : expected) {
    ReadTableLine();
    EXPECT_EQ(LineString(), line);
  }
}

}  // namespace

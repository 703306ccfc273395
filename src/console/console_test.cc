/*
 * Tests the console's questions, held output and ends of a run on a fake operating system.
 * StartFakeConsole supplies the input text, and fakeOs records the output, the reads and the file
 * calls. Where the real program would exit, the fake throws RunEnded, so a test can catch the exit
 * code and go on to check what was written.
 */
#include "console.h"

#include <gtest/gtest.h>

#include <string>

#include "../testing/case_name.h"
#include "../testing/fake_console.h"

namespace {

struct NumberCase {
  const char* name;
  std::string input;
  AnswerKind kind;
  // The value expected in Answer, which is 0 for a refused word and at the end of input, because
  // AskNumber clears it before it reads.
  int16_t answer;
};

class AskNumberTest : public testing::TestWithParam<NumberCase> {};

TEST_P(AskNumberTest, ReadsOneAnswer) {
  StartFakeConsole(GetParam().input);
  EXPECT_EQ(AskNumber("Q? "), GetParam().kind);
  EXPECT_EQ(Answer, GetParam().answer);
  FlushOutput();
  // The prompt is flushed before the read, and the empty lines passed over do not bring it up
  // again.
  EXPECT_EQ(fakeOs.output, "Q? ");  // written once, however many lines
}

INSTANTIATE_TEST_SUITE_P(
    Answers, AskNumberTest,
    testing::Values(
        NumberCase{"plain", "7\r\n", kAnswerNumber, 7},
        NumberCase{"blanks_around", "  7  \r\n", kAnswerNumber, 7},
        NumberCase{"empty_lines_first", "\r\n\r\n3\r\n", kAnswerNumber, 3},
        NumberCase{"tab_before_lone_cr", "\t7\r", kAnswerNumber, 7},
        NumberCase{"plus_sign", "+5\r\n", kAnswerNumber, 5},
        NumberCase{"minus_one", "-1\r\n", kAnswerNumber, -1},
        NumberCase{"hex", "$1F\r\n", kAnswerNumber, 31},
        NumberCase{"hex_lower_case_no_line_end", "$1f", kAnswerNumber, 31},
        NumberCase{"minus_hex", "-$10\r\n", kAnswerNumber, -16},
        NumberCase{"largest", "32767\r\n", kAnswerNumber, 32767},
        NumberCase{"smallest", "-32768\r\n", kAnswerNumber, -32768},
        NumberCase{"leading_zeros", "0007\r\n", kAnswerNumber, 7},
        // Out of range is refused, never wrapped: 65537 is not preset 1.
        NumberCase{"just_above_largest", "32768\r\n", kAnswerNotNumber, 0},
        NumberCase{"wraps_to_one", "65537\r\n", kAnswerNotNumber, 0},
        NumberCase{"just_below_smallest", "-32769\r\n", kAnswerNotNumber, 0},
        NumberCase{"eleven_digits", "99999999999\r\n", kAnswerNotNumber, 0},
        // Beyond 32 bits too: 2^32 + 1 and 10^39 + 1 are 1 modulo 2^32.
        NumberCase{"two_to_32_plus_1", "4294967297\r\n", kAnswerNotNumber, 0},
        NumberCase{"minus_two_to_32_plus_1", "-4294967297\r\n",
                   kAnswerNotNumber, 0},
        NumberCase{"hex_two_to_32_plus_1", "$100000001\r\n", kAnswerNotNumber,
                   0},
        NumberCase{"forty_digits",
                   "1000000000000000000000000000000000000001\r\n",
                   kAnswerNotNumber, 0},
        NumberCase{"decimal_point", "2.5\r\n", kAnswerNotNumber, 0},
        NumberCase{"letter", "x\r\n", kAnswerNotNumber, 0},
        NumberCase{"sign_alone", "+\r\n", kAnswerNotNumber, 0},
        NumberCase{"dollar_alone", "$\r\n", kAnswerNotNumber, 0},
        NumberCase{"not_a_hex_digit", "$1G\r\n", kAnswerNotNumber, 0},
        NumberCase{"trailing_letter", "7x\r\n", kAnswerNotNumber, 0},
        NumberCase{"no_input", "", kAnswerEnd, 0},
        NumberCase{"blank_lines_only", "  \r\n\r\n", kAnswerEnd, 0},
        NumberCase{"ctrl_z_first", "\x1a" "7\r\n", kAnswerEnd, 0},
        NumberCase{"ctrl_z_after_blank", " \x1a", kAnswerEnd, 0}),
    CaseName());

TEST(AskNumber, DiscardsTheRestOfTheLine) {
  // The number ends at the blank; the rest up to the CR, " 4", must not be taken as the answer to
  // the next question.
  StartFakeConsole("3 4\r\n5\r\n");
  EXPECT_EQ(AskNumber(""), kAnswerNumber);
  EXPECT_EQ(Answer, 3);
  EXPECT_EQ(AskNumber(""), kAnswerNumber);
  EXPECT_EQ(Answer, 5);
}

TEST(AskNumber, EndOfInputStaysForEveryLaterQuestion) {
  // The Ctrl-Z cuts the block off in front of the 2 and marks the source as ended, so no later
  // question reads on. The literal is split to keep the 2 out of the hex escape.
  StartFakeConsole("1\r\n\x1a" "2\r\n");
  EXPECT_EQ(AskNumber(""), kAnswerNumber);
  EXPECT_EQ(AskNumber(""), kAnswerEnd);
  EXPECT_EQ(AskNumber(""), kAnswerEnd);
  Text line;
  EXPECT_FALSE(AskLine("", line));
  EXPECT_EQ(line.length, 0);
}

// A lone LF is an ordinary character, not a line end: "1\n2" is one line.
TEST(AskNumber, LoneLfDoesNotEndTheLine) {
  // Skipping the rest of the line searches for a CR, so "x\n2" is dropped as one piece and the
  // next answer is 3.
  StartFakeConsole("1 x\n2\r\n3\r\n");
  EXPECT_EQ(AskNumber(""), kAnswerNumber);
  EXPECT_EQ(Answer, 1);
  EXPECT_EQ(AskNumber(""), kAnswerNumber);
  EXPECT_EQ(Answer, 3);
}

// After the CR that ends an answer nothing more is read, so a program on a
// pipe or a terminal shows its next prompt without waiting for more input.
TEST(AskNumber, DoesNotReadAheadPastTheLineEnd) {
  // Both bytes arrive with the first read. A second read here would mean that the code went
  // looking for an LF before the next question needed a byte.
  StartFakeConsole("7\r");
  EXPECT_EQ(AskNumber(""), kAnswerNumber);
  EXPECT_EQ(fakeOs.readCalls, 1);
}

struct LineCase {
  const char* name;
  std::string input;
  std::string first;
  std::string second;
};

class AskLineTest : public testing::TestWithParam<LineCase> {};

TEST_P(AskLineTest, TakesTheLineAsItStands) {
  StartFakeConsole(GetParam().input);
  Text line;
  EXPECT_TRUE(AskLine("", line));
  EXPECT_EQ(std::string(line.chars, line.length), GetParam().first);
  // The second question shows that the first took its own line end and nothing more.
  AskLine("", line);
  EXPECT_EQ(std::string(line.chars, line.length), GetParam().second);
}

// In "a\r\n\nb\r" the first LF belongs to the CR before it and the second starts the next line. In
// the 300-character case 255 characters are kept and 45 dropped, and the following line is still
// read from its start.
INSTANTIATE_TEST_SUITE_P(
    Lines, AskLineTest,
    testing::Values(
        LineCase{"decimal_point_kept", "2.5\r\nnext\r\n", "2.5", "next"},
        LineCase{"blanks_kept", " 2.5 \r\nnext", " 2.5 ", "next"},
        LineCase{"empty_line", "\r\nnext\r\n", "", "next"},
        LineCase{"cr_alone_ends", "a\rb\r", "a", "b"},
        LineCase{"lone_lf_is_a_character", "a\r\n\nb\r", "a", "\nb"},
        LineCase{"cut_at_255", std::string(300, 'z') + "\r\nnext\r\n",
                 std::string(255, 'z'), "next"}),
    CaseName());

TEST(Console, FatalWritesTheMessageAndEnds) {
  StartFakeConsole("");
  try {
    Fatal("No luck, your BIOS is not on my list.");
    // Reached only through the fake's exception; had Fatal returned, FAIL would have ended the
    // test.
    FAIL();
  } catch (RunEnded& end) {
    EXPECT_EQ(end.code, kExitFailure);
  }
  EXPECT_EQ(fakeOs.output, "No luck, your BIOS is not on my list.\r\n");
}

// A file that DOS deletes while it is open would get its entry written back
// when DOS closes it at the end of the run.
TEST(Console, BreakClosesTheFileItRemoves) {
  StartFakeConsole("");
  RemoveOnBreak("bios.tmp", 5);
  try {
    // Calls the handler that StartConsole installed, as a break would.
    fakeOs.breakHandler();
    FAIL();
  } catch (RunEnded& end) {
    EXPECT_EQ(end.code, kExitBreak);
  }
  // The order matters as much as the calls: the handle is closed before the file is removed.
  EXPECT_EQ(fakeOs.fileCalls,
            (std::vector<std::string>{"close 5", "remove bios.tmp"}));
  // Once the file is done with, a break leaves it alone.
  StartFakeConsole("");
  RemoveOnBreak("bios.tmp", 5);
  // A null path disarms the handler. The handle 5 is still passed but must not be closed either.
  RemoveOnBreak(nullptr, 5);
  EXPECT_THROW(fakeOs.breakHandler(), RunEnded);
  EXPECT_EQ(fakeOs.fileCalls, std::vector<std::string>{});
}

TEST(Console, OutputIsHeldUntilInputIsRead) {
  StartFakeConsole("1\r\n");
  WriteString("held");
  // Nothing has gone out yet: the text is below the 1024 bytes at which the console flushes by
  // itself.
  EXPECT_EQ(fakeOs.output, "");
  AskNumber(" prompt: ");
  EXPECT_EQ(fakeOs.output, "held prompt: ");
}

TEST(Console, LongOutputIsWrittenWhole) {
  StartFakeConsole("");
  std::string expected;
  // Written one byte at a time, 3000 bytes fill the buffer of 1024 twice, at 1024 and 2048, and
  // leave 952 for the final flush. A byte lost or repeated at either point would shift the
  // alphabet pattern.
  for (int i = 0; i < 3000; ++i) {
    char c = static_cast<char>('a' + i % 26);
    WriteChars(&c, 1);
    expected += c;
  }
  FlushOutput();
  EXPECT_EQ(fakeOs.output, expected);
}

}  // namespace

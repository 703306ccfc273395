/*
 * Drives the console's questions, output and exits through a fake system that feeds the input and
 * records the output and file calls. StartFakeConsole comes first in each test, as it sets the
 * input and clears what was recorded before. The end of a run arrives as a thrown RunEnded that
 * carries the exit code. Output is held until input is read, the run ends or FlushOutput is
 * called, so tests that do none of the first two flush before they compare.
 */
#include "console.h"

#include <gtest/gtest.h>

#include <string>

#include "../testing/fake_os.h"

namespace {

// The answer is what Answer must hold afterwards: 0 for a refused line and at the end of input.
struct NumberCase {
  std::string input;
  AnswerKind kind;
  int16_t answer;
};

class AskNumberTest : public testing::TestWithParam<NumberCase> {};

TEST_P(AskNumberTest, ReadsOneAnswer) {
  StartFakeConsole(GetParam().input);
  EXPECT_EQ(AskNumber("Q? "), GetParam().kind);
  EXPECT_EQ(Answer, GetParam().answer);
  FlushOutput();
  EXPECT_EQ(fakeOs.output, "Q? ");  // written once, however many lines
}

// A $ marks hex in either case and follows the sign: "-$10" is -16. Blank lines are passed over
// without a new prompt, so "\r\n\r\n3\r\n" answers 3. Ctrl-Z (0x1A) ends the input even with
// digits behind it; its literal is split because "\x1a7" would be read as one escape.
INSTANTIATE_TEST_SUITE_P(
    Answers, AskNumberTest,
    testing::Values(
        NumberCase{"7\r\n", kAnswerNumber, 7},
        NumberCase{"  7  \r\n", kAnswerNumber, 7},
        NumberCase{"\r\n\r\n3\r\n", kAnswerNumber, 3},
        NumberCase{"\t7\r", kAnswerNumber, 7},
        NumberCase{"+5\r\n", kAnswerNumber, 5},
        NumberCase{"-1\r\n", kAnswerNumber, -1},
        NumberCase{"$1F\r\n", kAnswerNumber, 31},
        NumberCase{"$1f", kAnswerNumber, 31},
        NumberCase{"-$10\r\n", kAnswerNumber, -16},
        NumberCase{"32767\r\n", kAnswerNumber, 32767},
        NumberCase{"-32768\r\n", kAnswerNumber, -32768},
        NumberCase{"0007\r\n", kAnswerNumber, 7},
        // Out of range is refused, never wrapped: 65537 is not preset 1.
        NumberCase{"32768\r\n", kAnswerNotNumber, 0},
        NumberCase{"65537\r\n", kAnswerNotNumber, 0},
        NumberCase{"-32769\r\n", kAnswerNotNumber, 0},
        NumberCase{"99999999999\r\n", kAnswerNotNumber, 0},
        NumberCase{"2.5\r\n", kAnswerNotNumber, 0},
        NumberCase{"x\r\n", kAnswerNotNumber, 0},
        NumberCase{"+\r\n", kAnswerNotNumber, 0},
        NumberCase{"$\r\n", kAnswerNotNumber, 0},
        NumberCase{"$1G\r\n", kAnswerNotNumber, 0},
        NumberCase{"7x\r\n", kAnswerNotNumber, 0},
        NumberCase{"", kAnswerEnd, 0},
        NumberCase{"  \r\n\r\n", kAnswerEnd, 0},
        NumberCase{"\x1a" "7\r\n", kAnswerEnd, 0},
        NumberCase{" \x1a", kAnswerEnd, 0}));

// The 4 goes with the first line, so the second question gets 5.
TEST(AskNumber, DiscardsTheRestOfTheLine) {
  StartFakeConsole("3 4\r\n5\r\n");
  EXPECT_EQ(AskNumber(""), kAnswerNumber);
  EXPECT_EQ(Answer, 3);
  EXPECT_EQ(AskNumber(""), kAnswerNumber);
  EXPECT_EQ(Answer, 5);
}

TEST(AskNumber, EndOfInputStaysForEveryLaterQuestion) {
  // The 2 behind the Ctrl-Z must not answer any later question.
  StartFakeConsole("1\r\n\x1a" "2\r\n");
  EXPECT_EQ(AskNumber(""), kAnswerNumber);
  EXPECT_EQ(AskNumber(""), kAnswerEnd);
  EXPECT_EQ(AskNumber(""), kAnswerEnd);
  Text line;
  // For a line, the end of input is a false result; an empty line alone would not tell, since a
  // bare Enter gives one too.
  EXPECT_FALSE(AskLine("", line));
  EXPECT_EQ(line.length, 0);
}

// A lone LF is an ordinary character, not a line end: "1\n2" is one line.
TEST(AskNumber, LoneLfDoesNotEndTheLine) {
  // The first line runs on to the CR, so the 2 is dropped with it and 3 is the next answer.
  StartFakeConsole("1 x\n2\r\n3\r\n");
  EXPECT_EQ(AskNumber(""), kAnswerNumber);
  EXPECT_EQ(Answer, 1);
  EXPECT_EQ(AskNumber(""), kAnswerNumber);
  EXPECT_EQ(Answer, 3);
}

// After the CR that ends an answer nothing more is read, so a program on a
// pipe or a terminal shows its next prompt without waiting for more input.
TEST(AskNumber, DoesNotReadAheadPastTheLineEnd) {
  // The input stops at the CR, so looking for its LF would take a second read.
  StartFakeConsole("7\r");
  EXPECT_EQ(AskNumber(""), kAnswerNumber);
  EXPECT_EQ(fakeOs.readCalls, 1);
}

struct LineCase {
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
  AskLine("", line);
  EXPECT_EQ(std::string(line.chars, line.length), GetParam().second);
}

// Blanks are kept, and an empty line is an answer. Only one LF belongs to a CR: "a\r\n\nb\r" gives
// "a", then "\nb". Of 300 characters 255 are kept and the other 45 dropped, so the next question
// still gets "next".
INSTANTIATE_TEST_SUITE_P(
    Lines, AskLineTest,
    testing::Values(LineCase{"2.5\r\nnext\r\n", "2.5", "next"},
                    LineCase{" 2.5 \r\nnext", " 2.5 ", "next"},
                    LineCase{"\r\nnext\r\n", "", "next"},
                    LineCase{"a\rb\r", "a", "b"},
                    LineCase{"a\r\n\nb\r", "a", "\nb"},
                    LineCase{std::string(300, 'z') + "\r\nnext\r\n",
                             std::string(255, 'z'), "next"}));

TEST(Console, FatalWritesTheMessageAndEnds) {
  StartFakeConsole("");
  try {
    Fatal("No luck, your BIOS is not on my list.");
    // Reached only if Fatal returned, which it must not do.
    FAIL();
  } catch (RunEnded& end) {
    EXPECT_EQ(end.code, kExitFailure);
  }
  // Nothing flushes here, so Fatal itself has to write out the held message.
  EXPECT_EQ(fakeOs.output, "No luck, your BIOS is not on my list.\r\n");
}

TEST(Console, ConfirmAndExitWaitsForOneLineOrReportsBytesThatDidNotTake) {
  const struct {
    bool kept;
    int code;
    std::string after;  // the output after "before\r\n"
  } cases[] = {
      {true, kExitDone,
       "Press [Enter] to continue or [ctrl]+[alt]+[del] to reboot"},
      {false, kExitFailure,
       "Terminated, Win2k/XP users are advised to use DOS/win9x startup "
       "floppy disk!\r\n"},
  };
  for (const auto& c : cases) {
    StartFakeConsole("anything at all\r\n");
    WriteLine("before");
    try {
      ConfirmAndExit(c.kept);
      FAIL();
    } catch (RunEnded& end) {
      EXPECT_EQ(end.code, c.code);
    }
    EXPECT_EQ(fakeOs.output, "before\r\n" + c.after);
  }
}

// A file that DOS deletes while it is open would get its entry written back
// when DOS closes it at the end of the run.
TEST(Console, BreakClosesTheFileItRemoves) {
  StartFakeConsole("");
  // The 5 is just a handle for the fake to record.
  RemoveOnBreak("bios.tmp", 5);
  try {
    // Called directly, as the system would on a break.
    fakeOs.breakHandler();
    FAIL();
  } catch (RunEnded& end) {
    EXPECT_EQ(end.code, kExitBreak);
  }
  EXPECT_EQ(fakeOs.fileCalls,
            (std::vector<std::string>{"close 5", "remove bios.tmp"}));
  // Once the file is done with, a break leaves it alone.
  StartFakeConsole("");
  RemoveOnBreak("bios.tmp", 5);
  // A null name withdraws the file, so the break below makes no file calls.
  RemoveOnBreak(nullptr, 5);
  EXPECT_THROW(fakeOs.breakHandler(), RunEnded);
  EXPECT_EQ(fakeOs.fileCalls, std::vector<std::string>{});
}

TEST(Console, OutputIsHeldUntilInputIsRead) {
  StartFakeConsole("1\r\n");
  WriteString("held");
  EXPECT_EQ(fakeOs.output, "");
  // Asking reads input, which first writes out the held text and the prompt together.
  AskNumber(" prompt: ");
  EXPECT_EQ(fakeOs.output, "held prompt: ");
}

TEST(Console, LongOutputIsWrittenWhole) {
  StartFakeConsole("");
  std::string expected;
  for (int i = 0; i < 3000; ++i) {
    // Neighbouring letters differ, so a lost, doubled or swapped character shows.
    char c = static_cast<char>('a' + i % 26);
    WriteChars(&c, 1);
    expected += c;
  }
  FlushOutput();
  EXPECT_EQ(fakeOs.output, expected);
}

}  // namespace

// The built program on simulated boards: whole outputs, exit codes, final
// CMOS bytes and the order of every CMOS access.
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "../src/testing/case_name.h"
#include "fixtures.h"
#include "run_program.h"

namespace {


// The same usage list and exit code for any word that is no mode; such a
// word is named on standard error, but not /?, which asks for the list.
TEST_F(K7tune, UsageWithoutAKnownMode) {
  // The tail shared by the error lines below; the word itself goes in front of it, so a case
  // spells out only what differs.
  const std::string modes = " is not a mode; the modes are /i /m /d /b, in lower case\n";
  const struct {
    std::vector<std::string> args;
    // Expected on standard error. It stays empty for no word at all, for an empty word and for /?,
    // since none of these names a wrong mode.
    std::string err;
  } cases[] = {
      {{}, ""},
      {{"", ""}, ""},
      {{"/?"}, ""},
      {{"/D"}, "k7tune: /D" + modes},
      {{"/I", "more"}, "k7tune: /I" + modes},
      {{"/x"}, "k7tune: /x" + modes},
      {{"d"}, "k7tune: d" + modes},
      {{"-d"}, "k7tune: -d" + modes},
      {{"/dx"}, "k7tune: /dx" + modes},
      {{"/??"}, "k7tune: /??" + modes},
      // A word of 255 characters: the line is cut, its line end is not.
      {{std::string(300, 'w')},
       "k7tune: " + std::string(255 - 8, 'w') + "\n"},
  };
  // The usage text and exit code 0 are the same for every case; only standard error tells a wrong
  // word from a plain request for the list.
  for (const auto& c : cases) {
    Outcome o = box.Run(c.args, "");
    // A label for failure messages. An empty list has no args[0] to read, and the cut to 8
    // characters keeps the word of 300 letters out of the message.
    std::string where = c.args.empty() ? "none" : c.args[0].substr(0, 8);
    EXPECT_EQ(o.out, kHead + kUsage) << where;
    EXPECT_EQ(o.err, c.err) << where;
    EXPECT_EQ(o.exitCode, 0) << where;
  }
  EXPECT_EQ(box.Trace(), "");  // the usage list touches no CMOS byte
}

TEST_F(K7tune, VersionIsTakenFromTheStampAsItStands) {
  // The stamp has the shape of 05/17/02 with blanks for month and year, a day of 31 and a control
  // character where the second slash belongs. The program must copy the digits' places as they are
  // and check neither them nor the separators.
  box.WriteBoard(StartCmos(), Firmware("  /31\x01  "));
  Outcome o = box.Run({}, "");
  // YY MM DD: the blank year and month first, the separators skipped.
  EXPECT_EQ(o.out.substr(kBanner.size(), 23),
            std::string("\nBios version: ") + "    31" + "\r\n");
}

// Besides the printed table this pins the access pattern: one read per byte, 00 to 7F in rising
// order, and no write. The table is spelled out by hand rather than built from StartCmos(), so a
// change to the start bytes must be made here too.
TEST_F(K7tune, DumpShowsAllOfCmos) {
  const std::string dump =
      "\nCMOS dump\r\n"
      "     00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F \r\n"
      "----------------------------------------------------\r\n"
      "00 - 00 00 00 00 00 00 00 00 00 00 00 00 00 00 11 00 \r\n"
      "10 - 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 \r\n"
      "20 - 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 \r\n"
      "30 - 00 00 00 00 00 00 00 00 00 00 00 00 00 00 0C 2D \r\n"
      "40 - 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 \r\n"
      "50 - 00 00 00 00 00 00 00 4A 31 00 00 00 00 00 00 00 \r\n"
      "60 - 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 \r\n"
      "70 - 06 01 80 00 00 00 00 00 00 00 00 00 00 00 00 EE \r\n";
  std::string reads;
  for (int i = 0; i < 128; ++i) {
    char line[16];
    // The cast matters for bytes from 0x80 up, such as the 80 at 0x72 and the EE at 0x7F: where
    // char is signed they would be widened to a negative int and print as FFFFFF80 and FFFFFFEE.
    snprintf(line, sizeof line, "R %02X %02X\n", i,
             static_cast<unsigned char>(StartCmos()[i]));
    reads += line;
  }
  // Blanks or a tab before the mode and further words after it must make no difference to the
  // dump.
  const std::vector<std::vector<std::string>> argLists = {
      {"/d"}, {" /d"}, {"/d", "x"}, {"\t/d"}};
  for (const auto& args : argLists) {
    // Each comparison below is with the reads of a single run, so the trace of the run before has
    // to go first.
    unlink(box.tracePath().c_str());
    Outcome o = box.Run(args, "");
    EXPECT_EQ(o.out, kHead + dump);
    EXPECT_EQ(o.exitCode, 0);
    EXPECT_EQ(box.Trace(), reads);
  }
  EXPECT_EQ(box.Cmos(), StartCmos());
}

TEST_F(K7tune, FirmwareDumpReplacesBiosBinInTheCurrentDirectory) {
  const std::string firmware = Firmware("05/17/02");
  // Taken before the first run and compared after the last, to show that the dump leaves nothing
  // beside the program and its tables.
  const std::set<std::string> programFiles = Listing(box.programDir());
  // Three starting points: no file, one longer than the 65536-byte image and one shorter. The
  // longer one would show an old tail left behind the new image. The empty string stands for no
  // file and comes first, as later rounds find the image of the round before.
  for (const std::string& before : {std::string(), std::string(70000, 'x'),
                                    std::string(10, 'y')}) {
    if (!before.empty()) WriteFile(box.workDir() + "/bios.bin", before);
    Outcome o = box.Run({"/b"}, "");
    EXPECT_EQ(o.out, kHead);
    EXPECT_EQ(o.exitCode, 0);
    EXPECT_EQ(ReadFile(box.workDir() + "/bios.bin"), firmware);
    // The exact set of names, so that a temporary file left behind fails the test as well.
    EXPECT_EQ(Listing(box.workDir()), std::set<std::string>{"bios.bin"});
  }
  EXPECT_EQ(Listing(box.programDir()), programFiles);
  EXPECT_EQ(box.Trace(), "");
  struct stat st;
  stat((box.workDir() + "/bios.bin").c_str(), &st);
  // The mask can only be read by setting it, so umask(022) hands back the mask that was in force
  // during the runs and leaves 022 in its place. With an old mask of 022 the mode expected is
  // 0644, with 077 it is 0600.
  EXPECT_EQ(st.st_mode & 0777, 0644u & ~static_cast<unsigned>(umask(022)));
}

// bios.bin as a link: the image goes where it points, beside the file
// there, and the link stays.
TEST_F(K7tune, FirmwareDumpThroughALinkWritesWhereItPoints) {
  const std::string stick = box.root() + "/stick";
  mkdir(stick.c_str(), 0755);
  WriteFile(stick + "/bios.bin", "old image\r\n");
  // A relative link counts from the directory that holds it, so this one climbs from the work
  // directory to the root of the box and down into stick.
  ASSERT_EQ(symlink("../stick/bios.bin", (box.workDir() + "/bios.bin").c_str()), 0);
  Outcome o = box.Run({"/b"}, "");
  EXPECT_EQ(o.out, kHead);
  EXPECT_EQ(o.exitCode, 0);
  EXPECT_EQ(ReadFile(stick + "/bios.bin"), Firmware("05/17/02"));
  // The directory the link leads to must hold the image alone, with no helper file left from
  // writing it.
  EXPECT_EQ(Listing(stick), std::set<std::string>{"bios.bin"});
  char to[64];
  ssize_t n = readlink((box.workDir() + "/bios.bin").c_str(), to, sizeof to);
  // readlink adds no terminating zero, so the length must come from n. If bios.bin had become a
  // plain file, readlink would return -1 and the empty string would fail the comparison.
  EXPECT_EQ(std::string(to, n > 0 ? static_cast<size_t>(n) : 0),
            "../stick/bios.bin");
}

// A bios.bin that leads to a table is refused: the table stays, and so
// does the link.
TEST_F(K7tune, FirmwareDumpNeverWritesOverATable) {
  // Read before the run, so that the check afterwards compares the whole table and not just its
  // presence.
  const std::string table = ReadFile(box.programDir() + "/fsball.txt");
  ASSERT_EQ(symlink("../bin/fsball.txt", (box.workDir() + "/bios.bin").c_str()), 0);
  Outcome o = box.Run({"/b"}, "");
  EXPECT_EQ(o.out, kHead + "Could not write bios.bin: it is a table "
                           "(fsball.txt or memall.txt)\r\n");
  // The refusal counts as a failure, although it is reported on standard output like the rest of
  // the dialogue.
  EXPECT_EQ(o.exitCode, 1);
  EXPECT_EQ(ReadFile(box.programDir() + "/fsball.txt"), table);
  char to[64];
  ssize_t n = readlink((box.workDir() + "/bios.bin").c_str(), to, sizeof to);
  EXPECT_EQ(std::string(to, n > 0 ? static_cast<size_t>(n) : 0),
            "../bin/fsball.txt");
}

TEST_F(K7tune, FailedFirmwareDumpKeepsTheOldFile) {
  const std::string image = box.workDir() + "/bios.bin";
  WriteFile(image, "old image");
  // Only the file is read-only; its directory still allows changes, as the unlink and mkdir below
  // need. Putting a new file in its place by renaming would therefore succeed, and the test
  // demands that the old file's own mode be respected instead.
  chmod(image.c_str(), 0444);
  Outcome o = box.Run({"/b"}, "");
  EXPECT_EQ(o.out, kHead + "Could not write bios.bin: Permission denied\r\n");
  EXPECT_EQ(o.exitCode, 1);
  EXPECT_EQ(ReadFile(image), "old image");
  EXPECT_EQ(Listing(box.workDir()), std::set<std::string>{"bios.bin"});

  chmod(image.c_str(), 0644);
  unlink(image.c_str());
  // The second half puts a directory where the image should go. The reason in the message must
  // change with the cause, and again nothing may be left beside it.
  mkdir(image.c_str(), 0755);
  o = box.Run({"/b"}, "");
  EXPECT_EQ(o.out, kHead + "Could not write bios.bin: Is a directory\r\n");
  EXPECT_EQ(o.exitCode, 1);
  EXPECT_EQ(Listing(box.workDir()), std::set<std::string>{"bios.bin"});
}

// One run of the /i dialogue. The input is everything the program will ever read, so a case that
// gives too few lines also tests the end of input at the next question.
struct FsbCase {
  const char* name;
  std::string input;
  std::string dialogue;  // after the list
  int exitCode;
  std::string cmos;      // final CMOS
  // Every access in order, one element per line of the trace, without line ends.
  std::vector<std::string> trace;
};

// The three preset bytes are read to mark the preset in force in the list, so these reads come
// before the first prompt. They open the trace of every case and are the whole of it when nothing
// is chosen.
const std::vector<std::string> kFsbReads = {"R 70 06", "R 71 01", "R 72 80"};

// The first list is taken by value and extended, so kFsbReads itself stays as it is for the next
// case.
std::vector<std::string> Plus(std::vector<std::string> a,
                              const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}


class FsbDialogue : public K7tune, public testing::WithParamInterface<FsbCase> {};

TEST_P(FsbDialogue, ListsChoosesAndWrites) {
  const FsbCase& c = GetParam();
  Outcome o = box.Run({"/i"}, c.input);
  EXPECT_EQ(o.out, kHead + kFsbList + c.dialogue);
  EXPECT_EQ(o.exitCode, c.exitCode);
  EXPECT_EQ(box.Cmos(), c.cmos);
  EXPECT_EQ(box.Trace(), Lines(c.trace));
}

const std::string kPick = std::string(kFsbPrompt);
// For answers that are no number from 0 to 9. A number in that range whose line holds no preset
// gets the NoPreset line instead.
const std::string kRetry = "Please answer with a number from 0 to 9.\r\n";
// A line whose patterns hold no 0 or 1 is no preset.
std::string NoPreset(char number) {
  // The std::string has to come first: a literal plus a char would be pointer arithmetic, not
  // text.
  return std::string("Preset ") + number +
         " changes nothing; please answer with another number.\r\n";
}

// A change has a fixed order: the old checksum is read, low byte first, then the three bytes are
// written, then the checksum, high byte first, and 0x70 is read back as proof. The checksum moves
// by the difference of the bytes: long_name_cut clears 06, 01 and 80, so 0C2D - 87 = 0BA6. A $
// marks a hexadecimal answer. Input that ends at the confirmation still leaves the change made and
// the exit code 0. In ctrl_z the literal is split because \x1a1 would be read as one longer
// escape.
INSTANTIATE_TEST_SUITE_P(
    Answers, FsbDialogue,
    testing::Values(
        // 06 01 80 -> 00 01 80: checksum 0C2D - 06 = 0C27.
        FsbCase{"first", "1\r\n\r\n",
                kPick + "Seting FSB to 100MHz\r\n" + kConfirm, 0,
                Changed({{0x70, 0x00}, {0x3E, 0x0C}, {0x3F, 0x27}}),
                Plus(kFsbReads, {"R 3F 2D", "R 3E 0C", "W 70 00", "W 71 01",
                                 "W 72 80", "W 3E 0C", "W 3F 27", "R 70 00"})},
        // The preset in force is written again; the checksum stays.
        FsbCase{"in_force", "2\r\n\r\n",
                kPick + "Seting FSB to 133MHz\r\n" + kConfirm, 0, StartCmos(),
                Plus(kFsbReads, {"R 3F 2D", "R 3E 0C", "W 70 06", "W 71 01",
                                 "W 72 80", "W 3E 0C", "W 3F 2D", "R 70 06"})},
        // 86 01 00: bit 7 moves from 0x72 to 0x70, the sum stays 0C2D.
        FsbCase{"third_pattern", "$3\r\n",
                kPick + "Seting FSB to Turbo\r\n" + kConfirm, 0,
                Changed({{0x70, 0x86}, {0x72, 0x00}}),
                Plus(kFsbReads, {"R 3F 2D", "R 3E 0C", "W 70 86", "W 71 01",
                                 "W 72 00", "W 3E 0C", "W 3F 2D", "R 70 86"})},
        FsbCase{"long_name_cut", "6\r\n",
                kPick + "Seting FSB to LongName\r\n" + kConfirm, 0,
                Changed({{0x70, 0x00}, {0x71, 0x00}, {0x72, 0x00},
                         {0x3E, 0x0B}, {0x3F, 0xA6}}),
                Plus(kFsbReads, {"R 3F 2D", "R 3E 0C", "W 70 00", "W 71 00",
                                 "W 72 00", "W 3E 0B", "W 3F A6", "R 70 00"})},
        FsbCase{"none", "0\r\n", kPick + "Exiting..\r\n", 0, StartCmos(),
                kFsbReads},
        FsbCase{"end_of_input", "", kPick + "Exiting..\r\n", 0, StartCmos(),
                kFsbReads},
        FsbCase{"ctrl_z", "\x1a" "1\r\n", kPick + "Exiting..\r\n", 0,
                StartCmos(), kFsbReads},
        // Refused answers are asked again; nothing is written for them.
        FsbCase{"refused_then_none", "10\r\n65537\r\nx\r\n-1\r\n2.5\r\n0\r\n",
                kPick + kRetry + kPick + kRetry + kPick + kRetry + kPick +
                    kRetry + kPick + kRetry + kPick + "Exiting..\r\n",
                0, StartCmos(), kFsbReads},
        // Each of these is 1 modulo 2^32 (but for its sign).
        FsbCase{"refused_beyond_32_bits",
                "4294967297\r\n-4294967297\r\n$100000001\r\n"
                "1000000000000000000000000000000000000001\r\n0\r\n",
                kPick + kRetry + kPick + kRetry + kPick + kRetry + kPick +
                    kRetry + kPick + "Exiting..\r\n",
                0, StartCmos(), kFsbReads},
        FsbCase{"refused_then_end", "10\r\n",
                kPick + kRetry + kPick + "Exiting..\r\n", 0, StartCmos(),
                kFsbReads},
        // The blank line and those of x alone (4, 5, 7, 8) are asked again,
        // like an answer not listed.
        FsbCase{"fillers_refused", "4\r\n5\r\n7\r\n8\r\n0\r\n",
                kPick + NoPreset('4') + kPick + NoPreset('5') + kPick +
                    NoPreset('7') + kPick + NoPreset('8') + kPick +
                    "Exiting..\r\n",
                0, StartCmos(), kFsbReads},
        FsbCase{"filler_then_preset", "5\r\n1\r\n\r\n",
                kPick + NoPreset('5') + kPick + "Seting FSB to 100MHz\r\n" +
                    kConfirm,
                0, Changed({{0x70, 0x00}, {0x3E, 0x0C}, {0x3F, 0x27}}),
                Plus(kFsbReads, {"R 3F 2D", "R 3E 0C", "W 70 00", "W 71 01",
                                 "W 72 80", "W 3E 0C", "W 3F 27", "R 70 00"})}),
    CaseName());

// A 0 or 1 past a pattern's eighth character counts for nothing; the
// lines past the end of a short section are empty. Only a preset that sets
// or clears a bit carries the mark or is written.
TEST_F(K7tune, LinesThatKeepEveryBitAreNoPresets) {
  // The section ends after two lines, so numbers 3 to 9 have none. Long has its only 0 and 1 at
  // the ninth place of each pattern. Top sets the highest bit of the third byte, which is already
  // set in 80, so it matches the board and gets the mark.
  box.InstallTable("fsball.txt",
                   "[020517] short\r\n"
                   "Long xxxxxxxx1 xxxxxxxx0 xxxxxxxx1\r\n"
                   "Top xxxxxxxx xxxxxxxx 1xxxxxxx\r\n");
  // Answers 1, 3 and 9 are refused in turn and asked again, then 2 is taken and the blank line
  // confirms it.
  Outcome o = box.Run({"/i"}, "1\r\n3\r\n9\r\n2\r\n\r\n");
  EXPECT_EQ(o.out, kHead +
                       "Picking: [020517] short\r\n"
                       "1. Long\r\n2. Top <-\r\n3. \r\n4. \r\n5. \r\n"
                       "6. \r\n7. \r\n8. \r\n9. \r\n" +
                       kPick + NoPreset('1') + kPick + NoPreset('3') + kPick +
                       NoPreset('9') + kPick + "Seting FSB to Top\r\n" +
                       kConfirm);
  EXPECT_EQ(o.exitCode, 0);
  EXPECT_EQ(box.Cmos(), StartCmos());
  // The final bytes equal the start bytes, so only the trace can show that Top was really written
  // and that the three refusals before it wrote nothing.
  EXPECT_EQ(box.Trace(),
            Lines(Plus(kFsbReads, {"R 3F 2D", "R 3E 0C", "W 70 06", "W 71 01",
                                   "W 72 80", "W 3E 0C", "W 3F 2D",
                                   "R 70 06"})));
}

TEST_F(K7tune, FsbWriteThatDoesNotTakeIsReported) {
  // With its file read-only the simulated board drops the writes: they still appear in the trace,
  // but reading 0x70 back gives the old 06 instead of 00, which is how the program notices.
  chmod((box.boardDir() + "/cmos.bin").c_str(), 0444);
  Outcome o = box.Run({"/i"}, "1\r\n");
  EXPECT_EQ(o.out, kHead + kFsbList + kPick +
                       "Seting FSB to 100MHz\r\n"
                       "Terminated, Win2k/XP users are advised to use "
                       "DOS/win9x startup floppy disk!\r\n");
  EXPECT_EQ(o.exitCode, 1);
  EXPECT_EQ(box.Cmos(), StartCmos());
  EXPECT_EQ(box.Trace(),
            Lines(Plus(kFsbReads, {"R 3F 2D", "R 3E 0C", "W 70 00", "W 71 01",
                                   "W 72 80", "W 3E 0C", "W 3F 27",
                                   "R 70 06"})));
}

TEST_F(K7tune, ShiftKeyChoosesTheFsbDialogueOnlyWithoutAMode) {
  const std::string keyboard = box.boardDir() + "/keyboard.bin";
  const std::string list = kFsbList + kPick + "Exiting..\r\n";
  // Either of the bits 0x01 and 0x02 is enough to choose the dialogue. 0xFC sets all the other
  // bits at once and must not. The case with /x shows that an unknown word counts as no mode here.
  const struct {
    int flags;
    std::vector<std::string> args;
    std::string after;  // output after the version line
  } cases[] = {
      {0x02, {}, list},         {0x01, {}, list},
      {0x03, {"/x"}, list},     {0x04, {}, kUsage},
      {0x40, {}, kUsage},       {0xFC, {}, kUsage},
  };
  for (const auto& c : cases) {
    WriteFile(keyboard, std::string(1, static_cast<char>(c.flags)));
    Outcome o = box.Run(c.args, "0\r\n");
    EXPECT_EQ(o.out, kHead + c.after) << c.flags;
    // /x with Shift held runs the dialogue: nothing to say about the word.
    EXPECT_EQ(o.err, "") << c.flags;
    EXPECT_EQ(o.exitCode, 0);
  }
  // With Shift held, a known mode still wins: /m asks its own first question and does not list the
  // FSB presets.
  WriteFile(keyboard, "\x02");
  Outcome o = box.Run({"/m"}, "");
  EXPECT_EQ(o.out, kHead + "Picking: [020517] test board\r\n" + kMemPrompts[0] +
                       "Exiting..\r\n");
}

// One run of the /m dialogue. The final CMOS serves twice: it is compared with the board, and the
// bytes expected in the trace are taken from it.
struct MemCase {
  const char* name;
  std::string input;
  std::string dialogue;
  std::string cmos;
  // Cannot be told from the CMOS alone: old_bytes_back makes all its writes and yet ends with the
  // start bytes.
  bool written;
};

class MemoryDialogue : public K7tune,
                       public testing::WithParamInterface<MemCase> {};

TEST_P(MemoryDialogue, AsksFourTimingsAndWrites) {
  const MemCase& c = GetParam();
  Outcome o = box.Run({"/m"}, c.input);
  EXPECT_EQ(o.out, kHead + "Picking: [020517] test board\r\n" + c.dialogue);
  EXPECT_EQ(o.exitCode, 0);
  EXPECT_EQ(box.Cmos(), c.cmos);
  // Both timing bytes and the old checksum are read before the first question, so these four reads
  // are there even when the input ends at once.
  std::vector<std::string> trace = {"R 57 4A", "R 58 31", "R 3F 2D", "R 3E 0C"};
  if (c.written) {
    // The bytes, the checksum, then the bytes read back.
    const char* const kinds[6] = {"W 57", "W 58", "W 3E", "W 3F", "R 57", "R 58"};
    // Where in the expected CMOS the value of each access stands, in step with kinds. The
    // read-back must give the new bytes, so 0x57 and 0x58 appear twice.
    const int indexes[6] = {0x57, 0x58, 0x3E, 0x3F, 0x57, 0x58};
    for (int i = 0; i < 6; ++i) {
      char line[8];
      // Seven characters and the terminator fill the buffer exactly, as in W 58 B3. Without the
      // cast a signed B3 would print as FFFFFFB3 and be cut to a wrong value.
      snprintf(line, sizeof line, "%s %02X", kinds[i],
               static_cast<unsigned char>(c.cmos[indexes[i]]));
      trace.push_back(line);
    }
  }
  EXPECT_EQ(box.Trace(), Lines(trace));
}


// The 16 bits are 0x57 followed by 0x58. A sits in bits 13-12, B in 10-9, C in 7-6 and D in 1-0;
// the rest must survive. From 4A31, codes 2, 1, 2, 3 set bits 13, 7 and 1 and give 6AB3. In
// refused_answers $5 is accepted as 5, but 2.50 and a 2.5 with a blank before it are refused, so
// the third answer must match as text. Input that ends before the fourth answer writes nothing.
INSTANTIATE_TEST_SUITE_P(
    Answers, MemoryDialogue,
    testing::Values(
        // 4A31 with A=2 (4), B=1 (7), C=2 (2.5), D=3: 6AB3; checksum
        // 0C2D - 4A - 31 + 6A + B3 = 0CCF.
        MemCase{"all_fields", "4\r\n7\r\n2.5\r\n3\r\n\r\n",
                kAllPrompts + kConfirm,
                Changed({{0x57, 0x6A}, {0x58, 0xB3}, {0x3E, 0x0C}, {0x3F, 0xCF}}),
                true},
        // 3, 6, 0, 0 are code 0 for every field:
        // 0100 1010 0011 0001 -> 0100 1000 0011 0000 = 4830; 0C2D - 3 = 0C2A.
        MemCase{"all_zero_codes", "3\r\n6\r\n0\r\n0\r\n",
                kAllPrompts + kConfirm,
                Changed({{0x57, 0x48}, {0x58, 0x30}, {0x3E, 0x0C}, {0x3F, 0x2A}}),
                true},
        // Answers that give the old bytes write the old bytes back.
        // 4A31: A=00 (3), B=01 (7), C=00 (0), D=01 (1).
        MemCase{"old_bytes_back", "3\r\n7\r\n0\r\n1\r\n", kAllPrompts + kConfirm,
                StartCmos(), true},
        MemCase{"refused_answers", "5\r\n2\r\n8\r\n$5\r\n2.50\r\n 2.5\r\n2\r\n4\r\n3\r\n",
                kMemPrompts[0] + "Please answer 2, 3 or 4.\r\n" + kMemPrompts[0] +
                    kMemPrompts[1] + "Please answer 4, 5, 6 or 7.\r\n" +
                    kMemPrompts[1] + kMemPrompts[2] +
                    "Please answer 0, 2, 2.5 or 3.\r\n" + kMemPrompts[2] +
                    "Please answer 0, 2, 2.5 or 3.\r\n" + kMemPrompts[2] +
                    kMemPrompts[3] + "Please answer 0, 1, 2 or 3.\r\n" +
                    kMemPrompts[3] + kConfirm,
                // A=1 (2), B=2 (5), C=1 (2), D=3: 0101 1100 0111 0011 = 5C73;
                // 0C2D - 4A - 31 + 5C + 73 = 0C81.
                Changed({{0x57, 0x5C}, {0x58, 0x73}, {0x3E, 0x0C}, {0x3F, 0x81}}),
                true},
        // 2 and 3 modulo 2^32.
        MemCase{"refused_beyond_32_bits", "4294967298\r\n$100000003\r\n",
                kMemPrompts[0] + "Please answer 2, 3 or 4.\r\n" +
                    kMemPrompts[0] + "Please answer 2, 3 or 4.\r\n" +
                    kMemPrompts[0] + "Exiting..\r\n",
                StartCmos(), false},
        MemCase{"end_before_last", "4\r\n7\r\n2.5\r\n",
                kAllPrompts + "Exiting..\r\n", StartCmos(), false},
        MemCase{"end_at_cas", "4\r\n7\r\n", kMemPrompts[0] + kMemPrompts[1] +
                    kMemPrompts[2] + "Exiting..\r\n", StartCmos(), false},
        MemCase{"end_at_once", "", kMemPrompts[0] + "Exiting..\r\n",
                StartCmos(), false}),
    CaseName());

// Unlike the FSB change, this one reads both of its bytes back. They still hold 4A and 31 instead
// of 6A and B3, so the failure line replaces the confirmation prompt and the last input line is
// never asked for.
TEST_F(K7tune, MemoryWriteThatDoesNotTakeIsReported) {
  chmod((box.boardDir() + "/cmos.bin").c_str(), 0444);
  Outcome o = box.Run({"/m"}, "4\r\n7\r\n2.5\r\n3\r\n\r\n");
  EXPECT_EQ(o.out, kHead + "Picking: [020517] test board\r\n" + kAllPrompts +
                       "Terminated, Win2k/XP users are advised to use "
                       "DOS/win9x startup floppy disk!\r\n");
  EXPECT_EQ(o.exitCode, 1);
  EXPECT_EQ(box.Cmos(), StartCmos());
  EXPECT_EQ(box.Trace(),
            Lines({"R 57 4A", "R 58 31", "R 3F 2D", "R 3E 0C", "W 57 6A",
                   "W 58 B3", "W 3E 0C", "W 3F CF", "R 57 4A", "R 58 31"}));
}

// A table may be missing, hold only another BIOS, or hold the right digits without the brackets
// that make a section head. In each case the run must end before it even reads CMOS.
TEST_F(K7tune, TableFailuresEndBeforeAnyCmosAccess) {
  const struct {
    const char* mode;
    const char* table;
    std::string content;  // empty: no such file
    std::string message;
  } cases[] = {
      {"/i", "fsball.txt", "", "fsball.txt is missing!\r\n"},
      {"/m", "memall.txt", "", "memall.txt is missing!\r\n"},
      {"/i", "fsball.txt", "[920101]\r\nx\r\n",
       "No luck, your BIOS is not on my list.\r\n"},
      {"/m", "memall.txt", "020517\r\n",
       "No luck, your BIOS is not on my list.\r\n"},
  };
  for (const auto& c : cases) {
    std::string path = box.programDir() + "/" + c.table;
    // The table installed by the fixture or by an earlier case goes first, so that an empty
    // content really means no file.
    unlink(path.c_str());
    if (!c.content.empty()) box.InstallTable(c.table, c.content);
    Outcome o = box.Run({c.mode}, "1\r\n");
    EXPECT_EQ(o.out, kHead + c.message);
    EXPECT_EQ(o.exitCode, 1);
    EXPECT_EQ(box.Trace(), "");
  }
  // A directory where the table should be is no table.
  unlink((box.programDir() + "/fsball.txt").c_str());
  // Opening a directory for reading can succeed, so this case needs the same message as a missing
  // file and not one about an unlisted BIOS.
  mkdir((box.programDir() + "/fsball.txt").c_str(), 0755);
  EXPECT_EQ(box.Run({"/i"}, "").out, kHead + "fsball.txt is missing!\r\n");
}

// Tables copied off a DOS disk keep their upper-case names. The name as
// written comes first; besides it only its upper-case form is looked for.
TEST_F(K7tune, TablesUnderTheirDosNamesAreFound) {
  const std::string dir = box.programDir() + "/";
  const std::string fsbList = kHead + kFsbList + kPick + "Exiting..\r\n";
  const std::string memAsk =
      kHead + "Picking: [020517] test board\r\n" + kMemPrompts[0] +
      "Exiting..\r\n";
  // From here on only the upper-case names exist, so both modes have to fall back to them.
  ASSERT_EQ(rename((dir + "fsball.txt").c_str(), (dir + "FSBALL.TXT").c_str()), 0);
  ASSERT_EQ(rename((dir + "memall.txt").c_str(), (dir + "MEMALL.TXT").c_str()), 0);
  EXPECT_EQ(box.Run({"/i"}, "0\r\n").out, fsbList);
  EXPECT_EQ(box.Run({"/m"}, "").out, memAsk);
  // Both there: the name as written.
  box.InstallTable("fsball.txt", kFsbTable);
  // This table does not list the board's BIOS, so picking it by mistake would show up as the line
  // about no luck instead of the list.
  box.InstallTable("FSBALL.TXT", "[920101]\r\nx\r\n");
  EXPECT_EQ(box.Run({"/i"}, "0\r\n").out, fsbList);
  // Neither name: the line as ever, whatever other case is there.
  unlink((dir + "fsball.txt").c_str());
  // With the lower-case file gone and the upper-case one renamed, only a mixed-case name is left,
  // and that must not be found.
  ASSERT_EQ(rename((dir + "FSBALL.TXT").c_str(), (dir + "Fsball.txt").c_str()), 0);
  // The runs above have read CMOS; without this the check for an empty trace below would see their
  // reads.
  unlink(box.tracePath().c_str());
  Outcome o = box.Run({"/i"}, "0\r\n");
  EXPECT_EQ(o.out, kHead + "fsball.txt is missing!\r\n");
  EXPECT_EQ(o.exitCode, 1);
  EXPECT_EQ(box.Trace(), "");
}

TEST_F(K7tune, RenamedProgramFindsItsTables) {
  // The same tables must be found when the program file is called k7: neither their names nor
  // their place may depend on the program's own name.
  box.InstallProgram("k7");
  Outcome o = box.Run({"/i"}, "0\r\n");
  EXPECT_EQ(o.out, kHead + kFsbList + kPick + "Exiting..\r\n");
}

TEST_F(K7tune, BadBoardIsReportedBeforeAnything) {
  const std::string cmos = box.boardDir() + "/cmos.bin";
  const std::string firmware = box.boardDir() + "/firmware.bin";
  const std::string keyboard = box.boardDir() + "/keyboard.bin";
  // Contents for the three board files, whose paths are held by the outer variables of the same
  // names. An empty string is a file of no bytes, which is why a missing one needs the mark "-".
  const struct {
    std::string cmos, firmware, keyboard;  // "-" for no such file
    std::string err;
  } cases[] = {
      {"-", Firmware("05/17/02"), "-", "k7tune: " + cmos + ": missing\n"},
      {std::string(127, '\0'), Firmware("05/17/02"), "-",
       "k7tune: " + cmos + ": must be 128 bytes, is 127\n"},
      {StartCmos(), "-", "-", "k7tune: " + firmware + ": missing\n"},
      {StartCmos(), std::string(65537, '\0'), "-",
       "k7tune: " + firmware + ": must be 65536 bytes, is 65537\n"},
      {StartCmos(), Firmware("05/17/02"), "",
       "k7tune: " + keyboard + ": must be 1 bytes, is 0\n"},
  };
  for (const auto& c : cases) {
    // All three files are set anew for each case, so the fault of one case cannot linger into the
    // next. Only the first pair names its type; the other two take it over.
    for (const auto& [path, content] :
         {std::pair{cmos, c.cmos}, {firmware, c.firmware}, {keyboard, c.keyboard}}) {
      unlink(path.c_str());
      if (content != "-") WriteFile(path, content);
    }
    Outcome o = box.Run({"/d"}, "");
    EXPECT_EQ(o.err, c.err);
    // Not even the banner may appear: the board is checked before the program prints anything.
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.exitCode, 1);
  }
}

// A break at a prompt ends the run at once with 255 and writes nothing.
TEST_F(K7tune, BreakAtAPromptEndsTheRun) {
  for (int sig : {SIGINT, SIGTERM}) {
    for (const char* mode : {"/i", "/m"}) {
      // The search for a write at the end must see this run alone.
      unlink(box.tracePath().c_str());
      int input;
      pid_t pid = box.Start({mode}, input);
      // For /m two answers go in first, so that the break falls in the middle of the dialogue, at
      // the third question; /i is broken off at its only question before the confirmation.
      std::string answers = std::string(mode) == "/m" ? "4\r\n7\r\n" : "";
      if (write(input, answers.data(), answers.size()) < 0) FAIL();
      std::string prompt = std::string(mode) == "/m" ? kMemPrompts[2] : kPick;
      // The result is only kept here and asserted after the signal and the wait, so the child is
      // ended and collected even if the prompt never came. The input stays open until then, as
      // closing it would end the dialogue by end of input instead of by the break.
      bool shown = box.AwaitOutputEnding(prompt);
      kill(pid, sig);
      Outcome o = box.Wait(pid);
      close(input);
      ASSERT_TRUE(shown) << mode << ": the prompt never came";
      EXPECT_EQ(o.exitCode, 255) << mode << " " << sig;
      // The assertion on shown has to come before this: with output shorter than the prompt the
      // subtraction would wrap around and substr would throw.
      EXPECT_EQ(o.out.substr(o.out.size() - prompt.size()), prompt);
      EXPECT_EQ(box.Cmos(), StartCmos());
      // Reads are allowed, since both modes read CMOS before they ask; only a write would be
      // wrong.
      EXPECT_EQ(box.Trace().find('W'), std::string::npos);
    }
  }
}

}  // namespace

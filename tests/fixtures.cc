/*
 * Builds the exact texts, table files, CMOS images and access traces that the end-to-end tests
 * compare program runs with. StartCmos() is the board they begin from: Changed() derives other
 * boards from it, and the marks in the expected FSB list hold for its bytes only. Strings joined
 * from other strings stand below them, because initialisation within one file runs from top to
 * bottom.
 */
#include "fixtures.h"

#include <dirent.h>
#include <signal.h>
#include <string.h>

#include "version.h"

const std::string kBanner =
    "k7tune v" K7TUNE_VERSION
    " by its two authors (for ECS K7S5A boards only)\r\n"
    "Greetings to all the members of the K7S5A owners' web forum!\r\n"
    "Free software under the GNU GPL version 2, see gpl.txt\r\n";
const std::string kHead = kBanner + "\nBios version: 020517\r\n";
// Compared byte for byte, so the leading LF before CR has to stay in that order.
const std::string kUsage =
    "\n\r  /i - run FSB settings\r\n"
    "  /m - memory settings(expert mode!)\r\n"
    "  /d - dump cmos memory\r\n"
    "  /b - dump BIOS at 0xF000\r\n";
const std::string kConfirm =
    "Press [Enter] to continue or [ctrl]+[alt]+[del] to reboot";

const std::string kFsbTable =
    "; presets for the tests\r\n"
    "[920101] another board\r\n"
    "Other 11111111 11111111\r\n"
    "[020517] test board\r\n"
    "100MHz 0xx00000 xxxxxxxx\r\n"
    "133MHz 0xx00110 xxxxxxx1\r\n"
    "Turbo 1xxxxxxx xxxxxxxx 00000000\r\n"
    "\r\n"
    "Same xxxxxxxx xxxxxxxx xxxxxxxx\r\n"
    "LongName12 00000000 00000000 00000000\r\n"
    "7 x x x\r\n"
    "8 x x x\r\n"
    "Nine 0xxxxxxx\r\n"
    "Ten 11111111 11111111 11111111\r\n";
// Follows from kFsbTable and the start bytes 06 01 80. Row 2 is marked because 0xx00110 fits 06
// (00000110) and xxxxxxx1 fits 01; row 9 because bit 7 of 06 is clear. Row 5, all x, gets no mark.
// The blank row keeps its number, LongName12 is cut to eight characters, and the tenth row is left
// out.
const std::string kFsbList =
    "Picking: [020517] test board\r\n"
    "1. 100MHz\r\n"
    "2. 133MHz <-\r\n"
    "3. Turbo\r\n"
    "4. \r\n"
    "5. Same\r\n"
    "6. LongName\r\n"
    "7. 7\r\n"
    "8. 8\r\n"
    "9. Nine <-\r\n";
const char kFsbPrompt[] = "Set FSB(0=none): ";

const std::string kMemTable =
    "; timing layout for the tests\r\n"
    "[020517] test board\r\n"
    "xxAAxBBxCCxxxxDD\r\n"
    "AAAAAAAAAAAAAAAA\r\n";
const std::string kMemPrompts[] = {
    "RAS Precharge time(2, 3, 4): ", "RAS Active time(4, 5, 6, 7): ",
    "CAS Latency(0=SPD, 2, 2.5, 3): ",
    "DRAM Timing(Configuration 0=SAFE, 1=NORMAL, 2=FAST, 3=ULTRA): "};

// FSB bytes 06 01 80, timing word 4A31, checksum 0C2D.
std::string StartCmos() {
  // Tests search the dump text for some of these values, such as "0C 2D" in row 30 and "00 EE" at
  // the end of row 70, so a change here must be carried there.
  return CmosWith({{0x0E, 0x11}, {0x3E, 0x0C}, {0x3F, 0x2D}, {0x57, 0x4A},
                   {0x58, 0x31}, {0x70, 0x06}, {0x71, 0x01}, {0x72, 0x80},
                   {0x7F, 0xEE}});
}

std::string Lines(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\n";
  return s;
}

std::set<std::string> Listing(const std::string& dir) {
  std::set<std::string> names;
  DIR* d = opendir(dir.c_str());
  while (dirent* e = readdir(d))
    if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
      names.insert(e->d_name);
  closedir(d);
  return names;
}

const std::string kAllPrompts =
    kMemPrompts[0] + kMemPrompts[1] + kMemPrompts[2] + kMemPrompts[3];

// The checksum is not recomputed: a test that expects 0x70 to go from 06 to 00 must also pass 0x3F
// as 27, which is 2D less 6.
std::string Changed(std::initializer_list<std::pair<int, int>> bytes) {
  std::string cmos = StartCmos();
  for (const auto& b : bytes) cmos[b.first] = static_cast<char>(b.second);
  return cmos;
}

const std::string kCmosTitle =
    "k7cmos v" K7TUNE_VERSION
    " saves, compares and restores CMOS (ECS K7S5A boards only)\r\n";
const std::string kCmosUsage =
    "\r\n"
    "  /s FILE         - save CMOS to FILE\r\n"
    "  /c FILE [FILE2] - compare FILE with CMOS, or with FILE2\r\n"
    "  /r FILE         - restore CMOS from FILE\r\n"
    "  /t              - check fsball.txt and memall.txt on this board\r\n"
    "  /l              - learn the sections step by step, a dump per boot\r\n"
    "  /l fsb FILE...  - learn an fsball.txt section from dumps, one per FSB\r\n"
    "  /l mem FILE...  - learn a memall.txt template from dumps named A2..D3\r\n";

std::string Reads(const std::string& cmos, int first, int last, int skip) {
  std::string reads;
  for (int i = first; i <= last; ++i) {
    if (i == skip) continue;
    char line[16];
    // Without the cast, a byte such as 80 could be sign-extended and print as FFFFFF80.
    snprintf(line, sizeof line, "R %02X %02X\n", i,
             static_cast<unsigned char>(cmos[i]));
    reads += line;
  }
  return reads;
}

std::string SavedDump(const std::string& cmos, const std::string& version) {
  std::string text = "Bios version: " + version +
                     "\r\n\nCMOS dump\r\n     "
                     "00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F \r\n" +
                     std::string(52, '-');
  for (int i = 0; i < 128; ++i) {
    char cell[8];
    if (i % 16 == 0) {
      // The row start is seven characters, so with its NUL it fills the buffer exactly. Each row
      // opens with the line break that ends the line above, which is why the dashes have none and
      // the return adds the last one.
      snprintf(cell, sizeof cell, "\r\n%02X - ", i);
      text += cell;
    }
    snprintf(cell, sizeof cell, "%02X ", static_cast<unsigned char>(cmos[i]));
    text += cell;
  }
  return text + "\r\n";
}

std::string NoSectionLine(const std::string& program, const std::string& version) {
  return program + ": " + version +
         " has no section: the boot floppy learns one, or k7cmos /l by hand\n";
}

#ifdef __SANITIZE_ADDRESS__
const bool kProgramsUnderSanitizer = true;
#else
const bool kProgramsUnderSanitizer = false;
#endif

namespace {
std::vector<Signal> SweptSignals() {
  std::vector<Signal> signals = {
      {"SIGINT", SIGINT, true},     {"SIGTERM", SIGTERM, true},
      {"SIGHUP", SIGHUP, true},     {"SIGQUIT", SIGQUIT, true},
      {"SIGUSR1", SIGUSR1, false},  {"SIGALRM", SIGALRM, false},
      {"SIGPWR", SIGPWR, false},
      // Real-time signals by number: the C library keeps 32 and 33 for
      // itself, and the kernel's set runs to 64.
      {"32", 32, false},            {"33", 33, false},
      {"64", 64, false},
  };
  // Each signal added here costs the restore test another 227 runs, one per CMOS access.
  if (!kProgramsUnderSanitizer)
    for (int sig : {SIGILL, SIGTRAP, SIGBUS, SIGFPE, SIGSEGV, SIGSYS})
      signals.push_back({std::to_string(sig), sig, false});
  return signals;
}
}  // namespace

const std::vector<Signal> kSignals = SweptSignals();

void ExpectEndBy(const Signal& s, const Outcome& o, const std::string& where) {
  // Signal 32, for example, must give signal 32 and exit code 160, while SIGINT must give signal 0
  // and 255.
  EXPECT_EQ(o.signal, s.isBreak ? 0 : s.number) << where;
  EXPECT_EQ(o.exitCode, s.isBreak ? 255 : 128 + s.number) << where;
}

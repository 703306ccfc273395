// What the end-to-end tests share: the expected texts, the test tables, the
// starting board and a fixture that installs them in a sandbox.
#ifndef K7TUNE_TESTS_FIXTURES_H
#define K7TUNE_TESTS_FIXTURES_H

#include <gtest/gtest.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "run_program.h"

extern const std::string kBanner;
extern const std::string kHead;
extern const std::string kUsage;
extern const std::string kConfirm;
extern const std::string kFsbTable;
extern const std::string kFsbList;
extern const char kFsbPrompt[];
extern const std::string kMemTable;
extern const std::string kMemPrompts[];
extern const std::string kAllPrompts;  // the four, as one text
extern const std::string kCmosTitle;  // k7cmos's first line
extern const std::string kCmosUsage;
// The line on standard error after a table without a section for the
// version: where one is learned.
std::string NoSectionLine(const std::string& program, const std::string& version);
std::string StartCmos();
// StartCmos() with the given index/value pairs changed.
std::string Changed(std::initializer_list<std::pair<int, int>> bytes);
std::string Lines(const std::vector<std::string>& lines);
// The lines "R II VV" of the trace for reading first..last of cmos, but
// the index skip (-1 for none).
std::string Reads(const std::string& cmos, int first, int last, int skip = -1);
// What k7cmos /s writes for a board with these bytes and version.
std::string SavedDump(const std::string& cmos,
                      const std::string& version = "020517");
// Every name in dir, hidden ones too: a temporary file's starts with a dot.
std::set<std::string> Listing(const std::string& dir);

// The signals a run is broken off by in the tests: the breaks, and others
// whose default action ends a process, those of a fault among them (sent
// from outside; not in the sanitizer build, which leaves them unheld).
struct Signal {
  std::string name;  // as K7TUNE_SIM_FAULT takes it
  int number;
  bool isBreak;
};
extern const std::vector<Signal> kSignals;
// The programs under test are built with AddressSanitizer (as the tests).
extern const bool kProgramsUnderSanitizer;
// A break ends the run with exit code 255; any other signal kills it, as it
// would have at once if nothing had held it back.
void ExpectEndBy(const Signal& s, const Outcome& o, const std::string& where);

class K7tune : public testing::Test {
 protected:
  void SetUp() override {
    box.InstallProgram();
    box.InstallTable("fsball.txt", kFsbTable);
    box.InstallTable("memall.txt", kMemTable);
    box.WriteBoard(StartCmos(), Firmware("05/17/02"));
  }
  Sandbox box;
};

// k7tune and k7cmos side by side, k7cmos the one run unless told.
class K7cmos : public K7tune {
 protected:
  void SetUp() override {
    K7tune::SetUp();
    box.InstallProgram("k7tune");
    box.InstallProgram("k7cmos", K7cmosProgram());
  }
  Outcome RunTune(const std::vector<std::string>& args,
                  const std::string& input) {
    box.programName = "k7tune";
    Outcome o = box.Run(args, input);
    box.programName = "k7cmos";
    return o;
  }
  Outcome RunFresh(const std::vector<std::string>& args,
                   const std::string& input) {
    unlink(box.tracePath().c_str());
    return box.Run(args, input);
  }
};

#endif

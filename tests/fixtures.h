// What the end-to-end tests share: the expected texts, the test tables, the
// starting board and a fixture that installs them in a sandbox.
#ifndef K7TUNE_TESTS_FIXTURES_H
#define K7TUNE_TESTS_FIXTURES_H

#include <gtest/gtest.h>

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
std::string StartCmos();
// StartCmos() with the given index/value pairs changed.
std::string Changed(std::initializer_list<std::pair<int, int>> bytes);
std::string Lines(const std::vector<std::string>& lines);
std::set<std::string> Listing(const std::string& dir);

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

#endif

/*
 * Checks the splitting of command tails and paths against tables that pair each input with the
 * exact text expected.
 */
#include "program_dir.h"

#include <gtest/gtest.h>

#include <string>

struct PathCase {
  std::string in;
  std::string out;
};

TEST(FirstWord, SkipsControlCharactersAndBlanks) {
  // Tab, 0x01 and CR all split words, so "\t\x01/m\r" gives "/m".
  const PathCase cases[] = {
      {"/d", "/d"},     {"  /d", "/d"},     {"/d x y", "/d"},
      {"\t\x01/m\r", "/m"}, {"", ""},       {"   ", ""},
      {"/dx", "/dx"},
  };
  for (const PathCase& c : cases) {
    Text tail, word;
    SetText(tail, c.in.c_str());
    FirstWord(tail, word);
    EXPECT_EQ(std::string(word.chars, word.length), c.out) << c.in;
  }
}

// The directory is what stands before the last separator, so a renamed
// program still finds its tables.
TEST(DirectoryOf, KeepsTheClosingSeparator) {
  // "/opt/k7/" already ends in a separator and comes back whole; "k7tune" has none and gives an
  // empty directory.
  const PathCase cases[] = {
      {"/opt/k7/k7tune", "/opt/k7/"},
      {"/opt/k7/k7", "/opt/k7/"},
      {"/k7tune", "/"},
      {"k7tune", ""},
      {"", ""},
      {"/opt/k7/", "/opt/k7/"},
  };
  for (const PathCase& c : cases) {
    Text path, dir;
    SetText(path, c.in.c_str());
    DirectoryOf(path, dir);
    EXPECT_EQ(std::string(dir.chars, dir.length), c.out) << c.in;
  }
}

// An operating-system layer in memory, for tests of the core: standard
// input from a string, standard output captured, files in a map, and the
// end of a run thrown as RunEnded.
#ifndef K7TUNE_TESTING_FAKE_OS_H
#define K7TUNE_TESTING_FAKE_OS_H

#include <map>
#include <string>
#include <vector>

struct RunEnded {
  int code;
};

struct FakeOs {
  std::string input;
  std::string output;
  std::string errorOutput;  // lines on standard error, each ended by LF
  std::string commandTail;
  std::string programPath = "/opt/k7/k7tune";
  bool programPathKnown = true;
  std::map<std::string, std::string> files;
  int readCalls = 0;  // reads of standard input
  size_t readChunk = 0;  // the most one read gives; 0 for no limit
  void (*breakHandler)() = nullptr;  // what the console set up for a break
  std::vector<std::string> fileCalls;  // "close N" and "remove NAME", in order
};

extern FakeOs fakeOs;
// Resets the fake and starts the console on it.
void StartFakeConsole(const std::string& input);

#endif

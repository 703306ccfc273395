// A program run whole on the fake operating-system layer and board, in a
// child process of its own: a program runs once per process, and what it
// finds along the way stays in its static storage.
#ifndef K7TUNE_TESTING_FAKE_RUN_H
#define K7TUNE_TESTING_FAKE_RUN_H

#include <functional>
#include <map>
#include <string>

struct FakeRun {
  int exitCode = -1;  // -1 when the child did not report one
  std::string output;
  std::map<std::string, std::string> files;  // as the run left them
  int faultyOpens = 0;  // of the fake's faultyFile, as it counted them
  int faultyReads = 0;
};

// Starts the console on the fake with the input, has setUp fill in the
// fake and the board, then runs the program.
FakeRun RunOnFake(const std::string& input, const std::function<void()>& setUp);

#endif

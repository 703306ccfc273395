// An operating-system layer in memory, for tests of the core: standard
// input from a string, standard output captured, files in a map that
// record what was done to them, and the end of a run thrown as RunEnded.
// The fake can be told to fail one of its file calls, or to take a break
// in one, to test what every failure point leaves behind.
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
  std::string commandTail;  // its words split by blanks, as DOS splits them
  std::string programPath = "/opt/k7/k7tune";
  bool programPathKnown = true;
  std::map<std::string, std::string> files;
  int readCalls = 0;  // reads of standard input
  size_t readChunk = 0;  // the most one read gives; 0 for no limit
  void (*breakHandler)() = nullptr;  // what the console set up for a break
  // Every file call in order: "create NAME", "write NAME N", "finish NAME",
  // "delete NAME", "rename FROM TO", "close N", "remove NAME", "mkdir
  // NAME", and "hold breaks" and "release breaks".
  std::vector<std::string> fileCalls;
  // A replace as DOS makes it: the target deleted, then the new file
  // renamed to its name. Otherwise one rename over the target, as POSIX.
  bool deleteThenRename = false;
  // The file calls that can fail (create, write, finish, delete, rename),
  // counted from 1: the one numbered failCall fails, and the one numbered
  // breakInCall takes a break as it is entered, before it does anything,
  // as DOS takes one (0: none); while breaks are held, the break waits
  // until they are released.
  int failCall = 0;
  int breakInCall = 0;
  int callsMade = 0;
  // A file that can fail apart from those calls: the open of it numbered
  // failOpen, and the read of it numbered failRead, each counted from 1
  // (0: none), fail with "failed on purpose", as a disk error would.
  std::string faultyFile;
  int failOpen = 0;
  int failRead = 0;
  int faultyOpens = 0;  // of faultyFile so far, the failed ones included
  int faultyReads = 0;
  // What a file reads back as, by name, in place of what was written to
  // it: a disk that lost or changed the data.
  std::map<std::string, std::string> readsBackAs;
};

extern FakeOs fakeOs;
// Resets the fake, with the given standard input.
void ResetFakeOs(const std::string& input);
// The handles of files (not standard input) still open.
int OpenFakeFiles();

#endif

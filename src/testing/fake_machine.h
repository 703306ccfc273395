// A board in memory for tests of the core, logging every CMOS access as
// "R ii vv" or "W ii vv".
#ifndef K7TUNE_TESTING_FAKE_MACHINE_H
#define K7TUNE_TESTING_FAKE_MACHINE_H

#include <string>
#include <vector>

#include "../base/types.h"

struct FakeMachine {
  Byte cmos[128] = {};
  Byte firmware[65536] = {};
  Byte keyboardFlags = 0;
  std::vector<std::string> accesses;
};

extern FakeMachine fakeMachine;

#endif

#include "fake_console.h"

#include "../console/console.h"

void StartFakeConsole(const std::string& input) {
  ResetFakeOs(input);
  StartConsole();
  // A run that ended by a break leaves its file to remove behind: the next
  // run in this process starts without one, as a new process does.
  RemoveOnBreak(nullptr, kNoFile);
}

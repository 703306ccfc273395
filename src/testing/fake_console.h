// The console started on the fake operating-system layer.
#ifndef K7TUNE_TESTING_FAKE_CONSOLE_H
#define K7TUNE_TESTING_FAKE_CONSOLE_H

#include <string>

#include "fake_os.h"

// Resets the fake and starts the console on it.
void StartFakeConsole(const std::string& input);

#endif

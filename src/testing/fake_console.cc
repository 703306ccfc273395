#include "fake_console.h"

#include "../console/console.h"

void StartFakeConsole(const std::string& input) {
  ResetFakeOs(input);
  StartConsole();
}

/*
 * Runs both outcomes of ConfirmAndExit on the fake console, where the end of the run arrives as a
 * RunEnded exception carrying the exit code.
 */
#include "setting_end.h"

#include <gtest/gtest.h>

#include <string>

#include "../console/console.h"
#include "../testing/fake_console.h"

TEST(SettingEnd, ConfirmAndExitWaitsForOneLineOrReportsBytesThatDidNotTake) {
  const struct {
    bool kept;
    int code;
    std::string after;  // the output after "before\r\n"
  } cases[] = {
      {true, kExitDone,
       "Press [Enter] to continue or [ctrl]+[alt]+[del] to reboot"},
      {false, kExitFailure,
       "Terminated, Win2k/XP users are advised to use DOS/win9x startup "
       "floppy disk!\r\n"},
  };
  for (const auto& c : cases) {
    StartFakeConsole("anything at all\r\n");
    WriteLine("before");
    try {
      ConfirmAndExit(c.kept);
      FAIL();
    } catch (RunEnded& end) {
      EXPECT_EQ(end.code, c.code);
    }
    // Comparing the whole output also shows that the failure case never prompts.
    EXPECT_EQ(fakeOs.output, "before\r\n" + c.after);
  }
}

/*
 * Ends the run on every path, so nothing after these calls runs in the dialogue.
 */
#include "setting_end.h"

#include "../console/console.h"

void LeaveWithoutWriting() { EndWithLine("Exiting..", kExitDone); }

void ConfirmAndExit(bool kept) {
  // Fatal ends the run, so the prompt means the bytes were kept.
  if (!kept)
    Fatal("Terminated, Win2k/XP users are advised to use DOS/win9x startup "
          "floppy disk!");
  static Text line;  // whatever the user types before Enter
  AskLine("Press [Enter] to continue or [ctrl]+[alt]+[del] to reboot", line);
  EndRun(kExitDone);
}

// How k7tune's two setting dialogues end.
#ifndef K7TUNE_K7TUNE_SETTING_END_H
#define K7TUNE_K7TUNE_SETTING_END_H

// Ends a dialogue that writes nothing ("Exiting..", exit code 0).
[[noreturn]] void LeaveWithoutWriting();
// Ends a run that has written a change: with the confirmation prompt when
// the bytes read back kept their values, then exit code 0 once a line has
// been entered, else with the line that says they did not take, and exit
// code 1.
[[noreturn]] void ConfirmAndExit(bool kept);

#endif

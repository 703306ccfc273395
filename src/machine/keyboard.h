#ifndef K7TUNE_MACHINE_KEYBOARD_H
#define K7TUNE_MACHINE_KEYBOARD_H

// True while the left or the right Shift key is down.
bool ShiftHeld();

#endif

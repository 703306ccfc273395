// On a host the board is one of several backends, chosen when the run
// starts: a simulated board in files, or the real hardware through the OS.
#ifndef K7TUNE_MACHINE_BACKEND_H
#define K7TUNE_MACHINE_BACKEND_H

#include "machine.h"

struct MachineBackend {
  Byte (*readCmos)(Byte index);
  void (*writeCmos)(Byte index, Byte value);
  void (*readFirmware)(Word offset, Byte* out, Word count);
  Byte (*readKeyboardFlags)();
};

// The board in DIR/cmos.bin, DIR/firmware.bin and DIR/keyboard.bin. A board
// that is missing or malformed is reported through BoardFailure. fault, for tests, is "K ACTION": right after the
// K-th CMOS access the board raises SIGINT, SIGTERM, SIGHUP, SIGQUIT,
// SIGUSR1, SIGALRM, SIGPWR or the signal of a number from 1 to 64, or its
// cmos.bin is cut short (truncate), made longer (grow) or removed (remove),
// or the program makes a bad memory access (crash), a real fault.
const MachineBackend* OpenSimulatedBoard(const char* dir, const char* traceFile,
                                         const char* fault);

// The real board through the kernel's devices. A device that cannot be
// opened or read is reported through BoardFailure; one that cannot be
// opened, before any CMOS access.
const MachineBackend* OpenLinuxBoard();

// Reports a board that cannot be used, on standard error, and ends the run
// with the exit code given to StartMachine.
[[noreturn]] void BoardFailure(const char* what, const char* problem);

#endif

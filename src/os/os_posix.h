// What the two files of the POSIX layer share: os_posix_signals.cc's wait,
// which lets a break in, and what it found standard input to be, for the
// file services' reads of it.
#ifndef K7TUNE_OS_OS_POSIX_H
#define K7TUNE_OS_OS_POSIX_H

// Waits until the descriptor is ready with the held signals let in, so
// that a break ends a run that waits at a prompt or on a stalled pipe.
void WaitFor(int fd, short events);

// Standard input is a terminal, known from the console's start on.
extern bool InputIsTerminal;

#endif

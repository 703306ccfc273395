#ifndef K7TUNE_MACHINE_BIOS_VERSION_H
#define K7TUNE_MACHINE_BIOS_VERSION_H

const int kBiosVersionLength = 6;

// The running board's version, read once as a run starts; the key of the
// table sections.
extern char BiosVersion[kBiosVersionLength + 1];

// The firmware date stamp MM/DD/YY at F000:FFF5 as YYMMDD, bytes taken as
// they stand. out receives six characters and a terminating NUL.
void ReadBiosVersion(char out[kBiosVersionLength + 1]);
// Starts the machine and reads the running board's version. A board that
// cannot be reached, now or later, ends the run with failureExit.
void StartBoardVersion(int failureExit);

#endif

// DOS services beyond the portable OS layer, for the DOS machine backend.
#ifndef K7TUNE_OS_OS_DOS_H
#define K7TUNE_OS_OS_DOS_H

#include "os.h"

// Writes count bytes from segment:offset to the file, without copying them
// into the program's segment first. False on a failure or a short write.
bool OsWriteFarToFile(OsFile file, Word segment, Word offset, Word count);

#endif

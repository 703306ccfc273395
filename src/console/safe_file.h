// Writing a whole file in place of an old one: the data goes to a new file
// beside the target and replaces it only when complete, so that the target
// is never left short and an existing one survives any failure.
#ifndef K7TUNE_CONSOLE_SAFE_FILE_H
#define K7TUNE_CONSOLE_SAFE_FILE_H

#include "../base/text.h"
#include "../os/os.h"

// Has write fill a new file (false when a write failed, with the system's
// reason still at hand), then puts it in target's place. A break meanwhile
// removes the new file. On failure a line "Could not write TARGET: reason"
// says why and the result is false; where the replace removed the old
// target and then failed, the line names the new file, which is kept.
// temp holds target's directory part on entry (DirectoryOf; empty for the
// current directory) and the new file's name after.
bool WriteFileSafely(const char* target, Text& temp,
                     bool (*write)(OsFile file));

#endif

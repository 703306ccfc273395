// Writing a whole file in place of an old one: the data goes to a new file
// beside the target and replaces it only when complete, so that the target
// is never left short and an existing one survives any failure.
#ifndef K7TUNE_CONSOLE_SAFE_FILE_H
#define K7TUNE_CONSOLE_SAFE_FILE_H

#include "../base/text.h"
#include "../os/os.h"

// Has write fill a new file beside the target that OsFindTarget holds
// (false when a write failed, with the system's reason still at hand), then
// puts it in the target's place; a break meanwhile removes the new file.
// Just before that the target is looked at once more, and one that is no
// longer what OsFindTarget found is refused: a check made on the target in
// between (one of the tables? a question before replacing it) holds for the
// file replaced. maxSize is the most that write writes, for a disk without
// room for it to be refused before the new file is made. temp is the new
// file's name after. Returns null when done, else why not: then the new
// file is removed, unless the replace had removed the old target before it
// failed, which leaves the new file as the only copy: it stays,
// OsNewFileIsOnlyCopy says so, and a break waits until
// WriteSafeFileFailure has named it.
const char* WriteHeldTarget(Text& temp, int32_t maxSize,
                            bool (*write)(OsFile file));
// OsFindTarget on target, then WriteHeldTarget: a target that is a
// symbolic link stays one, the file it leads to is replaced.
const char* WriteFileSafely(const char* target, Text& temp, int32_t maxSize,
                            bool (*write)(OsFile file));
// The line for a failed WriteFileSafely, written out: "Could not write
// TARGET: REASON", then, when the new file is all that is left of the
// target, kept ("; the dump is saved as ") and its name. A break that came
// meanwhile takes effect once the line is out.
void WriteSafeFileFailure(const char* target, const char* reason,
                          const Text& temp, const char* kept);

#endif

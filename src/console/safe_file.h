// Writing a whole file in place of an old one: the data goes to a new file
// beside the target and replaces it only when complete, so that the target
// is never left short and an existing one survives any failure.
#ifndef K7TUNE_CONSOLE_SAFE_FILE_H
#define K7TUNE_CONSOLE_SAFE_FILE_H

#include "../base/text.h"
#include "../os/os.h"

// Has write fill a new file beside the target that OsFindTarget holds
// (write returns false when a write failed, with the system's reason still
// at hand), then puts it in the target's place; a break meanwhile removes
// the new file. maxSize is the most that write writes, so that a disk
// without room for it is refused before the new file is made; temp is the
// new file's name after. Just before the replace the target is looked at
// once more, so that a check made on it in between (one of the tables? a
// question before replacing it) holds for the file replaced. Returns:
// - null: done, the new file is in the target's place;
// - why not, the new file removed and the target as it was: no room, the
//   new file not made or not written, a target that may not be written or
//   is no longer what OsFindTarget found, or a replace that failed;
// - why not, the new file kept as the only copy: the replace had removed
//   the old target before it failed. OsNewFileIsOnlyCopy says so, and a
//   break waits until WriteSafeFileFailure has named the file.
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

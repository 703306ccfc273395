#include "safe_file.h"

#include "console.h"

const char* WriteHeldTarget(Text& tempName, int32_t maxSize,
                            bool (*write)(OsFile file)) {
  // Output that cannot be written ends the run here, before the target or a
  // temporary file has been touched.
  FlushOutput();
  // Beside the target: a rename does not cross directories or drives.
  OsFile file = OsCreateTempFile(tempName, maxSize);
  if (file == kNoFile) return OsErrorText();
  const char* temp = CString(tempName);
  // On DOS a break can come inside any of the calls below.
  RemoveOnBreak(temp, file);
  // Each reason is taken at once: a later call may change what the system
  // reports.
  bool ok = write(file);
  const char* reason = ok ? "" : OsErrorText();
  if (!OsFinishFile(file) && ok) {
    ok = false;
    reason = OsErrorText();
  }
  // From here on the new file may be all there is: on DOS the replace
  // deletes the target before it renames. A break waits until the rename is
  // done, the new file removed after a failure, or, where it is the only
  // copy left, the line that names it written.
  RemoveOnBreak(nullptr, file);
  OsHoldBreaks(true);
  if (ok && !OsReplaceTarget(temp)) {
    ok = false;
    reason = OsErrorText();
  }
  if (!ok && !OsNewFileIsOnlyCopy) OsRemoveTempFile(temp);
  if (ok || !OsNewFileIsOnlyCopy) OsHoldBreaks(false);
  return ok ? nullptr : reason;
}

const char* WriteFileSafely(const char* target, Text& temp, int32_t maxSize,
                            bool (*write)(OsFile file)) {
  if (!OsFindTarget(target)) return OsErrorText();
  return WriteHeldTarget(temp, maxSize, write);
}

void WriteSafeFileFailure(const char* target, const char* reason,
                          const Text& temp, const char* kept) {
  WriteString("Could not write ");
  WriteString(target);
  WriteString(": ");
  WriteString(reason);
  if (OsNewFileIsOnlyCopy) {
    WriteString(kept);
    WriteTextOut(temp);
  }
  WriteLineEnd();
  FlushOutput();
  OsHoldBreaks(false);
}

#include "safe_file.h"

#include "console.h"

namespace {

bool Fail(const char* target, const char* reason, const char* kept) {
  WriteString("Could not write ");
  WriteString(target);
  WriteString(": ");
  WriteString(reason);
  if (kept != nullptr) {
    WriteString("; the image is saved as ");
    WriteString(kept);
  }
  WriteLineEnd();
  return false;
}

}  // namespace

bool WriteFileSafely(const char* to, Text& tempName,
                     bool (*write)(OsFile file)) {
  // Output that cannot be written ends the run here, before the target or a
  // temporary file has been touched.
  FlushOutput();
  OsFile file = OsCreateTempFile(to, tempName);
  if (file == kNoFile) return Fail(to, OsErrorText(), nullptr);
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
  // deletes the target before it renames, and a break between the two must
  // not take the new file as well.
  RemoveOnBreak(nullptr, file);
  if (ok && !OsReplaceFile(temp, to)) {
    ok = false;
    reason = OsErrorText();
  }
  if (ok) return true;
  if (OsReplaceLeftOnlyFrom) return Fail(to, reason, temp);
  OsRemoveFile(temp);
  return Fail(to, reason, nullptr);
}

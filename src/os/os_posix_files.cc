// The operating-system layer on POSIX hosts (Linux): the file services.
// A path from outside is walked one part at a time from held directory
// descriptors, and only regular files are read and replaced.
#include "os.h"
#include "os_posix.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The reason of the last failure: an errno value, or one of this layer's
// own below.
int lastError;

bool Failed() {
  lastError = errno;
  return false;
}

// This layer's own reasons, beside the system's (errno values are above 0).
const int kNotRegularFile = -1;
const int kChangedMeanwhile = -2;

bool FailWith(int error) {
  lastError = error;
  return false;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Only regular files are read and replaced. A directory keeps the system's
// own reason.
bool IsRegularFile(const struct stat& st) {
  return S_ISREG(st.st_mode) ||
         FailWith(S_ISDIR(st.st_mode) ? EISDIR : kNotRegularFile);
}

// What name leads to is looked at before it is opened, and anything but a
// regular file is refused unopened: opening a FIFO waits for a writer (with
// the breaks held, past Ctrl-C), opening a device can act on it (a serial
// line's control lines). Should something else be put there meanwhile, the
// open neither waits nor takes a terminal for the program's own, and what
// it opened must be the file looked at.
OsFile OpenRegular(int dir, const char* name, bool followLink) {
  struct stat named, opened;
  if (fstatat(dir, name, &named, followLink ? 0 : AT_SYMLINK_NOFOLLOW) != 0) {
    Failed();
    return kNoFile;
  }
  if (!IsRegularFile(named)) return kNoFile;
  int fd = openat(dir, name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC |
                                 (followLink ? 0 : O_NOFOLLOW));
  if (fd < 0) {
    Failed();
    return kNoFile;
  }
  if (fstat(fd, &opened) != 0) Failed();
  else if (SameFile(named, opened)) return fd;
  else FailWith(kChangedMeanwhile);
  close(fd);
  return kNoFile;
}

}  // namespace

OsFile OsOpenRead(const char* path) {
  return OpenRegular(AT_FDCWD, path, true);
}

namespace {

// path with its name (from nameAt on) in upper case.
Text& NameInUpperCase(const Text& path, int nameAt) {
  static Text upper;
  upper = path;
  for (int i = nameAt; i < upper.length; ++i)
    upper.chars[i] = UpperCase(upper.chars[i]);
  return upper;
}

}  // namespace

OsFile OsOpenReadOrUpperCase(Text& path, int nameAt) {
  OsFile file = OsOpenRead(CString(path));
  if (file != kNoFile || lastError != ENOENT) return file;
  Text& upper = NameInUpperCase(path, nameAt);
  file = OsOpenRead(CString(upper));
  if (file != kNoFile) path = upper;
  return file;
}

bool OsTargetIsOrUpperCase(Text& path, int nameAt) {
  return OsTargetIs(CString(path)) ||
         OsTargetIs(CString(NameInUpperCase(path, nameAt)));
}

int OsReadFile(OsFile file, Byte* buffer, int count) {
  if (file == kStandardInput) WaitFor(0, POLLIN);
  ssize_t n;
  do n = read(file, buffer, static_cast<size_t>(count));
  while (n < 0 && errno == EINTR);
  if (n < 0) {
    Failed();
    return -1;
  }
  // A terminal turns the Enter key into LF; here it stands for the CR that
  // ends an answer. Input from files and pipes is taken as it is.
  if (file == kStandardInput && InputIsTerminal)
    for (ssize_t i = 0; i < n; ++i)
      if (buffer[i] == '\n') buffer[i] = '\r';
  return static_cast<int>(n);
}

void OsCloseFile(OsFile file) { close(file); }

bool OsProgramPath(Text& path) {
  char buffer[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer);
  if (n <= 0 || n > kTextMax) return false;
  ClearText(path);
  for (ssize_t i = 0; i < n; ++i) AppendChar(path, buffer[i]);
  return true;
}

bool OsIsDirSeparator(char c) { return c == '/'; }

namespace {

// The held target: the directory it lies in, by a descriptor that only
// names it (O_PATH), its name there, and what was there when it was found.
int targetDir = -1;
char targetName[NAME_MAX + 1];
bool targetExists;
struct stat targetFound;

// As many links as the kernel itself follows in one path.
const int kMostLinks = 40;

// What is left of the path being walked: each link's text is put in front
// of the rest when it is followed.
char walk[2 * PATH_MAX];

int OpenDirectory(const char* path) {
  return open(path, O_PATH | O_DIRECTORY | O_CLOEXEC);
}

// The kernel's rule for protected links (fs.protected_symlinks), kept
// whatever the machine's setting: in a directory that everyone may write to
// and only owners may delete from (sticky and o+w, as /tmp), a link is
// followed only when it belongs to the caller or to the directory's owner.
// Anyone else's may have been planted there to steer root's write.
bool MayFollow(int dir, const struct stat& link) {
  struct stat in;
  if (fstat(dir, &in) != 0) return Failed();
  const mode_t everyonesSticky = S_ISVTX | S_IWOTH;
  return (in.st_mode & everyonesSticky) != everyonesSticky ||
         link.st_uid == geteuid() || link.st_uid == in.st_uid ||
         FailWith(EACCES);
}

// Puts the link's text in front of what is left to walk (rest, a place in
// walk); the next part to walk is then the link's first.
bool Follow(int part, const char*& rest) {
  char to[PATH_MAX];
  ssize_t n = readlinkat(part, "", to, sizeof to);
  if (n < 0) return Failed();
  size_t length = static_cast<size_t>(n);
  size_t restLength = strlen(rest);
  if (length == sizeof to || length + restLength >= sizeof walk)
    return FailWith(ENAMETOOLONG);
  // A link to the empty name leads nowhere, as the kernel has it.
  if (length == 0) return FailWith(ENOENT);
  memmove(walk + length, rest, restLength + 1);
  memcpy(walk, to, length);
  rest = walk;
  return true;
}

// Walks the path from targetDir, the directory held so far, one part at a
// time, each opened without following it, so that no link is followed but
// by the rule above, and each is counted. Ends with targetDir and
// targetName naming the target.
bool WalkToTarget(const char* path) {
  size_t length = strlen(path);
  if (length >= sizeof walk) return FailWith(ENAMETOOLONG);
  memcpy(walk, path, length + 1);
  const char* rest = walk;
  int links = 0;
  // The last part is the path's own: missing, it names a new file; a link's
  // last part that is missing is a link to nothing.
  bool ownLast = true;
  for (;;) {
    while (*rest == '/') ++rest;
    // Nothing named after the last directory: the path is that directory.
    if (*rest == '\0') return FailWith(EISDIR);
    const char* end = strchrnul(rest, '/');
    size_t nameLength = static_cast<size_t>(end - rest);
    if (nameLength > NAME_MAX) return FailWith(ENAMETOOLONG);
    memcpy(targetName, rest, nameLength);
    targetName[nameLength] = '\0';
    bool last = *end == '\0';
    rest = end;
    int part = openat(targetDir, targetName, O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (part < 0) {
      targetExists = false;
      return (errno == ENOENT && last && ownLast) || Failed();
    }
    struct stat& st = targetFound;
    if (fstat(part, &st) != 0) {
      Failed();
      close(part);
      return false;
    }
    if (S_ISLNK(st.st_mode)) {
      bool ok = (++links <= kMostLinks || FailWith(ELOOP)) &&
                MayFollow(targetDir, st) && Follow(part, rest);
      close(part);
      if (!ok) return false;
      if (last) ownLast = false;
      if (*rest == '/') {
        close(targetDir);
        targetDir = OpenDirectory("/");
        if (targetDir < 0) return Failed();
      }
    } else if (S_ISDIR(st.st_mode) && !last) {
      close(targetDir);
      targetDir = part;
    } else {
      close(part);
      targetExists = true;
      return (last || FailWith(ENOTDIR)) && IsRegularFile(st);
    }
  }
}

// The target's name in its directory still leads where it did when it was
// found, to the same file or to nothing, and an existing one may be
// written. One whose identity cannot be read is refused, not passed; so is
// one written to meanwhile (its size or modification time changed): a
// question before the replace named what the file held then.
bool TargetMayBeReplaced() {
  struct stat now;
  if (fstatat(targetDir, targetName, &now, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT) return Failed();
    return !targetExists || FailWith(kChangedMeanwhile);
  }
  const struct stat& then = targetFound;
  if (!targetExists || !SameFile(now, then) || now.st_size != then.st_size ||
      now.st_mtim.tv_sec != then.st_mtim.tv_sec ||
      now.st_mtim.tv_nsec != then.st_mtim.tv_nsec)
    return FailWith(kChangedMeanwhile);
  // Mode bits, not access(): as root every file would pass.
  return (now.st_mode & 0222) != 0 || FailWith(EACCES);
}

}  // namespace

bool OsFindTarget(const char* path) {
  if (targetDir >= 0) close(targetDir);
  targetDir = OpenDirectory(path[0] == '/' ? "/" : ".");
  if (targetDir >= 0 && WalkToTarget(path)) return true;
  if (targetDir < 0) Failed();
  else close(targetDir);
  targetDir = -1;
  targetExists = false;
  return false;
}

// The held directory's path as the kernel has it now, whatever links led
// there.
bool OsTargetDirectory(Text& dir) {
  static Text link;
  SetText(link, "/proc/self/fd/");
  AppendWideNumber(link, static_cast<uint64_t>(targetDir));
  char path[PATH_MAX];
  ssize_t n = readlink(CString(link), path, sizeof path - 1);
  if (n < 0) return Failed();
  ClearText(dir);
  for (ssize_t i = 0; i < n; ++i)
    if (!AppendChar(dir, path[i])) {
      errno = ENAMETOOLONG;
      return Failed();
    }
  if (n > 0 && path[n - 1] == '/') return true;
  if (AppendChar(dir, '/')) return true;
  errno = ENAMETOOLONG;
  return Failed();
}

bool OsTargetPath(Text& path) {
  if (!OsTargetDirectory(path)) return false;
  if (AppendString(path, targetName)) return true;
  errno = ENAMETOOLONG;
  return Failed();
}

bool OsTargetExists() { return targetExists; }

bool OsTargetIs(const char* path) {
  struct stat st;
  return targetExists && stat(path, &st) == 0 && SameFile(st, targetFound);
}

// A short name of its own, in the target's directory: the target's name and
// a suffix would pass the longest name (NAME_MAX) for a long one. The write
// itself meets a full disk: a failure the kernel reports.
OsFile OsCreateTempFile(Text& name, int32_t) {
  char temp[] = ".k7XXXXXX";
  for (int tries = 0; tries < 100; ++tries) {
    // Any name that is free will do; one that is taken is tried no further.
    uint32_t pick;
    if (getrandom(&pick, sizeof pick, GRND_NONBLOCK) != sizeof pick)
      pick = static_cast<uint32_t>(getpid()) * 2654435761u + tries;
    for (int i = 3; i < 9; ++i, pick /= 36)
      temp[i] = "0123456789abcdefghijklmnopqrstuvwxyz"[pick % 36];
    // Made with the usual permissions, less the umask, as any new file.
    int fd = openat(targetDir, temp,
                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
      SetText(name, temp);
      return fd;
    }
    if (errno != EEXIST) break;
  }
  Failed();
  return kNoFile;
}

bool OsWriteFile(OsFile file, const Byte* bytes, int count) {
  while (count > 0) {
    ssize_t done = write(file, bytes, static_cast<size_t>(count));
    if (done < 0 && errno == EINTR) continue;
    if (done < 0) return Failed();
    if (done == 0) {
      errno = ENOSPC;
      return Failed();
    }
    bytes += done;
    count -= static_cast<int>(done);
  }
  return true;
}

bool OsFinishFile(OsFile file) {
  bool synced = fsync(file) == 0 || Failed();
  bool closed = close(file) == 0 || Failed();
  return synced && closed;
}

// A target that was missing is put in place only while it still is: the
// rename refuses to replace what has appeared meanwhile. Where the file
// system knows no such rename, the name is looked at once more just before
// an ordinary one, which leaves the moment between the two open.
bool OsReplaceTarget(const char* from) {
  if (!TargetMayBeReplaced()) return false;
  if (!targetExists) {
    if (renameat2(targetDir, from, targetDir, targetName, RENAME_NOREPLACE) == 0)
      return true;
    if (errno == EEXIST) return FailWith(kChangedMeanwhile);
    if (errno != EINVAL && errno != ENOSYS) return Failed();
    if (!TargetMayBeReplaced()) return false;
  }
  return renameat(targetDir, from, targetDir, targetName) == 0 || Failed();
}

void OsRemoveTempFile(const char* name) { unlinkat(targetDir, name, 0); }

bool OsMakeDirectory(const char* path) {
  if (mkdir(path, 0755) == 0) return true;
  struct stat st;
  if (errno == EEXIST && stat(path, &st) == 0) {
    if (S_ISDIR(st.st_mode)) return true;
    errno = ENOTDIR;
  }
  Failed();
  return false;
}

OsFile OsOpenTarget() {
  return OpenRegular(targetDir, targetName, false);
}

const char* OsErrorText() {
  if (lastError == kNotRegularFile) return "not a regular file";
  if (lastError == kChangedMeanwhile) return "it changed meanwhile";
  return strerror(lastError);
}

bool OsFileWasMissing() { return lastError == ENOENT; }

// ENOENT says both.
bool OsPathWasMissing() { return OsFileWasMissing(); }

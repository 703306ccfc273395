// The operating-system layer on POSIX hosts (Linux).
#include "os.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <stdint.h>
#include <sys/stat.h>
#include <sys/random.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

int argumentCount;
char** arguments;

void (*breakHandler)();
volatile sig_atomic_t breakRequested;
volatile sig_atomic_t deadlySignal;  // held, not a break; 0 for none
bool breakTaken;
bool breaksHeld;
bool inputIsTerminal;
int lastError;

// Signals as the kernel has them, 1 to 64, bit n - 1 for signal n. The C
// library keeps 32 and 33 for its threads and refuses them in sigaction,
// sigprocmask, sigaddset and raise, yet the kernel delivers them like any
// real-time signal and by default they end the process: holding them takes
// the system calls themselves, and so does every mask below.
typedef uint64_t SignalSet;
const int kLastSignal = 64;
const int kFirstRealTimeSignal = 32;

SignalSet Bit(int sig) { return SignalSet{1} << (sig - 1); }

// The kernel's struct sigaction on x86, 32- and 64-bit alike.
struct KernelAction {
  void (*handler)(int);
  unsigned long flags;
  void (*restorer)();
  SignalSet mask;
};

long SetMask(int how, const SignalSet* set, SignalSet* old) {
  return syscall(SYS_rt_sigprocmask, how, set, old, sizeof(SignalSet));
}
long SetAction(int sig, const KernelAction* action, KernelAction* old) {
  return syscall(SYS_rt_sigaction, sig, action, old, sizeof(SignalSet));
}

SignalSet heldSignals;  // blocked but at console reads and writes
SignalSet letIn;        // the signal mask at those points
// How a handler of the program's returns: the C library's own way back
// (x86-64 has no other), as its sigaction installs it.
KernelAction noting;

void NoteBreak(int) { breakRequested = 1; }
void NoteDeadlySignal(int sig) { deadlySignal = sig; }

// The signals that end a run: SIGINT and SIGTERM, and SIGHUP and SIGQUIT,
// which would otherwise kill the process wherever it is, halfway through
// a CMOS change too.
const int kBreakSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// The other signals whose default action ends the process, and the
// real-time ones (32 to 64), would cut a change in two just the same: they
// are held like a break and taken like one, and the process then dies of
// the signal, as it would have at once. Not held: SIGKILL and SIGSTOP,
// which cannot be; SIGPIPE and SIGXFSZ, which are ignored so that the write
// fails instead.
const int kDeadlySignals[] = {SIGABRT,   SIGALRM, SIGUSR1, SIGUSR2,
                              SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,
                              SIGSTKFLT, SIGXCPU};

// The signals of a fault, which the kernel raises when the program itself
// cannot go on and which another process can send with kill as well. Sent
// ones are held like the others. A real fault while they are held still
// ends the process at once: the kernel unblocks the signal and takes its
// default action. Under AddressSanitizer they are left alone, as that reset
// would lose the sanitizer's report of the fault (and holding them would
// replace its handler).
const int kFaultSignals[] = {SIGILL, SIGTRAP, SIGBUS, SIGFPE, SIGSEGV, SIGSYS};
#ifdef __SANITIZE_ADDRESS__
const bool kHoldFaultSignals = false;
#else
const bool kHoldFaultSignals = true;
#endif

// Blocks sig from now on, to be noted when it is let in. A deadly signal
// that the process was started with ignored or blocked could not end it:
// it is left as it is.
void Hold(int sig, void (*note)(int), bool always) {
  KernelAction action;
  if (SetAction(sig, nullptr, &action) != 0) return;
  if (!always && (action.handler == SIG_IGN || (letIn & Bit(sig)) != 0))
    return;
  heldSignals |= Bit(sig);
  letIn &= ~Bit(sig);
  SetMask(SIG_BLOCK, &heldSignals, nullptr);
  action = noting;
  action.handler = note;
  SetAction(sig, &action, nullptr);
}

// The held signals stay blocked while the program works; they are let in
// only at console reads and writes, where a break may end the run.
void TakeBreak() {
  if ((!breakRequested && deadlySignal == 0) || breakTaken || breaksHeld)
    return;
  breakTaken = true;
  // A break at a terminal leaves the cursor behind a prompt (and the
  // terminal's own ^C); the shell's prompt belongs on a line of its own.
  if (isatty(1) && write(1, "\r\n", 2) < 0) {
  }
  breakHandler();
}

void LetBreakIn() {
  SetMask(SIG_UNBLOCK, &heldSignals, nullptr);
  SetMask(SIG_BLOCK, &heldSignals, nullptr);
  TakeBreak();
}

bool Failed() {
  lastError = errno;
  return false;
}

// Waits until the descriptor is ready with the held signals let in, so
// that a break ends a run that waits at a prompt or on a stalled pipe.
void WaitFor(int fd, short events) {
  pollfd ready = {fd, events, 0};
  while (syscall(SYS_ppoll, &ready, 1, nullptr, &letIn, sizeof letIn) < 0 &&
         errno == EINTR)
    TakeBreak();
  TakeBreak();
}

// One line on standard error, and the run ends with exit code 1 at once.
[[noreturn]] void FailNow(const char* what, int error) {
  static Text line;
  SetText(line, ProgramName);
  AppendString(line, ": ");
  AppendString(line, what);
  AppendString(line, ": ");
  AppendString(line, strerror(error));
  OsWriteErrorLine(line);
  _exit(1);
}

// Output that cannot be written (a full disk, a closed pipe) would leave
// the user answering questions never shown: the run ends here, which is a
// console write and so never inside a CMOS change.
[[noreturn]] void OutputLost(int error) { FailNow("standard output", error); }

// A standard handle left closed by the caller would be the next file
// opened: /dev/port or the board's cmos.bin would take the program's text,
// or be read as its answers. Each closed one is put on /dev/null before
// anything else is opened, so that no file of the run can be one of them.
void FillStandardHandles() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // The lower handles are all open: the new one can only be fd.
    if (open("/dev/null", O_RDWR) != fd) FailNow("/dev/null", errno);
  }
}

}  // namespace

int main(int argc, char** argv) {
  FillStandardHandles();
  argumentCount = argc;
  arguments = argv;
  RunProgram();
}

void OsStartConsole(void (*onBreak)()) {
  breakHandler = onBreak;
  SetMask(SIG_BLOCK, nullptr, &letIn);
  struct sigaction installed = {};
  installed.sa_handler = NoteBreak;
  sigaction(SIGINT, &installed, nullptr);
  SetAction(SIGINT, nullptr, &noting);
  for (int sig : kBreakSignals) Hold(sig, NoteBreak, true);
  for (int sig : kDeadlySignals) Hold(sig, NoteDeadlySignal, false);
  if (kHoldFaultSignals)
    for (int sig : kFaultSignals) Hold(sig, NoteDeadlySignal, false);
  for (int sig = kFirstRealTimeSignal; sig <= kLastSignal; ++sig)
    Hold(sig, NoteDeadlySignal, false);
  // A closed pipe or the file size limit makes a write fail with EPIPE or
  // EFBIG instead of killing the process halfway through a file.
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
  inputIsTerminal = isatty(0);
}

void OsHoldBreaks(bool hold) {
  breaksHeld = hold;
  TakeBreak();
}

void OsWriteOutput(const Byte* bytes, int count) {
  while (count > 0) {
    WaitFor(1, POLLOUT);
    ssize_t done = write(1, bytes, static_cast<size_t>(count));
    if (done < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (done <= 0) OutputLost(done < 0 ? errno : ENOSPC);
    bytes += done;
    count -= static_cast<int>(done);
  }
  LetBreakIn();
}

void OsWriteErrorLine(Text& line) {
  line.chars[line.length] = '\n';  // chars holds one more than a Text's most
  const char* bytes = line.chars;
  size_t count = static_cast<size_t>(line.length) + 1;
  while (count > 0) {
    ssize_t done = write(2, bytes, count);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return;
    bytes += done;
    count -= static_cast<size_t>(done);
  }
}

// A deadly signal taken as a break ends the run as it would have without
// the hold, now that the held output is written: the process dies of it.
void OsExit(int code) {
  int sig = deadlySignal;
  if (sig != 0) {
    const KernelAction byDefault = {SIG_DFL, 0, nullptr, 0};
    SetAction(sig, &byDefault, nullptr);
    syscall(SYS_tgkill, getpid(), gettid(), sig);
    SignalSet only = Bit(sig);
    SetMask(SIG_UNBLOCK, &only, nullptr);
  }
  _exit(code);
}

void OsCommandTail(Text& tail) {
  ClearText(tail);
  for (int i = 1; i < argumentCount; ++i) {
    if (i > 1) AppendChar(tail, ' ');
    AppendString(tail, arguments[i]);
  }
}

OsWordFound OsCommandWord(int index, Text& word) {
  ClearText(word);
  if (index + 1 >= argumentCount) return kNoWord;
  if (AppendString(word, arguments[index + 1])) return kWord;
  ClearText(word);
  return kWordTooLong;
}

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

OsFile OsOpenReadOrUpperCase(Text& path, int nameAt) {
  OsFile file = OsOpenRead(CString(path));
  if (file != kNoFile || lastError != ENOENT) return file;
  static Text upper;
  upper = path;
  for (int i = nameAt; i < upper.length; ++i)
    if (upper.chars[i] >= 'a' && upper.chars[i] <= 'z')
      upper.chars[i] = static_cast<char>(upper.chars[i] - 'a' + 'A');
  file = OsOpenRead(CString(upper));
  if (file != kNoFile) path = upper;
  return file;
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
  if (file == kStandardInput && inputIsTerminal)
    for (ssize_t i = 0; i < n; ++i)
      if (buffer[i] == '\n') buffer[i] = '\r';
  return static_cast<int>(n);
}

void OsCloseFile(OsFile file) { close(file); }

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

// The operating-system layer on POSIX hosts (Linux): the process's start
// and command line, its console output and exit, and the signals and
// breaks, which are held while the program works and let in only at the
// console's reads and writes.
#include "os.h"
#include "os_posix.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdint.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

bool InputIsTerminal;

namespace {

int argumentCount;
char** arguments;

void (*breakHandler)();
volatile sig_atomic_t breakRequested;
volatile sig_atomic_t deadlySignal;  // held, not a break; 0 for none
bool breakTaken;
bool breaksHeld;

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

void WaitFor(int fd, short events) {
  pollfd ready = {fd, events, 0};
  while (syscall(SYS_ppoll, &ready, 1, nullptr, &letIn, sizeof letIn) < 0 &&
         errno == EINTR)
    TakeBreak();
  TakeBreak();
}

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
  InputIsTerminal = isatty(0);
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

// Answers typed at a terminal: its line discipline turns the Enter key's CR
// into LF, and the program must still see the end of each answer.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "fixtures.h"

namespace {

// A pseudo-terminal as it comes (canonical input, echo, CR to LF), held
// open on both sides; closing the master would end the program's input and
// so hide an answer that never ends.
class Terminal {
 public:
  Terminal() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || fcntl(master_, F_SETFD, FD_CLOEXEC) != 0 ||
        grantpt(master_) != 0 || unlockpt(master_) != 0)
      return;
    const char* name = ptsname(master_);
    if (name != nullptr) slave_ = open(name, O_RDWR | O_NOCTTY);
  }
  ~Terminal() {
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
  }
  bool ok() const { return slave_ >= 0; }
  int slave() const { return slave_; }
  bool Type(const std::string& keys) {
    return write(master_, keys.data(), keys.size()) ==
           static_cast<ssize_t>(keys.size());
  }

 private:
  int master_ = -1;
  int slave_ = -1;
};

// Whether the program has ended within five seconds; it is left to Wait.
bool Ended(pid_t pid) {
  for (int tries = 0; tries < 1000; ++tries) {
    siginfo_t info = {};
    if (waitid(P_PID, static_cast<id_t>(pid), &info,
               WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid)
      return true;
    usleep(5000);
  }
  return false;
}

TEST_F(K7tune, AnswersTypedAtATerminal) {
  const struct {
    const char* mode;
    std::string keys;  // what the user types, Enter as CR
    std::string out;   // after the version line
    std::string cmos;
    std::string trace;
  } cases[] = {
      {"/i", "0\r", kFsbList + kFsbPrompt + "Exiting..\r\n", StartCmos(),
       "R 70 06\nR 71 01\nR 72 80\n"},
      // 4A31 with 4, 7, 2.5, 3 gives 6AB3, checksum 0CCF.
      {"/m", "4\r7\r2.5\r3\r\r",
       "Picking: [020517] test board\r\n" + kAllPrompts + kConfirm,
       Changed({{0x57, 0x6A}, {0x58, 0xB3}, {0x3E, 0x0C}, {0x3F, 0xCF}}),
       "R 57 4A\nR 58 31\nR 3F 2D\nR 3E 0C\n"
       "W 57 6A\nW 58 B3\nW 3E 0C\nW 3F CF\nR 57 6A\nR 58 B3\n"},
  };
  for (const auto& c : cases) {
    box.WriteBoard(StartCmos(), Firmware("05/17/02"));
    unlink(box.tracePath().c_str());
    Terminal terminal;
    ASSERT_TRUE(terminal.ok());
    pid_t pid = box.Spawn({c.mode}, terminal.slave());
    ASSERT_TRUE(terminal.Type(c.keys));
    bool ended = Ended(pid);
    if (!ended) kill(pid, SIGKILL);
    Outcome o = box.Wait(pid);
    ASSERT_TRUE(ended) << c.mode << ": an answer never ended; output:\n" << o.out;
    EXPECT_EQ(o.out, kHead + c.out) << c.mode;
    EXPECT_EQ(o.err, "") << c.mode;
    EXPECT_EQ(o.exitCode, 0) << c.mode;
    EXPECT_EQ(box.Cmos(), c.cmos) << c.mode;
    EXPECT_EQ(box.Trace(), c.trace) << c.mode;
  }
}

}  // namespace

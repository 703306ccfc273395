// A break (SIGINT, SIGTERM, SIGHUP, SIGQUIT) or another signal that ends a
// process, at every point of a run that changes CMOS: the run ends with 255
// after a break and by the signal itself otherwise, and the board holds the
// old bytes with the old checksum or the new bytes with the new checksum,
// never a mix.
#include <signal.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "fixtures.h"

namespace {

struct Change {
  const char* mode;
  std::string input;
  std::string after;           // CMOS once the change is made
  size_t accesses;              // CMOS accesses of the whole run
  size_t accessesBeforeAnswer;  // of those, made before the first prompt
  std::vector<std::string> prompts;  // each prompt the run waits at, in order
  std::vector<std::string> answers;  // the answer given at each
};

const std::vector<Change>& Changes() {
  static const std::vector<Change> changes = {
      {"/i", "1\r\n\r\n", Changed({{0x70, 0x00}, {0x3E, 0x0C}, {0x3F, 0x27}}),
       11, 3, {kFsbPrompt, kConfirm}, {"1\r\n", "\r\n"}},
      {"/m", "4\r\n7\r\n2.5\r\n3\r\n\r\n",
       Changed({{0x57, 0x6A}, {0x58, 0xB3}, {0x3E, 0x0C}, {0x3F, 0xCF}}), 10, 4,
       {kMemPrompts[0], kMemPrompts[1], kMemPrompts[2], kMemPrompts[3],
        kConfirm},
       {"4\r\n", "7\r\n", "2.5\r\n", "3\r\n", "\r\n"}},
  };
  return changes;
}

std::vector<std::string> SplitLines(const std::string& s) {
  std::vector<std::string> lines;
  size_t pos = 0;
  for (size_t nl; (nl = s.find('\n', pos)) != std::string::npos; pos = nl + 1)
    lines.push_back(s.substr(pos, nl - pos));
  return lines;
}

bool EndsWith(const std::string& s, const std::string& end) {
  return s.size() >= end.size() &&
         s.compare(s.size() - end.size(), end.size(), end) == 0;
}

class Break : public K7tune {
 protected:
  // The whole run without a break: its output and its CMOS accesses.
  void RunWhole(const Change& c, Outcome& whole, std::vector<std::string>& trace) {
    whole = box.Run({c.mode}, c.input);
    ASSERT_EQ(whole.exitCode, 0);
    ASSERT_EQ(box.Cmos(), c.after);
    trace = SplitLines(box.Trace());
    ASSERT_EQ(trace.size(), c.accesses);
  }
  void Reset() {
    box.environment.clear();
    box.WriteBoard(StartCmos(), Firmware("05/17/02"));
    unlink(box.tracePath().c_str());
  }
};

// The signal comes in right after access k, for every k of the run; the
// program keeps it pending through a change and takes it at the next
// console read or write.
TEST_F(Break, AfterEveryCmosAccess) {
  for (const Signal& s : kSignals) {
    for (const Change& c : Changes()) {
      Outcome whole;
      std::vector<std::string> trace;
      Reset();
      RunWhole(c, whole, trace);
      for (size_t k = 1; k <= trace.size(); ++k) {
        Reset();
        box.environment = {
            {"K7TUNE_SIM_FAULT", std::to_string(k) + " " + s.name}};
        Outcome o = box.Run({c.mode}, c.input);
        std::string where =
            std::string(c.mode) + " " + s.name + " k=" + std::to_string(k);
        ExpectEndBy(s, o, where);
        EXPECT_EQ(o.err, "") << where;
        // Before the first prompt the break waits for it; once the answer is
        // in, the change runs to its end and the break waits for the
        // confirmation prompt.
        bool before = k <= c.accessesBeforeAnswer;
        EXPECT_EQ(box.Cmos(), before ? StartCmos() : c.after) << where;
        std::vector<std::string> expected(
            trace.begin(), trace.begin() + (before ? c.accessesBeforeAnswer
                                                   : trace.size()));
        EXPECT_EQ(SplitLines(box.Trace()), expected) << where;
        std::string upTo = before ? c.prompts.front() : kConfirm;
        EXPECT_EQ(o.out, whole.out.substr(0, whole.out.find(upTo) + upTo.size()))
            << where;
      }
    }
  }
}

// A fault of the program's own (a bad memory access right after access k)
// ends the run at once, while the signals of a fault are held as in any
// other build: not one CMOS access after it, even halfway through a change,
// which is then left torn. The sanitizer build leaves them unheld, and its
// report of the fault is the run's last word.
TEST_F(Break, RealFaultEndsTheRunAtOnce) {
  for (const Change& c : Changes()) {
    Outcome whole;
    std::vector<std::string> trace;
    Reset();
    RunWhole(c, whole, trace);
    for (size_t k = 1; k <= trace.size(); ++k) {
      Reset();
      box.environment = {{"K7TUNE_SIM_FAULT", std::to_string(k) + " crash"}};
      Outcome o = box.Run({c.mode}, c.input);
      std::string where = std::string(c.mode) + " k=" + std::to_string(k);
      std::vector<std::string> made(trace.begin(), trace.begin() + k);
      EXPECT_EQ(SplitLines(box.Trace()), made) << where;
      std::string cmos = StartCmos();
      for (const std::string& access : made)
        if (access[0] == 'W')
          cmos[std::stoi(access.substr(2, 2), nullptr, 16)] =
              static_cast<char>(std::stoi(access.substr(5, 2), nullptr, 16));
      EXPECT_EQ(box.Cmos(), cmos) << where;
      EXPECT_EQ(whole.out.compare(0, o.out.size(), o.out), 0) << where;
      if (kProgramsUnderSanitizer) {
        EXPECT_EQ(o.exitCode, 1) << where;
        EXPECT_NE(o.err.find("ERROR: AddressSanitizer: SEGV on unknown "
                             "address 0x000000000010"),
                  std::string::npos)
            << where << o.err;
      } else {
        EXPECT_EQ(o.signal, SIGSEGV) << where;
        EXPECT_EQ(o.err, "") << where;
      }
    }
  }
}

// A signal that the run was started with ignored or blocked could not
// have ended it, and does not: the run goes on as if none had come. A
// real-time one too, from the upper half of the kernel's 64-bit mask
// (the second word of a 32-bit program's).
TEST_F(Break, SignalIgnoredOrBlockedFromTheStartIsLeftAlone) {
  for (const Change& c : Changes()) {
    Outcome whole;
    std::vector<std::string> trace;
    Reset();
    RunWhole(c, whole, trace);
    for (int sig : {SIGUSR1, 40}) {
      for (bool blocked : {false, true}) {
        Reset();
        (blocked ? box.blockedSignals : box.ignoredSignals) = {sig};
        box.environment = {{"K7TUNE_SIM_FAULT", "1 " + std::to_string(sig)}};
        Outcome o = box.Run({c.mode}, c.input);
        box.blockedSignals.clear();
        box.ignoredSignals.clear();
        std::string where = std::string(c.mode) + " " + std::to_string(sig) +
                            (blocked ? " blocked" : " ignored");
        EXPECT_EQ(o.signal, 0) << where;
        EXPECT_EQ(o.exitCode, 0) << where;
        EXPECT_EQ(o.out, whole.out) << where;
        EXPECT_EQ(o.err, "") << where;
        EXPECT_EQ(box.Cmos(), c.after) << where;
        EXPECT_EQ(SplitLines(box.Trace()), trace) << where;
      }
    }
  }
}

// A signal from outside while the program waits at each of its prompts in
// turn: nothing is written before the last answer, everything after it.
TEST_F(Break, WhileWaitingAtEveryPrompt) {
  for (const Signal& s : kSignals) {
    for (const Change& c : Changes()) {
      for (size_t p = 0; p < c.prompts.size(); ++p) {
        Reset();
        int input;
        pid_t pid = box.Start({c.mode}, input);
        std::string given;
        for (size_t i = 0; i < p; ++i) given += c.answers[i];
        ASSERT_EQ(write(input, given.data(), given.size()),
                  static_cast<ssize_t>(given.size()));
        bool shown = box.AwaitOutputEnding(c.prompts[p]);
        kill(pid, s.number);
        Outcome o = box.Wait(pid);
        close(input);
        std::string where = std::string(c.mode) + " " + s.name + " prompt " +
                            std::to_string(p);
        ASSERT_TRUE(shown) << where << ": the prompt never came";
        ExpectEndBy(s, o, where);
        EXPECT_TRUE(EndsWith(o.out, c.prompts[p])) << where;
        bool last = p + 1 == c.prompts.size();
        EXPECT_EQ(box.Cmos(), last ? c.after : StartCmos()) << where;
        EXPECT_EQ(box.Trace().find('W') != std::string::npos, last) << where;
      }
    }
  }
}

}  // namespace

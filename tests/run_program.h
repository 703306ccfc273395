// Runs the built k7tune the way a user does: its own folder with its tables,
// a simulated board, bytes on standard input; everything it leaves is kept.
#ifndef K7TUNE_TESTS_RUN_PROGRAM_H
#define K7TUNE_TESTS_RUN_PROGRAM_H

#include <sys/types.h>

#include <string>
#include <vector>

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& data);
bool Exists(const std::string& path);

// The programs under test: this build's, or another build of the same
// version that K7TUNE_PROGRAM and K7CMOS_PROGRAM name (./check runs the
// tests on the static i686 ones that way).
std::string K7tuneProgram();
std::string K7cmosProgram();

struct Outcome {
  int exitCode = -1;  // 128 + n when killed by signal n
  int signal = 0;     // the signal that killed it; 0 when it exited
  std::string out;
  std::string err;
};

class Sandbox {
 public:
  Sandbox();
  ~Sandbox();
  const std::string& root() const { return root_; }
  // Where the program and its tables live, and the current directory.
  std::string programDir() const { return root_ + "/bin"; }
  std::string workDir() const { return root_ + "/work"; }
  std::string boardDir() const { return root_ + "/board"; }
  std::string tracePath() const { return root_ + "/trace"; }

  // Installs the program under a name, with the given tables beside it;
  // from names the built program to copy (k7tune when empty).
  void InstallProgram(const std::string& name = "k7tune",
                      const std::string& from = "");
  void InstallTable(const std::string& name, const std::string& content);
  void WriteBoard(const std::string& cmos, const std::string& firmware);

  std::string Cmos() const;
  std::string Trace() const;

  // Runs the installed program in workDir with K7TUNE_BOARD and K7TUNE_TRACE
  // set. Always: without a board the program would reach real hardware.
  Outcome Run(const std::vector<std::string>& args,
              const std::string& input) const;
  // Starts it with standard input on a pipe that stays open; the caller
  // signals it and collects it with Wait.
  pid_t Start(const std::vector<std::string>& args, int& inputPipe) const;
  // Starts it with standard input on the given descriptor (a terminal).
  pid_t Spawn(const std::vector<std::string>& args, int inputFd) const;
  Outcome Wait(pid_t pid) const;
  // Waits a short while for the program's output to end with the text: a
  // prompt that never comes fails the test at once, not after minutes.
  bool AwaitOutputEnding(const std::string& ending) const;

  std::string programName = "k7tune";
  // For the runs that follow: more environment (K7TUNE_SIM_FAULT), a file
  // size limit (RLIMIT_FSIZE, -1 for none), and standard output sent to a
  // path other than the sandbox's stdout file (e.g. /dev/full), the
  // standard handles closed before the program starts (as `>&-` does), and
  // the signals it starts with ignored or blocked.
  std::vector<std::pair<std::string, std::string>> environment;
  long fileSizeLimit = -1;
  std::string outputPath;
  std::vector<int> closedHandles;
  std::vector<int> ignoredSignals;
  std::vector<int> blockedSignals;
  // Standard output on this descriptor instead (a pipe), when not -1.
  int outputFd = -1;

 private:
  std::string root_;
};

// A firmware image whose date stamp at 0xFFF5 is the given MM/DD/YY.
std::string Firmware(const std::string& stamp);
// 128 CMOS bytes: zero but for the given index/value pairs.
std::string CmosWith(std::initializer_list<std::pair<int, int>> bytes);

#endif

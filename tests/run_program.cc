#include "run_program.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

// A file that cannot be opened reads as an empty string, not as an error.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const std::string& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << data;
  if (!out) throw std::runtime_error("cannot write " + path);
}

// lstat does not follow links, so a dangling symlink counts as existing.
bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

Sandbox::Sandbox() {
  // mkdtemp overwrites the X's in place, hence a writable array and not a string literal.
  char pattern[] = "/tmp/k7tune-test-XXXXXX";
  if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp");
  root_ = pattern;
  for (const char* sub : {"/bin", "/work", "/board"})
    mkdir((root_ + sub).c_str(), 0755);
}

Sandbox::~Sandbox() {
  // Read-only files and folders left by a test must not stop the clean-up.
  std::string cmd = "chmod -R u+rwx '" + root_ + "' && rm -rf '" + root_ + "'";
  if (system(cmd.c_str()) != 0) {
  }
}

namespace {
// A variable that is set but empty counts as unset.
std::string BuiltOrNamed(const char* variable, const char* built) {
  const char* named = getenv(variable);
  return named != nullptr && *named != '\0' ? named : built;
}
}  // namespace

std::string K7tuneProgram() {
  return BuiltOrNamed("K7TUNE_PROGRAM", K7TUNE_BUILT_PROGRAM);
}
std::string K7cmosProgram() {
  return BuiltOrNamed("K7CMOS_PROGRAM", K7CMOS_BUILT_PROGRAM);
}

void Sandbox::InstallProgram(const std::string& name,
                             const std::string& from) {
  programName = name;
  std::string source = from.empty() ? K7tuneProgram() : from;
  // A wrong path would leave an empty file, and every test failing on exec.
  if (!Exists(source)) throw std::runtime_error("no program " + source);
  std::string target = programDir() + "/" + name;
  WriteFile(target, ReadFile(source));
  chmod(target.c_str(), 0755);
}

void Sandbox::InstallTable(const std::string& name, const std::string& content) {
  WriteFile(programDir() + "/" + name, content);
}

void Sandbox::WriteBoard(const std::string& cmos, const std::string& firmware) {
  WriteFile(boardDir() + "/cmos.bin", cmos);
  WriteFile(boardDir() + "/firmware.bin", firmware);
}

std::string Sandbox::Cmos() const { return ReadFile(boardDir() + "/cmos.bin"); }
std::string Sandbox::Trace() const { return ReadFile(tracePath()); }

pid_t Sandbox::Spawn(const std::vector<std::string>& args, int inputFd) const {
  std::string program = programDir() + "/" + programName;
  pid_t pid = fork();
  if (pid != 0) return pid;
  dup2(inputFd, 0);
  std::string outPath = outputPath.empty() ? root_ + "/stdout" : outputPath;
  int out = outputFd >= 0
                ? outputFd
                : open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  int err = open((root_ + "/stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  dup2(out, 1);
  dup2(err, 2);
  for (int fd : closedHandles) close(fd);
  if (chdir(workDir().c_str()) != 0) _exit(126);
  setenv("K7TUNE_BOARD", boardDir().c_str(), 1);
  setenv("K7TUNE_TRACE", tracePath().c_str(), 1);
  for (const auto& [name, value] : environment)
    setenv(name.c_str(), value.c_str(), 1);
  if (fileSizeLimit >= 0) {
    rlimit limit = {static_cast<rlim_t>(fileSizeLimit),
                    static_cast<rlim_t>(fileSizeLimit)};
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  // A run that dies of a signal leaves no core file among the run's files.
  rlimit noCore = {0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  sigset_t blocked;
  sigemptyset(&blocked);
  for (int sig : blockedSignals) sigaddset(&blocked, sig);
  sigprocmask(SIG_BLOCK, &blocked, nullptr);
  for (int sig : ignoredSignals) signal(sig, SIG_IGN);
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execv(program.c_str(), argv.data());
  _exit(127);
}

Outcome Sandbox::Wait(pid_t pid) const {
  int status = 0;
  waitpid(pid, &status, 0);
  Outcome o;
  // Death by signal 9 gives exitCode 137 and signal 9; a plain exit with 137 leaves signal at 0.
  o.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  o.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  // Redirected output never reaches the stdout file, which could still hold an earlier run's text.
  o.out = outputPath.empty() && outputFd < 0 ? ReadFile(root_ + "/stdout") : "";
  o.err = ReadFile(root_ + "/stderr");
  return o;
}

Outcome Sandbox::Run(const std::vector<std::string>& args,
                     const std::string& input) const {
  std::string inputPath = root_ + "/stdin";
  WriteFile(inputPath, input);
  int fd = open(inputPath.c_str(), O_RDONLY);
  pid_t pid = Spawn(args, fd);
  close(fd);
  return Wait(pid);
}

// The caller owns the pipe's write end and must close it, and must pass the returned pid to Wait.
pid_t Sandbox::Start(const std::vector<std::string>& args, int& inputPipe) const {
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe");
  pid_t pid = Spawn(args, fds[0]);
  close(fds[0]);
  inputPipe = fds[1];
  return pid;
}

// Polls for about two seconds, 400 tries 5 ms apart, and sees only output that is not redirected.
bool Sandbox::AwaitOutputEnding(const std::string& ending) const {
  for (int tries = 0; tries < 400; ++tries) {
    std::string out = ReadFile(root_ + "/stdout");
    if (out.size() >= ending.size() &&
        out.compare(out.size() - ending.size(), ending.size(), ending) == 0)
      return true;
    usleep(5000);
  }
  return false;
}

std::string Firmware(const std::string& stamp) {
  std::string image(65536, '\0');
  // Adding the high byte of the offset makes successive 256-byte pages differ: offset 0x0102 gives
  // 33798 + 1, kept as 0x07, where 0x0002 gives 0x06.
  for (size_t i = 0; i < image.size(); ++i)
    image[i] = static_cast<char>((i * 131 + (i >> 8)) & 0xFF);
  // Eleven bytes remain from 0xFFF5 to the end; a longer stamp would grow the image past 64 KiB.
  image.replace(0xFFF5, stamp.size(), stamp);
  return image;
}

// Each pair is index, then value; indexes must lie in 0 to 127, and a repeated index keeps its
// last value.
std::string CmosWith(std::initializer_list<std::pair<int, int>> bytes) {
  std::string cmos(128, '\0');
  for (const auto& b : bytes) cmos[b.first] = static_cast<char>(b.second);
  return cmos;
}

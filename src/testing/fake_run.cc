/*
 * Runs the program in a forked child and carries its results back over a pipe as a flat series of
 * length-prefixed strings. The child puts the exit code, the output and the two fault counts, then
 * a name and content for each file; the parent takes them in that order, so both halves have to
 * change together.
 */
#include "fake_run.h"

#include <sys/wait.h>
#include <unistd.h>

#include "../os/os.h"
#include "fake_console.h"

namespace {

// The length in front lets s hold any bytes, colons included: "ab" becomes "2:ab".
void Put(std::string& out, const std::string& s) {
  out += std::to_string(s.size()) + ":" + s;
}

std::string Take(const std::string& in, size_t& at) {
  size_t colon = in.find(':', at);
  if (colon == std::string::npos) {
    at = in.size();
    return "";
  }
  size_t size = std::stoul(in.substr(at, colon - at));
  at = colon + 1 + size;
  return in.substr(colon + 1, size);
}

}  // namespace

FakeRun RunOnFake(const std::string& input, const std::function<void()>& setUp) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return FakeRun();
  pid_t pid = fork();
  if (pid == 0) {
    close(pipeFds[0]);
    StartFakeConsole(input);
    setUp();
    int code = -1;
    try {
      RunProgram();
    } catch (const RunEnded& end) {
      code = end.code;
    }
    std::string out;
    Put(out, std::to_string(code));
    Put(out, fakeOs.output);
    Put(out, std::to_string(fakeOs.faultyOpens));
    Put(out, std::to_string(fakeOs.faultyReads));
    for (const auto& f : fakeOs.files) {
      Put(out, f.first);
      Put(out, f.second);
    }
    for (size_t at = 0; at < out.size();) {
      ssize_t n = write(pipeFds[1], out.data() + at, out.size() - at);
      if (n <= 0) break;
      at += static_cast<size_t>(n);
    }
    // Skips the exit handlers and stdio buffers inherited from the parent.
    _exit(0);
  }
  // While the parent held this end open, its read loop would never see the end of the data.
  close(pipeFds[1]);
  std::string in;
  char buffer[4096];
  ssize_t n;
  while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0) in.append(buffer, n);
  close(pipeFds[0]);
  waitpid(pid, nullptr, 0);
  FakeRun run;
  size_t at = 0;
  if (in.empty()) return run;
  run.exitCode = std::stoi(Take(in, at));
  run.output = Take(in, at);
  run.faultyOpens = std::stoi(Take(in, at));
  run.faultyReads = std::stoi(Take(in, at));
  while (at < in.size()) {
    std::string name = Take(in, at);
    run.files[name] = Take(in, at);
  }
  return run;
}

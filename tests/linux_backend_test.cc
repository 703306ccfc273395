// The Linux backend's CMOS accesses on ordinary files in place of /dev/nvram
// and /dev/port: the offset each read and write reaches, the bytes it leaves
// in both files, and the one line a refused access ends the run with.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "../src/machine/machine_linux.h"

const char ProgramName[] = "k7tune";

// The program's own report, as machine_host.cc gives it.
void BoardFailure(const char* what, const char* problem) {
  fprintf(stderr, "%s: %s: %s\n", ProgramName, what, problem);
  exit(1);
}

// The line on standard error, as os_posix_signals.cc writes it.
void OsWriteErrorLine(Text& line) {
  fprintf(stderr, "%.*s\n", line.length, line.chars);
}

namespace {

using Bytes = std::vector<Byte>;

const char kNoAnswer[] =
    "the kernel's CMOS driver did not answer; check the board with /d";

// A file holding bytes whose every value differs from its neighbours'.
int FileOf(const Bytes& bytes) {
  FILE* f = tmpfile();
  int fd = dup(fileno(f));
  fclose(f);
  EXPECT_EQ(write(fd, bytes.data(), bytes.size()),
            static_cast<ssize_t>(bytes.size()));
  return fd;
}

Bytes Contents(int fd) {
  Bytes bytes(4096);
  ssize_t n = pread(fd, bytes.data(), bytes.size(), 0);
  bytes.resize(n < 0 ? 0 : static_cast<size_t>(n));
  return bytes;
}

Bytes Pattern(size_t size, Byte step) {
  Bytes bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<Byte>(i * step + 1);
  return bytes;
}

struct Ended {
  int exitCode;
  std::string err;
};

// Runs an access that must end the run, in a child process of its own.
template <typename Access>
Ended RunToEnd(Access access) {
  int pipe_fds[2];
  EXPECT_EQ(pipe(pipe_fds), 0);
  pid_t child = fork();
  if (child == 0) {
    dup2(pipe_fds[1], 2);
    access();
    _exit(99);
  }
  close(pipe_fds[1]);
  std::string err;
  char buffer[256];
  ssize_t n;
  while ((n = read(pipe_fds[0], buffer, sizeof buffer)) > 0) err.append(buffer, n);
  close(pipe_fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, err};
}

class LinuxCmos : public testing::Test {
 protected:
  void SetUp() override {
    nvramBefore = Pattern(114, 7);
    portBefore = Pattern(256, 3);
    nvram = FileOf(nvramBefore);
    port = FileOf(portBefore);
  }
  void TearDown() override {
    close(nvram);
    close(port);
  }
  Bytes nvramBefore, portBefore;
  int nvram = -1, port = -1;
};

TEST_F(LinuxCmos, ReadsTakeTheByteAtIndexLess14AndWriteNothing) {
  const MachineBackend* board = LinuxBoardOnFiles(nvram, port, "rtc0");
  for (Byte index : {0x0E, 0x10, 0x2E, 0x3E, 0x3F, 0x57, 0x58, 0x70, 0x7F})
    EXPECT_EQ(board->readCmos(index), nvramBefore[index - 14]) << int(index);
  EXPECT_EQ(Contents(nvram), nvramBefore);
  EXPECT_EQ(Contents(port), portBefore);
}

TEST_F(LinuxCmos, AChangeWritesEachByteAtIndexLess14AndNothingElse) {
  const MachineBackend* board = LinuxBoardOnFiles(nvram, port, "rtc0");
  const struct {
    Byte index, value;
  } change[] = {{0x57, 0xA5}, {0x58, 0x00}, {0x70, 0x5A}, {0x71, 0xFF},
                {0x72, 0x3C}, {0x3E, 0x12}, {0x3F, 0xE7}, {0x0E, 0x81},
                {0x7F, 0x42}};
  Bytes want = nvramBefore;
  for (const auto& c : change) {
    board->writeCmos(c.index, c.value);
    want[c.index - 14] = c.value;
    EXPECT_EQ(Contents(nvram), want) << "after 0x" << std::hex << int(c.index);
  }
  EXPECT_EQ(Contents(port), portBefore);
}

// With no driver on the ports, a clock register is the index written to
// port 0x70 and the byte read from 0x71.
TEST_F(LinuxCmos, ClockRegistersThroughFreePortsPutTheIndexOn0x70) {
  const MachineBackend* board = LinuxBoardOnFiles(nvram, port, "");
  for (Byte index : {0x00, 0x09, 0x0A, 0x0D}) {
    Bytes want = portBefore;
    want[0x70] = index;
    EXPECT_EQ(board->readCmos(index), portBefore[0x71]) << int(index);
    EXPECT_EQ(Contents(port), want) << int(index);
  }
  EXPECT_EQ(Contents(nvram), nvramBefore);
}

TEST_F(LinuxCmos, ClockRegistersOfHeldPortsShowAs00WithOneNote) {
  const MachineBackend* board = LinuxBoardOnFiles(nvram, -1, "rtc0");
  testing::internal::CaptureStderr();
  Bytes clock;
  for (Byte index = 0; index < 0x0E; ++index)
    clock.push_back(board->readCmos(index));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "k7tune: CMOS 0x00-0x0D: ports 0x70-0x71 belong to the kernel's "
            "rtc0; the clock bytes show as 00 (hwclock -r reads the clock)\n");
  EXPECT_EQ(clock, Bytes(14, 0));
  EXPECT_EQ(Contents(nvram), nvramBefore);
  EXPECT_EQ(Contents(port), portBefore);
}

TEST_F(LinuxCmos, RefusedAccessesEndTheRunWithOneLine) {
  // The stand-in for /dev/nvram once more, opened for reading only.
  const std::string self = "/proc/self/fd/" + std::to_string(nvram);
  int readOnly = open(self.c_str(), O_RDONLY);
  ASSERT_GE(readOnly, 0);
  const struct {
    const char* what;
    int nvramFd;
    bool write;
    Byte index;
    const char* err;
  } cases[] = {
      // A clock register has no place in /dev/nvram.
      {"clock register write", nvram, true, 0x0B,
       "k7tune: /dev/nvram: Invalid argument; "},
      {"write refused", readOnly, true, 0x70,
       "k7tune: /dev/nvram: Bad file descriptor; "},
      {"read refused", -1, false, 0x3E,
       "k7tune: /dev/nvram: Bad file descriptor; "},
  };
  for (const auto& c : cases) {
    const MachineBackend* board = LinuxBoardOnFiles(c.nvramFd, port, "");
    Ended e = RunToEnd([&] {
      if (c.write)
        board->writeCmos(c.index, 0x55);
      else
        board->readCmos(c.index);
    });
    EXPECT_EQ(e.exitCode, 1) << c.what;
    EXPECT_EQ(e.err, std::string(c.err) + kNoAnswer + "\n") << c.what;
  }
  close(readOnly);
  EXPECT_EQ(Contents(nvram), nvramBefore);
  EXPECT_EQ(Contents(port), portBefore);
}

}  // namespace

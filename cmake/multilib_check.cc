// Linked by cmake/multilib_check.cmake: a 32-bit program that reaches the C
// library's headers (errno.h needs the kernel's asm/errno.h) and the C and
// C++ libraries, as the programs do.
#include <cerrno>
#include <csignal>
#include <cstdio>

int main() {
  std::signal(SIGINT, SIG_IGN);
  return std::printf("%d\n", errno) < 0;
}

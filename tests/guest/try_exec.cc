// The guest test's probe of the kernel's own verdict on a program file: it
// runs PROGRAM through execve itself, with no shell in between (a shell
// runs a file that the kernel refuses as a script of its own, and exits
// 127, whatever the file is). When execve fails, one line on standard
// output names the error ("ENOEXEC" for a program built for another
// processor) and the exit code is 126.
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc < 2) {
    fputs("usage: try_exec PROGRAM [ARGUMENT...]\n", stderr);
    return 2;
  }
  execve(argv[1], argv + 1, environ);
  printf("execve %s: %s\n", argv[1], strerrorname_np(errno));
  return 126;
}

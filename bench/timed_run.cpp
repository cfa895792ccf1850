// SPDX-License-Identifier: MIT
// Runs a program once with standard input from a file and standard output to /dev/null, a
// pipe or a file, and prints its wall time in seconds and its peak resident memory in KiB.
// Timing inside one process leaves out the cost of starting a timer, which a shell's `date`
// would add to every run.
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

[[noreturn]] void fail(const char* what) {
  (void)std::fprintf(stderr, "timed-run: %s: %s\n", what, std::strerror(errno));
  std::exit(EXIT_FAILURE);
}

// The descriptor the program writes to: /dev/null, the writing end of `pipe_fds`, or a file
// at `destination`, emptied first.
int open_destination(std::string_view destination, int (&pipe_fds)[2]) {
  if (destination == "null") return open("/dev/null", O_WRONLY);
  if (destination == "pipe") {
    if (pipe(pipe_fds) != 0) fail("pipe");
    return pipe_fds[1];
  }
  return open(destination.data(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
}

}  // namespace

int main(int argc, char** argv) {
  // --thp-off runs the program with transparent huge pages disabled for it, as
  // prctl(PR_SET_THP_DISABLE) does for a process and the processes it starts.
  bool thp_off = argc > 1 && std::string_view(argv[1]) == "--thp-off";
  if (thp_off) {
    --argc;
    ++argv;
  }
  if (argc != 4) {
    (void)std::fprintf(stderr, "usage: timed-run [--thp-off] INPUT null|pipe|FILE PROGRAM\n");
    return EXIT_FAILURE;
  }
  int input = open(argv[1], O_RDONLY);
  if (input < 0) fail(argv[1]);
  int pipe_fds[2] = {-1, -1};
  int output = open_destination(argv[2], pipe_fds);
  if (output < 0) fail(argv[2]);

  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid < 0) fail("fork");
  if (pid == 0) {
    dup2(input, STDIN_FILENO);
    dup2(output, STDOUT_FILENO);
    if (pipe_fds[0] >= 0) close(pipe_fds[0]);
    if (thp_off && prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0) != 0) _exit(126);
    execl(argv[3], argv[3], static_cast<char*>(nullptr));
    _exit(127);
  }
  close(output);
  if (pipe_fds[0] >= 0) {
    static char block[1 << 16];
    while (read(pipe_fds[0], block, sizeof block) > 0) {
    }
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) fail("wait4");
  std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    (void)std::fprintf(stderr, "timed-run: %s did not succeed\n", argv[3]);
    return EXIT_FAILURE;
  }
  std::printf("%.6f %ld\n", wall.count(), usage.ru_maxrss);
  return EXIT_SUCCESS;
}

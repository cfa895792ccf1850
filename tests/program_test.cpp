// End to end: the built program, given bytes on standard input, compared byte for byte with
// the output it must print.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "matrix/matrix.hpp"

namespace {

struct Options {
  const char* stdout_path = nullptr;   // a file to write standard output to
  bool stdout_to_closed_pipe = false;  // a pipe whose reading end is already closed
  bool ignore_sigpipe = false;
  rlim_t address_space = RLIM_INFINITY;
};

struct Result {
  int status = -1;  // the exit status, or -1 when a signal ended the program
  int signal = 0;
  std::string out;
  std::string err;
};

std::FILE* file_holding(const std::string& bytes) {
  std::FILE* file = std::tmpfile();
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::rewind(file);
  return file;
}

std::string contents(std::FILE* file) {
  std::string text;
  std::rewind(file);
  char block[4096];
  for (std::size_t n; (n = std::fread(block, 1, sizeof block, file)) > 0;) text.append(block, n);
  std::fclose(file);
  return text;
}

Result run_program(const std::string& input, const Options& options = {}) {
  std::FILE* in = file_holding(input);
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  int out_fd = fileno(out);
  int pipe_fds[2] = {-1, -1};
  if (options.stdout_path != nullptr) out_fd = open(options.stdout_path, O_WRONLY);
  if (options.stdout_to_closed_pipe) {
    if (pipe(pipe_fds) != 0) std::abort();
    close(pipe_fds[0]);
    out_fd = pipe_fds[1];
  }
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fileno(in), STDIN_FILENO);
    dup2(out_fd, STDOUT_FILENO);
    dup2(fileno(err), STDERR_FILENO);
    if (options.ignore_sigpipe) signal(SIGPIPE, SIG_IGN);
    rlimit limit{options.address_space, options.address_space};
    if (options.address_space != RLIM_INFINITY) setrlimit(RLIMIT_AS, &limit);
    execl(MATRIX_REPORT_PROGRAM, "matrix-report", static_cast<char*>(nullptr));
    _exit(127);
  }
  int wait_status = 0;
  waitpid(pid, &wait_status, 0);
  if (out_fd != fileno(out)) close(out_fd);
  std::fclose(in);
  Result result;
  if (WIFEXITED(wait_status)) result.status = WEXITSTATUS(wait_status);
  if (WIFSIGNALED(wait_status)) result.signal = WTERMSIG(wait_status);
  result.out = contents(out);
  result.err = contents(err);
  return result;
}

constexpr const char* kPrompts = "\r\nRow ?:\r\nCol ?:";
constexpr const char* kHeading = "\r\n Matrix \r\n";
constexpr const char* kTwoByThree =
    "Row:0>   41 18467  6334  Max: 18467 Min:    41 Min-Max = 18426 \r\n"
    "Row:1>26500 19169 15724  Max: 26500 Min: 15724 Min-Max = 10776 \r\n";
constexpr const char* kEightByThree =
    "Row:0>   41 18467  6334  Max: 18467 Min:    41 Min-Max = 18426 \r\n"
    "Row:1>26500 19169 15724  Max: 26500 Min: 15724 Min-Max = 10776 \r\n"
    "Row:2>11478 29358 26962  Max: 29358 Min: 11478 Min-Max = 17880 \r\n"
    "Row:3>24464  5705 28145  Max: 28145 Min:  5705 Min-Max = 22440 \r\n"
    "Row:4>23281 16827  9961  Max: 23281 Min:  9961 Min-Max = 13320 \r\n"
    "Row:5>  491  2995 11942  Max: 11942 Min:   491 Min-Max = 11451 \r\n"
    "Row:6> 4827  5436 32391  Max: 32391 Min:  4827 Min-Max = 27564 \r\n"
    "Row:7>14604  3902   153  Max: 14604 Min:   153 Min-Max = 14451 \r\n";
constexpr const char* kOneEmptyRow = "Row:0> Max:     0 Min:     0 Min-Max =     0 \r\n";

TEST(Program, PrintsTheReport) {
  struct Case {
    const char* input;
    std::string rows;  // the report after its heading
  } const cases[] = {
      {"2\n3\n", kTwoByThree},
      {"2 3\n", kTwoByThree},
      {"  \n\n\t 2\n\n   3", kTwoByThree},
      {"2\r\n3\r\n", kTwoByThree},
      {"010\n0x3\n", kEightByThree},
      {"1\n1\n", "Row:0>   41  Max:    41 Min:    41 Min-Max =     0 \r\n"},
      {"abc\n2\n", ""},
      {"0\n99\n", ""},
      {"-3\n4\n", ""},
      {"", ""},
      {"2\nx\n", std::string(kOneEmptyRow) + "Row:1> Max:     0 Min:     0 Min-Max =     0 \r\n"},
      {"1\n", kOneEmptyRow},
      {"1\x1a"
       "3\n",
       kOneEmptyRow},
      {"1\n-3\n", kOneEmptyRow},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.input)));
    Result result = run_program(c.input);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, kPrompts + std::string(kHeading) + c.rows);
    EXPECT_EQ(result.err, "");
  }
}

// Each prompt is on the screen before the program waits for its reply.
TEST(Program, WritesEachPromptBeforeWaiting) {
  int to_program[2];
  int from_program[2];
  ASSERT_EQ(pipe(to_program), 0);
  ASSERT_EQ(pipe(from_program), 0);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(to_program[0], STDIN_FILENO);
    dup2(from_program[1], STDOUT_FILENO);
    close(to_program[1]);
    close(from_program[0]);
    execl(MATRIX_REPORT_PROGRAM, "matrix-report", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(to_program[0]);
  close(from_program[1]);

  std::string seen;
  // Reads until `text` has arrived, giving up after ten seconds without news.
  auto read_until = [&](const std::string& text) {
    while (seen.find(text) == std::string::npos) {
      pollfd ready{from_program[0], POLLIN, 0};
      if (poll(&ready, 1, 10000) <= 0) return false;
      char block[4096];
      ssize_t n = read(from_program[0], block, sizeof block);
      if (n <= 0) return false;
      seen.append(block, static_cast<std::size_t>(n));
    }
    return true;
  };
  EXPECT_TRUE(read_until("\r\nRow ?:")) << seen;
  EXPECT_EQ(seen, "\r\nRow ?:");
  ASSERT_EQ(write(to_program[1], "2\n", 2), 2);
  EXPECT_TRUE(read_until("\r\nCol ?:")) << seen;
  EXPECT_EQ(seen, kPrompts);
  ASSERT_EQ(write(to_program[1], "3\n", 2), 2);
  close(to_program[1]);
  EXPECT_TRUE(read_until(kTwoByThree)) << seen;
  close(from_program[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_EQ(seen, kPrompts + std::string(kHeading) + kTwoByThree);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(Program, RefusesAMatrixTooLargeForMemory) {
  struct Case {
    const char* input;
    const char* message;
  } const cases[] = {
      {"100000 100000\n", "matrix-report: not enough memory for a 100000 x 100000 matrix\n"},
      {"2147483647 9\n", "matrix-report: not enough memory for a 2147483647 x 9 matrix\n"},
      {"2147483647 0\n", "matrix-report: not enough memory for a 2147483647 x 0 matrix\n"},
      {"99999999999 99999999999\n",
       "matrix-report: not enough memory for a 2147483647 x 2147483647 matrix\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    Result result = run_program(c.input);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, kPrompts);
    EXPECT_EQ(result.err, c.message);
  }
}

#if defined(__SANITIZE_ADDRESS__)
#define MATRIX_REPORT_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MATRIX_REPORT_ASAN 1
#endif
#endif

// The address sanitizer reserves far more address space than any limit here allows.
#ifndef MATRIX_REPORT_ASAN
TEST(Program, RespectsTheAddressSpaceLimit) {
  constexpr rlim_t kLimit = 300000 * 1024;  // ulimit -v 300000
  struct Case {
    const char* input;
    const char* message;
  } const cases[] = {
      // Over the limit before allocating anything.
      {"10000 10000\n", "matrix-report: not enough memory for a 10000 x 10000 matrix\n"},
      // The largest that passes the check; the process's own mappings leave too little room,
      // so the allocation itself fails part way.
      {"7673 10000\n", "matrix-report: not enough memory for a 7673 x 10000 matrix\n"},
  };
  ASSERT_LE(matrix::Matrix::storage_bytes(7673, 10000), kLimit);
  ASSERT_GT(matrix::Matrix::storage_bytes(7674, 10000), kLimit);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    Options options;
    options.address_space = kLimit;
    Result result = run_program(c.input, options);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, kPrompts);
    EXPECT_EQ(result.err, c.message);
  }
}
#endif

TEST(Program, ReportsAFailedWrite) {
  Options full;
  full.stdout_path = "/dev/full";
  Result result = run_program("2 3\n", full);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "matrix-report: cannot write standard output: No space left on device\n");

  Options closed_pipe;
  closed_pipe.stdout_to_closed_pipe = true;
  closed_pipe.ignore_sigpipe = true;
  result = run_program("2 3\n", closed_pipe);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "matrix-report: cannot write standard output: Broken pipe\n");

  // With SIGPIPE at its default, the program ends quietly like any Unix filter.
  closed_pipe.ignore_sigpipe = false;
  result = run_program("2 3\n", closed_pipe);
  EXPECT_EQ(result.signal, SIGPIPE);
  EXPECT_EQ(result.err, "");
}

}  // namespace

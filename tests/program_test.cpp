// SPDX-License-Identifier: MIT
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
  const char* stdin_path = nullptr;    // a file or directory to read standard input from
  const char* stdout_path = nullptr;   // a file to write standard output to
  bool stdout_to_closed_pipe = false;  // a pipe whose reading end is already closed
  bool ignore_sigpipe = false;
  bool ignore_sigxfsz = false;
  rlim_t address_space = RLIM_INFINITY;
  rlim_t data = RLIM_INFINITY;
  rlim_t file_size = RLIM_INFINITY;
};

struct Result {
  int status = -1;  // the exit status, or -1 when a signal ended the program
  int signal = 0;
  long peak_kib = 0;  // the most resident memory the program had
  std::string out;
  std::string err;
};

void set_limit(int resource, rlim_t value) {
  rlimit limit{value, value};
  if (value != RLIM_INFINITY) setrlimit(resource, &limit);
}

std::FILE* file_holding(const std::string& bytes) {
  std::FILE* file = std::tmpfile();
  if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
    std::abort();
  }
  std::rewind(file);
  return file;
}

// What `file` holds; closes it unless told to keep it.
std::string contents(std::FILE* file, bool close = true) {
  std::string text;
  std::rewind(file);
  char block[4096];
  for (std::size_t n; (n = std::fread(block, 1, sizeof block, file)) > 0;) text.append(block, n);
  if (close) (void)std::fclose(file);
  return text;
}

Result run_program(const std::string& input, const Options& options = {}) {
  std::FILE* in = file_holding(input);
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  int in_fd = fileno(in);
  int out_fd = fileno(out);
  int pipe_fds[2] = {-1, -1};
  if (options.stdin_path != nullptr) in_fd = open(options.stdin_path, O_RDONLY);
  if (options.stdout_path != nullptr) out_fd = open(options.stdout_path, O_WRONLY);
  if (options.stdout_to_closed_pipe) {
    if (pipe(pipe_fds) != 0) std::abort();
    close(pipe_fds[0]);
    out_fd = pipe_fds[1];
  }
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in_fd, STDIN_FILENO);
    dup2(out_fd, STDOUT_FILENO);
    dup2(fileno(err), STDERR_FILENO);
    (void)signal(SIGPIPE, options.ignore_sigpipe ? SIG_IGN : SIG_DFL);
    if (options.ignore_sigxfsz) (void)signal(SIGXFSZ, SIG_IGN);
    set_limit(RLIMIT_AS, options.address_space);
    set_limit(RLIMIT_DATA, options.data);
    set_limit(RLIMIT_FSIZE, options.file_size);
    execl(MATRIX_REPORT_PROGRAM, "matrix-report", static_cast<char*>(nullptr));
    _exit(127);
  }
  int wait_status = 0;
  rusage usage{};
  wait4(pid, &wait_status, 0, &usage);
  if (in_fd != fileno(in)) close(in_fd);
  if (out_fd != fileno(out)) close(out_fd);
  (void)std::fclose(in);
  Result result;
  result.peak_kib = usage.ru_maxrss;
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

// The program at the far ends of pipes, for tests that talk to it while it runs. Either pipe
// may be non-blocking, and standard output may go to a file instead.
class Conversation {
 public:
  struct Setup {
    bool nonblocking_input = false;
    bool nonblocking_output = false;
    const char* stdout_path = nullptr;
  };

  explicit Conversation(Setup setup) : err_(std::tmpfile()) {
    // A program that has ended must fail the test, not end it with SIGPIPE.
    (void)signal(SIGPIPE, SIG_IGN);
    int to_program[2];
    int from_program[2];
    if (pipe(to_program) != 0 || pipe(from_program) != 0) std::abort();
    if (setup.nonblocking_input) fcntl(to_program[0], F_SETFL, O_NONBLOCK);
    if (setup.nonblocking_output) fcntl(from_program[1], F_SETFL, O_NONBLOCK);
    int out_fd = setup.stdout_path ? open(setup.stdout_path, O_WRONLY) : from_program[1];
    pid_ = fork();
    if (pid_ == 0) {
      dup2(to_program[0], STDIN_FILENO);
      dup2(out_fd, STDOUT_FILENO);
      dup2(fileno(err_), STDERR_FILENO);
      (void)signal(SIGPIPE, SIG_DFL);
      close(to_program[1]);
      close(from_program[0]);
      execl(MATRIX_REPORT_PROGRAM, "matrix-report", static_cast<char*>(nullptr));
      _exit(127);
    }
    if (out_fd != from_program[1]) close(out_fd);
    close(to_program[0]);
    close(from_program[1]);
    to_program_ = to_program[1];
    from_program_ = from_program[0];
  }
  Conversation(const Conversation&) = delete;
  Conversation& operator=(const Conversation&) = delete;
  ~Conversation() {
    hang_up();
    close(from_program_);
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    (void)std::fclose(err_);
  }

  void say(const std::string& text) {
    ASSERT_EQ(write(to_program_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  // Closes the program's standard input.
  void hang_up() {
    if (to_program_ >= 0) close(to_program_);
    to_program_ = -1;
  }
  // Reads standard output until `text` has arrived, or it ends, or ten seconds bring nothing.
  bool read_until(const std::string& text) {
    while (seen.find(text) == std::string::npos) {
      pollfd ready{from_program_, POLLIN, 0};
      if (poll(&ready, 1, 10000) <= 0) return false;
      char block[4096];
      ssize_t n = read(from_program_, block, sizeof block);
      if (n <= 0) return false;
      seen.append(block, static_cast<std::size_t>(n));
    }
    return true;
  }
  // Reads standard output to its end.
  void read_all() { read_until(std::string(1, '\0') + "never"); }
  // The exit status, or -1 where a signal ended it or it has not ended within ten seconds.
  int wait() {
    int status = 0;
    for (int tenth = 0; tenth < 100; ++tenth) {
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      usleep(100000);
    }
    return -1;
  }
  std::string err() { return contents(err_, false); }

  std::string seen;  // standard output as read so far

 private:
  pid_t pid_ = -1;
  int to_program_ = -1;
  int from_program_ = -1;
  std::FILE* err_;
};

// Each prompt is on the screen before the program waits for its reply.
TEST(Program, WritesEachPromptBeforeWaiting) {
  Conversation program({});
  EXPECT_TRUE(program.read_until("\r\nRow ?:")) << program.seen;
  EXPECT_EQ(program.seen, "\r\nRow ?:");
  program.say("2\n");
  EXPECT_TRUE(program.read_until("\r\nCol ?:")) << program.seen;
  EXPECT_EQ(program.seen, kPrompts);
  program.say("3\n");
  program.hang_up();
  program.read_all();
  EXPECT_EQ(program.seen, kPrompts + std::string(kHeading) + kTwoByThree);
  EXPECT_EQ(program.wait(), 0);
}

// A parent may leave standard input non-blocking: the program still waits for the replies.
TEST(Program, WaitsForInputOnANonBlockingDescriptor) {
  Conversation program({.nonblocking_input = true});
  EXPECT_TRUE(program.read_until("\r\nRow ?:")) << program.seen;
  usleep(100000);  // long enough for a program that does not wait to have given up
  program.say("2 3\n");
  program.hang_up();
  program.read_all();
  EXPECT_EQ(program.seen, kPrompts + std::string(kHeading) + kTwoByThree);
  EXPECT_EQ(program.wait(), 0);
  EXPECT_EQ(program.err(), "");
}

// A slow reader of a non-blocking pipe gets the whole report.
TEST(Program, WaitsForRoomOnANonBlockingDescriptor) {
  std::string expected = run_program("300 300\n").out;
  ASSERT_GT(expected.size(), 500000u);  // several times what a pipe holds
  Conversation program({.nonblocking_output = true});
  program.say("300 300\n");
  program.hang_up();
  usleep(200000);  // the pipe fills while nobody reads
  program.read_all();
  EXPECT_EQ(program.seen, expected);
  EXPECT_EQ(program.wait(), 0);
  EXPECT_EQ(program.err(), "");
}

// Once a prompt cannot be written, the program stops: it does not wait for a reply.
TEST(Program, StopsAtTheFirstFailedWrite) {
  Conversation program({.stdout_path = "/dev/full"});
  EXPECT_EQ(program.wait(), 1);  // standard input stays open and silent
  EXPECT_EQ(program.err(),
            "matrix-report: cannot write standard output: No space left on device\n");
}

// A read error is not the end of the input.
TEST(Program, ReportsAFailedRead) {
  Options directory;
  directory.stdin_path = "/";
  Result result = run_program("", directory);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "\r\nRow ?:");
  EXPECT_EQ(result.err, "matrix-report: cannot read standard input: Is a directory\n");
}

#if defined(__SANITIZE_ADDRESS__)
#define MATRIX_REPORT_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MATRIX_REPORT_ASAN 1
#endif
#endif

// Each case sets the memory the program may have, so that no machine has room for any of
// them; the address sanitizer, which reserves more address space than such a limit allows,
// runs only the case that no 64-bit process could hold.
TEST(Program, RefusesAMatrixTooLargeForMemory) {
  constexpr rlim_t kGiB = rlim_t{1} << 30;
  struct Case {
    const char* input;
    rlim_t address_space;
    const char* message;
  } const cases[] = {
      {"100000 100000\n", kGiB, "matrix-report: not enough memory for a 100000 x 100000 matrix\n"},
      {"2147483647 9\n", kGiB, "matrix-report: not enough memory for a 2147483647 x 9 matrix\n"},
      {"2147483647 0\n", kGiB, "matrix-report: not enough memory for a 2147483647 x 0 matrix\n"},
      {"99999999999 99999999999\n", RLIM_INFINITY,
       "matrix-report: not enough memory for a 2147483647 x 2147483647 matrix\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
#ifdef MATRIX_REPORT_ASAN
    if (c.address_space != RLIM_INFINITY) continue;
#endif
    Options options;
    options.address_space = c.address_space;
    Result result = run_program(c.input, options);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, kPrompts);
    EXPECT_EQ(result.err, c.message);
  }
}

// The address sanitizer reserves far more address space than any limit here allows.
#ifndef MATRIX_REPORT_ASAN
TEST(Program, RespectsTheAddressSpaceLimit) {
  constexpr rlim_t kLimit = rlim_t{300000} * 1024;  // ulimit -v 300000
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

// ulimit -d bounds the heap: the matrix is refused before any of it is allocated and touched.
TEST(Program, RespectsTheDataLimit) {
  Options options;
  options.data = rlim_t{300000} * 1024;  // ulimit -d 300000
  Result result = run_program("10000 10000\n", options);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, kPrompts);
  EXPECT_EQ(result.err, "matrix-report: not enough memory for a 10000 x 10000 matrix\n");
  EXPECT_LT(result.peak_kib, 50 * 1024);  // the matrix alone would take 381 MiB
}

// A limit too tight for even the output buffer ends the program before the first prompt.
TEST(Program, RunsOutOfMemoryBeforeTheDialogue) {
  Options options;
  options.data = rlim_t{300} * 1024;  // ulimit -d 300
  Result result = run_program("2 3\n", options);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "matrix-report: not enough memory\n");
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

// A file cut short by ulimit -f keeps the report up to where the limit fell.
TEST(Program, KeepsWhatWasWrittenBeforeAFailedWrite) {
  std::string expected = run_program("300 300\n").out;
  char path[] = "/tmp/matrix-report-cut-XXXXXX";
  close(mkstemp(path));
  Options cut;
  cut.stdout_path = path;
  cut.file_size = 100000;
  cut.ignore_sigxfsz = true;
  Result result = run_program("300 300\n", cut);
  std::string written = contents(std::fopen(path, "rb"));
  unlink(path);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "matrix-report: cannot write standard output: File too large\n");
  EXPECT_EQ(written, expected.substr(0, 100000));
}

}  // namespace

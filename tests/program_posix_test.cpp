// SPDX-License-Identifier: MIT
// End to end on POSIX systems: prompts on screen before each wait, non-blocking and failing
// descriptors, resource limits and signals.
#include "tests/program_posix.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "console/destination.hpp"
#include "tests/built.hpp"

namespace {

using program::contents;
using program::kHeading;
using program::kPrompts;
using program::kTwoByThree;
using program::Options;
using program::Outcome;

// A terminal's two ends, its output passed through unchanged and the local modes `cleared` (as
// ECHO, ICANON) off, or nothing where this system cannot open one.
std::optional<std::pair<int, int>> open_terminal(tcflag_t cleared = 0) {
  int controller = posix_openpt(O_RDWR | O_NOCTTY);
  if (controller < 0) return std::nullopt;
  const char* name =
      grantpt(controller) == 0 && unlockpt(controller) == 0 ? ptsname(controller) : nullptr;
  int terminal = name != nullptr ? open(name, O_RDWR | O_NOCTTY) : -1;
  termios settings{};
  if (terminal < 0 || tcgetattr(terminal, &settings) != 0) {
    close(controller);
    if (terminal >= 0) close(terminal);
    return std::nullopt;
  }
  settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  settings.c_lflag &= ~cleared;
  tcsetattr(terminal, TCSANOW, &settings);
  return std::pair{controller, terminal};
}

// The program at the far ends of pipes, for tests that talk to it while it runs. Either pipe
// may be non-blocking, the one to the test full before the program starts, standard input may
// come from a file instead and standard output go to one, or standard output and standard error
// both to a terminal, whose other end the test reads as it would the pipe; standard input may come
// from that terminal too, which then echoes what the test says.
class Conversation {
 public:
  struct Setup {
    bool nonblocking_input = false;
    bool nonblocking_output = false;
    bool full_output = false;  // the pipe to the test filled to the brim before the program starts
    const char* stdin_path = nullptr;
    const char* stdout_path = nullptr;
    std::optional<std::pair<int, int>> terminal = std::nullopt;  // from open_terminal()
    bool input_from_terminal = false;
    int output_capacity = 0;        // what the pipe to the test is made to hold first, if not 0
    const char* preload = nullptr;  // a shared object for the system's loader to load first
  };

  explicit Conversation(Setup setup) : err_(std::tmpfile()) {
    // A program that has ended must fail the test, not end it with SIGPIPE.
    (void)signal(SIGPIPE, SIG_IGN);
    int to_program[2];
    int from_program[2];
    if (pipe(to_program) != 0 || pipe(from_program) != 0) std::abort();
    if (setup.terminal) {
      close(from_program[0]);
      close(from_program[1]);
      from_program[0] = setup.terminal->first;
      from_program[1] = setup.terminal->second;
    }
    if (setup.output_capacity > 0) fcntl(from_program[1], F_SETPIPE_SZ, setup.output_capacity);
    if (setup.nonblocking_input) fcntl(to_program[0], F_SETFL, O_NONBLOCK);
    if (setup.nonblocking_output) fcntl(from_program[1], F_SETFL, O_NONBLOCK);
    if (setup.full_output) filled_ = fill(from_program[1]);
    int in_fd = setup.stdin_path ? open(setup.stdin_path, O_RDONLY) : to_program[0];
    if (setup.terminal && setup.input_from_terminal) in_fd = setup.terminal->second;
    int out_fd = setup.stdout_path ? open(setup.stdout_path, O_WRONLY) : from_program[1];
    int err_fd = setup.terminal ? from_program[1] : fileno(err_);
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in_fd, STDIN_FILENO);
      dup2(out_fd, STDOUT_FILENO);
      dup2(err_fd, STDERR_FILENO);
      (void)signal(SIGPIPE, SIG_DFL);
      close(to_program[1]);
      close(from_program[0]);
      if (setup.preload != nullptr) {
        (void)setenv("LD_PRELOAD", setup.preload, 1);
        // The address sanitizer would otherwise refuse to run after a library loaded first.
        (void)setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 1);
      }
      program::exec_built(built::kProgram, {}, environ);
      _exit(127);
    }
    if (in_fd != to_program[0] && in_fd != from_program[1]) close(in_fd);
    if (out_fd != from_program[1]) close(out_fd);
    close(to_program[0]);
    close(from_program[1]);
    to_program_ = to_program[1];
    from_program_ = from_program[0];
    if (setup.terminal && setup.input_from_terminal) {
      close(to_program_);
      to_program_ = from_program_;
      input_from_terminal_ = true;
    }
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
  // Ends the program's standard input: closes the pipe, or at a terminal types the end-of-file
  // character twice, since the first only hands over a line that is not yet ended.
  void hang_up() {
    if (input_from_terminal_) {
      if (to_program_ >= 0) say("\x04\x04");
    } else if (to_program_ >= 0) {
      close(to_program_);
    }
    to_program_ = -1;
  }
  // Reads standard output until `text` has arrived, or it ends, or ten seconds bring nothing.
  // Each read is searched from where the text could begin, so that a report of megabytes is
  // not searched again from its start at every block.
  bool read_until(const std::string& text) {
    std::size_t from = 0;
    while (seen.find(text, from) == std::string::npos) {
      from = seen.size() >= text.size() ? seen.size() - text.size() + 1 : 0;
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
  pid_t pid() const { return pid_; }
  // The bytes that filled the pipe to the test before the program started, which the test reads
  // first.
  std::string filled() const { return std::string(filled_, kFiller); }
  // What the pipe of the program's standard output holds.
  int output_capacity() const { return fcntl(from_program_, F_GETPIPE_SZ); }

  std::string seen;  // standard output as read so far

 private:
  static constexpr char kFiller = '#';

  // Writes to the pipe until it holds no more, and returns how much that was.
  static std::size_t fill(int fd) {
    int flags = fcntl(fd, F_GETFL);
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    std::size_t filled = 0;
    const std::string block(4096, kFiller);
    for (std::size_t size : {block.size(), std::size_t{1}}) {
      for (ssize_t n; (n = write(fd, block.data(), size)) > 0;)
        filled += static_cast<std::size_t>(n);
    }
    fcntl(fd, F_SETFL, flags);
    return filled;
  }

  pid_t pid_ = -1;
  int to_program_ = -1;  // the terminal's controller where it is standard input too
  int from_program_ = -1;
  bool input_from_terminal_ = false;
  std::size_t filled_ = 0;
  std::FILE* err_;
};

// Standard output a pipe: for a report larger than the pipe holds, the program lets it hold
// more, so that it writes into the pipe while the reader empties it. A small report leaves the
// pipe as it was, a pipe that holds more already is never made to hold less, and a refusal to
// enlarge it changes nothing else.
TEST(Program, EnlargesAPipeForALargeReport) {
  const std::string large = program::run("1000 1000\n").out;
  ASSERT_EQ(large.size(), expected::output_bytes(1000, 1000));
  constexpr int kMiB = 1024 * 1024;
  struct Case {
    const char* what;
    const char* input;
    const char* preload;  // where the request is refused
    int held;             // what the pipe holds first, where not as it comes
    int holds;            // what the pipe holds after, where not as it came
  } const cases[] = {
      {"a small report", "2 3\n", nullptr, 0, 0},
      {"a large report", "1000 1000\n", nullptr, 0, static_cast<int>(console::kPipeRequestBytes)},
      {"a larger pipe", "1000 1000\n", nullptr, kMiB, kMiB},
      {"a refusal", "1000 1000\n", built::kRefusedPipeSize, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The row that preloads a library comes last, so that where none can be preloaded every
    // other row has run before the skip.
    if (c.preload != nullptr) {
      if (auto why = program::why_preload_fails()) GTEST_SKIP() << *why;
    }
    Conversation program({.output_capacity = c.held, .preload = c.preload});
    int before = program.output_capacity();
    program.say(c.input);
    program.hang_up();
    program.read_all();
    EXPECT_EQ(program.wait(), 0);
    EXPECT_EQ(program.err(), "");
    std::string expected =
        std::string(c.input) == "2 3\n" ? std::string(kPrompts) + kHeading + kTwoByThree : large;
    EXPECT_TRUE(program::same_output(program.seen, expected));
    EXPECT_EQ(program.output_capacity(), c.holds > 0 ? c.holds : before);
  }
}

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

// A parent may leave standard input non-blocking: the program still waits for the replies. The
// first reply is given only once the program, having found no input, sleeps waiting for it.
TEST(Program, WaitsForInputOnANonBlockingDescriptor) {
  if (!program::process_state(getpid())) GTEST_SKIP() << "this system shows no process's state";
  Conversation program({.nonblocking_input = true});
  EXPECT_TRUE(program.read_until("\r\nRow ?:")) << program.seen;
  EXPECT_TRUE(program::wait_until_asleep(program.pid()));
  program.say("2 3\n");
  program.hang_up();
  program.read_all();
  EXPECT_EQ(program.seen, kPrompts + std::string(kHeading) + kTwoByThree);
  EXPECT_EQ(program.wait(), 0);
  EXPECT_EQ(program.err(), "");
}

// A reader of a non-blocking pipe that is full already gets the whole report: the program,
// unable to write its first prompt, sleeps waiting for room before the test reads anything.
TEST(Program, WaitsForRoomOnANonBlockingDescriptor) {
  if (!program::process_state(getpid())) GTEST_SKIP() << "this system shows no process's state";
  std::string expected = program::run("300 300\n").out;
  ASSERT_GT(expected.size(), 500000u);  // several times what a pipe holds
  Conversation program({.nonblocking_output = true, .full_output = true});
  program.say("300 300\n");
  program.hang_up();
  EXPECT_TRUE(program::wait_until_asleep(program.pid()));
  program.read_all();
  EXPECT_TRUE(program::same_output(program.seen, program.filled() + expected));
  EXPECT_EQ(program.wait(), 0);
  EXPECT_EQ(program.err(), "");
}

// Standard output a Unix socket that keeps each write a record, with a send buffer smaller
// than the blocks of any other socket: the report goes out in records that it takes, and
// reaches the reader whole.
TEST(Program, WritesRecordsThatASocketOfRecordsTakes) {
  const std::string expected = program::run("300 300\n").out;
  for (int type : {SOCK_SEQPACKET, SOCK_DGRAM}) {
    SCOPED_TRACE(type == SOCK_SEQPACKET ? "SOCK_SEQPACKET" : "SOCK_DGRAM");
    Options records;
    records.stdout_socket = type;
    records.send_buffer = 4096;
    Outcome result = program::run("300 300\n", records);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(program::same_output(result.out, expected));
  }
}

// Where standard output and standard error are one terminal, a diagnostic starts on a line of
// its own when the last prompt left its line open there. A terminal that is standard input too
// echoes the reply, and its Enter ends the line; a reply typed ahead, or input that ends on the
// prompt's line, does not, nor a terminal that echoes nothing (stty -echo, with or without
// -icanon). A reply from a pipe or a file echoes nothing, so the line is open.
TEST(Program, StartsADiagnosticOnALineOfItsOwnAtATerminal) {
  constexpr const char* kRefusal =
      "matrix-report: not enough memory for a 2147483647 x 99999 matrix\n";
  enum class Input { terminal, pipe, file };
  struct Case {
    Input input;
    tcflag_t cleared;       // the terminal's local modes turned off
    const char* row_reply;  // given after the first prompt, or in the file
    const char* col_reply;  // given after the second prompt, then the input ends
    const char* echoed;     // what the terminal echoes of both, in order
    const char* before_diagnostic;
  } const cases[] = {
      {Input::terminal, 0, "2147483647\n", "99999\n", "2147483647\n|99999\n", ""},
      {Input::terminal, 0, "2147483647\n", "99999", "2147483647\n|99999", "\n"},
      {Input::terminal, 0, "2147483647 99999\n", "", "2147483647 99999\n|", "\n"},
      {Input::terminal, ECHO, "2147483647\n", "99999\n", "|", "\n"},
      {Input::terminal, ECHO | ICANON, "2147483647\n", "99999\n", "|", "\n"},
      {Input::pipe, 0, "2147483647\n", "99999\n", "|", "\n"},
      {Input::pipe, 0, "2147483647\n", "99999", "|", "\n"},
      {Input::pipe, 0, "2147483647 99999\n", "", "|", "\n"},
      {Input::file, 0, "2147483647\n99999\n", "", "|", "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.row_reply) + "|" + c.col_reply) +
                 (c.cleared == 0              ? ""
                  : (c.cleared & ICANON) != 0 ? " -echo -icanon"
                                              : " -echo"));
    auto terminal = open_terminal(c.cleared);
    if (!terminal) GTEST_SKIP() << "this system opens no terminal for a test";
    char path[] = "/tmp/matrix-report-replies-XXXXXX";
    int file = mkstemp(path);
    ASSERT_GE(file, 0);
    ASSERT_EQ(write(file, c.row_reply, std::strlen(c.row_reply)),
              static_cast<ssize_t>(std::strlen(c.row_reply)));
    close(file);
    Conversation program({.stdin_path = c.input == Input::file ? path : nullptr,
                          .terminal = terminal,
                          .input_from_terminal = c.input == Input::terminal});
    std::string echoed(c.echoed);
    std::string row_echo = echoed.substr(0, echoed.find('|'));
    std::string col_echo = echoed.substr(echoed.find('|') + 1);
    std::string expected = "\r\nRow ?:";
    expected.append(row_echo).append("\r\nCol ?:").append(col_echo);
    ASSERT_TRUE(program.read_until("\r\nRow ?:")) << program.seen;
    if (c.input != Input::file) program.say(c.row_reply);
    ASSERT_TRUE(program.read_until("\r\nCol ?:")) << program.seen;
    program.say(c.col_reply);
    program.hang_up();
    ASSERT_TRUE(program.read_until(kRefusal)) << program.seen;
    unlink(path);
    EXPECT_EQ(program.seen, expected + c.before_diagnostic + kRefusal);
    EXPECT_EQ(program.wait(), 1);
  }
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
  Outcome result = program::run("", directory);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "\r\nRow ?:");
  EXPECT_EQ(result.err, "matrix-report: cannot read standard input: Is a directory\n");
}

// Under a memory limit that none of them fits, whatever the machine.
TEST(Program, RefusesAMatrixTooLargeForMemory) {
  if (auto why = program::why_memory_limits_fail()) GTEST_SKIP() << *why;
  struct Case {
    const char* input;
    const char* message;
  } const cases[] = {
      {"100000 100000\n", "matrix-report: not enough memory for a 100000 x 100000 matrix\n"},
      {"2147483647 9\n", "matrix-report: not enough memory for a 2147483647 x 9 matrix\n"},
      {"2147483647 0\n", "matrix-report: not enough memory for a 2147483647 x 0 matrix\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    Options options;
    options.address_space = rlim_t{1} << 30;  // 1 GiB
    Outcome result = program::run(c.input, options);
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(program::same_output(result.out, kPrompts));
    EXPECT_EQ(result.err, c.message);
  }
}

// ulimit -v bounds the address space and ulimit -d the data, the matrix's mappings among it.
// Matrices from well inside the limit to past it, in steps finer than what the process holds
// besides the matrix, are either printed in full or refused before any of their storage is touched;
// never refused part way, after most of the limit was used.
TEST(Program, RespectsTheAddressSpaceAndDataLimits) {
  if (auto why = program::why_memory_limits_fail()) GTEST_SKIP() << *why;
  constexpr rlim_t kLimit = rlim_t{128} * 1024 * 1024;
  constexpr long kFarBelowKiB = 32L * 1024;  // what a refusal may take: the program alone
  constexpr int kCols = 10000;               // 40 KB a row
  constexpr int kRowsAStep = 50;             // 2 MB
  for (bool address_space : {true, false}) {
    SCOPED_TRACE(address_space ? "ulimit -v 131072" : "ulimit -d 131072");
    int printed = 0;
    int refused = 0;
    for (int rows = 2800; rows <= 3400; rows += kRowsAStep) {
      std::string input = std::to_string(rows) + " " + std::to_string(kCols) + "\n";
      SCOPED_TRACE(input);
      Options options;
      options.stdout_path = "/dev/null";
      (address_space ? options.address_space : options.data) = kLimit;
      Outcome result = program::run(input, options);
      if (result.status == 0) {
        EXPECT_EQ(result.err, "");
        ++printed;
      } else {
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, "matrix-report: not enough memory for a " + std::to_string(rows) +
                                  " x 10000 matrix\n");
        EXPECT_LT(result.peak_kib, kFarBelowKiB);
        ++refused;
      }
    }
    // The sweep crosses what fits.
    EXPECT_GT(printed, 0);
    EXPECT_GT(refused, 0);
  }
}

// However tight the limit on the data, the program prints the report, or says that memory ran
// out, or the loader (or a static program's C library) cannot even start it; it never aborts. The
// sweep crosses the limits where the C++ runtime has no room left for its own store of exceptions.
TEST(Program, NeverAbortsWhenMemoryRunsOut) {
  if (auto why = program::why_memory_limits_fail()) GTEST_SKIP() << *why;
  const std::string report = kPrompts + std::string(kHeading) + kTwoByThree;
  int refusals = 0;
  for (rlim_t kib = 150; kib <= 450; kib += 10) {
    SCOPED_TRACE(testing::Message() << "ulimit -d " << kib);
    Options options;
    options.data = kib * 1024;
    Outcome result = program::run("2 3\n", options);
    if (result.status == 127) {  // the loader could not map the libraries
      EXPECT_EQ(result.out, "");
    } else if (result.signal == SIGSEGV && program::linked_statically()) {
      // A static program's C library sets up at its start what the loader would, and dies
      // where it cannot, before any of the program runs.
      EXPECT_EQ(result.out, "");
      EXPECT_EQ(result.err, "");
    } else if (result.status == 0) {
      EXPECT_EQ(result.out, report);
      EXPECT_EQ(result.err, "");
    } else {
      EXPECT_EQ(result.status, 1) << "ended by signal " << result.signal << ": " << result.err;
      EXPECT_TRUE(result.out == "" || result.out == kPrompts) << result.out;
      EXPECT_TRUE(result.err == "matrix-report: not enough memory\n" ||
                  result.err == "matrix-report: not enough memory for a 2 x 3 matrix\n")
          << result.err;
      ++refusals;
    }
  }
  EXPECT_GT(refusals, 0) << "no limit in the sweep was tight enough to refuse";
}

TEST(Program, ReportsAFailedWrite) {
  Options full;
  full.stdout_path = "/dev/full";
  Outcome result = program::run("2 3\n", full);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "matrix-report: cannot write standard output: No space left on device\n");

  Options closed_pipe;
  closed_pipe.stdout_to_closed_pipe = true;
  closed_pipe.ignore_sigpipe = true;
  result = program::run("2 3\n", closed_pipe);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "matrix-report: cannot write standard output: Broken pipe\n");

  // With SIGPIPE at its default, the program ends quietly like any Unix filter.
  closed_pipe.ignore_sigpipe = false;
  result = program::run("2 3\n", closed_pipe);
  EXPECT_EQ(result.signal, SIGPIPE);
  EXPECT_EQ(result.err, "");
}

// An error that the system reports only when standard output is closed, as a network file
// system may, fails the run that wrote the whole report.
TEST(Program, ReportsAnErrorThatOnlyTheCloseShows) {
  if (auto why = program::why_preload_fails()) GTEST_SKIP() << *why;
  Options failing_close;
  failing_close.preload = built::kFailingClose;
  Outcome result = program::run("2 3\n", failing_close);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "matrix-report: cannot write standard output: Input/output error\n");
  EXPECT_TRUE(program::same_output(result.out, std::string(kPrompts) + kHeading + kTwoByThree));
}

// A file cut short by ulimit -f keeps the report up to where the limit fell.
TEST(Program, KeepsWhatWasWrittenBeforeAFailedWrite) {
  std::string expected = program::run("300 300\n").out;
  char path[] = "/tmp/matrix-report-cut-XXXXXX";
  close(mkstemp(path));
  Options cut;
  cut.stdout_path = path;
  cut.file_size = 100000;
  cut.ignore_sigxfsz = true;
  Outcome result = program::run("300 300\n", cut);
  std::string written = contents(std::fopen(path, "rb"));
  unlink(path);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "matrix-report: cannot write standard output: File too large\n");
  EXPECT_EQ(written, expected.substr(0, 100000));
}

}  // namespace

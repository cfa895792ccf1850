// SPDX-License-Identifier: MIT
// The Windows program at a console: built for this machine, not for Windows, it starts the
// Windows build under Wine with Wine's standard streams on a pseudo-terminal, which Wine
// makes the program's console, and types at it as a user would. Wine draws the console's
// screen on the terminal rather than passing the program's bytes through, so the test reads
// the screen back as text: lines without their trailing spaces, which Wine erases instead of
// writing.
//
// Run as: matrix-report-windows-console-tests [GoogleTest options] COMMAND..., where COMMAND
// starts the Windows program (the emulator's words, then the program).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "tests/expected_report.hpp"

namespace {

std::vector<std::string> program_command;

// The screen as text from what Wine drew: cursor-forward moves become spaces, the erasing and
// the cursor's showing and hiding are dropped, carriage returns are dropped, and each line
// loses its trailing spaces. Any other control sequence is kept as it came, for the test to
// show.
std::string screen_text(const std::string& drawn) {
  std::string text;
  for (std::size_t i = 0; i < drawn.size(); ++i) {
    if (drawn[i] == '\x1b' && i + 1 < drawn.size() && drawn[i + 1] == '[') {
      std::size_t end = i + 2;
      while (end < drawn.size() &&
             (std::isdigit(drawn[end]) || drawn[end] == ';' || drawn[end] == '?')) {
        ++end;
      }
      if (end == drawn.size()) break;
      std::string arguments = drawn.substr(i + 2, end - i - 2);
      char command = drawn[end];
      if (command == 'C') {
        text.append(arguments.empty() ? 1 : std::stoul(arguments), ' ');
      } else if (command == 'K' || ((command == 'l' || command == 'h') && arguments == "?25")) {
        // Erasing to the line's end, hiding and showing the cursor: nothing on the screen.
      } else {
        text += drawn.substr(i, end - i + 1);
      }
      i = end;
    } else if (drawn[i] == '\n') {
      while (!text.empty() && text.back() == ' ') text.pop_back();
      text += '\n';
    } else if (drawn[i] != '\r') {
      text += drawn[i];
    }
  }
  return text;
}

// The Windows program under Wine, its console a pseudo-terminal that the test types at and
// reads.
class Console {
 public:
  // Starts the program on a terminal that passes Ctrl+Z on, as a Windows console does, rather
  // than taking it as the Unix suspend key.
  static std::optional<Console> start() {
    int controller = posix_openpt(O_RDWR | O_NOCTTY);
    if (controller < 0) return std::nullopt;
    const char* name =
        grantpt(controller) == 0 && unlockpt(controller) == 0 ? ptsname(controller) : nullptr;
    if (name == nullptr) {
      close(controller);
      return std::nullopt;
    }
    std::string terminal_name = name;
    pid_t pid = fork();
    if (pid == 0) {
      setsid();
      int terminal = open(terminal_name.c_str(), O_RDWR);
      if (terminal < 0) _exit(126);
      termios settings{};
      tcgetattr(terminal, &settings);
      settings.c_lflag &= ~static_cast<tcflag_t>(ISIG);
      tcsetattr(terminal, TCSANOW, &settings);
      winsize size{};
      size.ws_row = 40;
      size.ws_col = 120;
      ioctl(terminal, TIOCSWINSZ, &size);
      for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) dup2(terminal, fd);
      close(controller);
      std::vector<char*> words;
      words.reserve(program_command.size() + 1);
      for (std::string& word : program_command) words.push_back(word.data());
      words.push_back(nullptr);
      execvp(words.front(), words.data());
      _exit(127);
    }
    return Console(controller, pid);
  }

  Console(Console&& other) noexcept
      : controller_(other.controller_), pid_(other.pid_), drawn_(std::move(other.drawn_)) {
    other.controller_ = -1;
    other.pid_ = -1;
  }
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;
  Console& operator=(Console&&) = delete;
  ~Console() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (controller_ >= 0) close(controller_);
  }

  // Types `keys` once Wine has taken the terminal out of line mode, as its console does when
  // the program first reads it: keys typed before that would be echoed and edited by the
  // terminal itself, and Enter would reach the console as a line feed. False where the
  // terminal stayed in line mode for a minute, or the keys could not be typed.
  [[nodiscard]] bool type(const std::string& keys) {
    return wait_for_console_mode() &&
           write(controller_, keys.data(), keys.size()) == static_cast<ssize_t>(keys.size());
  }

  // Reads the screen until it shows `text`, or a minute brings nothing more: the first start
  // of Wine in a new prefix takes several seconds. What follows `text` may come in the same
  // read, as the report follows the last prompt where the replies were typed ahead.
  bool wait_for(const std::string& text) {
    while (screen().find(text) == std::string::npos) {
      pollfd ready{controller_, POLLIN, 0};
      if (poll(&ready, 1, 60000) <= 0) return false;
      char block[4096];
      ssize_t n = read(controller_, block, sizeof block);
      if (n <= 0) return false;
      drawn_.append(block, static_cast<std::size_t>(n));
    }
    return true;
  }

  // The program's exit status, or -1 where it has not ended within `tenths` tenths of a
  // second (a minute unless told: a loaded machine slows Wine), reading the screen meanwhile
  // so that Wine is never held up drawing it, and once the program has ended, to the end.
  int wait(int tenths = 600) {
    for (int tenth = 0; tenth < tenths; ++tenth) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        read_to_the_end();
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      pollfd ready{controller_, POLLIN, 0};
      if (poll(&ready, 1, 100) > 0) {
        char block[4096];
        ssize_t n = read(controller_, block, sizeof block);
        if (n > 0) drawn_.append(block, static_cast<std::size_t>(n));
      }
    }
    return -1;
  }

  // Reads the screen until no process holds the terminal any more, or a minute brings nothing
  // more: Wine's console host, a process of its own, may draw the program's last output after
  // the program has ended, and lets the terminal go once it has.
  void read_to_the_end() {
    pollfd ready{controller_, POLLIN, 0};
    while (poll(&ready, 1, 60000) > 0) {
      char block[4096];
      ssize_t n = read(controller_, block, sizeof block);
      if (n <= 0) return;
      drawn_.append(block, static_cast<std::size_t>(n));
    }
  }

  std::string screen() const { return screen_text(drawn_); }
  // What Wine drew, as it came, for a failure to show.
  std::string drawn() const { return testing::PrintToString(drawn_); }

 private:
  bool wait_for_console_mode() {
    for (int tenth = 0; tenth < 600; ++tenth) {
      termios settings{};
      if (tcgetattr(controller_, &settings) == 0 && (settings.c_lflag & ICANON) == 0) return true;
      usleep(100000);
    }
    return false;
  }

  Console(int controller, pid_t pid) : controller_(controller), pid_(pid) {}

  int controller_;
  pid_t pid_;
  std::string drawn_;
};

// The report as the console shows it: no trailing spaces, each line its own.
std::string shown(const char* text) { return screen_text(text); }

constexpr const char* kNoTerminal = "this system opens no pseudo-terminal for a test";

// The user's Enter is a carriage return, which the console echoes as a line end, as it hands
// the program CR LF.
TEST(WindowsConsole, PromptsAndPrintsTheReport) {
  std::optional<Console> console = Console::start();
  if (!console) GTEST_SKIP() << kNoTerminal;
  ASSERT_TRUE(console->wait_for("\nRow ?:")) << console->drawn();
  ASSERT_TRUE(console->type("2 3\r")) << console->drawn();
  ASSERT_TRUE(console->wait_for("\nCol ?:")) << console->drawn();
  EXPECT_EQ(console->wait(), 0);
  EXPECT_EQ(console->screen(),
            "\nRow ?:2 3\n\nCol ?:" + shown(expected::kHeading) + shown(expected::kTwoByThree));
}

// The reply's Enter ended the prompt's line on the console, so the diagnostic follows on the
// next line, with no empty line before it.
TEST(WindowsConsole, PutsTheDiagnosticOnALineOfItsOwn) {
  std::optional<Console> console = Console::start();
  if (!console) GTEST_SKIP() << kNoTerminal;
  ASSERT_TRUE(console->wait_for("\nRow ?:")) << console->drawn();
  ASSERT_TRUE(console->type("99999\r")) << console->drawn();
  ASSERT_TRUE(console->wait_for("\nCol ?:")) << console->drawn();
  ASSERT_TRUE(console->type("99999\r")) << console->drawn();
  EXPECT_EQ(console->wait(), 1);
  EXPECT_EQ(console->screen(),
            "\nRow ?:99999\n\nCol ?:99999\n"
            "matrix-report: not enough memory for a 99999 x 99999 matrix\n");
}

// Ctrl+Z then Enter ends the console's input: both replies read as 0 and the report is the
// empty matrix. The terminal is set as a Windows console behaves, passing Ctrl+Z on: a Unix
// terminal whose Ctrl+Z is still the suspend key takes it itself, stopping Wine's processes
// and dropping the line typed so far, which is the terminal's doing, not the program's.
TEST(WindowsConsole, CtrlZThenEnterEndsTheInput) {
  std::optional<Console> console = Console::start();
  if (!console) GTEST_SKIP() << kNoTerminal;
  ASSERT_TRUE(console->wait_for("\nRow ?:")) << console->drawn();
  ASSERT_TRUE(console->type("\x1a\r")) << console->drawn();
  EXPECT_EQ(console->wait(), 0);
  EXPECT_EQ(console->screen(), "\nRow ?:^Z\n\nCol ?:" + shown(expected::kHeading));
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  for (int i = 1; i < argc; ++i) program_command.emplace_back(argv[i]);
  if (program_command.empty()) {
    (void)std::fprintf(stderr, "usage: %s [GoogleTest options] COMMAND...\n", argv[0]);
    return 2;
  }
  return RUN_ALL_TESTS();
}

// SPDX-License-Identifier: MIT
// Running the built program on POSIX systems: fork, then exec with its standard descriptors
// in place.
#include "tests/program_posix.hpp"

#include <fcntl.h>
#include <link.h>
#include <signal.h>
#include <sys/personality.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

#include "tests/built.hpp"
#include "tests/sanitizers.hpp"

namespace program {
namespace {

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

// The limit that limit_holds() tries: 1 GiB.
constexpr rlim_t kTried = rlim_t{1} << 30;

// True where the hard limit on `resource` that this process inherited is kTried or more: a
// process without the privilege to raise it cannot set a limit above it.
bool limit_can_be_tried(int resource) {
  rlimit inherited{};
  return getrlimit(resource, &inherited) == 0 && inherited.rlim_max >= kTried;
}

// True where a limit on `resource` that a process sets for itself is the limit it then reads:
// set and read back in a child, so that this process keeps its own limits.
bool limit_holds(int resource) {
  pid_t pid = fork();
  if (pid == 0) {
    rlimit tried{kTried, kTried};
    rlimit read_back{};
    bool held = setrlimit(resource, &tried) == 0 && getrlimit(resource, &read_back) == 0 &&
                read_back.rlim_cur == kTried;
    _exit(held ? 0 : 1);
  }
  int status = 0;
  return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

}  // namespace

void exec_built(const char* path, const std::vector<const char*>& arguments,
                char* const* environment, bool for_this_machine) {
  std::vector<const char*> command;
  for (const char* const* word = built::kEmulator; *word != nullptr && !for_this_machine; ++word) {
    command.push_back(*word);
  }
  command.push_back(path);
  command.insert(command.end(), arguments.begin(), arguments.end());
  command.push_back(nullptr);
  // execve takes its words as non-const, but changes none of them.
  execve(command.front(), const_cast<char* const*>(command.data()), environment);
}

std::optional<std::string> why_memory_limits_fail() {
  if (kAddressSanitizer) {
    return "the address sanitizer reserves more address space than a memory limit allows";
  }
  if (!limit_can_be_tried(RLIMIT_AS) || !limit_can_be_tried(RLIMIT_DATA)) {
    return "the hard limits inherited on address space and data are below the 1 GiB that the "
           "tests set";
  }
  if (!limit_holds(RLIMIT_AS) || !limit_holds(RLIMIT_DATA)) {
    return "limits on address space and data do not hold here (qemu-user ignores them)";
  }
  return std::nullopt;
}

std::optional<std::uint64_t> kib_line_bytes(const char* path, std::string_view key) {
  std::ifstream file(path);
  for (std::string line; std::getline(file, line);) {
    if (line.rfind(key, 0) != 0 || line.size() == key.size() || line[key.size()] != ':') continue;
    std::size_t digits = line.find_first_of("0123456789", key.size());
    std::uint64_t kib = 0;
    if (digits == std::string::npos ||
        std::from_chars(line.data() + digits, line.data() + line.size(), kib).ec != std::errc()) {
      return std::nullopt;
    }
    return kib * 1024;
  }
  return std::nullopt;
}

// The program built here is built for this target as this test is, so that its ELF headers
// are of this target's class and byte order.
bool linked_statically() {
  std::ifstream file(built::kProgram, std::ios::binary);
  ElfW(Ehdr) header{};
  if (!file.read(reinterpret_cast<char*>(&header), sizeof header) ||
      std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
      header.e_phentsize != sizeof(ElfW(Phdr))) {
    std::abort();
  }
  for (ElfW(Half) i = 0; i < header.e_phnum; ++i) {
    ElfW(Phdr) segment{};
    ElfW(Off) offset = header.e_phoff + static_cast<ElfW(Off)>(i) * header.e_phentsize;
    file.seekg(static_cast<std::streamoff>(offset));
    if (!file.read(reinterpret_cast<char*>(&segment), sizeof segment)) std::abort();
    if (segment.p_type == PT_INTERP) return false;
  }
  return true;
}

std::optional<std::string> why_preload_fails() {
  if (built::kEmulator[0] != nullptr) {
    return "the emulator would load the shared object into itself, not the program";
  }
  if (linked_statically()) {
    return "the program is linked statically: no loader starts it, so none preloads a library";
  }
  return std::nullopt;
}

std::optional<char> process_state(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  std::getline(file, stat);
  // "pid (name) state ...", where the name may hold spaces and parentheses of its own.
  std::size_t name_end = stat.rfind(')');
  if (name_end == std::string::npos || name_end + 2 >= stat.size()) return std::nullopt;
  return stat[name_end + 2];
}

bool wait_until_asleep(pid_t pid) {
  auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < give_up) {
    std::optional<char> state = process_state(pid);
    if (!state || *state == 'Z' || *state == 'X') return false;
    if (*state == 'S') return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

std::uint64_t free_memory() { return kib_line_bytes("/proc/meminfo", "MemAvailable").value_or(0); }

std::string contents(std::FILE* file, bool close) {
  std::string text;
  std::rewind(file);
  char block[4096];
  for (std::size_t n; (n = std::fread(block, 1, sizeof block, file)) > 0;) text.append(block, n);
  if (close) (void)std::fclose(file);
  return text;
}

Outcome run(const std::string& input, const Options& options) {
  std::FILE* in = file_holding(input);
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  int in_fd = fileno(in);
  int out_fd = fileno(out);
  int pipe_fds[2] = {-1, -1};
  int socket_fds[2] = {-1, -1};
  if (options.stdin_path != nullptr) in_fd = open(options.stdin_path, O_RDONLY);
  if (options.stdout_path != nullptr) out_fd = open(options.stdout_path, O_WRONLY);
  if (options.stdout_to_closed_pipe || options.count_output) {
    if (pipe(pipe_fds) != 0) std::abort();
    if (options.stdout_to_closed_pipe) close(pipe_fds[0]);
    out_fd = pipe_fds[1];
  }
  std::string records;
  std::thread record_reader;
  if (options.stdout_socket != 0) {
    if (socketpair(AF_UNIX, options.stdout_socket, 0, socket_fds) != 0) std::abort();
    if (options.send_buffer > 0 &&
        setsockopt(socket_fds[1], SOL_SOCKET, SO_SNDBUF, &options.send_buffer,
                   sizeof options.send_buffer) != 0) {
      std::abort();
    }
    out_fd = socket_fds[1];
  }
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in_fd, STDIN_FILENO);
    dup2(out_fd, STDOUT_FILENO);
    dup2(fileno(err), STDERR_FILENO);
    if (options.count_output) close(pipe_fds[0]);
    if (options.stdout_socket != 0) close(socket_fds[0]);
    (void)signal(SIGPIPE, options.ignore_sigpipe ? SIG_IGN : SIG_DFL);
    if (options.ignore_sigxfsz) (void)signal(SIGXFSZ, SIG_IGN);
    set_limit(RLIMIT_AS, options.address_space);
    set_limit(RLIMIT_DATA, options.data);
    set_limit(RLIMIT_FSIZE, options.file_size);
    if (options.legacy_layout) (void)personality(ADDR_COMPAT_LAYOUT);
    if (options.thp_disabled) (void)prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0);
    for (const std::string& variable : options.environment) {
      std::size_t equals = variable.find('=');
      (void)setenv(variable.substr(0, equals).c_str(), variable.substr(equals + 1).c_str(), 1);
    }
    if (options.preload != nullptr) {
      (void)setenv("LD_PRELOAD", options.preload, 1);
      // The address sanitizer would otherwise refuse to run after a library loaded first.
      if (kAddressSanitizer) (void)setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 1);
    }
    exec_built(options.program != nullptr ? options.program : built::kProgram, {}, environ,
               options.for_this_machine);
    _exit(127);
  }
  if (in_fd != fileno(in)) close(in_fd);
  if (out_fd != fileno(out)) close(out_fd);
  if (options.stdout_socket != 0) {
    // Read as the records come, since the socket holds few of them.
    record_reader = std::thread([&records, fd = socket_fds[0]] {
      std::vector<char> record(std::size_t{1} << 20);
      for (ssize_t n; (n = recv(fd, record.data(), record.size(), 0)) > 0;) {
        records.append(record.data(), static_cast<std::size_t>(n));
      }
    });
  }
  Outcome result;
  if (options.count_output) {
    if (options.hash_output) result.out_hash = kFnv1aOfNothing;
    static char block[1 << 16];
    for (ssize_t n; (n = read(pipe_fds[0], block, sizeof block)) > 0;) {
      result.out_bytes += static_cast<std::uint64_t>(n);
      if (options.hash_output) {
        result.out_hash = fnv1a(block, static_cast<std::size_t>(n), result.out_hash);
      }
    }
    close(pipe_fds[0]);
  }
  int wait_status = 0;
  rusage usage{};
  wait4(pid, &wait_status, 0, &usage);
  (void)std::fclose(in);
  result.peak_kib = usage.ru_maxrss;
  if (WIFEXITED(wait_status)) result.status = WEXITSTATUS(wait_status);
  if (WIFSIGNALED(wait_status)) result.signal = WTERMSIG(wait_status);
  result.out = contents(out);
  result.err = contents(err);
  if (options.stdout_socket != 0) {
    // A datagram socket does not end when its writer closes: shut for reading, it hands over
    // what it holds, then its end.
    shutdown(socket_fds[0], SHUT_RD);
    record_reader.join();
    close(socket_fds[0]);
    result.out = records;
  }
  return result;
}

Outcome run(const std::string& input) { return run(input, Options{}); }

namespace {

// A run of `program` whose standard output is counted, and hashed where `hash` says so. The
// printf program may be one built for this machine.
Options counting_options(Built program, bool hash) {
  Options options;
  bool printf_program = program == Built::kPrintfProgram;
  options.program = printf_program ? built::kPrintfProgram : built::kProgram;
  options.for_this_machine = printf_program && built::kPrintfProgramForThisMachine;
  options.count_output = true;
  options.hash_output = hash;
  return options;
}

}  // namespace

Outcome run_counted(const std::string& input, Built program) {
  return run(input, counting_options(program, false));
}

Outcome run_hashed(const std::string& input, Built program) {
  return run(input, counting_options(program, true));
}

}  // namespace program

// SPDX-License-Identifier: MIT
// Running the built program on Windows: CreateProcess, with its standard handles on files.
// The tests sit beside matrix-report.exe, so that is where they look for it.
#include "tests/program_windows.hpp"

#include <windows.h>
// After windows.h, which it needs.
#include <psapi.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>

namespace program {
namespace {

// The directory this test program is in, with a trailing backslash.
std::string own_directory() {
  char path[MAX_PATH];
  DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string directory(path, length);
  return directory.substr(0, directory.find_last_of("\\/") + 1);
}

// A file that the started program inherits as one of its standard handles.
HANDLE inheritable(const std::string& path, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                     disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

std::string contents(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The most memory `process` has had in its working set, in bytes; 0 where the system does not
// say, as Wine does not once the process has ended.
std::size_t peak_working_set(HANDLE process) {
  PROCESS_MEMORY_COUNTERS counters{};
  return K32GetProcessMemoryInfo(process, &counters, sizeof counters) ? counters.PeakWorkingSetSize
                                                                      : 0;
}

// Keeps in `peak` the largest of what peak_working_set() says while `process` runs, about once
// a millisecond, so that the peak of a process that has ended is known where the system forgets
// it then.
void sample_peak_until_exit(HANDLE process, std::atomic<std::size_t>& peak) {
  do {
    peak = std::max(peak.load(), peak_working_set(process));
  } while (WaitForSingleObject(process, 1) == WAIT_TIMEOUT);
}

// Runs `program`, a file beside this one, with `input` on standard input and standard output
// on `out`, or on a file where `out` is null. `while_running` runs once the program has
// started, with this process's copies of its standard handles closed.
Outcome run(const std::string& input, HANDLE out, const std::function<void()>& while_running,
            const char* program_file = "matrix-report.exe") {
  char scratch[MAX_PATH];
  GetTempPathA(MAX_PATH, scratch);
  std::string base =
      std::string(scratch) + "matrix-report-" + std::to_string(GetCurrentProcessId()) + ".";
  std::ofstream(base + "in", std::ios::binary) << input;

  HANDLE in = inheritable(base + "in", GENERIC_READ, OPEN_EXISTING);
  bool out_to_file = out == nullptr;
  if (out_to_file) out = inheritable(base + "out", GENERIC_WRITE, CREATE_ALWAYS);
  HANDLE err = inheritable(base + "err", GENERIC_WRITE, CREATE_ALWAYS);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION process{};
  std::string program = own_directory() + program_file;
  std::string command = "\"" + program + "\"";
  bool started = CreateProcessA(program.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                nullptr, &startup, &process);
  for (HANDLE handle : {in, out, err}) CloseHandle(handle);
  Outcome outcome;
  if (started) {
    std::atomic<std::size_t> peak{0};
    std::thread sampler([&process, &peak] { sample_peak_until_exit(process.hProcess, peak); });
    while_running();
    WaitForSingleObject(process.hProcess, INFINITE);
    sampler.join();
    DWORD code = 0;
    if (GetExitCodeProcess(process.hProcess, &code)) outcome.status = static_cast<int>(code);
    outcome.peak_kib =
        static_cast<long>(std::max(peak.load(), peak_working_set(process.hProcess)) / 1024);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  if (out_to_file) outcome.out = contents(base + "out");
  outcome.err = contents(base + "err");
  for (const char* name : {"in", "out", "err"}) DeleteFileA((base + name).c_str());
  return outcome;
}

// Reads a few bytes of the program's output, so that it is well into writing.
void read_a_little(HANDLE reader) {
  char bytes[10];
  DWORD got = 0;
  (void)ReadFile(reader, bytes, sizeof bytes, &got, nullptr);
}

}  // namespace

Outcome run(const std::string& input) {
  return run(input, nullptr, [] {});
}

std::uint64_t free_memory() {
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  return GlobalMemoryStatusEx(&status) ? status.ullAvailPhys : 0;
}

namespace {

// Runs `program` with its standard output read through a pipe and counted, and hashed where
// `hash` says so.
Outcome run_with_output_read(const std::string& input, Built program, bool hash) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE reader = nullptr;
  HANDLE writer = nullptr;
  // Under Wine, a pipe that holds 1 MiB carries a report of gigabytes faster than one of the
  // system's default size.
  if (!CreatePipe(&reader, &writer, &inherit, 1 << 20)) return {};
  SetHandleInformation(reader, HANDLE_FLAG_INHERIT, 0);
  std::uint64_t bytes = 0;
  std::uint64_t hashed = hash ? kFnv1aOfNothing : 0;
  const char* file =
      program == Built::kPrintfProgram ? "matrix-report-printf.exe" : "matrix-report.exe";
  Outcome outcome = run(
      input, writer,
      [&] {
        static char block[1 << 16];
        DWORD got = 0;
        while (ReadFile(reader, block, sizeof block, &got, nullptr) && got > 0) {
          bytes += got;
          if (hash) hashed = fnv1a(block, got, hashed);
        }
      },
      file);
  CloseHandle(reader);
  outcome.out_bytes = bytes;
  outcome.out_hash = hashed;
  return outcome;
}

}  // namespace

Outcome run_counted(const std::string& input, Built program) {
  return run_with_output_read(input, program, false);
}

Outcome run_hashed(const std::string& input, Built program) {
  return run_with_output_read(input, program, true);
}

Outcome run_into_closing_pipe(const std::string& input, PipeClosing closing) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE reader = nullptr;
  HANDLE writer = nullptr;
  if (closing == PipeClosing::kServerDisconnects) {
    std::string name = "\\\\.\\pipe\\matrix-report-" + std::to_string(GetCurrentProcessId());
    reader = CreateNamedPipeA(name.c_str(), PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 0,
                              0, 0, nullptr);
    writer = CreateFileA(name.c_str(), GENERIC_WRITE, 0, &inherit, OPEN_EXISTING, 0, nullptr);
    if (reader == INVALID_HANDLE_VALUE || writer == INVALID_HANDLE_VALUE) return {};
    return run(input, writer, [reader] {
      read_a_little(reader);
      DisconnectNamedPipe(reader);
      CloseHandle(reader);
    });
  }
  if (!CreatePipe(&reader, &writer, &inherit, 0)) return {};
  // The reader is not inherited: the program holds the writing end alone.
  SetHandleInformation(reader, HANDLE_FLAG_INHERIT, 0);
  if (closing == PipeClosing::kBeforeTheProgramStarts) {
    CloseHandle(reader);
    return run(input, writer, [] {});
  }
  return run(input, writer, [reader] {
    read_a_little(reader);
    CloseHandle(reader);
  });
}

}  // namespace program

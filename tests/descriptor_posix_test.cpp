// SPDX-License-Identifier: MIT
// Text-mode input and output on POSIX descriptors: reading in pieces, waiting on non-blocking
// descriptors, the blocks written as a socket sees them, readying a descriptor for the report,
// and reads and writes that fail, down to the dialogue.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/dialogue.hpp"
#include "console/destination.hpp"
#include "console/io.hpp"
#include "console/text_input.hpp"
#include "console/text_output.hpp"
#include "matrix/matrix.hpp"
#include "tests/expected_report.hpp"
#include "tests/fake_machine.hpp"
#include "tests/program_posix.hpp"
#include "tests/unread.hpp"

namespace {

using console::TextInput;
using console::TextOutput;

// Reading a descriptor: the input arrives in pieces, each in a read of its own, as a pipe in
// packet mode delivers them (a piece larger than a packet in several). A CR LF may be split
// between two of them, a reply may start past the first block read, and a piece that holds
// only the carriage return of a CR LF, or nothing but white space, must not end the input.
TEST(ReadInt, ReadsPiecesOneReadEach) {
  struct Case {
    std::vector<std::string> pieces;
    int first, second;
    const char* left;
  } const cases[] = {
      {{"\r", "\n5\n", "6"}, 5, 6, ""},
      {{"5", "\r", "\n", "\r", "7\r", "\n"}, 5, 7, "\n"},
      {{" ", "\t", "4", "2", " 1", "\x1a", "9"}, 42, 1, ""},
      {{"0", "x", "1", "f", "\r"}, 31, 0, ""},
      {{"5\r", "\n\r", std::string("\n").append(5000, ' '), "42\r\n7\x1a"}, 5, 42, "\n7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.pieces));
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_DIRECT), 0);
    for (const std::string& piece : c.pieces) {
      ASSERT_EQ(write(fds[1], piece.data(), piece.size()), static_cast<ssize_t>(piece.size()));
    }
    close(fds[1]);
    TextInput in(fds[0]);
    int first = -1;
    int second = -1;
    EXPECT_TRUE(in.read_int(first));
    in.read_int(second);
    EXPECT_EQ(first, c.first);
    EXPECT_EQ(second, c.second);
    EXPECT_EQ(unread(in), c.left);
    EXPECT_EQ(in.error(), 0);
    close(fds[0]);
  }
}

// A non-blocking descriptor with nothing ready yet is waited on, not taken for the end. The
// reader, in a process of its own, has found nothing and sleeps waiting before the reply is
// written; it exits with the value it read.
TEST(ReadInt, WaitsOnANonBlockingDescriptor) {
  if (!program::process_state(getpid())) GTEST_SKIP() << "this system shows no process's state";
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(fcntl(fds[0], F_SETFL, O_NONBLOCK), 0);
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[1]);
    TextInput in(fds[0]);
    int value = 0;
    _exit(in.read_int(value) ? value : 99);
  }
  close(fds[0]);
  EXPECT_TRUE(program::wait_until_asleep(pid));
  ASSERT_EQ(write(fds[1], "12\n", 3), 3);
  close(fds[1]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 12);
}

// A read that fails ends the input and keeps the reason.
TEST(ReadInt, KeepsTheErrorOfAFailedRead) {
  int directory = open("/", O_RDONLY);
  ASSERT_GE(directory, 0);
  TextInput in(directory);
  int value = 7;
  EXPECT_FALSE(in.read_int(value));
  EXPECT_EQ(value, 0);
  EXPECT_EQ(in.error(), EISDIR);
  close(directory);
}

// More than one block, to a file, arrives whole and in order.
TEST(TextOutput, WritesLongOutputToADescriptor) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  std::string expected;
  {
    TextOutput out(fileno(file));
    for (int i = 0; i < 200000; ++i) {
      out.write(std::to_string(i) + "\n");
      expected += std::to_string(i) + "\r\n";
    }
    EXPECT_TRUE(out.flush());
    EXPECT_EQ(out.error(), 0);
  }
  std::string written(expected.size() + 1, '\0');
  std::rewind(file);
  written.resize(std::fread(written.data(), 1, written.size(), file));
  (void)std::fclose(file);
  EXPECT_EQ(written, expected);
}

// The records written to one end of a Unix socket pair that keeps each write a record of its
// own (SOCK_SEQPACKET, or SOCK_DGRAM), read on a thread of their own as they come, so that a
// writer may send more than the socket holds. The end written to may be given a send buffer.
class Records {
 public:
  explicit Records(int type = SOCK_SEQPACKET, int send_buffer = 0) {
    if (socketpair(AF_UNIX, type, 0, ends_) != 0) std::abort();
    if (send_buffer > 0 &&
        setsockopt(ends_[0], SOL_SOCKET, SO_SNDBUF, &send_buffer, sizeof send_buffer) != 0) {
      std::abort();
    }
    reader_ = std::thread([this] {
      std::vector<char> record(TextOutput::kMaxBlockBytes + 1);
      for (ssize_t n; (n = recv(ends_[1], record.data(), record.size(), 0)) > 0;) {
        records_.emplace_back(record.data(), static_cast<std::size_t>(n));
      }
    });
  }
  Records(const Records&) = delete;
  Records& operator=(const Records&) = delete;
  ~Records() {
    if (reader_.joinable()) finish();
  }

  // The end to write to.
  int fd() const { return ends_[0]; }
  // Closes the end written to and returns each write's bytes, in order. A datagram socket
  // does not end when its writer closes: shut for reading, it hands over what it holds, then
  // its end.
  std::vector<std::string> finish() {
    close(ends_[0]);
    shutdown(ends_[1], SHUT_RD);
    reader_.join();
    close(ends_[1]);
    return records_;
  }

 private:
  int ends_[2] = {-1, -1};
  std::thread reader_;
  std::vector<std::string> records_;
};

// The largest record that the Unix socket at `fd` takes: what its send buffer reports, less
// what Linux counts beside a record's bytes.
std::size_t largest_record(int fd) {
  int reported = 0;
  socklen_t size = sizeof reported;
  if (getsockopt(fd, SOL_SOCKET, SO_SNDBUF, &reported, &size) != 0) std::abort();
  return static_cast<std::size_t>(reported) - 32;
}

const char* name_of_socket(int type) {
  return type == SOCK_SEQPACKET ? "SOCK_SEQPACKET" : "SOCK_DGRAM";
}

// Two ends of a UDP socket on the loopback, the first connected to the second; nothing where
// this system has no loopback to bind.
std::optional<std::pair<int, int>> udp_pair() {
  int receiver = socket(AF_INET, SOCK_DGRAM, 0);
  int sender = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  auto* any = reinterpret_cast<sockaddr*>(&address);
  if (receiver >= 0 && sender >= 0 && bind(receiver, any, size) == 0 &&
      getsockname(receiver, any, &size) == 0 && connect(sender, any, size) == 0) {
    return std::pair{sender, receiver};
  }
  if (receiver >= 0) close(receiver);
  if (sender >= 0) close(sender);
  return std::nullopt;
}

// Every write from `records[first]` on but the last ends on a multiple of `block_bytes` of the
// output, counted from its first byte, and none is larger than a block.
void expect_whole_blocks(const std::vector<std::string>& records, std::size_t first,
                         std::size_t block_bytes) {
  ASSERT_GE(records.size(), first + 3) << "too few writes to show their blocks";
  std::uint64_t sent = 0;
  for (std::size_t i = 0; i < records.size(); ++i) {
    sent += records[i].size();
    if (i < first) continue;
    EXPECT_LE(records[i].size(), block_bytes) << "write " << i;
    if (i + 1 < records.size()) {
      EXPECT_EQ(sent % block_bytes, 0u) << "write " << i;
    }
  }
}

// The writer's blocks as the destination sees them, one record for each write, after a prompt
// sent on its own: the block given when the writer is made, or set after the prompt as the
// dialogue does, or set with more than a block already buffered, whose whole blocks then go
// out at once. Lines and runs written into the room arrive whole and in order.
TEST(TextOutput, SendsWholeBlocksOfTheOutput) {
  struct Case {
    const char* what;
    std::size_t made_with;       // the block size the writer is made with
    std::size_t set_to;          // the block size set after the prompt, where not 0
    std::size_t buffered_first;  // bytes written before it is set
  } const cases[] = {
      {"given when made", 4096, 0, 0},
      {"set after the prompt", TextOutput::kMaxBlockBytes, 3000, 0},
      {"set with blocks buffered", TextOutput::kMaxBlockBytes, 3000, 10000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Records records;
    std::string expected = "\r\nRow ?:" + std::string(c.buffered_first, '=');
    {
      TextOutput out(records.fd(), c.made_with);
      out.write("\nRow ?:");
      ASSERT_TRUE(out.flush());
      out.write(std::string(c.buffered_first, '='));
      if (c.set_to != 0) out.set_block_bytes(c.set_to);
      for (int line = 0; line < 300; ++line) {
        std::string label = "Line " + std::to_string(line) + ":";
        out.write(label);
        std::span<char> room = out.room();
        std::size_t run = std::min<std::size_t>(room.size(), 2000);
        std::memset(room.data(), 'a' + line % 26, run);
        out.commit(room.data() + run);
        out.write("\n");
        expected += label + std::string(run, static_cast<char>('a' + line % 26)) + "\r\n";
      }
      EXPECT_TRUE(out.flush());
    }
    std::vector<std::string> seen = records.finish();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), "\r\nRow ?:");
    std::string all;
    for (const std::string& record : seen) all += record;
    EXPECT_EQ(all, expected);
    expect_whole_blocks(seen, 1, c.set_to != 0 ? c.set_to : c.made_with);
  }
}

// A Unix socket of records whose send buffer is smaller than the writer's blocks refuses them
// (EMSGSIZE): each block goes out again in halves, every one a record that the socket takes,
// and the same bytes reach the reader. A network socket of records gets no such help, since it
// cannot promise the bytes: a datagram too large for it fails as it always has.
TEST(TextOutput, SendsASocketOfRecordsRecordsItTakes) {
  for (int type : {SOCK_SEQPACKET, SOCK_DGRAM}) {
    SCOPED_TRACE(name_of_socket(type));
    Records records(type, 4096);
    std::size_t largest = largest_record(records.fd());
    std::string expected;
    {
      TextOutput out(records.fd());
      for (int i = 0; i < 100000; ++i) {
        out.write(std::to_string(i) + "\n");
        expected += std::to_string(i) + "\r\n";
      }
      EXPECT_TRUE(out.flush());
      EXPECT_EQ(out.error(), 0);
    }
    std::vector<std::string> seen = records.finish();
    ASSERT_GT(expected.size(), TextOutput::kMaxBlockBytes);
    std::string all;
    for (const std::string& record : seen) {
      EXPECT_LE(record.size(), largest);
      all += record;
    }
    EXPECT_EQ(all, expected);
  }
  std::optional<std::pair<int, int>> udp = udp_pair();
  if (!udp) GTEST_SKIP() << "this system has no loopback for a UDP socket";
  const std::string datagram(70000, 'x');  // more than any UDP datagram holds
  console::Transfer sent = console::write_all(udp->first, datagram.data(), datagram.size());
  EXPECT_EQ(sent.bytes, 0u);
  EXPECT_EQ(sent.error, EMSGSIZE);
  close(udp->first);
  close(udp->second);
}

// Readying a Unix socket of records for the report gives blocks of half what its send buffer
// reports, which it takes whole; a network socket of records gets a socket's blocks, as any
// other socket does.
TEST(ReadyForReport, GivesASocketOfRecordsRecordsItTakes) {
  for (int type : {SOCK_SEQPACKET, SOCK_DGRAM}) {
    SCOPED_TRACE(name_of_socket(type));
    Records records(type, 4096);
    EXPECT_EQ(console::ready_for_report(records.fd(), 100000000), 4096u);
    EXPECT_EQ(console::record_socket_buffer(records.fd()), 8192u);
  }
  std::optional<std::pair<int, int>> udp = udp_pair();
  if (!udp) GTEST_SKIP() << "this system has no loopback for a UDP socket";
  EXPECT_EQ(console::record_socket_buffer(udp->first), std::nullopt);
  EXPECT_EQ(console::ready_for_report(udp->first, 100000000), console::kSocketBlockBytes);
  close(udp->first);
  close(udp->second);
}

// Readying a pipe for a report larger than it holds has it hold kPipeRequestBytes, and gives
// blocks of a quarter of what it then holds; a report it holds leaves it as it is, and a pipe
// that holds more already is never made to hold less. A socket gets blocks of
// kSocketBlockBytes, and a file and a device the writer's largest, whatever comes.
TEST(ReadyForReport, EnlargesAPipeForMoreThanItHolds) {
  constexpr std::size_t kMiB = std::size_t{1024} * 1024;
  struct Case {
    const char* what;
    std::uint64_t coming;  // the report's bytes
    int held;              // what the pipe is made to hold first; 0 for as it comes
    int holds;             // what the pipe then holds; 0 for as it came
  } const cases[] = {
      {"a small report", 60000, 0, 0},
      {"a large report", 10 * kMiB, 0, static_cast<int>(console::kPipeRequestBytes)},
      {"a pipe of a page", 10 * kMiB, 4096, static_cast<int>(console::kPipeRequestBytes)},
      {"a report the pipe holds", kMiB, static_cast<int>(kMiB), static_cast<int>(kMiB)},
      {"a larger pipe", 100 * kMiB, static_cast<int>(kMiB), static_cast<int>(kMiB)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    if (c.held > 0) {
      ASSERT_EQ(fcntl(ends[1], F_SETPIPE_SZ, c.held), c.held);
    }
    int before = fcntl(ends[1], F_GETPIPE_SZ);
    std::size_t block_bytes = console::ready_for_report(ends[1], c.coming);
    int after = fcntl(ends[0], F_GETPIPE_SZ);
    EXPECT_EQ(after, c.holds > 0 ? c.holds : before);
    EXPECT_EQ(block_bytes,
              std::min(static_cast<std::size_t>(after) / 4, TextOutput::kMaxBlockBytes));
    close(ends[0]);
    close(ends[1]);
  }
  int socket_ends[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, socket_ends), 0);
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  int null_device = open("/dev/null", O_WRONLY);
  ASSERT_GE(null_device, 0);
  EXPECT_EQ(console::ready_for_report(socket_ends[0], 100 * kMiB), console::kSocketBlockBytes);
  for (int fd : {fileno(file), null_device}) {
    EXPECT_EQ(console::ready_for_report(fd, 100 * kMiB), TextOutput::kMaxBlockBytes) << fd;
  }
  for (int fd : {socket_ends[0], socket_ends[1], null_device}) close(fd);
  (void)std::fclose(file);
}

// Once a write has failed, the writer hands the destination nothing more, though it would now
// take bytes: the descriptor's number is made to stand for a file after the failure. The
// failure is still what it reports.
TEST(TextOutput, AFailedWriteIsReportedAndNothingMoreIsWritten) {
  int fd = open("/dev/full", O_WRONLY);
  ASSERT_GE(fd, 0);
  TextOutput out(fd);
  out.write("\nRow ?:");
  EXPECT_FALSE(out.flush());
  EXPECT_EQ(out.error(), ENOSPC);
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(dup2(fileno(file), fd), fd);
  out.write("more");
  out.write(std::string(2 * TextOutput::kMaxBlockBytes, 'x'));
  EXPECT_FALSE(out.flush());
  EXPECT_EQ(out.error(), ENOSPC);
  EXPECT_EQ(program::contents(file), "");
  close(fd);
}

// print() without an output writes to the process's standard output, and what is still
// buffered there is written out when the process ends.
TEST(Matrix, PrintsToStandardOutputWrittenOutAtExit) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], STDOUT_FILENO);
    matrix::process_random_source() = matrix::RandomSource();
    matrix::Matrix m(2, 3);
    m.fill_random();
    console::standard_output().write("\nRow ?:");
    m.print();
    std::exit(0);  // runs the destructors of static objects, not _exit
  }
  close(fds[1]);
  std::string seen;
  char block[4096];
  for (ssize_t n; (n = read(fds[0], block, sizeof block)) > 0;) {
    seen.append(block, static_cast<std::size_t>(n));
  }
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(seen, "\r\nRow ?:" + std::string(expected::kHeading) + expected::kTwoByThree);
}

// The report goes out in the blocks that readying the output returned, counted from the
// output's first byte, after the prompts sent on their own.
TEST(Dialogue, SendsTheReportInTheBlocksItIsGiven) {
  Records records;
  console::TextInput in("100 200\n");
  {
    console::TextOutput out(records.fd());
    EXPECT_EQ(app::run_dialogue(in, out, fake::machine_with_blocks(3000)), std::nullopt);
  }
  std::vector<std::string> seen = records.finish();
  ASSERT_GE(seen.size(), 2u);
  EXPECT_EQ(seen[0], "\r\nRow ?:");
  EXPECT_EQ(seen[1], "\r\nCol ?:");
  expect_whole_blocks(seen, 2, 3000);
}

// A prompt that cannot be written stops the dialogue before it waits for the reply.
TEST(Dialogue, StopsAtAFailedWrite) {
  int fd = open("/dev/full", O_WRONLY);
  ASSERT_GE(fd, 0);
  console::TextInput in("2 3\n");
  console::TextOutput out(fd);
  std::optional<app::Failure> failure =
      app::run_dialogue(in, out, fake::machine_with_blocks(TextOutput::kMaxBlockBytes));
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->message, "cannot write standard output: No space left on device");
  EXPECT_EQ(in.peek(), '2');
  close(fd);
}

TEST(Dialogue, ReportsAFailedRead) {
  int directory = open("/", O_RDONLY);
  ASSERT_GE(directory, 0);
  console::TextInput in(directory);
  std::string written;
  console::TextOutput out(written);
  std::optional<app::Failure> failure =
      app::run_dialogue(in, out, fake::machine_with_blocks(TextOutput::kMaxBlockBytes));
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->message, "cannot read standard input: Is a directory");
  out.flush();
  EXPECT_EQ(written, "\r\nRow ?:");
  close(directory);
}

}  // namespace

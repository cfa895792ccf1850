// SPDX-License-Identifier: MIT
// Fuzzes reading from a descriptor: the same bytes, delivered through a pipe in pieces whose
// sizes come from the fuzz data, one read each, must read exactly as they do from one string: the
// same values, the same success or failure, the same bytes left unread. This covers what reading in
// pieces adds: a carriage return held across two reads, pieces of nothing but white space, and the
// buffer's compaction.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "console/text_input.hpp"
#include "fuzz/check.hpp"
#include "tests/unread.hpp"

namespace {

// The fuzz data: a count n (0 to 15), then n piece sizes of 1 to 256 bytes used in turn, then
// the bytes to read.
struct Pieces {
  std::vector<std::size_t> sizes;
  std::string_view bytes;
};

Pieces split(const std::uint8_t* data, std::size_t size) {
  Pieces pieces;
  std::size_t count = size == 0 ? 0 : std::min<std::size_t>(data[0] % 16, size - 1);
  for (std::size_t i = 0; i < count; ++i) pieces.sizes.push_back(data[1 + i] + std::size_t{1});
  if (pieces.sizes.empty()) pieces.sizes.push_back(1);
  std::size_t header = size == 0 ? 0 : 1 + count;
  pieces.bytes = std::string_view(reinterpret_cast<const char*>(data) + header, size - header);
  return pieces;
}

}  // namespace

// A reader that stops early at a Ctrl+Z closes its end of the pipe: the writer's next write
// must fail, not end the fuzzer.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  (void)signal(SIGPIPE, SIG_IGN);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Pieces pieces = split(data, size);
  // A pipe in packet mode: every write arrives in a read of its own, whatever the timing.
  int fds[2];
  FUZZ_CHECK(pipe2(fds, O_DIRECT) == 0);
  std::thread writer([&pieces, fd = fds[1]] {
    std::string_view left = pieces.bytes;
    for (std::size_t i = 0; !left.empty(); ++i) {
      std::string_view piece = left.substr(0, pieces.sizes[i % pieces.sizes.size()]);
      ssize_t written;
      do {
        written = write(fd, piece.data(), piece.size());
      } while (written < 0 && errno == EINTR);   // a signal cut short the wait for room
      if (written < 0 && errno == EPIPE) break;  // the reader has stopped at a Ctrl+Z
      FUZZ_CHECK(written == static_cast<ssize_t>(piece.size()));
      left.remove_prefix(piece.size());
    }
    close(fd);
  });

  console::TextInput from_pieces(fds[0]);
  console::TextInput whole(pieces.bytes);
  for (int read = 0; read < 2; ++read) {
    int piece_value = 12345;
    int whole_value = 12345;
    FUZZ_CHECK(from_pieces.read_int(piece_value) == whole.read_int(whole_value));
    FUZZ_CHECK(piece_value == whole_value);
  }
  std::string piece_rest = unread(from_pieces);
  FUZZ_CHECK(from_pieces.error() == 0);
  FUZZ_CHECK(piece_rest == unread(whole));
  close(fds[0]);
  writer.join();
  return 0;
}

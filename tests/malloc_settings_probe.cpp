// SPDX-License-Identifier: MIT
// Builds and drops one ROWS x COLS matrix, by the class alone ("class") or through the
// program's dialogue as main runs it, heap setting up included ("dialogue"), then prints how
// glibc's malloc serves blocks after it: whether a 256 KiB block comes from a mapping of its
// own, the first time and again once freed (glibc raises its threshold for that as mapped
// blocks are freed, up to 512 KiB on 32-bit systems, unless a setting has fixed it), and by
// how much the heap grows when a small block finds its top full (the block and glibc's
// padding). A matrix that leaves malloc as it was prints what no matrix prints.
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/dialogue.hpp"
#include "heap/storage_setup.hpp"
#include "matrix/matrix.hpp"

namespace {

constexpr std::size_t kBlock = std::size_t{256} * 1024;

// Where a block of kBlock bytes comes from, asked for now.
const char* where_a_block_comes_from() {
  std::size_t mapped_before = mallinfo2().hblks;
  void* volatile block = std::malloc(kBlock);
  bool mapped = mallinfo2().hblks > mapped_before;
  std::free(block);
  return mapped ? "mapped" : "heap";
}

// How far the heap's end moves when small blocks have used up its top.
long growth_past_the_top() {
  constexpr std::size_t kMostBlocks = 100000;  // 100 MiB, past any padding the tests set
  static void* kept[kMostBlocks];              // kept, so that the top is used up
  char* start = static_cast<char*>(sbrk(0));
  long growth = 0;
  std::size_t count = 0;
  while (growth == 0 && count < kMostBlocks) {
    kept[count++] = std::malloc(1024);
    growth = static_cast<char*>(sbrk(0)) - start;
  }
  for (std::size_t i = 0; i < count; ++i) std::free(kept[i]);
  return growth;
}

// The matrix through the dialogue, its report thrown away.
bool through_the_dialogue(int rows, int cols) {
  std::string replies = std::to_string(rows) + " " + std::to_string(cols) + "\n";
  console::TextInput in(replies);
  int null = open("/dev/null", O_WRONLY);
  if (null < 0) return false;
  bool printed = false;
  {
    console::TextOutput out(null);
    printed = !app::run_dialogue(
        in, out, [] { return UINT64_MAX; }, heap::prepare_for_storage);
  }
  close(null);
  return printed;
}

}  // namespace

int main(int argc, char** argv) {
  int dimensions[2] = {};
  if (argc != 4) return EXIT_FAILURE;
  for (int i = 0; i < 2; ++i) {
    std::string_view text(argv[i + 2]);
    if (std::from_chars(text.data(), text.data() + text.size(), dimensions[i]).ec != std::errc()) {
      return EXIT_FAILURE;
    }
  }
  std::string_view way(argv[1]);
  if (way == "dialogue") {
    if (!through_the_dialogue(dimensions[0], dimensions[1])) return EXIT_FAILURE;
  } else {
    matrix::Matrix m(dimensions[0], dimensions[1]);
  }
  const char* first = where_a_block_comes_from();
  const char* again = where_a_block_comes_from();
  std::printf("first %s, again %s, grows by %ld\n", first, again, growth_past_the_top());
  return EXIT_SUCCESS;
}

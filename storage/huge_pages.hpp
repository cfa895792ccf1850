// SPDX-License-Identifier: MIT
// Whether the storage is faulted in huge pages or small ones, frame by frame: huge pages only
// while they come faster than the small pages they replace, as timed in the same run. A huge
// page needs a whole free block of the machine's memory, and such blocks are the first that a
// virtual machine hands back to its host, or that a fragmented machine must compact: then a
// huge page costs several times what its small pages would. And the kernel's offer of huge
// pages, as its files say it, checked before its size serves as a frame.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "storage/mapping.hpp"

namespace storage {

// What the run's faults have shown so far, a frame (a huge page's bytes) at a time. A huge page
// that comes faster than the small pages' mean gains the difference, up to kMostGain small
// frames' worth; one that comes slower loses it. A loss that the gains do not cover sends the
// next frames to small pages: kFirstStretch times the square of the uncovered loss counted in
// small frames, and kStretchGrowth times more for each such loss in a row. The square tells
// the two kinds of slow huge page apart: one whose block the host must back again costs
// several small frames, and is followed by a stretch long enough that few more are tried;
// one slow by chance among fast ones costs about a small frame, and is absorbed by the gains
// or followed by a short stretch.
struct FaultHistory {
  std::uint64_t small_frames = 0;       // frames faulted in small pages
  std::uint64_t small_nanoseconds = 0;  // and the time they took
  std::uint64_t gain_nanoseconds = 0;   // what huge pages have gained and not lost again
  std::uint64_t losses_in_a_row = 0;    // huge pages slower than small ones since a fast one
  std::uint64_t small_frames_owed = 0;  // frames to fault in small pages before huge ones again
  bool operator==(const FaultHistory&) const = default;
};

// As measured: bench/README.md, kMostGain and kFirstStretch, and kStretchGrowth.
inline constexpr std::uint64_t kMostGain = 8;
inline constexpr double kFirstStretch = 2;
inline constexpr double kStretchGrowth = 4;

// The pages for the next frame: small ones until a frame of them has been timed, and for the
// frames owed; huge ones otherwise.
PageSize next_pages(const FaultHistory& history);

// The history once a frame of `pages` took `nanoseconds`.
FaultHistory after_fault(FaultHistory history, PageSize pages, std::uint64_t nanoseconds);

// True where `bytes` can serve as a huge page's frame on a system of `page_bytes` pages: a
// power of two from 1 MiB to 1 GiB that is a whole number of pages. A transparent huge page is
// what one entry of a page table's middle level maps, which is 1 MiB at least on every Linux
// architecture (1 MiB on s390x, 2 MiB on x86 and on arm64 with 4 KiB pages, 512 MiB on arm64
// with 64 KiB pages). Any other size, as a kernel's file may read, would misalign the mappings
// or mark and fault them in a few pages at a time.
bool usable_huge_page_bytes(std::uint64_t bytes, std::uint64_t page_bytes);

// The size of the huge pages the kernel backs marked memory with, from the text of
// /sys/kernel/mm/transparent_hugepage/enabled ("always [madvise] never", the mode in brackets)
// and of .../hpage_pmd_size (the size in bytes), on a system of `page_bytes` pages. Nothing
// where the mode is "never", either text does not read as one, or the size is not usable.
std::optional<std::uint64_t> transparent_huge_page_bytes(std::string_view enabled,
                                                         std::string_view pmd_size,
                                                         std::uint64_t page_bytes);

// The same, read from those files under `root` ("/" for this system) as kernel_files/ reads
// them; nothing where either cannot be read, or cannot be trusted. POSIX systems only.
std::optional<std::uint64_t> read_transparent_huge_page_bytes(const std::string& root,
                                                              std::uint64_t page_bytes);

}  // namespace storage

// SPDX-License-Identifier: MIT
// The kernel's offer of huge pages, read from its files under a root directory.
#include "kernel_files/reader.hpp"
#include "storage/huge_pages.hpp"

namespace storage {

std::optional<std::uint64_t> read_transparent_huge_page_bytes(const std::string& root,
                                                              std::uint64_t page_bytes) {
  std::string directory = kernel_files::under_root(root) + "/sys/kernel/mm/transparent_hugepage/";
  std::optional<std::string> enabled = kernel_files::read_file(directory + "enabled");
  std::optional<std::string> pmd_size = kernel_files::read_file(directory + "hpage_pmd_size");
  if (!enabled || !pmd_size) return std::nullopt;
  return transparent_huge_page_bytes(*enabled, *pmd_size, page_bytes);
}

}  // namespace storage

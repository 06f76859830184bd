/*
 * Rounds a buffer's bounds inward to 2 MiB boundaries and gives madvise only what remains,
 * ignoring its result.
 */
#include "base/huge_pages.h"

#include <sys/mman.h>

#include <cstdint>

namespace vestrimo::base {

namespace {
constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
}

void advise_huge_pages(void* data, std::size_t bytes) {
  const auto start = reinterpret_cast<std::uintptr_t>(data);
  // 4 MiB starting at address 3 MiB gives first = 4 MiB and last = 6 MiB, one huge page.
  const std::uintptr_t first = (start + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t last = (start + bytes) & ~(kHugePage - 1);
  // A small buffer can put last below first, where the unsigned difference would wrap.
  if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

}  // namespace vestrimo::base

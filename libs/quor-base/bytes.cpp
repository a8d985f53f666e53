// Room for large byte buffers.
#include "quor/base/bytes.h"

#include <sys/mman.h>

#include <cstdint>

namespace quor {

namespace {
constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
// Below a few huge pages the faults saved do not pay for the system call.
constexpr std::size_t kHugeFrom = 4 * kHugePage;
}  // namespace

void reserve_bytes(Bytes& b, std::size_t n) {
  if (n <= b.capacity()) return;
  b.reserve(n);
  if (n < kHugeFrom) return;
  // Only the whole huge pages inside the room: the advice is about pages, and the edges are shared with
  // whatever the allocator keeps beside it. The advice is only that: where the kernel takes none, the room
  // is the same, only filled more slowly.
  const auto start = reinterpret_cast<std::uintptr_t>(b.data());
  const std::uintptr_t from = (start + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t to = (start + b.capacity()) & ~(kHugePage - 1);
  if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

}  // namespace quor

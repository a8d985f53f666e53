// Fixed limits of reading a deck archive (.qvnx / .qvlg). They bound what opening a deck can cost in memory;
// PowerPoint packages have their own limits in bounded.h.
#pragma once

#include <cstdint>

namespace quor::container {

// All entries, folder entries included.
inline constexpr std::uint64_t kDeckMaxEntries = 20'000;
// One member's unpacked size; a reader stops one byte past it.
inline constexpr std::uint64_t kDeckMaxMemberBytes = 256ull << 20;
// All kept members' unpacked sizes together.
inline constexpr std::uint64_t kDeckMaxUnpackedBytes = 1ull << 30;

}  // namespace quor::container

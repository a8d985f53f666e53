// Random names from the 36 characters a-z and 0-9, drawn uniformly by a per-thread generator seeded from
// the operating system.
#pragma once

#include <cstddef>
#include <string>

namespace quor {

inline constexpr char kNameAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";

std::string random_name(std::size_t length);

}  // namespace quor

// Base64 in the standard alphabet with padding, as data: addresses carry it.
#pragma once

#include <string>
#include <string_view>

namespace quor {

// Appends the encoding of `bytes` to `out`.
void append_base64(std::string_view bytes, std::string& out);

inline std::size_t base64_length(std::size_t bytes) { return (bytes + 2) / 3 * 4; }

}  // namespace quor

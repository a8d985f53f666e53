// Unicode white space trimming over UTF-8 text.
#include "quor/base/space.h"

#include <cstdint>
#include <optional>

namespace quor {

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

namespace {

// The code point starting at `i` and its length; none for a byte that starts no well-formed sequence of
// the lengths white space can have (bad bytes are never white space, so trimming stops there).
std::optional<std::pair<std::uint32_t, std::size_t>> decode_at(std::string_view s, std::size_t i) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(i);
  if (c < 0x80) return std::pair<std::uint32_t, std::size_t>{c, 1};
  std::size_t len = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : 0;
  if (len == 0 || i + len > s.size()) return std::nullopt;
  std::uint32_t cp = len == 2 ? (c & 0x1F) : (c & 0x0F);
  for (std::size_t k = 1; k < len; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return std::nullopt;
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  return std::pair<std::uint32_t, std::size_t>{cp, len};
}

// The start of the UTF-8 sequence that ends just before `end`.
std::size_t sequence_start(std::string_view s, std::size_t end) {
  std::size_t i = end - 1;
  std::size_t steps = 0;
  while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80 && steps < 3) {
    --i;
    ++steps;
  }
  return i;
}

}  // namespace

std::string_view trim_space(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    auto d = decode_at(text, start);
    if (!d || !is_white_space(d->first)) break;
    start += d->second;
  }
  std::size_t end = text.size();
  while (end > start) {
    const std::size_t at = sequence_start(text, end);
    auto d = decode_at(text, at);
    if (at < start || !d || at + d->second != end || !is_white_space(d->first)) break;
    end = at;
  }
  return text.substr(start, end - start);
}

}  // namespace quor

// Strict UTF-8 checks with the decoder's own descriptions, and the lossy form that replaces each bad
// sequence with U+FFFD.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quor {

struct Utf8Error {
  std::size_t valid_up_to = 0;
  // Length of the bad sequence (1 to 3), or none when the text ends inside a sequence.
  std::optional<std::size_t> error_len;

  // "invalid utf-8 sequence of {} bytes from index {}" or "incomplete utf-8 byte sequence from index {}".
  std::string describe() const;
};

// None when `text` is valid UTF-8.
std::optional<Utf8Error> check_utf8(std::string_view text);

inline bool is_utf8(std::string_view text) { return !check_utf8(text).has_value(); }

// Appends the code point `cp` (at most U+10FFFF) in UTF-8.
void append_utf8(std::string& out, char32_t cp);

// `text` with every bad sequence replaced by U+FFFD (one replacement per maximal bad prefix).
std::string lossy_utf8(std::string_view text);

}  // namespace quor

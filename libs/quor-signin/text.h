// Text helpers of the sign-in library: the Unicode White_Space set and trimming by it.
#pragma once

#include <string>
#include <string_view>

namespace quor::signin {

bool is_white_space(char32_t c);
// Without White_Space characters at either end. Invalid UTF-8 is left as it is.
std::string trim_white_space(std::string_view text);
// Nothing but White_Space characters (or nothing at all).
inline bool is_blank(std::string_view text) { return trim_white_space(text).empty(); }

// Decodes one scalar value at `at` and advances past it; a bad byte gives U+FFFD and advances by one.
char32_t next_scalar(std::string_view text, std::size_t& at);

}  // namespace quor::signin

// White space by the Unicode White_Space property over UTF-8 text: what a typed name, title or comment is
// trimmed of (ASCII and the wider spaces pasted text may carry: no-break space, ideographic space, line
// separator, ...).
#pragma once

#include <string_view>

namespace quor {

bool is_white_space(char32_t c);

// Surrounding white space removed. A byte that starts no well-formed sequence is never white space, so
// trimming stops there.
std::string_view trim_space(std::string_view text);

inline bool is_blank_space(std::string_view text) { return trim_space(text).empty(); }

}  // namespace quor

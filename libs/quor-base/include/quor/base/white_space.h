// Unicode white space (the White_Space property) over UTF-8 text: stepping by code point, trimming and
// splitting, for the readers that must treat a no-break or ideographic space like a blank.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace quor {

// tab, line feed, vertical tab, form feed, carriage return, space, U+0085, U+00A0, U+1680,
// U+2000-U+200A, U+2028, U+2029, U+202F, U+205F, U+3000.
bool is_white_space(char32_t cp);

// The code point at `i`, advancing `i` past it; a byte that does not start a valid sequence reads as
// U+FFFD and advances by one.
char32_t next_code_point(std::string_view text, std::size_t& i);

std::string_view trim_white(std::string_view text);
std::string_view trim_white_start(std::string_view text);
std::string_view trim_white_end(std::string_view text);

// The pieces between runs of white space; none is empty.
std::vector<std::string_view> split_white(std::string_view text);

}  // namespace quor

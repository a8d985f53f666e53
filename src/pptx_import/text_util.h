// Unicode white space and code-point stepping over UTF-8 text, shared by the writers (not public).
#pragma once

#include "quor/base/utf8.h"

#include <string>
#include <string_view>
#include <vector>

namespace quor::pptx_import::detail {

// Decodes the code point at `i` and advances `i`; a byte that does not start valid UTF-8 reads as
// U+FFFD and advances by one.
char32_t next_code_point(std::string_view s, std::size_t& i);

// The White_Space property of Unicode.
bool is_unicode_space(char32_t cp);

std::string_view trim(std::string_view s);
bool is_blank(std::string_view s);

// Pieces of `s` between runs of white space, none empty.
std::vector<std::string_view> split_white(std::string_view s);

using quor::append_utf8;

}  // namespace quor::pptx_import::detail

// Unicode white space and code-point stepping over UTF-8 text, shared by the writers (not public).
#pragma once

#include "quor/base/text.h"
#include "quor/base/utf8.h"

#include <string>
#include <string_view>
#include <vector>

namespace quor::pptx_import::detail {

// Code points of UTF-8 text, a bad byte reading as U+FFFD.
inline char32_t next_code_point(std::string_view s, std::size_t& i) { return quor::decode_utf8(s, i); }

// Surrounding white space by Unicode's White_Space property.
inline std::string_view trim(std::string_view s) { return quor::trim(s, quor::is_unicode_space); }
inline bool is_blank(std::string_view s) { return trim(s).empty(); }

// Pieces of `s` between runs of white space, none empty.
std::vector<std::string_view> split_white(std::string_view s);

using quor::append_utf8;

}  // namespace quor::pptx_import::detail

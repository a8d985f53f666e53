// Unicode white space and code-point stepping over UTF-8 text, as the writers name them (not public): the
// base library's, by the White_Space property.
#pragma once

#include <string_view>

#include "quor/base/utf8.h"
#include "quor/base/white_space.h"

namespace quor::pptx_import::detail {

using quor::append_utf8;
using quor::next_code_point;
using quor::split_white;

inline std::string_view trim(std::string_view s) { return quor::trim_white(s); }
inline bool is_blank(std::string_view s) { return trim(s).empty(); }

}  // namespace quor::pptx_import::detail

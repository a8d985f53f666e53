// Text helpers shared by the life-cycle commands (not part of the library's interface).
#pragma once

#include <string_view>

#include "quor/base/white_space.h"

namespace quor::lifecycle::detail {

using quor::trim_white;

inline bool is_blank(std::string_view text) { return trim_white(text).empty(); }

}  // namespace quor::lifecycle::detail

// Text helpers shared by the life-cycle commands (not part of the library's interface).
#pragma once

#include <string>
#include <string_view>

namespace quor::lifecycle::detail {

// Surrounding white space removed, by the Unicode White_Space property (ASCII and the wider spaces a
// pasted title may carry: no-break space, ideographic space, line separator, ...).
std::string_view trim_space(std::string_view text);

inline bool is_blank(std::string_view text) { return trim_space(text).empty(); }

}  // namespace quor::lifecycle::detail

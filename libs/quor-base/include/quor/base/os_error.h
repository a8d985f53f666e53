// System error texts as messages show them: "No such file or directory (os error 2)".
#pragma once

#include <string>

namespace quor {

// The description of errno value `code` followed by " (os error N)".
std::string os_error_text(int code);

// The same for the current errno.
std::string last_os_error();

}  // namespace quor

// Quoted text for messages that show a name exactly as stored: in double quotes, with \" \\ \t \r \n \0
// and \u{hex} for other characters that cannot be printed.
#pragma once

#include <string>
#include <string_view>

namespace quor {

std::string quoted(std::string_view text);

}  // namespace quor

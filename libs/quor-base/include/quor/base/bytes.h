// The one type for the bytes of files and archive members, from the disk to the command interface: a
// string owns them without any text meaning, and a string_view borrows them.
#pragma once

#include <string>

namespace quor {

using Bytes = std::string;

}  // namespace quor

// The one type for the bytes of files and archive members, from the disk to the command interface: a
// string owns them without any text meaning, and a string_view borrows them.
#pragma once

#include <cstddef>
#include <string>

namespace quor {

using Bytes = std::string;

// Room for at least `n` bytes in `b`, its content kept. Room of several megabytes is asked to be backed by
// huge pages before it is first touched: filling it 4 KiB page by page costs one fault per page, which on a
// virtual machine took most of the time of reading or encoding a model or picture of tens of megabytes.
void reserve_bytes(Bytes& b, std::size_t n);

}  // namespace quor

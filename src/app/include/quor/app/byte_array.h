// Byte arrays as they cross the command interface, JSON arrays of integers 0 to 255, read from and written
// to JSON text directly: exports are tens of MB, and a generic value tree would cost a node per byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quor::app {

struct ByteArrayScan {
  std::string bytes;
  // Offset just past the closing bracket.
  std::size_t end = 0;
};

// Decodes the array that starts at `text[start]` ('['), answering the bytes and where the array ends.
// Answers none for anything but a plain array of integers 0 to 255 (a sign, a fraction, an exponent, a
// leading zero, another value, broken syntax): the caller then reads the text strictly, whose reader has
// the words for the fault.
std::optional<ByteArrayScan> scan_byte_array(std::string_view text, std::size_t start = 0);

// `[0,255]`: no white space, one to three digits per byte.
void append_byte_array(std::span<const std::uint8_t> bytes, std::string& out);
void append_byte_array(std::string_view bytes, std::string& out);

}  // namespace quor::app

// Little-endian field helpers for ZIP records (private to the library).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quor::zip::le {

// Appends 16-, 32- and 64-bit integers to a string lowest byte first, and reads them back from a
// view at a byte offset, whatever the host's own byte order. The wider readers are built from
// get16, whose casts through unsigned char keep a byte above 0x7f from being sign-extended.
inline void put16(std::string& out, std::uint16_t v) {
  out.push_back(static_cast<char>(v & 0xff));
  out.push_back(static_cast<char>(v >> 8));
}
inline void put32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}
inline void put64(std::string& out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

// Callers check the bounds first.
inline std::uint16_t get16(std::string_view b, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) |
                                    (static_cast<unsigned char>(b[at + 1]) << 8));
}
inline std::uint32_t get32(std::string_view b, std::size_t at) {
  // Bytes 78 56 34 12 give 0x5678 and 0x1234, joined as 0x12345678.
  return static_cast<std::uint32_t>(get16(b, at)) | (static_cast<std::uint32_t>(get16(b, at + 2)) << 16);
}
inline std::uint64_t get64(std::string_view b, std::size_t at) {
  return static_cast<std::uint64_t>(get32(b, at)) | (static_cast<std::uint64_t>(get32(b, at + 4)) << 32);
}

}  // namespace quor::zip::le

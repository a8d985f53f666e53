// The producer mark of a stored PNG: one "Software" text chunk right after the header chunk.
#include <array>
#include <cstdint>

#include "quor/screenshot/screenshot.h"

namespace quor::screenshot {

namespace {

constexpr std::string_view kSignature("\x89PNG\r\n\x1a\n", 8);
// Length, type and CRC around each chunk's data.
constexpr std::size_t kChunkOverhead = 12;
// The header chunk's data is two four-byte sizes and five single bytes, 4 + 4 + 5 = 13.
constexpr std::uint32_t kHeaderLength = 13;

// Entry n is what eight shift steps make of byte n, so crc32 can take a whole byte per step.
std::array<std::uint32_t, 256> crc_table() {
  std::array<std::uint32_t, 256> t{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[n] = c;
  }
  return t;
}

// The register starts as all ones and is inverted at the end, as PNG's CRC requires. The table is
// built once, on the first call.
std::uint32_t crc32(std::string_view bytes) {
  static const std::array<std::uint32_t, 256> table = crc_table();
  std::uint32_t c = 0xFFFFFFFFu;
  for (unsigned char b : bytes) c = table[(c ^ b) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

void put_u32(std::string& out, std::uint32_t v) {
  out += static_cast<char>(v >> 24);
  out += static_cast<char>(v >> 16);
  out += static_cast<char>(v >> 8);
  out += static_cast<char>(v);
}

// The caller must know that four bytes are there. The casts keep a byte of 0x80 or more from being
// sign-extended over the higher ones.
std::uint32_t get_u32(std::string_view b, std::size_t at) {
  return (std::uint32_t(static_cast<unsigned char>(b[at])) << 24) | (std::uint32_t(static_cast<unsigned char>(b[at + 1])) << 16) |
         (std::uint32_t(static_cast<unsigned char>(b[at + 2])) << 8) | std::uint32_t(static_cast<unsigned char>(b[at + 3]));
}

// The keyword ends at the first NUL, or at the end of the data when there is none, so a bare
// "Software" counts too while "Software2" does not.
bool is_producer_mark(std::string_view type, std::string_view data) {
  if (type != "tEXt" && type != "iTXt" && type != "zTXt") return false;
  if (data.empty()) return false;
  return data.substr(0, data.find('\0')) == "Software";
}

}  // namespace

Result<std::string> mark_png(std::string_view png, std::string_view producer) {
  if (png.size() < kSignature.size() || png.substr(0, kSignature.size()) != kSignature) return err("not a PNG");
  if (png.size() == kSignature.size()) return err("a PNG has no header chunk");

  // The type opens the body because the CRC covers type and data, but not the length.
  std::string body = "tEXt";
  body += "Software";
  body += '\0';
  for (char c : producer)
    if (c >= 0x20 && c <= 0x7E) body += c;
  std::string mark;
  // The length field leaves out the four type bytes: a 21-character producer makes a body of 4 + 8
  // + 1 + 21 = 34 and a length of 30.
  put_u32(mark, static_cast<std::uint32_t>(body.size() - 4));
  mark += body;
  put_u32(mark, crc32(body));

  std::string out(kSignature);
  out.reserve(png.size() + mark.size());
  std::size_t at = kSignature.size();
  bool first = true;
  while (at < png.size()) {
    const std::size_t left = png.size() - at;
    if (left < kChunkOverhead) return err("a PNG chunk is cut short");
    const std::uint32_t length = get_u32(png, at);
    // Subtracting from the bytes left cannot wrap, as at least 12 remain here; adding 12 to a
    // length such as 0xFFFFFFFF could, where sizes have 32 bits.
    if (length > left - kChunkOverhead) return err("a PNG chunk is longer than the file");
    const std::string_view type = png.substr(at + 4, 4);
    const std::string_view data = png.substr(at + 8, length);
    const std::string_view whole = png.substr(at, kChunkOverhead + length);
    if (first) {
      if (length != kHeaderLength || type != "IHDR") return err("a PNG starts with its header chunk");
      out += whole;
      out += mark;
      first = false;
    } else if (!is_producer_mark(type, data)) {
      out += whole;
    }
    at += kChunkOverhead + length;
  }
  return out;
}

}  // namespace quor::screenshot

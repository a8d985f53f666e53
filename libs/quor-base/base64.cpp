// Base64 encoding straight into the reserved output, two characters per table lookup and eight characters
// per store; a large input is split over a few threads. Display copies of slides encode every picture they
// show, and a model's sidecar script holds its whole model.
#include "quor/base/base64.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "quor/base/bytes.h"
#include "quor/base/parallel.h"

namespace quor {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The two characters of every 12-bit value.
constexpr std::array<char, 2 * 4096> kPairs = [] {
  std::array<char, 2 * 4096> t{};
  for (int v = 0; v < 4096; ++v) {
    t[2 * v] = kAlphabet[v >> 6];
    t[2 * v + 1] = kAlphabet[v & 63];
  }
  return t;
}();

// Below this an input is encoded on the caller's thread alone: a thread costs about what encoding a few
// hundred kilobytes does.
constexpr std::size_t kPartBytes = 3 * 512 * 1024;

std::uint64_t pair_of(unsigned v) {
  std::uint16_t two;
  std::memcpy(&two, &kPairs[2 * v], 2);
  return two;
}

// Encodes the whole groups of three bytes among `n` at `p` into `o`; answers how many bytes it took.
std::size_t encode_groups(const unsigned char* p, std::size_t n, char* o) {
  const unsigned char* const start = p;
  if constexpr (std::endian::native == std::endian::little) {
    // Six bytes at a time, read as eight (so two more must be there), written as eight characters.
    for (; n >= 8; n -= 6, p += 6, o += 8) {
      std::uint64_t in;
      std::memcpy(&in, p, 8);
      const std::uint64_t v = __builtin_bswap64(in) >> 16;
      const std::uint64_t out = pair_of(static_cast<unsigned>(v >> 36)) | pair_of(static_cast<unsigned>((v >> 24) & 4095)) << 16 |
                                pair_of(static_cast<unsigned>((v >> 12) & 4095)) << 32 |
                                pair_of(static_cast<unsigned>(v & 4095)) << 48;
      std::memcpy(o, &out, 8);
    }
  }
  for (; n >= 3; n -= 3, p += 3, o += 4) {
    const unsigned v = (unsigned{p[0]} << 16) | (unsigned{p[1]} << 8) | p[2];
    std::memcpy(o, &kPairs[2 * (v >> 12)], 2);
    std::memcpy(o + 2, &kPairs[2 * (v & 4095)], 2);
  }
  return static_cast<std::size_t>(p - start);
}

}  // namespace

void append_base64(std::string_view bytes, std::string& out) {
  const std::size_t start = out.size();
  reserve_bytes(out, start + base64_length(bytes.size()));
  out.resize(start + base64_length(bytes.size()));
  char* o = out.data() + start;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t groups = bytes.size() / 3 * 3;
  // Parts of whole groups, each written at its own place in the output.
  const std::size_t parts = groups / kPartBytes;
  if (parts > 1) {
    const std::size_t per = groups / parts / 3 * 3;
    quor::for_each_index(parts, quor::threads_for(parts, 1, 4), [&](std::size_t i) {
      const std::size_t from = i * per, to = i + 1 == parts ? groups : from + per;
      encode_groups(p + from, to - from, o + from / 3 * 4);
    });
  } else {
    encode_groups(p, groups, o);
  }
  p += groups;
  o += groups / 3 * 4;
  const std::size_t n = bytes.size() - groups;
  if (n == 1) {
    const unsigned v = unsigned{p[0]} << 16;
    *o++ = kAlphabet[v >> 18];
    *o++ = kAlphabet[(v >> 12) & 63];
    *o++ = '=';
    *o++ = '=';
  } else if (n == 2) {
    const unsigned v = (unsigned{p[0]} << 16) | (unsigned{p[1]} << 8);
    *o++ = kAlphabet[v >> 18];
    *o++ = kAlphabet[(v >> 12) & 63];
    *o++ = kAlphabet[(v >> 6) & 63];
    *o++ = '=';
  }
}

}  // namespace quor

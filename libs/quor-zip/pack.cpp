// Raw deflate and inflate through zlib, with CRC-32, over inputs of any size (zlib counts in 32 bits).
#include <zlib.h>

#include <algorithm>
#include <limits>

#include "quor/zip/pack.h"

namespace quor::zip {

namespace {

// zlib's avail_in and avail_out are 32-bit: larger buffers are fed in pieces of this size.
constexpr std::size_t kZlibChunk = std::size_t{1} << 30;
// Negative window bits ask zlib for a raw deflate stream, without the zlib header and trailer, which is
// what a ZIP entry holds; 15 is the largest window.
constexpr int kRawWindowBits = -15;
// zlib's default memory level; part of what makes the output the same from run to run.
constexpr int kMemLevel = 8;

std::string zlib_text(const z_stream& zs, int rc) {
  if (zs.msg != nullptr) return zs.msg;
  return "zlib error " + std::to_string(rc);
}

}  // namespace

std::uint32_t crc32_of(std::string_view bytes) {
  return static_cast<std::uint32_t>(
      crc32_z(0, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size()));
}

quor::Result<Packed> pack(std::string_view bytes, Compression compression) {
  Packed out;
  out.method = static_cast<std::uint16_t>(compression.method);
  out.crc32 = crc32_of(bytes);
  out.uncompressed_size = bytes.size();
  if (compression.method == Method::Stored) {
    out.bytes.assign(bytes);
    return out;
  }
  if (compression.level < -1 || compression.level > 9)
    return quor::err("compression level " + std::to_string(compression.level) + " is outside 0..9");

  z_stream zs{};
  int rc = deflateInit2(&zs, compression.level, Z_DEFLATED, kRawWindowBits, kMemLevel, Z_DEFAULT_STRATEGY);
  if (rc != Z_OK) return quor::err("deflate failed: " + zlib_text(zs, rc));
  out.bytes.resize(deflateBound(&zs, bytes.size()));

  std::size_t in_pos = 0;
  std::size_t out_pos = 0;
  for (;;) {
    if (out_pos == out.bytes.size()) out.bytes.resize(out.bytes.size() + out.bytes.size() / 2 + 64);
    std::size_t in_now = std::min(bytes.size() - in_pos, kZlibChunk);
    std::size_t out_now = std::min(out.bytes.size() - out_pos, kZlibChunk);
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data() + in_pos));
    zs.avail_in = static_cast<uInt>(in_now);
    zs.next_out = reinterpret_cast<Bytef*>(out.bytes.data() + out_pos);
    zs.avail_out = static_cast<uInt>(out_now);
    bool last = in_pos + in_now == bytes.size();
    rc = deflate(&zs, last ? Z_FINISH : Z_NO_FLUSH);
    in_pos += in_now - zs.avail_in;
    out_pos += out_now - zs.avail_out;
    if (rc == Z_STREAM_END) break;
    if (rc != Z_OK && rc != Z_BUF_ERROR) {
      std::string text = zlib_text(zs, rc);
      deflateEnd(&zs);
      return quor::err("deflate failed: " + text);
    }
  }
  deflateEnd(&zs);
  out.bytes.resize(out_pos);
  return out;
}

quor::Result<std::string> unpack(const PackedView& packed, std::uint64_t max_size) {
  if (packed.uncompressed_size > max_size)
    return quor::err("entry unpacks to " + std::to_string(packed.uncompressed_size) +
                     " bytes, more than the " + std::to_string(max_size) + " allowed");
  if (packed.uncompressed_size > std::numeric_limits<std::size_t>::max() / 2)
    return quor::err("entry is too large to unpack");
  std::string out;
  if (packed.method == static_cast<std::uint16_t>(Method::Stored)) {
    if (packed.bytes.size() != packed.uncompressed_size)
      return quor::err("stored entry's sizes disagree");
    out.assign(packed.bytes);
  } else if (packed.method == static_cast<std::uint16_t>(Method::Deflate)) {
    z_stream zs{};
    int rc = inflateInit2(&zs, kRawWindowBits);
    if (rc != Z_OK) return quor::err("inflate failed: " + zlib_text(zs, rc));
    // One spare byte shows data that unpacks to more than it says.
    out.resize(static_cast<std::size_t>(packed.uncompressed_size) + 1);
    std::size_t in_pos = 0;
    std::size_t out_pos = 0;
    for (;;) {
      std::size_t in_now = std::min(packed.bytes.size() - in_pos, kZlibChunk);
      std::size_t out_now = std::min(out.size() - out_pos, kZlibChunk);
      zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.bytes.data() + in_pos));
      zs.avail_in = static_cast<uInt>(in_now);
      zs.next_out = reinterpret_cast<Bytef*>(out.data() + out_pos);
      zs.avail_out = static_cast<uInt>(out_now);
      rc = inflate(&zs, Z_NO_FLUSH);
      in_pos += in_now - zs.avail_in;
      out_pos += out_now - zs.avail_out;
      if (rc == Z_STREAM_END) break;
      bool stuck = rc == Z_BUF_ERROR || (rc == Z_OK && in_now == zs.avail_in && out_now == zs.avail_out);
      if (out_pos == out.size()) {
        inflateEnd(&zs);
        return quor::err("entry unpacks to more than its stated size");
      }
      if (rc != Z_OK || stuck) {
        std::string text = rc == Z_OK || rc == Z_BUF_ERROR ? "deflate data ends early" : zlib_text(zs, rc);
        inflateEnd(&zs);
        return quor::err("inflate failed: " + text);
      }
    }
    inflateEnd(&zs);
    if (out_pos > packed.uncompressed_size) return quor::err("entry unpacks to more than its stated size");
    if (out_pos != packed.uncompressed_size)
      return quor::err("entry unpacks to " + std::to_string(out_pos) + " bytes, not the stated " +
                       std::to_string(packed.uncompressed_size));
    out.resize(out_pos);
  } else {
    return quor::err("unsupported compression method " + std::to_string(packed.method));
  }
  if (crc32_of(out) != packed.crc32) return quor::err("CRC-32 mismatch");
  return out;
}

}  // namespace quor::zip

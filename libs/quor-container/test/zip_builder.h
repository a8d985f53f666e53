// Builds ZIP archives byte by byte for the tests, including the faults real writers never make: sizes that
// lie, end records that point elsewhere, Zip64 records in odd places, junk before and after.
#pragma once

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace zipfix {

using Bytes = std::string;

inline void put16(Bytes& b, std::uint32_t v) {
  b.push_back(static_cast<char>(v & 0xFF));
  b.push_back(static_cast<char>((v >> 8) & 0xFF));
}
inline void put32(Bytes& b, std::uint32_t v) {
  put16(b, v & 0xFFFF);
  put16(b, v >> 16);
}
inline void put64(Bytes& b, std::uint64_t v) {
  put32(b, static_cast<std::uint32_t>(v));
  put32(b, static_cast<std::uint32_t>(v >> 32));
}
inline void set32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Raw deflate, as ZIP stores it.
inline Bytes deflate_raw(const Bytes& data, int level = 6) {
  z_stream s{};
  if (deflateInit2(&s, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::runtime_error("deflate");
  Bytes out(deflateBound(&s, data.size()) + 16, '\0');
  s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  s.avail_in = static_cast<uInt>(data.size());
  s.next_out = reinterpret_cast<Bytef*>(out.data());
  s.avail_out = static_cast<uInt>(out.size());
  if (deflate(&s, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
  out.resize(s.total_out);
  deflateEnd(&s);
  return out;
}

// Raw deflate of `count` zero bytes, made piece by piece so that a test can build a bomb far larger than
// it would want to hold.
inline Bytes deflate_zeros(std::uint64_t count) {
  z_stream s{};
  if (deflateInit2(&s, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::runtime_error("deflate");
  const Bytes zeros(1 << 20, '\0');
  Bytes out, buf(1 << 16, '\0');
  std::uint64_t left = count;
  int flush = Z_NO_FLUSH;
  do {
    if (s.avail_in == 0 && flush == Z_NO_FLUSH) {
      const std::uint64_t n = std::min<std::uint64_t>(left, zeros.size());
      s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
      s.avail_in = static_cast<uInt>(n);
      left -= n;
      if (left == 0) flush = Z_FINISH;
    }
    s.next_out = reinterpret_cast<Bytef*>(buf.data());
    s.avail_out = static_cast<uInt>(buf.size());
    const int rc = deflate(&s, flush);
    if (rc == Z_STREAM_ERROR) throw std::runtime_error("deflate");
    out.append(buf.data(), buf.size() - s.avail_out);
    if (rc == Z_STREAM_END) break;
  } while (true);
  deflateEnd(&s);
  return out;
}

inline Bytes inflate_raw(const Bytes& data, std::size_t size) {
  z_stream s{};
  inflateInit2(&s, -15);
  Bytes out(size, '\0');
  s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  s.avail_in = static_cast<uInt>(data.size());
  s.next_out = reinterpret_cast<Bytef*>(out.data());
  s.avail_out = static_cast<uInt>(out.size());
  inflate(&s, Z_FINISH);
  out.resize(s.total_out);
  inflateEnd(&s);
  return out;
}

inline std::uint32_t crc_of(const Bytes& data) {
  return static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

struct Entry {
  std::string name;
  Bytes data;            // the content (unpacked)
  int method = 0;        // 0 stored, 8 deflate
  std::optional<Bytes> packed;                // stored bytes instead of data / deflate(data)
  std::optional<std::uint32_t> declared_size; // lie about the unpacked size
  std::optional<std::uint32_t> declared_crc;
  std::uint16_t flags = 0x0800;  // UTF-8 names
};

struct Options {
  Bytes prefix;        // bytes before the archive (offsets are not adjusted)
  Bytes suffix;        // bytes after the end record
  Bytes comment;
  std::optional<std::uint16_t> disk;         // end record's disk numbers
  std::optional<std::uint16_t> entries;      // both entry counts of the end record
  std::optional<std::uint32_t> dir_offset;   // end record's directory offset
  bool zip64 = false;                        // add a Zip64 record and locator; the end record says 0xFF..
  std::optional<std::uint64_t> locator_points_to;  // locator's record offset (default: the record)
  std::uint32_t locator_disks = 1;
  std::uint32_t zip64_disk = 0;
  std::optional<std::uint64_t> zip64_size_field;
  std::optional<std::uint64_t> zip64_dir_offset;
  std::optional<std::uint64_t> zip64_entries;
  Bytes between_zip64_and_locator;  // moves the record away from the locator
};

inline Bytes build(const std::vector<Entry>& entries, const Options& o = {}) {
  Bytes body, dir;
  for (const Entry& e : entries) {
    const Bytes packed = e.packed ? *e.packed : (e.method == 8 ? deflate_raw(e.data) : e.data);
    const std::uint32_t crc = e.declared_crc.value_or(crc_of(e.data));
    const std::uint32_t size = e.declared_size.value_or(static_cast<std::uint32_t>(e.data.size()));
    const std::uint32_t offset = static_cast<std::uint32_t>(body.size());
    put32(body, 0x04034b50);
    put16(body, 20);
    put16(body, e.flags);
    put16(body, e.method);
    put16(body, 0);       // time 00:00:00
    put16(body, 0x0021);  // date 1980-01-01
    put32(body, crc);
    put32(body, static_cast<std::uint32_t>(packed.size()));
    put32(body, size);
    put16(body, static_cast<std::uint32_t>(e.name.size()));
    put16(body, 0);
    body += e.name;
    body += packed;

    put32(dir, 0x02014b50);
    put16(dir, 0x0314);  // made by Unix, 2.0
    put16(dir, 20);
    put16(dir, e.flags);
    put16(dir, e.method);
    put16(dir, 0);
    put16(dir, 0x0021);
    put32(dir, crc);
    put32(dir, static_cast<std::uint32_t>(packed.size()));
    put32(dir, size);
    put16(dir, static_cast<std::uint32_t>(e.name.size()));
    put16(dir, 0);
    put16(dir, 0);
    put16(dir, 0);
    put16(dir, 0);
    put32(dir, 0100644u << 16);
    put32(dir, offset);
    dir += e.name;
  }
  Bytes out = o.prefix + body;
  const std::uint64_t dir_offset = body.size();
  out += dir;
  const std::uint64_t n = entries.size();
  if (o.zip64) {
    const std::uint64_t record_at = out.size() - o.prefix.size();
    put32(out, 0x06064b50);
    put64(out, o.zip64_size_field.value_or(44));
    put16(out, 45);
    put16(out, 45);
    put32(out, o.zip64_disk);
    put32(out, 0);
    put64(out, o.zip64_entries.value_or(n));
    put64(out, o.zip64_entries.value_or(n));
    put64(out, dir.size());
    put64(out, o.zip64_dir_offset.value_or(dir_offset));
    out += o.between_zip64_and_locator;
    put32(out, 0x07064b50);
    put32(out, 0);
    put64(out, o.locator_points_to.value_or(record_at));
    put32(out, o.locator_disks);
  }
  put32(out, 0x06054b50);
  put16(out, o.disk.value_or(0));
  put16(out, o.disk.value_or(0));
  const std::uint16_t count = o.zip64 ? 0xFFFF : o.entries.value_or(static_cast<std::uint16_t>(n));
  put16(out, count);
  put16(out, count);
  put32(out, o.zip64 ? 0xFFFFFFFF : static_cast<std::uint32_t>(dir.size()));
  put32(out, o.zip64 ? 0xFFFFFFFF : o.dir_offset.value_or(static_cast<std::uint32_t>(dir_offset)));
  put16(out, static_cast<std::uint32_t>(o.comment.size()));
  out += o.comment;
  out += o.suffix;
  return out;
}

// An end record with no entries: the smallest archive there is.
inline Bytes empty_end_record(const Bytes& comment = {}) { return build({}, Options{.comment = comment}); }

}  // namespace zipfix

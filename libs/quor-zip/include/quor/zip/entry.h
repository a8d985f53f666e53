// What one ZIP entry is made of, shared by the writer, the raw reader and the compressed cache: the
// compression choice, the header stamp, and already-compressed bytes with the facts a header records.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quor::zip {

// The two methods this writer produces; a raw copy carries any other method number unchanged.
enum class Method : std::uint16_t { Stored = 0, Deflate = 8 };

// zlib's levels; -1 is zlib's default and means 6.
inline constexpr int kDefaultLevel = 6;

struct Compression {
  Method method = Method::Deflate;
  int level = kDefaultLevel;

  static Compression stored() { return {Method::Stored, 0}; }
  static Compression deflate(int level = kDefaultLevel) { return {Method::Deflate, level}; }
};

// MS-DOS time 00:00:00 and date 1980-01-01, the earliest a DOS stamp can say: entries carry no real time so
// that the same members always give the same bytes.
inline constexpr std::uint16_t kDosTime1980 = 0x0000;
inline constexpr std::uint16_t kDosDate1980 = 0x0021;
// A regular file, rw-r--r--.
inline constexpr std::uint32_t kRegularFileMode = 0100644;

// The header fields of a new entry besides its name and compression.
struct Stamp {
  std::uint16_t dos_time = kDosTime1980;
  std::uint16_t dos_date = kDosDate1980;
  // Unix mode put in the high 16 bits of the external attributes (the entry then says it was made on
  // Unix); none records no permissions at all.
  std::optional<std::uint32_t> unix_mode = kRegularFileMode;
};

// Compressed bytes, borrowed, with the facts a header states about them.
struct PackedView {
  std::uint16_t method = 0;
  std::uint32_t crc32 = 0;
  std::uint64_t uncompressed_size = 0;
  std::string_view bytes;
};

// The same, owning its bytes.
struct Packed {
  std::uint16_t method = 0;
  std::uint32_t crc32 = 0;
  std::uint64_t uncompressed_size = 0;
  std::string bytes;

  PackedView view() const { return {method, crc32, uncompressed_size, bytes}; }
};

// What an entry's local and central headers record, but for its compressed size (which goes with its data)
// and the Zip64 fields (which a writer makes anew from the sizes and offset).
struct EntryFields {
  std::string name;  // the bytes as stored, in whatever encoding `flags` bit 11 says
  std::uint16_t version_made_by = 0;
  std::uint16_t version_needed = 0;
  std::uint16_t flags = 0;
  std::uint16_t method = 0;
  std::uint16_t dos_time = 0;
  std::uint16_t dos_date = 0;
  std::uint32_t crc32 = 0;
  std::uint64_t uncompressed_size = 0;
  std::uint16_t internal_attributes = 0;
  std::uint32_t external_attributes = 0;
  std::string local_extra;
  std::string central_extra;
  std::string comment;
};

// One entry of an existing archive as its headers give it, with its compressed bytes borrowed from the
// archive's buffer. Zip64 extra fields are left out of the extras.
struct RawEntry : EntryFields {
  std::string_view data;  // compressed_size is data.size()

  PackedView packed() const { return {method, crc32, uncompressed_size, data}; }
};

}  // namespace quor::zip

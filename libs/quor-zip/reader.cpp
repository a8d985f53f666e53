// The raw reader: central directory and local headers, with every offset and length checked against the
// buffer before it is used. Where the directory is comes from the strict end-of-archive check.
#include "quor/zip/reader.h"

#include <algorithm>
#include <optional>

#include "le.h"
#include "quor/base/quote.h"
#include "records.h"

namespace quor::zip {

using namespace records;

namespace {

// Turns the central directory into a list of raw entries, taking sizes, CRC and method from there
// and using each local header only to check the name, take its extras and find where the data
// starts. Each record passes through without_zip64, which splits off the Zip64 data, and take64,
// which then spends that data value by value. The spans collected along the way are compared at
// the end, once all entries are known. The first failed check ends the read with an error and no
// entries.
quor::Error invalid(std::string reason) { return quor::err("invalid Zip archive: " + std::move(reason)); }

// The extras without their Zip64 field, and that field's data. Fields that run past the end (padding some
// aligners leave) are kept as they are.
std::string without_zip64(std::string_view extra, std::optional<std::string_view>& zip64) {
  std::string out;
  std::size_t pos = 0;
  // pos never passes the end of extra, so the subtraction cannot wrap around.
  while (extra.size() - pos >= 4) {
    std::uint16_t tag = le::get16(extra, pos);
    std::size_t len = le::get16(extra, pos + 2);
    if (extra.size() - pos - 4 < len) break;
    if (tag == kZip64ExtraTag) {
      // The first Zip64 field is the one used; a repeated one is dropped from the extras as well.
      if (!zip64) zip64 = extra.substr(pos + 4, len);
    } else {
      out.append(extra.substr(pos, 4 + len));
    }
    pos += 4 + len;
  }
  out.append(extra.substr(pos));
  return out;
}

// Takes the next 64-bit value of a Zip64 field for a 32-bit slot that holds the marker.
bool take64(std::optional<std::string_view>& zip64, std::uint64_t& value) {
  if (!zip64 || zip64->size() < 8) return false;
  value = le::get64(*zip64, 0);
  // Advancing the caller's view makes the next call read the value that follows.
  zip64->remove_prefix(8);
  return true;
}

}  // namespace

quor::Result<std::vector<RawEntry>> read_raw_entries(std::string_view a, const Directory& end) {
  const std::uint64_t limit = std::min<std::uint64_t>(end.limit, a.size());
  // Subtracting after the offset is checked avoids a sum that could overflow: with limit 1000,
  // offset 900 and size 200, 200 exceeds the 100 left and is refused.
  if (end.offset > limit || end.size > limit - end.offset)
    return invalid("the central directory lies outside the archive");
  // This also bounds the reserve calls below, so a huge stated count cannot ask for memory the
  // directory's size doesn't justify.
  if (end.entries > end.size / kCentralBytes)
    return invalid("the central directory is too short for " + std::to_string(end.entries) + " entries");
  const std::uint64_t data_limit = end.offset;

  struct Span {
    std::uint64_t start, stop;
    std::size_t index;
  };
  std::vector<Span> spans;
  std::vector<RawEntry> entries;
  entries.reserve(end.entries);
  spans.reserve(end.entries);

  std::string_view dir = a.substr(end.offset, end.size);
  std::size_t p = 0;
  for (std::uint64_t i = 0; i < end.entries; ++i) {
    if (dir.size() - p < kCentralBytes || le::get32(dir, p) != kCentralSignature)
      return invalid("central directory record " + std::to_string(i) + " is damaged");
    const std::size_t name_len = le::get16(dir, p + 28);
    const std::size_t extra_len = le::get16(dir, p + 30);
    const std::size_t comment_len = le::get16(dir, p + 32);
    // Three 16-bit lengths add up to at most 196,605, so the sum cannot overflow.
    if (dir.size() - p - kCentralBytes < name_len + extra_len + comment_len)
      return invalid("central directory record " + std::to_string(i) + " is damaged");
    RawEntry e;
    e.version_made_by = le::get16(dir, p + 4);
    e.version_needed = le::get16(dir, p + 6);
    e.flags = le::get16(dir, p + 8);
    e.method = le::get16(dir, p + 10);
    e.dos_time = le::get16(dir, p + 12);
    e.dos_date = le::get16(dir, p + 14);
    e.crc32 = le::get32(dir, p + 16);
    std::uint64_t compressed = le::get32(dir, p + 20);
    e.uncompressed_size = le::get32(dir, p + 24);
    std::uint32_t disk = le::get16(dir, p + 34);
    e.internal_attributes = le::get16(dir, p + 36);
    e.external_attributes = le::get32(dir, p + 38);
    std::uint64_t offset = le::get32(dir, p + 42);
    std::size_t q = p + kCentralBytes;
    e.name.assign(dir.substr(q, name_len));
    std::optional<std::string_view> zip64;
    e.central_extra = without_zip64(dir.substr(q + name_len, extra_len), zip64);
    e.comment.assign(dir.substr(q + name_len + extra_len, comment_len));
    p = q + name_len + extra_len + comment_len;

    const std::string shown = quor::quoted(e.name);
    bool complete = true;
    // The order of these steps matters: the field holds values only for slots with the marker,
    // always as uncompressed size, compressed size, offset, disk. If only the offset is marked,
    // its value is the field's first eight bytes.
    if (e.uncompressed_size == kMarker32) complete = complete && take64(zip64, e.uncompressed_size);
    if (compressed == kMarker32) complete = complete && take64(zip64, compressed);
    if (offset == kMarker32) complete = complete && take64(zip64, offset);
    if (disk == kMarker16) {
      complete = complete && zip64 && zip64->size() >= 4;
      if (complete) disk = le::get32(*zip64, 0);
    }
    if (!complete) return invalid("the Zip64 field of " + shown + " is missing or short");
    if (disk != 0) return invalid("multi-disk archives are not supported");

    // The offset may be any 64-bit value here, so it is compared before anything is read there.
    // data_limit is at most the archive's size, which keeps the reads below inside the buffer.
    if (offset > data_limit || data_limit - offset < kLocalBytes || le::get32(a, offset) != kLocalSignature)
      return invalid("no local header for " + shown + " where the central directory points");
    const std::size_t local_name_len = le::get16(a, offset + 26);
    const std::size_t local_extra_len = le::get16(a, offset + 28);
    if (data_limit - offset - kLocalBytes < local_name_len + local_extra_len)
      return invalid("the local header of " + shown + " runs into the central directory");
    const std::uint64_t data_at = offset + kLocalBytes + local_name_len + local_extra_len;
    if (a.substr(offset + kLocalBytes, local_name_len) != e.name)
      return invalid("the local header of " + shown + " names another entry");
    if (compressed > data_limit - data_at)
      return invalid("the data of " + shown + " runs into the central directory");
    std::optional<std::string_view> local_zip64;
    e.local_extra = without_zip64(a.substr(offset + kLocalBytes + local_name_len, local_extra_len), local_zip64);
    e.data = a.substr(data_at, compressed);
    // A span runs from the local header to the end of the data; the index keeps the entry's place,
    // since sorting reorders the spans.
    spans.push_back({offset, data_at + compressed, entries.size()});
    entries.push_back(std::move(e));
  }

  std::sort(spans.begin(), spans.end(), [](const Span& x, const Span& y) { return x.start < y.start; });
  for (std::size_t i = 1; i < spans.size(); ++i) {
    // After sorting, comparing neighbours is enough. Spans 0 to 100 and 100 to 180 may touch, but
    // a start at 90 is refused, as are two records pointing at the same header.
    if (spans[i].start < spans[i - 1].stop)
      return invalid("entries " + quor::quoted(entries[spans[i - 1].index].name) + " and " +
                     quor::quoted(entries[spans[i].index].name) + " overlap");
  }
  return entries;
}

}  // namespace quor::zip

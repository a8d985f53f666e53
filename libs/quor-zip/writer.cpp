// The streaming ZIP writer: local headers and data as entries come, then the central directory, the Zip64
// records when needed, and the end record.
#include "quor/zip/writer.h"

#include <algorithm>

#include "le.h"
#include "quor/base/quote.h"
#include "quor/base/utf8.h"
#include "quor/zip/pack.h"
#include "records.h"

namespace quor::zip {

using namespace records;

namespace {

// The cast matters where char is signed: a byte such as 0xC3 would be negative there and pass the
// comparison as if it were ASCII.
bool is_ascii(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// A value equal to the marker comes out as the marker too, so 0xFFFFFFFF can't be told from an
// overflow; callers must write the 64-bit value elsewhere from that value on, not just above it.
std::uint32_t field32(std::uint64_t v) { return v >= kMarker32 ? kMarker32 : static_cast<std::uint32_t>(v); }

}  // namespace

// offset_ counts from the start of the whole file, not of the sink's output, so recorded offsets
// stay right when the archive follows start_offset bytes that the sink never sees.
ZipWriter::ZipWriter(Sink& sink, std::uint64_t start_offset)
    : sink_(sink), start_offset_(start_offset), offset_(start_offset) {}

// The sink's failure is tested first, so that later calls keep answering with the original error,
// as when a write found the device full.
quor::Status ZipWriter::check_open() const {
  if (sink_failed_) return quor::err(sink_error_);
  if (finished_) return quor::err("the archive is already finished");
  return {};
}

// Changes nothing, so after a refusal the caller can go on with another entry. The length limit
// comes from the 16-bit name length in both headers.
quor::Status ZipWriter::check_new_name(std::string_view name, bool utf8_required) const {
  if (name.empty()) return quor::err("entry name is empty");
  if (name.size() > kMaxField16) return quor::err("entry name is longer than 65535 bytes");
  // A new non-ASCII name is flagged as UTF-8, so it has to be; a copied one keeps its own flag.
  if (utf8_required && !is_ascii(name) && !quor::is_utf8(name))
    return quor::err("entry name is not valid UTF-8: " + quor::check_utf8(name)->describe());
  // Names are compared byte for byte, and one enters names_ only once its entry is complete.
  if (names_.find(name) != names_.end()) return quor::err(quor::quoted(name) + " is already in the archive");
  return {};
}

// Fills in what follows from the name, method and stamp. Checksum and sizes are left for the
// caller to set, since they depend on the data.
ZipWriter::Header ZipWriter::new_header(std::string_view name, std::uint16_t method, const Stamp& stamp) {
  Header h;
  h.name.assign(name);
  h.method = method;
  h.version_needed = method == static_cast<std::uint16_t>(Method::Stored) ? kVersionStored : kVersionDeflate;
  // The flag is set only where it changes the reading: a plain ASCII name has the same bytes
  // either way and keeps flags at 0.
  h.flags = is_ascii(name) ? 0 : kFlagUtf8;
  h.dos_time = stamp.dos_time;
  h.dos_date = stamp.dos_date;
  if (stamp.unix_mode) {
    h.version_made_by = kMadeByUnix | kVersionMadeBy;
    // The mode takes the upper 16 bits of the attributes, so 0100755 (0x81ED) becomes 0x81ED0000.
    // The Unix marker in version_made_by has to go with it, because it tells readers how to
    // interpret those bits.
    h.external_attributes = *stamp.unix_mode << 16;
  } else {
    h.version_made_by = kVersionMadeBy;
  }
  return h;
}

quor::Status ZipWriter::add(std::string_view name, std::string_view data, Compression compression,
                            const Stamp& stamp) {
  // Both checks run before the compression, so a finished archive or a bad name costs no packing.
  // add_packed repeats them because it is also called directly.
  if (auto st = check_open(); !st) return st;
  if (auto st = check_new_name(name, true); !st) return st;
  // Stored data goes to the sink straight from the caller's view, without passing through pack;
  // the compression level plays no part here.
  if (compression.method == Method::Stored) {
    Header h = new_header(name, static_cast<std::uint16_t>(Method::Stored), stamp);
    h.crc32 = crc32_of(data);
    h.compressed_size = h.uncompressed_size = data.size();
    return emit(std::move(h), data);
  }
  auto packed = pack(data, compression);
  if (!packed) return std::move(packed).take_error();
  return add_packed(name, packed->view(), stamp);
}

// The checksum and uncompressed size are taken from the caller as they are; only the compressed
// size is measured here. A wrong value would therefore end up in both headers.
quor::Status ZipWriter::add_packed(std::string_view name, const PackedView& packed, const Stamp& stamp) {
  if (auto st = check_open(); !st) return st;
  if (auto st = check_new_name(name, true); !st) return st;
  if (packed.method != static_cast<std::uint16_t>(Method::Stored) &&
      packed.method != static_cast<std::uint16_t>(Method::Deflate))
    return quor::err("method " + std::to_string(packed.method) + " of " + std::string(name) +
                     " is neither stored nor deflate");
  Header h = new_header(name, packed.method, stamp);
  h.crc32 = packed.crc32;
  h.compressed_size = packed.bytes.size();
  h.uncompressed_size = packed.uncompressed_size;
  return emit(std::move(h), packed.bytes);
}

// Copies an entry without unpacking it: method, checksum and uncompressed size come from the
// source, and the data is written as it stands.
quor::Status ZipWriter::add_raw(const RawEntry& entry) {
  if (auto st = check_open(); !st) return st;
  if (auto st = check_new_name(entry.name, false); !st) return st;
  if (entry.flags & (kFlagEncrypted | kFlagStrongEncryption | kFlagMaskedHeaders))
    return quor::err("cannot copy encrypted entry " + entry.name);
  Header h;
  // Assigning through the base copies only the shared header fields and leaves the entry's data
  // behind, to be passed on as a view.
  static_cast<EntryFields&>(h) = entry;
  // The checksum and sizes are known and stand in the local header, and no descriptor is written
  // after the data, so a kept flag would make readers look for one.
  h.flags = entry.flags & ~kFlagDataDescriptor;
  h.compressed_size = entry.data.size();
  if (h.comment.size() > kMaxField16) return quor::err("comment of " + entry.name + " is longer than 65535 bytes");
  return emit(std::move(h), entry.data);
}

// Builds both forms of the header for an entry starting at the current offset_. Nothing may be
// written between this call and the put of the returned bytes, or the recorded offset would be
// wrong.
quor::Result<std::pair<std::string, ZipWriter::CentralRecord>> ZipWriter::local_header(Header h) const {
  const bool big_sizes = h.uncompressed_size >= kMarker32 || h.compressed_size >= kMarker32;
  const bool big_offset = offset_ >= kMarker32;
  // The larger version wins, so a copied entry that already asks for a higher one keeps it.
  if (big_sizes || big_offset) h.version_needed = std::max(h.version_needed, kVersionZip64);

  // A local Zip64 field, when present, must hold both sizes.
  std::string local_extra;
  if (big_sizes) {
    le::put16(local_extra, kZip64ExtraTag);
    // The length counts the payload only: two 8-byte sizes, without the 4 bytes of tag and length.
    le::put16(local_extra, 16);
    le::put64(local_extra, h.uncompressed_size);
    le::put64(local_extra, h.compressed_size);
  }
  local_extra += h.local_extra;
  // The central Zip64 field, when one is needed, holds all three values with all three 32-bit slots
  // marked. Holding only the overflowed ones is also valid, but Info-ZIP unzip 6.0 then misreads an entry
  // that follows one of exactly 0xFFFFFFFF bytes (it consults the previous entry's sizes).
  const bool central_zip64 = big_sizes || big_offset;
  // The local header has no offset slot, so an entry that merely starts at or past 0xFFFFFFFF gets
  // a Zip64 field here and none in its local header.
  std::string central_extra;
  if (central_zip64) {
    le::put16(central_extra, kZip64ExtraTag);
    le::put16(central_extra, 24);
    le::put64(central_extra, h.uncompressed_size);
    le::put64(central_extra, h.compressed_size);
    le::put64(central_extra, offset_);
  }
  // The copied fields follow the Zip64 one, which therefore always starts at byte 0. end_streamed
  // relies on that when it patches the compressed size.
  central_extra += h.central_extra;
  // Checked after the Zip64 fields are added, since these can tip the balance: a copied local
  // field of 65,520 bytes fits alone, but with 20 more it makes 65,540 and is refused.
  if (local_extra.size() > kMaxField16 || central_extra.size() > kMaxField16)
    return quor::err("extra fields of " + h.name + " are longer than 65535 bytes");

  std::string local;
  local.reserve(kLocalBytes + h.name.size() + local_extra.size());
  le::put32(local, kLocalSignature);
  le::put16(local, h.version_needed);
  le::put16(local, h.flags);
  le::put16(local, h.method);
  le::put16(local, h.dos_time);
  le::put16(local, h.dos_date);
  le::put32(local, h.crc32);
  // Both slots are marked even if only one size is too big, to match the local Zip64 field, which
  // holds the pair.
  le::put32(local, big_sizes ? kMarker32 : static_cast<std::uint32_t>(h.compressed_size));
  le::put32(local, big_sizes ? kMarker32 : static_cast<std::uint32_t>(h.uncompressed_size));
  le::put16(local, static_cast<std::uint16_t>(h.name.size()));
  le::put16(local, static_cast<std::uint16_t>(local_extra.size()));
  local += h.name;
  local += local_extra;

  CentralRecord rec;
  rec.offset = offset_;
  rec.zip64 = central_zip64;
  h.central_extra = std::move(central_extra);
  h.local_extra.clear();
  rec.header = std::move(h);
  return std::pair<std::string, CentralRecord>(std::move(local), std::move(rec));
}

// The header is built before anything is written, so oversized extra fields are refused with the
// archive intact. Name and record are kept only after both writes succeed, so the directory lists
// no half-written entry.
quor::Status ZipWriter::emit(Header h, std::string_view data) {
  auto header = local_header(std::move(h));
  if (!header) return std::move(header).take_error();
  auto& [local, rec] = *header;
  if (auto st = put(local); !st) return st;
  if (auto st = put(data); !st) return st;
  names_.insert(rec.header.name);
  central_.push_back(std::move(rec));
  return {};
}

quor::Status ZipWriter::begin_streamed(std::string_view name, std::uint64_t uncompressed_size,
                                       std::uint64_t max_compressed, const Stamp& stamp) {
  if (auto st = check_open(); !st) return st;
  if (streaming_) return quor::err("an entry is already being streamed");
  if (auto st = check_new_name(name, true); !st) return st;
  // The local header goes out before the compressed size is known, and its extra field can't grow
  // afterwards. Both sizes must therefore fit the 32-bit slots from the start.
  if (uncompressed_size >= kMarker32 || max_compressed >= kMarker32)
    return quor::err(std::string(name) + " is too large to be streamed");
  Header h = new_header(name, static_cast<std::uint16_t>(Method::Deflate), stamp);
  h.uncompressed_size = uncompressed_size;
  auto header = local_header(std::move(h));
  if (!header) return std::move(header).take_error();
  auto& [local, rec] = *header;
  if (auto st = put(local); !st) return st;
  // offset_ now stands just past the local header, which makes it the start of the data;
  // end_streamed derives the compressed size from it.
  streaming_ = Streamed{std::move(rec), offset_};
  return {};
}

quor::Status ZipWriter::stream(std::string_view piece) {
  if (!streaming_) return quor::err("no entry is being streamed");
  return put(piece);
}

quor::Status ZipWriter::end_streamed(std::uint32_t crc32) {
  if (!streaming_) return quor::err("no entry is being streamed");
  Streamed s = std::move(*streaming_);
  streaming_.reset();
  const std::uint64_t compressed = offset_ - s.data_start;
  if (compressed >= kMarker32) return quor::err(s.record.header.name + " grew past what was streamed for");
  // CRC-32 and compressed size stand 14 bytes into the local header, one after the other.
  std::string fields;
  le::put32(fields, crc32);
  le::put32(fields, static_cast<std::uint32_t>(compressed));
  // write_at takes a position within the sink, whereas record offsets count from the start of the
  // file. With start_offset_ 1000 and an entry at 1200, the patch goes to 200 + 14 = 214.
  if (auto st = sink_.write_at(s.record.offset - start_offset_ + 14, fields); !st) {
    sink_failed_ = true;
    sink_error_ = st.error();
    return st;
  }
  Header& h = s.record.header;
  h.crc32 = crc32;
  h.compressed_size = compressed;
  // A record at a Zip64 offset carries its compressed size in its Zip64 field too.
  if (s.record.zip64) {
    std::string size;
    le::put64(size, compressed);
    // Byte 12 follows the tag (2), the length (2) and the uncompressed size (8). Replacing 8 bytes
    // with 8 leaves the field's length valid.
    h.central_extra.replace(12, 8, size);
  }
  names_.insert(h.name);
  central_.push_back(std::move(s.record));
  return {};
}

// Writes the directory in the order the entries were completed, then the end records. A write
// error on the way marks the sink as failed, so a second attempt is refused instead of appending
// another directory.
quor::Status ZipWriter::finish() {
  if (auto st = check_open(); !st) return st;
  if (streaming_) return quor::err("an entry is still being streamed");
  const std::uint64_t directory_start = offset_;
  std::string buf;
  for (const CentralRecord& rec : central_) {
    const Header& h = rec.header;
    buf.clear();
    le::put32(buf, kCentralSignature);
    le::put16(buf, h.version_made_by);
    le::put16(buf, h.version_needed);
    le::put16(buf, h.flags);
    le::put16(buf, h.method);
    le::put16(buf, h.dos_time);
    le::put16(buf, h.dos_date);
    le::put32(buf, h.crc32);
    le::put32(buf, rec.zip64 ? kMarker32 : static_cast<std::uint32_t>(h.compressed_size));
    le::put32(buf, rec.zip64 ? kMarker32 : static_cast<std::uint32_t>(h.uncompressed_size));
    le::put16(buf, static_cast<std::uint16_t>(h.name.size()));
    le::put16(buf, static_cast<std::uint16_t>(h.central_extra.size()));
    le::put16(buf, static_cast<std::uint16_t>(h.comment.size()));
    le::put16(buf, 0);  // disk number
    le::put16(buf, h.internal_attributes);
    le::put32(buf, h.external_attributes);
    le::put32(buf, rec.zip64 ? kMarker32 : static_cast<std::uint32_t>(rec.offset));
    buf += h.name;
    buf += h.central_extra;
    buf += h.comment;
    if (auto st = put(buf); !st) return st;
  }
  // Taken before the end records are written, as they don't count towards the directory's size.
  const std::uint64_t directory_size = offset_ - directory_start;
  const std::uint64_t count = central_.size();
  // 65,534 entries still fit the plain end record; 65,535 is itself the marker and needs the Zip64
  // records. Zip64 fields in single entries don't by themselves call for them.
  const bool zip64 = count >= kMarker16 || directory_size >= kMarker32 || directory_start >= kMarker32;

  buf.clear();
  if (zip64) {
    // buf is empty and not yet written, so the Zip64 end record will land exactly at the current
    // offset_. The locator below needs this position.
    const std::uint64_t zip64_end_at = offset_;
    le::put32(buf, kZip64EndSignature);
    le::put64(buf, kZip64EndSizeField);
    le::put16(buf, kMadeByUnix | kVersionMadeBy);
    le::put16(buf, kVersionZip64);
    le::put32(buf, 0);  // this disk
    le::put32(buf, 0);  // disk of the directory
    le::put64(buf, count);
    le::put64(buf, count);
    le::put64(buf, directory_size);
    le::put64(buf, directory_start);
    le::put32(buf, kZip64LocatorSignature);
    le::put32(buf, 0);  // disk of the Zip64 end record
    le::put64(buf, zip64_end_at);
    le::put32(buf, 1);  // total disks
  }
  const std::uint16_t count16 = count >= kMarker16 ? kMarker16 : static_cast<std::uint16_t>(count);
  // The plain end record is written in both cases, because readers find the archive from it. Only
  // the values that don't fit are marked: with many small entries the counts are, while size and
  // start stay real.
  le::put32(buf, kEndSignature);
  le::put16(buf, 0);
  le::put16(buf, 0);
  le::put16(buf, count16);
  le::put16(buf, count16);
  le::put32(buf, field32(directory_size));
  le::put32(buf, field32(directory_start));
  le::put16(buf, 0);  // no archive comment
  if (auto st = put(buf); !st) return st;
  // A sink may hold back small writes, so a full disk can show up only here. finished_ is set
  // after the flush for that reason.
  if (auto st = sink_.flush(); !st) {
    sink_failed_ = true;
    sink_error_ = st.error();
    return st;
  }
  finished_ = true;
  return {};
}

// Everything appended goes through here, which keeps offset_ in step with the output. After a
// failure it is unknown how many bytes arrived, so the error is kept and check_open refuses
// further entries.
quor::Status ZipWriter::put(std::string_view bytes) {
  auto st = sink_.write(bytes);
  if (!st) {
    sink_failed_ = true;
    sink_error_ = st.error();
    return st;
  }
  offset_ += bytes.size();
  return {};
}

}  // namespace quor::zip

// A ZIP writer that streams a complete archive to a sink: local headers and data in the order entries are
// added, then the central directory and end record. Sizes are always known before an entry's header is
// written, so there are no data descriptors and the same entries always give the same bytes.
//
// Zip64: an entry of 0xFFFFFFFF bytes or more, an entry that starts at that offset or later, and an
// archive of 65,535 entries or more, or whose directory starts or reaches that far, get the Zip64 fields
// and records; the 32-bit fields then hold their all-ones marker. Nothing is refused for size or count.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <utility>
#include <string>
#include <string_view>
#include <vector>

#include "quor/base/result.h"
#include "quor/zip/entry.h"
#include "quor/zip/sink.h"

namespace quor::zip {

class ZipWriter {
 public:
  // `start_offset`: how many bytes the sink already holds before the archive (a stub the archive is
  // appended to); header offsets count from the sink's start.
  explicit ZipWriter(Sink& sink, std::uint64_t start_offset = 0);
  ZipWriter(const ZipWriter&) = delete;
  ZipWriter& operator=(const ZipWriter&) = delete;

  // A new entry holding `data`, compressed as asked. Stored data is streamed to the sink as it is;
  // deflated data is compressed whole first, since its size goes in the header.
  quor::Status add(std::string_view name, std::string_view data, Compression compression,
                   const Stamp& stamp = {});

  // A new entry from bytes already compressed (a cached deflate): they are written unchanged under the
  // method, CRC-32 and uncompressed size given, which the caller vouches for.
  quor::Status add_packed(std::string_view name, const PackedView& packed, const Stamp& stamp = {});

  // A Deflate entry whose compressed bytes come in pieces, so that they are written while later ones are
  // still being made: the local header goes first with its CRC-32 and compressed size open, and end_streamed
  // completes it in place (the sink writes back at the header's offset). The archive's bytes are those
  // add_packed gives for the joined pieces. Refused (nothing written) for a stream that could reach the
  // Zip64 marker, `max_compressed` being the most it can grow to.
  quor::Status begin_streamed(std::string_view name, std::uint64_t uncompressed_size, std::uint64_t max_compressed,
                              const Stamp& stamp = {});
  quor::Status stream(std::string_view piece);
  quor::Status end_streamed(std::uint32_t crc32);

  // An entry of another archive copied without uncompressing: its compressed bytes and header fields go
  // over unchanged, except the data-descriptor flag (the sizes are now in the header) and the Zip64
  // fields, which are made anew. Encrypted entries are refused.
  quor::Status add_raw(const RawEntry& entry);

  // Writes the central directory and end record and flushes the sink (no fsync). No archive comment.
  quor::Status finish();

  // True when the last failure came from the sink: its text is then the system error. Other failures
  // (a bad name, a duplicate, a zlib fault) leave nothing written and the writer usable; a sink failure
  // ends the archive and every later call answers the same message.
  bool sink_failed() const { return sink_failed_; }

  std::uint64_t bytes_written() const { return offset_ - start_offset_; }
  std::size_t entry_count() const { return central_.size(); }

 private:
  struct Header : EntryFields {
    std::uint64_t compressed_size = 0;
  };
  struct CentralRecord {
    Header header;
    std::uint64_t offset = 0;
    bool zip64 = false;
  };

  quor::Status check_open() const;
  quor::Status check_new_name(std::string_view name, bool utf8_required) const;
  static Header new_header(std::string_view name, std::uint16_t method, const Stamp& stamp);
  // The local header of `header` at the current offset, and the entry's central record.
  quor::Result<std::pair<std::string, CentralRecord>> local_header(Header header) const;
  // Writes the local header of `header` at the current offset followed by `data`.
  quor::Status emit(Header header, std::string_view data);
  quor::Status put(std::string_view bytes);

  Sink& sink_;
  std::uint64_t start_offset_;
  std::uint64_t offset_;
  std::vector<CentralRecord> central_;
  std::set<std::string, std::less<>> names_;
  // The streamed entry under way: its record and where its data began.
  struct Streamed {
    CentralRecord record;
    std::uint64_t data_start = 0;
  };
  std::optional<Streamed> streaming_;
  bool finished_ = false;
  bool sink_failed_ = false;
  std::string sink_error_;
};

}  // namespace quor::zip

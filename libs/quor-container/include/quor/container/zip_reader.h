// Reading ZIP archives (deck archives, PowerPoint packages) in memory or from an open file. Errors read
// "i/o error: {}" around a system or input error, "invalid Zip archive: {}" for a malformed archive and
// "unsupported Zip archive: {}" for what the reader cannot handle (encryption, a compression method).
// Entry names are only ever handed back as text: nothing here touches the file system with them.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "quor/base/result.h"
#include "quor/container/bytes.h"
#include "quor/container/zip_end.h"
#include "quor/zip/entry.h"

struct zip;
struct zip_file;
struct zip_source;
struct zip_error;

namespace quor::container {

inline constexpr std::string_view kZipIoPrefix = "i/o error: ";
inline constexpr std::string_view kZipInvalidPrefix = "invalid Zip archive: ";
inline constexpr std::string_view kZipUnsupportedPrefix = "unsupported Zip archive: ";

// What an entry that unpacks to another size than its header declares is called (libzip's own word for it).
inline constexpr std::string_view kSizeMismatch = "Zip archive inconsistent";

// The most a read allocates up front on the word of a header; beyond it the buffer grows with real bytes.
inline constexpr std::uint64_t kFirstCapacityBytes = 64ull << 20;

// What the central directory declares about one entry. Declared sizes are claims, not facts: readers
// count what really comes out.
struct EntryInfo {
  std::uint64_t index = 0;
  std::string name;  // as the reader decodes it: UTF-8 when flagged or valid, else from code page 437
  std::uint64_t size = 0;
  std::uint64_t compressed_size = 0;
  std::uint16_t method = 0;  // 0 stored, 8 deflate
  std::uint32_t crc32 = 0;
  bool encrypted = false;

  // A name ending in a slash or a backslash is a folder entry.
  bool is_folder() const { return !name.empty() && (name.back() == '/' || name.back() == '\\'); }
};

// An entry's unpacked bytes as a stream. Reads stop wherever the caller stops asking, so a reader can cut an
// entry off after a number of bytes whatever its header declares.
class EntryStream {
 public:
  EntryStream(EntryStream&& other) noexcept : file_(other.file_) { other.file_ = nullptr; }
  EntryStream& operator=(EntryStream&& other) noexcept;
  ~EntryStream();

  // Up to `size` bytes into `out`; 0 at the end. A damaged stream or a wrong checksum is an error.
  quor::Result<std::size_t> read(char* out, std::size_t size);

 private:
  friend class ZipArchive;
  explicit EntryStream(zip_file* file) : file_(file) {}
  zip_file* file_;
};

// One archive is used by one thread at a time: even lookups touch libzip's error state.
class ZipArchive {
 public:
  // Opens bytes held by the caller, which must outlive the archive. Entries must agree with their local
  // headers, and two entries of the same name are refused: readers that pick different ones would see
  // different packages.
  static quor::Result<ZipArchive> open(std::string_view bytes);

  // The strict end-of-archive check first, then `open` over the archive the check found (without a
  // self-extracting stub in front or tolerated trailing bytes). A refusal of the check reads
  // "i/o error: not a readable zip package: {}".
  static quor::Result<ZipArchive> open_checked(std::string_view bytes);

  // The same over an open file; the archive takes the file over and reads it as needed.
  static quor::Result<ZipArchive> open_checked(FileHandle file);

  // The archive that the strict end check found in `file` (for callers that word its refusal themselves).
  static quor::Result<ZipArchive> open(FileHandle file, const zip_end::Bounds& bounds);

  ZipArchive(ZipArchive&& other) noexcept : archive_(other.archive_) { other.archive_ = nullptr; }
  ZipArchive& operator=(ZipArchive&& other) noexcept;
  ~ZipArchive();

  // Number of entries, folder entries included.
  std::uint64_t size() const;

  quor::Result<EntryInfo> entry(std::uint64_t index) const;

  // The index of the entry named exactly `name`, or none when there is no such entry.
  std::optional<std::uint64_t> find(std::string_view name) const;

  // Reads the entry's local header to find where its data starts, without unpacking anything.
  quor::Status locate_data(std::uint64_t index);

  quor::Result<EntryStream> open_entry(std::uint64_t index);

  // At most `max_bytes` of the entry's unpacked bytes; a caller that wants to know whether there were more
  // asks for one byte past its limit. `first_capacity` caps the first allocation, which otherwise follows
  // the declared size; the buffer grows only as real bytes arrive.
  quor::Result<Bytes> read(std::uint64_t index, std::uint64_t max_bytes, std::uint64_t first_capacity = kFirstCapacityBytes);

  // A Deflate entry read once in its compressed form and inflated on the way to check it against its CRC-32
  // and size, without keeping the inflated bytes: the stream to copy unchanged into a new archive (up to the
  // end of the deflate stream; bytes a producer left after it are not part of it). None when the entry
  // unpacks to more than `max_bytes`; reading stops there. The errors are the reader's own texts.
  quor::Result<std::optional<quor::zip::Packed>> read_packed(std::uint64_t index, std::uint64_t max_bytes);

 private:
  explicit ZipArchive(::zip* archive) : archive_(archive) {}
  // The one way an archive is opened, whatever its source.
  static quor::Result<ZipArchive> open_source(zip_source* source, zip_error* error);
  ::zip* archive_;
};

}  // namespace quor::container

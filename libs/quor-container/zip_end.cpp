// The strict end-of-archive check, one algorithm over two kinds of reader (a file and bytes in memory).
#include "quor/container/zip_end.h"

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "quor/base/os_error.h"

namespace quor::container::zip_end {

namespace {

// Signatures are compared as little-endian numbers, so this one lies in the file as 50 4b 05 06.
// All four begin with the byte 0x50, which the scans below test first because it is cheap.
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr std::uint32_t kZip64EndSignature = 0x06064b50;
constexpr std::uint32_t kDirectorySignature = 0x02014b50;

// The locator has a fixed size and sits directly before the end record, so it is found by stepping
// back 20 bytes.
constexpr std::uint64_t kZip64LocatorBytes = 20;
constexpr std::uint64_t kZip64EndBytes = 56;
// The Zip64 record's size field counts the record less its signature and the field itself.
constexpr std::uint64_t kZip64SizeFieldEnd = 12;
// 56 - 12 = 44, the size field of a record with no extensible data after its fixed part.
constexpr std::uint64_t kZip64SmallestSize = kZip64EndBytes - kZip64SizeFieldEnd;

constexpr const char* kShortFill = "failed to fill whole buffer";

const std::string kExtraData =
    "the file has extra data after its end and may be damaged; try getting it again from where it came from";

// The caller must have made sure that off + 1 lies inside the buffer; nothing is checked here. The
// bytes 34 12 give 0x1234.
std::uint16_t u16_at(const std::uint8_t* b, std::size_t off) {
  return static_cast<std::uint16_t>(b[off] | (b[off + 1] << 8));
}

// Each byte is widened before its shift, because a byte of 0x80 or more shifted by 24 as a plain
// int would not fit the int.
std::uint32_t u32_at(const std::uint8_t* b, std::size_t off) {
  return static_cast<std::uint32_t>(b[off]) | static_cast<std::uint32_t>(b[off + 1]) << 8 |
         static_cast<std::uint32_t>(b[off + 2]) << 16 | static_cast<std::uint32_t>(b[off + 3]) << 24;
}

std::uint64_t u64_at(const std::uint8_t* b, std::size_t off) {
  return static_cast<std::uint64_t>(u32_at(b, off)) | static_cast<std::uint64_t>(u32_at(b, off + 4)) << 32;
}

quor::Error refuse(std::string_view reason) { return quor::err(std::string(kRefusalPrefix) + std::string(reason)); }

// a + b <= limit, without overflow.
bool fits(std::uint64_t a, std::uint64_t b, std::uint64_t limit) { return a <= limit && b <= limit - a; }

// Borrows the bytes, which must stay alive during the check. It offers the same length and read_at
// as FileReader, which is what the templates below rely on.
class MemoryReader {
 public:
  explicit MemoryReader(std::string_view bytes) : bytes_(bytes) {}

  quor::Result<std::uint64_t> length() { return static_cast<std::uint64_t>(bytes_.size()); }

  quor::Status read_at(std::uint64_t offset, std::uint8_t* out, std::size_t n) {
    // The subtraction is reached only once offset is known not to pass the size, so it cannot
    // wrap. Adding offset and n instead could overflow.
    if (offset > bytes_.size() || n > bytes_.size() - offset) return quor::err(kShortFill);
    // An empty view may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (n) std::memcpy(out, bytes_.data() + offset, n);
    return {};
  }

 private:
  std::string_view bytes_;
};

// Borrows the FILE and never closes it. Both methods move its position, so a caller that goes on
// using the file has to seek again.
class FileReader {
 public:
  explicit FileReader(std::FILE* file) : file_(file) {}

  quor::Result<std::uint64_t> length() {
    if (::fseeko(file_, 0, SEEK_END) != 0) return quor::err(quor::last_os_error());
    off_t end = ::ftello(file_);
    if (end < 0) return quor::err(quor::last_os_error());
    return static_cast<std::uint64_t>(end);
  }

  quor::Status read_at(std::uint64_t offset, std::uint8_t* out, std::size_t n) {
    // A larger offset would turn negative when cast to off_t.
    if (offset > static_cast<std::uint64_t>(INT64_MAX)) return quor::err(quor::os_error_text(EINVAL));
    if (::fseeko(file_, static_cast<off_t>(offset), SEEK_SET) != 0) return quor::err(quor::last_os_error());
    std::size_t got = 0;
    // Either all n bytes arrive or the call fails. A read interrupted by a signal resumes after
    // the bytes already received, once the error flag is cleared.
    while (got < n) {
      std::size_t r = std::fread(out + got, 1, n - got, file_);
      got += r;
      if (got == n) break;
      if (std::ferror(file_)) {
        if (errno == EINTR) {
          std::clearerr(file_);
          continue;
        }
        return quor::err(quor::last_os_error());
      }
      // The file ended early: it shrank while it was being checked.
      return quor::err(kShortFill);
    }
    return {};
  }

 private:
  std::FILE* file_;
};

// Which of the two offsets holds a directory header, if either does.
enum class Found { None, Declared, Fallback };

// The declared offset is tried first, so an archive with correct offsets never reaches the
// fallback. An offset with no room for four bytes before the limit is passed over, while a failed
// read ends the search with its error.
template <class Reader>
quor::Result<Found> directory_at(Reader& r, std::uint64_t declared, std::uint64_t fallback, std::uint64_t limit) {
  const std::pair<std::uint64_t, Found> places[] = {{declared, Found::Declared}, {fallback, Found::Fallback}};
  for (auto [offset, which] : places) {
    if (!fits(offset, 4, limit)) continue;
    std::uint8_t sig[4];
    if (auto s = r.read_at(offset, sig, 4); !s) return std::move(s).take_error();
    if (u32_at(sig, 0) == kDirectorySignature) return which;
  }
  return Found::None;
}

// Counts signatures over the whole input in chunks. It stops at the first one above
// kMostEndRecords, so a larger result means "too many" and is not the full number.
template <class Reader>
quor::Result<std::uint64_t> count_end_records(Reader& r, std::uint64_t length) {
  std::vector<std::uint8_t> window(kCountCarryBytes + static_cast<std::size_t>(std::min<std::uint64_t>(length, kCountChunkBytes)));
  std::size_t carried = 0;
  std::uint64_t count = 0;
  for (std::uint64_t offset = 0; offset < length;) {
    std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kCountChunkBytes, length - offset));
    if (auto s = r.read_at(offset, window.data() + carried, n); !s) return std::move(s).take_error();
    offset += n;
    const std::size_t filled = carried + n;
    for (std::size_t i = 0; i + 4 <= filled; ++i) {
      if (window[i] == 0x50 && u32_at(window.data(), i) == kEndSignature && ++count > kMostEndRecords)
        return count;
    }
    // Three bytes cannot hold a whole signature, so nothing carried is counted twice.
    carried = std::min(filled, kCountCarryBytes);
    // A signature can straddle two chunks: with 50 4b ending one and 05 06 starting the next, the
    // carried bytes rejoin it at the front of the window. memmove is used because in a short
    // window the two ranges may overlap.
    std::memmove(window.data(), window.data() + filled - carried, carried);
  }
  return count;
}

// The archive starts `fallback - declared` bytes in when its directory was found only where the end
// record's own position says it must be.
std::uint64_t start_for(Found found, std::uint64_t declared, std::uint64_t fallback) {
  // With a directory declared at 100 but found at 150, 50 bytes were put in front of the archive,
  // so it starts at 50.
  return found == Found::Fallback && fallback >= declared ? fallback - declared : 0;
}

// Works backwards from the end of the input: pick the one end record, look for a Zip64 locator
// before it, check that the directory fits and begins with a header, then count end records.
// Faults in the archive come back through refuse or fail; read errors are passed on unchanged.
template <class Reader>
quor::Result<Bounds> check(Reader& r) {
  auto length_or = r.length();
  if (!length_or) return std::move(length_or).take_error();
  const std::uint64_t length = *length_or;
  if (length < kShortestArchiveBytes) return refuse("the file is too short");

  const std::uint64_t tail_len = std::min(length, kTailSearchBytes);
  const std::uint64_t tail_base = length - tail_len;
  std::vector<std::uint8_t> tail(static_cast<std::size_t>(tail_len));
  if (auto s = r.read_at(tail_base, tail.data(), tail.size()); !s) return std::move(s).take_error();

  // An exact record's comment ends on the last byte of the input; a loose one ends there or
  // earlier, so each exact one is also loose. A record whose comment would run past the end is in
  // neither list.
  std::vector<std::size_t> exact, loose;
  for (std::size_t k = 0; k + kEndRecordBytes <= tail.size(); ++k) {
    if (tail[k] != 0x50 || u32_at(tail.data(), k) != kEndSignature) continue;
    const std::size_t end = k + kEndRecordBytes + u16_at(tail.data(), k + 20);
    if (end == tail.size()) exact.push_back(k);
    if (end <= tail.size()) loose.push_back(k);
  }

  std::size_t k = 0;
  bool clean = true;
  if (exact.size() == 1) {
    k = exact[0];
  } else if (exact.size() > 1) {
    // One of them then lies inside the other's comment, and readers could disagree on which
    // directory counts.
    return refuse("two end-of-directory records both end the file");
  } else if (loose.empty()) {
    return refuse("there is no end-of-directory record at its end");
  } else {
    // Without an exact record, a single loose one is accepted if fewer than
    // kTrailingBytesTolerated bytes follow it. Those bytes stay outside bounds.end.
    const std::size_t record_end = loose[0] + kEndRecordBytes + u16_at(tail.data(), loose[0] + 20);
    if (loose.size() > 1 || tail.size() - record_end >= kTrailingBytesTolerated) return refuse(kExtraData);
    k = loose[0];
    clean = false;
  }
  // An archive that does not end cleanly is most likely damaged, so that is what any later fault is
  // reported as.
  auto fail = [clean](std::string_view reason) { return refuse(clean ? reason : std::string_view(kExtraData)); };

  const std::uint8_t* rec = tail.data() + k;
  // k counts from the start of the tail, e from the start of the input. The offsets below are
  // compared with e.
  const std::uint64_t e = tail_base + k;
  Bounds bounds;
  bounds.end = e + kEndRecordBytes + u16_at(rec, 20);
  bounds.ends_cleanly = clean;

  bool zip64 = false;
  std::uint8_t locator[kZip64LocatorBytes];
  if (e >= kZip64LocatorBytes) {
    if (auto s = r.read_at(e - kZip64LocatorBytes, locator, sizeof locator); !s) return std::move(s).take_error();
    zip64 = u32_at(locator, 0) == kZip64LocatorSignature;
  }

  if (!zip64) {
    const std::uint16_t disk = u16_at(rec, 4), dir_disk = u16_at(rec, 6);
    const std::uint16_t disk_entries = u16_at(rec, 8), entries = u16_at(rec, 10);
    const std::uint32_t dir_size = u32_at(rec, 12), dir_offset = u32_at(rec, 16);
    // A field with all bits set means that its real value is in the Zip64 record, and without a
    // locator there is none to ask.
    if (disk == 0xFFFF || dir_disk == 0xFFFF || disk_entries == 0xFFFF || entries == 0xFFFF ||
        dir_size == 0xFFFFFFFF || dir_offset == 0xFFFFFFFF)
      return fail("its end record asks for a Zip64 record that is not there");
    if (disk != 0 || dir_disk != 0 || disk_entries != entries) return fail("it is split over several disks");
    if (!fits(dir_offset, dir_size, e)) return fail("its directory runs past its end record");
    // An empty archive has no directory header to look for, so its start is left as it is.
    if (entries > 0) {
      // fits has shown that dir_size is not above e, so e - dir_size cannot wrap. With 50 bytes in
      // front, a directory declared at 100, 60 bytes long, and e = 210, the fallback is 150 and
      // the start 50.
      auto found = directory_at(r, dir_offset, e - dir_size, e);
      if (!found) return std::move(found).take_error();
      if (*found == Found::None) return fail("its end record does not lead to a directory");
      bounds.start = start_for(*found, dir_offset, e - dir_size);
    }
    bounds.directory = {entries, dir_offset, dir_size, e - bounds.start};
  } else {
    const std::uint64_t l = e - kZip64LocatorBytes;
    if (u32_at(locator, 16) > 1) return fail("it is split over several disks");
    // Also keeps l - kZip64EndBytes below from wrapping.
    if (l < kZip64EndBytes) return fail("its Zip64 record does not fit");
    std::optional<std::uint64_t> z;
    // The locator's own offset is wrong when bytes were put in front of the archive, so the place
    // directly before the locator is tried second.
    for (std::uint64_t place : {u64_at(locator, 8), l - kZip64EndBytes}) {
      std::uint8_t sig[4];
      // A place that cannot be read is simply not the record.
      if (fits(place, kZip64EndBytes, l) && r.read_at(place, sig, 4).ok() && u32_at(sig, 0) == kZip64EndSignature) {
        z = place;
        break;
      }
    }
    if (!z) return fail("its Zip64 locator does not lead to a Zip64 record");
    std::uint8_t z64[kZip64EndBytes];
    if (auto s = r.read_at(*z, z64, sizeof z64); !s) return std::move(s).take_error();
    const std::uint64_t size = u64_at(z64, 4);
    // The record must end at or before the locator. With the smallest size, 44, it ends at z + 12
    // + 44 = z + 56.
    if (size < kZip64SmallestSize || !fits(*z + kZip64SizeFieldEnd, size, l))
      return fail("its Zip64 record has a size that does not fit");
    if (u32_at(z64, 16) != 0 || u32_at(z64, 20) != 0) return fail("it is split over several disks");
    const std::uint64_t entries = u64_at(z64, 32), dir_size = u64_at(z64, 40), dir_offset = u64_at(z64, 48);
    // Has to come before the sum on the next line, which could otherwise wrap to a small number
    // and pass.
    if (dir_offset > UINT64_MAX - dir_size) return fail("its directory does not fit");
    if (dir_offset + dir_size > *z) return fail("its directory runs past the Zip64 record");
    if (entries > 0) {
      const std::uint64_t fallback = *z >= dir_size ? *z - dir_size : 0;
      auto found = directory_at(r, dir_offset, fallback, *z);
      if (!found) return std::move(found).take_error();
      if (*found == Found::None) return fail("its Zip64 record does not lead to a directory");
      bounds.start = start_for(*found, dir_offset, fallback);
    }
    bounds.directory = {entries, dir_offset, dir_size, *z - bounds.start};
  }

  // Kept for last because it reads the whole input, while the checks above need only its tail and
  // a few short reads.
  auto count = count_end_records(r, length);
  if (!count) return std::move(count).take_error();
  if (*count > kMostEndRecords)
    return fail("it holds more than " + std::to_string(kMostEndRecords) + " end-of-directory records");
  return bounds;
}

}  // namespace

quor::Result<Bounds> bounds(std::string_view bytes) {
  MemoryReader r(bytes);
  return check(r);
}

quor::Result<Bounds> bounds(std::FILE* file) {
  if (!file) return quor::err(quor::os_error_text(EBADF));
  FileReader r(file);
  return check(r);
}

// Returns the cursor with all its bytes: the bounds are used only to accept or refuse, so anything
// around the archive is still there.
quor::Result<Cursor> checked(Cursor cursor) {
  auto b = bounds(cursor.bytes);
  if (!b) return std::move(b).take_error();
  cursor.position = 0;
  return cursor;
}

quor::Result<FileHandle> checked(FileHandle file) {
  auto b = bounds(file.get());
  if (!b) return std::move(b).take_error();
  // The check leaves the file wherever its last read ended, so it is rewound for the next user. A
  // null handle has already been refused by bounds.
  if (::fseeko(file.get(), 0, SEEK_SET) != 0) return quor::err(quor::last_os_error());
  return file;
}

}  // namespace quor::container::zip_end

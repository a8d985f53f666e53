// The ZIP reader over libzip, with libzip's errors turned into the reader's three kinds of text.
#include "quor/container/zip_reader.h"

#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "quor/base/os_error.h"
#include "quor/container/zip_end.h"
#include "quor/zip/pack.h"

namespace quor::container {

namespace {

// Every archive from outside is read-only to us, and libzip's consistency check compares each entry with
// its local header and refuses duplicate names.
constexpr int kOpenFlags = ZIP_RDONLY | ZIP_CHECKCONS;

// Both the growth step of read and the size of the stack buffer in read_packed.
constexpr std::size_t kReadChunkBytes = 64 * 1024;

// Sorts libzip's codes into features the reader lacks, damaged archives and, for everything else,
// i/o errors. A code not listed here therefore reads as an i/o error.
std::string_view prefix_for(int code) {
  switch (code) {
    case ZIP_ER_MULTIDISK:
    case ZIP_ER_COMPNOTSUPP:
    case ZIP_ER_ENCRNOTSUPP:
    case ZIP_ER_NOPASSWD:
    case ZIP_ER_WRONGPASSWD:
    case ZIP_ER_OPNOTSUPP:
      return kZipUnsupportedPrefix;
    case ZIP_ER_NOZIP:
    case ZIP_ER_INCONS:
    case ZIP_ER_CRC:
    case ZIP_ER_EOF:
    case ZIP_ER_ZLIB:
    case ZIP_ER_COMPRESSED_DATA:
    case ZIP_ER_EXISTS:
      return kZipInvalidPrefix;
    default:
      return kZipIoPrefix;
  }
}

// Works on a copy because zip_error_strerror keeps the text it builds inside the error it is
// given, and this one is const. The code and the text are taken out before zip_error_fini releases
// the copy.
std::string describe(const zip_error_t* error) {
  zip_error_t copy;
  zip_error_init(&copy);
  zip_error_set(&copy, zip_error_code_zip(error), zip_error_code_system(error));
  const int code = zip_error_code_zip(&copy);
  std::string text;
  if (code == ZIP_ER_EXISTS) {
    // At opening this can only mean a repeated entry name; libzip's "File already exists" hides that.
    text = "two entries have the same name";
  } else {
    text = zip_error_strerror(&copy);
    if (zip_error_system_type(&copy) == ZIP_ET_SYS && zip_error_code_system(&copy) != 0) {
      // libzip appends strerror(); the rest of the program writes system errors with their number.
      const int sys = zip_error_code_system(&copy);
      const std::string plain = std::strerror(sys);
      // Only a tail that equals strerror's text is replaced, so libzip's own words in front of it
      // stay. If the text ends differently, it is left whole.
      if (text.size() >= plain.size() && text.compare(text.size() - plain.size(), plain.size(), plain) == 0)
        text.replace(text.size() - plain.size(), plain.size(), quor::os_error_text(sys));
    }
  }
  zip_error_fini(&copy);
  return std::string(prefix_for(code)) + text;
}

// libzip keeps one error per archive, so this has to be called right after the call that failed,
// before another can overwrite it.
quor::Error archive_error(zip_t* za) { return quor::err(describe(zip_get_error(za))); }

}  // namespace

// Closes the stream it held and leaves the other one null, so each libzip handle is closed once.
// The self-check keeps an assignment to itself from closing the handle it is about to keep.
EntryStream& EntryStream::operator=(EntryStream&& other) noexcept {
  if (this != &other) {
    if (file_) zip_fclose(file_);
    file_ = other.file_;
    other.file_ = nullptr;
  }
  return *this;
}

EntryStream::~EntryStream() {
  if (file_) zip_fclose(file_);
}

// A result of 0 means the end of the entry, unless size was 0. Fewer bytes than asked for are not
// an error, so callers loop.
quor::Result<std::size_t> EntryStream::read(char* out, std::size_t size) {
  if (size == 0) return std::size_t{0};
  zip_int64_t n = zip_fread(file_, out, size);
  if (n < 0) return quor::err(describe(zip_file_get_error(file_)));
  return static_cast<std::size_t>(n);
}

ZipArchive& ZipArchive::operator=(ZipArchive&& other) noexcept {
  if (this != &other) {
    // zip_discard closes without writing anything back, which suits archives that are opened only
    // for reading.
    if (archive_) zip_discard(archive_);
    archive_ = other.archive_;
    other.archive_ = nullptr;
  }
  return *this;
}

ZipArchive::~ZipArchive() {
  if (archive_) zip_discard(archive_);
}

// Takes over both arguments. The error must be initialised by the caller and is finished here on
// every path, after describe has read it. The source passes to the archive if opening succeeds; if
// it fails, libzip leaves the source to us and it is freed here.
quor::Result<ZipArchive> ZipArchive::open_source(zip_source_t* source, zip_error_t* error) {
  if (!source) {
    std::string text = describe(error);
    zip_error_fini(error);
    return quor::err(text);
  }
  zip_t* za = zip_open_from_source(source, kOpenFlags, error);
  if (!za) {
    std::string text = describe(error);
    zip_error_fini(error);
    zip_source_free(source);
    return quor::err(text);
  }
  zip_error_fini(error);
  return ZipArchive(za);
}

quor::Result<ZipArchive> ZipArchive::open(std::string_view bytes) {
  zip_error_t error;
  zip_error_init(&error);
  // The 0 tells libzip not to free the buffer, and it does not copy it either. The bytes must
  // outlive the archive.
  return open_source(zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error), &error);
}

// Only the part inside the bounds reaches libzip, so offsets count from the archive's real start,
// and tolerated bytes after the end are cut off. Refusals get the i/o prefix, as in "i/o error:
// not a readable zip package: the file is too short".
quor::Result<ZipArchive> ZipArchive::open_checked(std::string_view bytes) {
  auto bounds = zip_end::bounds(bytes);
  if (!bounds) return quor::err(std::string(kZipIoPrefix) + bounds.error());
  return open(bytes.substr(bounds->start, bounds->end - bounds->start));
}

quor::Result<ZipArchive> ZipArchive::open_checked(FileHandle file) {
  if (!file) return quor::err(std::string(kZipIoPrefix) + quor::os_error_text(EBADF));
  // The check moves the file position, which does no harm: the source made from this file is given
  // its start explicitly.
  auto bounds = zip_end::bounds(file.get());
  if (!bounds) return quor::err(std::string(kZipIoPrefix) + bounds.error());
  return open(std::move(file), *bounds);
}

quor::Result<ZipArchive> ZipArchive::open(FileHandle file, const zip_end::Bounds& bounds) {
  if (!file) return quor::err(std::string(kZipIoPrefix) + quor::os_error_text(EBADF));
  zip_error_t error;
  zip_error_init(&error);
  // The source covers only the range from start to end, so libzip sees the archive as if it were
  // the whole file. If no source is made, the handle still owns the file.
  zip_source_t* source = zip_source_filep_create(file.get(), bounds.start,
                                                 static_cast<zip_int64_t>(bounds.end - bounds.start), &error);
  if (source) file.release();  // the source closes the file from here on
  return open_source(source, &error);
}

std::uint64_t ZipArchive::size() const {
  zip_int64_t n = zip_get_num_entries(archive_, 0);
  // libzip answers -1 when there is no archive, as after a move, and that counts as empty.
  return n < 0 ? 0 : static_cast<std::uint64_t>(n);
}

quor::Result<EntryInfo> ZipArchive::entry(std::uint64_t index) const {
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(archive_, index, 0, &st) != 0) return archive_error(archive_);
  constexpr zip_uint64_t kNeeded = ZIP_STAT_NAME | ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD;
  // libzip marks in valid which fields it filled in. The four that callers depend on are required;
  // the CRC and the encryption method are optional and fall back to 0 and false.
  if ((st.valid & kNeeded) != kNeeded) return quor::err(std::string(kZipInvalidPrefix) + "an entry lacks its sizes");
  EntryInfo info;
  info.index = index;
  info.name = st.name;
  info.size = st.size;
  info.compressed_size = st.comp_size;
  info.method = st.comp_method;
  info.crc32 = (st.valid & ZIP_STAT_CRC) ? st.crc : 0;
  info.encrypted = (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE;
  return info;
}

std::optional<std::uint64_t> ZipArchive::find(std::string_view name) const {
  // A name with a NUL in it cannot be stored, and would be cut short on its way into libzip.
  if (name.find('\0') != std::string_view::npos) return std::nullopt;
  // Flags of 0 make libzip compare the full path with case. The copy into a string supplies the
  // closing NUL, which a string_view need not have.
  zip_int64_t i = zip_name_locate(archive_, std::string(name).c_str(), 0);
  if (i < 0) return std::nullopt;
  return static_cast<std::uint64_t>(i);
}

// Opens the entry and closes it at once: the result says only whether its data can be reached,
// without reading any of it.
quor::Status ZipArchive::locate_data(std::uint64_t index) {
  // The raw form reads the local header but needs no password and no decompressor.
  zip_file_t* f = zip_fopen_index(archive_, index, ZIP_FL_ENCRYPTED);
  if (!f) return archive_error(archive_);
  zip_fclose(f);
  return {};
}

// The stream yields unpacked bytes and owns the libzip handle. It is of use only while this
// archive stays open.
quor::Result<EntryStream> ZipArchive::open_entry(std::uint64_t index) {
  zip_file_t* f = zip_fopen_index(archive_, index, 0);
  if (!f) return archive_error(archive_);
  return EntryStream(f);
}

// Returns at most max_bytes, and an entry that is longer is cut there without an error. A caller
// who must know compares the result with the entry's size.
quor::Result<Bytes> ZipArchive::read(std::uint64_t index, std::uint64_t max_bytes, std::uint64_t first_capacity) {
  auto info = entry(index);
  if (!info) return std::move(info).take_error();
  auto stream = open_entry(index);
  if (!stream) return std::move(stream).take_error();
  Bytes out;
  // The size is only what the archive claims, so first_capacity keeps a false one from reserving a
  // huge buffer before any data has arrived.
  out.reserve(static_cast<std::size_t>(std::min({info->size, first_capacity, max_bytes})));
  while (out.size() < max_bytes) {
    // With max_bytes at 70,000 the first step asks for 65,536 bytes and the second for the
    // remaining 4,464.
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kReadChunkBytes, max_bytes - out.size()));
    const std::size_t old = out.size();
    // Grown by hand so that capacity never passes `max_bytes`: left to itself the buffer doubles, and a
    // read allowed 512 MiB would hold a gigabyte.
    if (old + want > out.capacity())
      out.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(max_bytes, std::max<std::uint64_t>(2 * out.capacity(), old + want))));
    // The buffer is stretched before the read so that libzip can write straight into it, then cut
    // back to what arrived. At the end of the entry that takes off the whole step.
    out.resize(old + want);
    auto n = stream->read(out.data() + old, want);
    if (!n) return std::move(n).take_error();
    out.resize(old + *n);
    if (*n == 0) break;
  }
  return out;
}

// Hands out the Deflate stream as it lies in the archive, and inflates it along the way only to
// check it. An empty optional means that the unpacked data passes max_bytes; damage and
// unsupported entries are errors.
quor::Result<std::optional<quor::zip::Packed>> ZipArchive::read_packed(std::uint64_t index, std::uint64_t max_bytes) {
  auto info = entry(index);
  if (!info) return std::move(info).take_error();
  if (info->method != static_cast<std::uint16_t>(quor::zip::Method::Deflate) || info->encrypted)
    return quor::err(std::string(kZipUnsupportedPrefix) + "the entry is not plain Deflate");
  // With ZIP_FL_COMPRESSED libzip passes the packed bytes through and does not verify the content,
  // so the end of the stream, the CRC and the size are checked below.
  zip_file_t* f = zip_fopen_index(archive_, index, ZIP_FL_COMPRESSED);
  if (!f) return archive_error(archive_);
  // Closes the entry on each of the returns that follow.
  std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> closer(f, zip_fclose);

  quor::zip::Packed packed;
  packed.method = info->method;
  // The data lies inside the archive, so the declared packed size cannot make this read run away; it only
  // sizes the first allocation.
  packed.bytes.reserve(static_cast<std::size_t>(std::min(info->compressed_size, kFirstCapacityBytes)));
  quor::zip::Inflater inflater;
  std::uint64_t unpacked = 0;
  std::uint32_t crc = 0;
  bool ended = false;
  char buf[kReadChunkBytes];
  while (!ended) {
    const zip_int64_t n = zip_fread(f, buf, sizeof buf);
    if (n < 0) return quor::err(describe(zip_file_get_error(f)));
    if (n == 0) break;
    const std::string_view piece(buf, static_cast<std::size_t>(n));
    packed.bytes.append(piece);
    // Returning false stops the inflater as soon as the limit is passed, so a small stream cannot
    // unpack without bound. For 50,000 bytes a limit of 50,000 passes and 49,999 stops.
    auto fed = inflater.feed(piece, [&](std::string_view out) {
      unpacked += out.size();
      if (unpacked > max_bytes) return false;
      crc = quor::zip::crc32_update(crc, out);
      return true;
    });
    if (!fed) return quor::err(std::string(kZipInvalidPrefix) + "Zlib error: " + quor::zip::zlib_error_name(fed.error().code));
    // Has to come before fed is read as the end of the stream: a stop asked for by the callback is
    // neither an end nor an error.
    if (inflater.stopped()) return std::optional<quor::zip::Packed>();
    // True once the stream's final block is complete. The loop then ends even if the entry holds
    // more bytes.
    ended = *fed;
  }
  // The entry ran out of bytes before its stream was finished.
  if (!ended) return quor::err(std::string(kZipInvalidPrefix) + "Compressed data invalid");
  if (crc != info->crc32) return quor::err(std::string(kZipInvalidPrefix) + "CRC error");
  if (unpacked != info->size) return quor::err(std::string(kZipInvalidPrefix) + std::string(kSizeMismatch));
  // The last piece may hold bytes beyond the end of the stream. With "junk" after it, four bytes
  // were appended too many, and consumed() gives the length without them.
  packed.bytes.resize(static_cast<std::size_t>(inflater.consumed()));
  packed.crc32 = crc;
  packed.uncompressed_size = unpacked;
  return std::optional<quor::zip::Packed>(std::move(packed));
}

}  // namespace quor::container

// Reading a package made by someone else under limits: how many parts, how large one part (more for media),
// how much in all, and how far one part may be compressed. Declared sizes are checked before anything is
// unpacked, and what really comes out is counted as each part is read, because a header can understate.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quor/base/result.h"
#include "quor/container/bytes.h"
#include "quor/container/zip_reader.h"

namespace quor::container::bounded {

// The PowerPoint package limits. The page's own package audit reads the same values, and the same media
// folders and extensions, from package_limits.json beside this library; the tests hold the two equal.
inline constexpr std::uint64_t kPackagePartBytes = 128ull << 20;
inline constexpr std::uint64_t kPackageMediaBytes = 512ull << 20;
inline constexpr std::uint64_t kPackageTotalBytes = 2ull << 30;
inline constexpr std::size_t kPackageEntries = 20'000;
// Text parts compress well, but not this well; only bombs do.
inline constexpr std::uint64_t kPackageRatio = 200;
// Small parts cannot do harm however well they compress.
inline constexpr std::uint64_t kPackageRatioFromBytes = 1ull << 20;
// Folders of an Office package that hold pictures, sounds, videos, embedded objects and fonts, and the
// extensions of such parts wherever they are: these get the media limit.
inline constexpr std::array<std::string_view, 3> kMediaFolders = {"/media/", "/embeddings/", "/fonts/"};
inline constexpr std::array<std::string_view, 21> kMediaExtensions = {
    "png", "jpg", "jpeg", "gif", "bmp", "tif", "tiff", "emf", "wmf", "svg",     "webp",
    "mp3", "mp4", "m4a",  "wav", "mov", "avi", "wmv",  "bin", "odttf", "fntdata"};

struct Limits {
  // A part whose name starts or ends with the pair's name gets the pair's limit.
  std::vector<std::pair<std::string, std::uint64_t>> overrides;
  std::uint64_t part_bytes = kPackagePartBytes;
  std::uint64_t media_bytes = kPackageMediaBytes;
  std::uint64_t package_bytes = kPackageTotalBytes;
  std::size_t entries = kPackageEntries;
  std::uint64_t ratio = kPackageRatio;
  std::uint64_t ratio_from_bytes = kPackageRatioFromBytes;

  // The byte limit for a part of that name: an override, else the media limit for pictures, sounds,
  // videos, embedded objects and fonts, else the ordinary part limit.
  std::uint64_t limit_for(std::string_view name) const;
};

// The PowerPoint import's limits (the defaults above, no overrides).
inline Limits package_limits() { return Limits{}; }

// True when a part unpacking to more than `ratio_from_bytes` is more than `ratio` times its packed size
// (a packed size of 0 counts as 1; exactly the ratio passes).
bool ratio_exceeded(const Limits& limits, std::uint64_t packed, std::uint64_t unpacked);

// "1023 bytes", "2 KB", "128 MB" (rounded up), "2.0 GB".
std::string size_text(std::uint64_t bytes);

// Why a package or a part was refused. The kind stays visible, so that a caller can take a missing part for
// an absent one and collect the others for a report.
class Refusal {
 public:
  enum class Kind { UnreadableArchive, TooManyParts, TooLarge, PartTooLarge, RatioTooHigh, MissingPart, UnreadablePart };

  static Refusal unreadable_archive(std::string reason);
  static Refusal too_many_parts(std::uint64_t count, std::uint64_t limit);
  static Refusal too_large(std::uint64_t total, std::uint64_t limit);
  // `declared` is none when the part turned out larger than its limit while it was unpacked.
  static Refusal part_too_large(std::string part, std::optional<std::uint64_t> declared, std::uint64_t limit);
  static Refusal ratio_too_high(std::string part, std::uint64_t packed, std::uint64_t unpacked, std::uint64_t ratio);
  static Refusal missing_part(std::string part);
  static Refusal unreadable_part(std::string part, std::string reason);

  Kind kind() const { return kind_; }
  // The part's name, empty for refusals of the whole package.
  const std::string& part() const { return part_; }
  // The sentence a person reads.
  std::string text() const;

 private:
  Kind kind_ = Kind::UnreadableArchive;
  std::string part_;
  std::string reason_;
  std::optional<std::uint64_t> size_;  // a count, a total or a declared size
  std::uint64_t limit_ = 0;
  std::uint64_t packed_ = 0;
};

class BoundedZip {
 public:
  // Takes the opened archive over and checks what its directory declares: the entry count (folder entries
  // included), then each entry in order (its local header, its declared size against its limit, its
  // declared ratio) and the running total. The first fault is the answer.
  static quor::Result<BoundedZip, Refusal> open(ZipArchive archive, Limits limits);

  // The part's unpacked bytes, matched by exact name. Unpacking stops one byte past the declared size
  // (itself within the limit): a part that comes out larger than its header says is refused there, as a
  // size mismatch. A refused part leaves the reader usable for other parts.
  quor::Result<Bytes, Refusal> bytes(std::string_view name);

  // Bytes really unpacked so far (saturating).
  std::uint64_t unpacked_total() const { return unpacked_total_; }
  const Limits& limits() const { return limits_; }
  ZipArchive& archive() { return archive_; }

 private:
  BoundedZip(ZipArchive archive, Limits limits) : archive_(std::move(archive)), limits_(std::move(limits)) {}

  ZipArchive archive_;
  Limits limits_;
  std::uint64_t unpacked_total_ = 0;
};

}  // namespace quor::container::bounded

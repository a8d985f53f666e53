// The bounded package reader: limits by name, refusals as sentences, and reading that counts real bytes.
#include "quor/container/bounded.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <limits>

namespace quor::container::bounded {

namespace {

constexpr std::uint64_t kKiB = 1ull << 10;
constexpr std::uint64_t kMiB = 1ull << 20;
constexpr std::uint64_t kGiB = 1ull << 30;

// The room left is tested before adding, so the sum cannot wrap. A wrapped total would come out
// small and slip under the package limit; a saturated one stays at the maximum.
std::uint64_t add_saturating(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

// Only A to Z change. Other bytes, UTF-8 sequences included, pass through whatever the locale.
std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Rounds up without forming a + b - 1, which could overflow for a large a: 1025 by 1024 gives 1 +
// 1 = 2. b must not be 0.
std::uint64_t ceil_div(std::uint64_t a, std::uint64_t b) { return a / b + (a % b != 0); }

}  // namespace

std::uint64_t Limits::limit_for(std::string_view name) const {
  // The first match in list order wins, not the longest or the strictest, and it also beats the
  // media rules below. Unlike those rules, the comparison is case-sensitive.
  for (const auto& [prefix, limit] : overrides) {
    if (name.size() >= prefix.size() && (name.starts_with(prefix) || name.ends_with(prefix))) return limit;
  }
  const std::string lower = ascii_lower(name);
  // The needles begin with a slash, so "ppt/Media/a.xml" gets the media limit while "media/a.xml"
  // at the root does not match here.
  for (auto folder : kMediaFolders)
    if (lower.find(folder) != std::string::npos) return media_bytes;
  const auto dot = lower.rfind('.');
  // Without a dot the whole name is tested as the extension. The view points into `lower`, which
  // must outlive it.
  const std::string_view ext = dot == std::string::npos ? std::string_view(lower) : std::string_view(lower).substr(dot + 1);
  if (std::find(kMediaExtensions.begin(), kMediaExtensions.end(), ext) != kMediaExtensions.end()) return media_bytes;
  return part_bytes;
}

bool ratio_exceeded(const Limits& limits, std::uint64_t packed, std::uint64_t unpacked) {
  if (unpacked <= limits.ratio_from_bytes) return false;
  // Dividing avoids the overflow that packed * ratio could cause, and the floor of 1 prevents
  // division by zero. The remainder is dropped: with 10,000 bytes packed and a ratio of 200,
  // 2,009,999 bytes still give 200 and pass, while 2,010,000 give 201 and are refused.
  return unpacked / std::max<std::uint64_t>(packed, 1) > limits.ratio;
}

std::string size_text(std::uint64_t bytes) {
  if (bytes >= kGiB) {
    char buf[64];
    // Rounded to the nearest tenth, not up, so a size just over 2 GB still reads "2.0 GB".
    std::snprintf(buf, sizeof buf, "%.1f GB", static_cast<double>(bytes) / static_cast<double>(kGiB));
    return buf;
  }
  // Rounding up keeps a size just past a limit distinct from it: 128 MB plus one byte reads "129
  // MB".
  if (bytes >= kMiB) return std::to_string(ceil_div(bytes, kMiB)) + " MB";
  if (bytes >= kKiB) return std::to_string(ceil_div(bytes, kKiB)) + " KB";
  return std::to_string(bytes) + " bytes";
}

Refusal Refusal::unreadable_archive(std::string reason) {
  Refusal r;
  r.kind_ = Kind::UnreadableArchive;
  r.reason_ = std::move(reason);
  return r;
}

Refusal Refusal::too_many_parts(std::uint64_t count, std::uint64_t limit) {
  Refusal r;
  r.kind_ = Kind::TooManyParts;
  r.size_ = count;
  r.limit_ = limit;
  return r;
}

Refusal Refusal::too_large(std::uint64_t total, std::uint64_t limit) {
  Refusal r;
  r.kind_ = Kind::TooLarge;
  r.size_ = total;
  r.limit_ = limit;
  return r;
}

Refusal Refusal::part_too_large(std::string part, std::optional<std::uint64_t> declared, std::uint64_t limit) {
  Refusal r;
  r.kind_ = Kind::PartTooLarge;
  r.part_ = std::move(part);
  r.size_ = declared;
  r.limit_ = limit;
  return r;
}

Refusal Refusal::ratio_too_high(std::string part, std::uint64_t packed, std::uint64_t unpacked, std::uint64_t ratio) {
  Refusal r;
  r.kind_ = Kind::RatioTooHigh;
  r.part_ = std::move(part);
  r.packed_ = packed;
  r.size_ = unpacked;
  // Here limit_ holds a plain ratio, not bytes, so text() prints it without size_text.
  r.limit_ = ratio;
  return r;
}

Refusal Refusal::missing_part(std::string part) {
  Refusal r;
  r.kind_ = Kind::MissingPart;
  r.part_ = std::move(part);
  return r;
}

Refusal Refusal::unreadable_part(std::string part, std::string reason) {
  Refusal r;
  r.kind_ = Kind::UnreadablePart;
  r.part_ = std::move(part);
  r.reason_ = std::move(reason);
  return r;
}

std::string Refusal::text() const {
  switch (kind_) {
    case Kind::UnreadableArchive:
      return "The file is not a readable zip archive (" + reason_ + ").";
    case Kind::TooManyParts:
      return "The file has " + std::to_string(size_.value_or(0)) + " parts; the most it may have is " +
             std::to_string(limit_) + ".";
    case Kind::TooLarge:
      return "The file unpacks to " + size_text(size_.value_or(0)) + " (the limit is " + size_text(limit_) + ").";
    case Kind::PartTooLarge:
      // An empty size_ means the real size was never learned, so the sentence can only say "more
      // than" the limit.
      if (size_)
        return "The part " + part_ + " unpacks to " + size_text(*size_) + " (the limit is " + size_text(limit_) + ").";
      return "The part " + part_ + " unpacks to more than " + size_text(limit_) + " (the limit is " +
             size_text(limit_) + ").";
    case Kind::RatioTooHigh:
      return "The part " + part_ + " is " + size_text(packed_) + " packed and " + size_text(size_.value_or(0)) +
             " unpacked, more than " + std::to_string(limit_) + " to 1.";
    case Kind::MissingPart:
      return "The part " + part_ + " is not in the file.";
    case Kind::UnreadablePart:
      return "The part " + part_ + " cannot be read (" + reason_ + ").";
  }
  return {};
}

quor::Result<BoundedZip, Refusal> BoundedZip::open(ZipArchive archive, Limits limits) {
  const std::uint64_t count = archive.size();
  // Checked before the loop, so an oversized directory costs no work per entry.
  if (count > limits.entries) return Refusal::too_many_parts(count, limits.entries);
  std::uint64_t declared_total = 0;
  for (std::uint64_t i = 0; i < count; ++i) {
    // One bad entry here refuses the whole package, whereas a failed read in bytes() refuses that
    // part alone.
    if (auto located = archive.locate_data(i); !located) return Refusal::unreadable_archive(located.error());
    auto info = archive.entry(i);
    if (!info) return Refusal::unreadable_archive(info.error());
    const std::uint64_t limit = limits.limit_for(info->name);
    if (info->size > limit) return Refusal::part_too_large(info->name, info->size, limit);
    if (ratio_exceeded(limits, info->compressed_size, info->size))
      return Refusal::ratio_too_high(info->name, info->compressed_size, info->size, limits.ratio);
    declared_total = add_saturating(declared_total, info->size);
    // Testing inside the loop stops at the entry that crosses the limit, so the reported total
    // covers the entries up to there. With the default limits, four 512 MB media parts reach
    // exactly 2 GB and pass; a fifth is refused at 2.5 GB.
    if (declared_total > limits.package_bytes) return Refusal::too_large(declared_total, limits.package_bytes);
  }
  return BoundedZip(std::move(archive), std::move(limits));
}

quor::Result<Bytes, Refusal> BoundedZip::bytes(std::string_view name) {
  const std::uint64_t limit = limits_.limit_for(name);
  const std::string part(name);
  auto index = archive_.find(name);
  if (!index) return Refusal::missing_part(part);
  auto info = archive_.entry(*index);
  if (!info) return Refusal::unreadable_part(part, info.error());
  if (info->size > limit) return Refusal::part_too_large(part, info->size, limit);
  if (ratio_exceeded(limits_, info->compressed_size, info->size))
    return Refusal::ratio_too_high(part, info->compressed_size, info->size, limits_.ratio);

  // One byte past the declared size (which is within the limit by now) is enough to know that the header
  // lied: the part is refused there, so a picture that says 1 KB but inflates to gigabytes costs 1 KB.
  auto data = archive_.read(*index, add_saturating(info->size, 1), kFirstCapacityBytes);
  if (!data) return Refusal::unreadable_part(part, data.error());
  const std::uint64_t got = data->size();
  // With 1000 bytes declared, the read may return up to 1001, and that extra byte triggers this
  // refusal. A shorter result is not caught by this test.
  if (got > info->size) return Refusal::unreadable_part(part, std::string(kZipInvalidPrefix) + std::string(kSizeMismatch));
  if (got > limit) return Refusal::part_too_large(part, std::nullopt, limit);
  if (ratio_exceeded(limits_, info->compressed_size, got))
    return Refusal::ratio_too_high(part, info->compressed_size, got, limits_.ratio);
  // Counts each completed read, so reading the same part twice adds it twice. Parts refused above
  // add nothing. The total never goes down: once past the package limit, later reads that get this
  // far are refused too.
  unpacked_total_ = add_saturating(unpacked_total_, got);
  if (unpacked_total_ > limits_.package_bytes) return Refusal::too_large(unpacked_total_, limits_.package_bytes);
  return std::move(*data);
}

}  // namespace quor::container::bounded

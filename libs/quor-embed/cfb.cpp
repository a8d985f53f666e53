// The compound-file reader. Sizes and sector numbers come from the file, so every position is computed in
// 64 bits with its overflow checked, every table and chain is bounded by what the bytes can hold, and a
// declared stream size is compared with its limit before anything is reserved for it.
#include "quor/embed/cfb.h"

#include "quor/base/utf8.h"

namespace quor::embed::cfb {

namespace {

constexpr std::size_t kHeaderBytes = 512;
constexpr std::size_t kHeaderDifatEntries = 109;
constexpr std::size_t kDirEntryBytes = 128;
// The name field holds 32 UTF-16 code units, the terminating NUL included.
constexpr std::size_t kNameFieldBytes = 64;

// Little-endian, low byte first: 34 12 gives 0x1234. The casts to unsigned char keep bytes from
// 0x80 up from being sign-extended. Nothing here checks the range, so callers must know that the
// bytes at `at` exist.
std::uint16_t u16(std::string_view b, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8);
}
std::uint32_t u32(std::string_view b, std::size_t at) {
  return static_cast<std::uint32_t>(u16(b, at)) | static_cast<std::uint32_t>(u16(b, at + 2)) << 16;
}
std::uint64_t u64(std::string_view b, std::size_t at) {
  return static_cast<std::uint64_t>(u32(b, at)) | static_cast<std::uint64_t>(u32(b, at + 4)) << 32;
}

// Joins surrogate pairs: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. A surrogate without
// its partner becomes U+FFFD, and an odd last byte is ignored.
std::string utf16le_name(std::string_view raw) {
  std::string out;
  const std::size_t units = raw.size() / 2;
  for (std::size_t i = 0; i < units; ++i) {
    const char32_t u = u16(raw, 2 * i);
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units) {
      const char32_t low = u16(raw, 2 * (i + 1));
      if (low >= 0xDC00 && low <= 0xDFFF) {
        append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
        ++i;
        continue;
      }
    }
    append_utf8(out, u >= 0xD800 && u <= 0xDFFF ? 0xFFFD : u);
  }
  return out;
}

// Folds the letters A to Z and nothing else; other bytes, those of non-ASCII characters included,
// must match exactly.
bool ascii_iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

void append_entries(std::string_view sector, std::vector<std::uint32_t>& table, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) table.push_back(u32(sector, 4 * i));
}

}  // namespace

// The header takes up the place of one sector, so sector 0 starts at byte 512 or 4096. The last
// sector may be cut short by the end of the file and is returned as it is, so callers must check
// the length.
std::optional<std::string_view> Cfb::sector(std::uint32_t n) const {
  // (n + 1) * 4096 stays far below 2^64 for any 32-bit n.
  const std::uint64_t start = (static_cast<std::uint64_t>(n) + 1) * sector_bytes_;
  if (start >= bytes_.size()) return std::nullopt;
  const std::uint64_t left = bytes_.size() - start;
  return bytes_.substr(start, left < sector_bytes_ ? left : sector_bytes_);
}

// Joins the sectors into one table where an entry's index is a sector number. With 512-byte
// sectors each gives 128 entries, so the entry for sector 130 is the third one of the second table
// sector.
bool Cfb::read_table(const std::vector<std::uint32_t>& sectors, std::vector<std::uint32_t>& table) const {
  for (const std::uint32_t n : sectors) {
    const auto s = sector(n);
    if (!s) return false;
    append_entries(*s, table, s->size() / 4);
  }
  return true;
}

// Follows the links from `start` and returns the sector numbers in order. A special start gives an
// empty chain, not a failure; a link past the table or back to a visited sector gives none.
std::optional<std::vector<std::uint32_t>> Cfb::chain(const std::vector<std::uint32_t>& table,
                                                     std::uint32_t start) const {
  std::vector<std::uint32_t> out;
  if (is_special(start)) return out;
  // The cap counts mini sectors, the smaller unit, since this also walks the mini table. A file of
  // 10240 bytes with 512-byte sectors has at most 20 of them, so the cap is 20 * 512 / 64 = 160.
  std::uint64_t cap = 0;
  const bool capped = !__builtin_mul_overflow(most_sectors_, static_cast<std::uint64_t>(sector_bytes_), &cap);
  cap /= kMiniSectorBytes;
  // A chain that meets a sector again is a cycle: it would run until the cap, so it is none at once.
  std::vector<bool> seen(table.size(), false);
  std::uint32_t cur = start;
  while (true) {
    if (capped && out.size() >= cap) return std::nullopt;
    if (cur >= table.size() || seen[cur]) return std::nullopt;
    seen[cur] = true;
    out.push_back(cur);
    cur = table[cur];
    if (is_special(cur)) return out;
  }
}

std::optional<Cfb> Cfb::read(std::string_view bytes) {
  if (bytes.size() < kHeaderBytes) return std::nullopt;
  if (u16(bytes, 28) != 0xFFFE) return std::nullopt;
  const std::uint16_t shift = u16(bytes, 30);
  const std::uint16_t mini_shift = u16(bytes, 32);
  // The shifts are powers of two: 9 means 512-byte sectors, 12 means 4096, and 6 means mini
  // sectors of 64 bytes. The code below relies on these sizes when it divides.
  if (!((shift == 9 || shift == 12) && mini_shift == 6)) return std::nullopt;

  Cfb c;
  c.bytes_ = bytes;
  c.sector_bytes_ = 1u << shift;
  const std::uint64_t ss = c.sector_bytes_;
  // Rounds up so that a cut last sector counts: 2000 bytes with 512-byte sectors leave 1488 after
  // the header, which gives 2 + 1 = 3.
  c.most_sectors_ = (bytes.size() > ss ? bytes.size() - ss : 0) / ss + 1;
  const std::uint32_t fat_count = u32(bytes, 44);
  const std::uint32_t first_dir = u32(bytes, 48);
  c.mini_cutoff_ = u32(bytes, 56);
  const std::uint32_t first_mini_fat = u32(bytes, 60);
  std::uint32_t next_difat = u32(bytes, 68);
  if (fat_count > c.most_sectors_) return std::nullopt;

  std::vector<std::uint32_t> fat_sectors;
  for (std::size_t i = 0; i < kHeaderDifatEntries; ++i) {
    const std::uint32_t n = u32(bytes, 76 + 4 * i);
    if (!is_special(n)) fat_sectors.push_back(n);
  }
  std::uint64_t difat_visited = 0;
  // The last four bytes of such a sector link to the next one, so 512 bytes hold 127 entries and
  // not 128.
  const std::size_t per_difat = ss / 4 - 1;
  while (fat_sectors.size() < fat_count && !is_special(next_difat)) {
    // Also ends a list whose links run in a circle, since it can never visit more sectors than the
    // file has.
    if (++difat_visited > c.most_sectors_) return std::nullopt;
    const std::uint64_t start = (static_cast<std::uint64_t>(next_difat) + 1) * ss;
    if (start > bytes.size() || bytes.size() - start < ss) return std::nullopt;
    const std::string_view s = bytes.substr(start, ss);
    for (std::size_t i = 0; i < per_difat; ++i) {
      const std::uint32_t n = u32(s, 4 * i);
      if (!is_special(n)) fat_sectors.push_back(n);
    }
    next_difat = u32(s, 4 * per_difat);
  }
  // The header's slots are all read whatever the count says, so any beyond the declared number are
  // dropped here.
  if (fat_sectors.size() > fat_count) fat_sectors.resize(fat_count);
  if (!c.read_table(fat_sectors, c.fat_)) return std::nullopt;

  const auto dir = c.chain(c.fat_, first_dir);
  if (!dir) return std::nullopt;
  bool have_root = false;
  for (const std::uint32_t n : *dir) {
    const auto s = c.sector(n);
    if (!s) return std::nullopt;
    for (std::size_t at = 0; at + kDirEntryBytes <= s->size(); at += kDirEntryBytes) {
      const std::string_view e = s->substr(at, kDirEntryBytes);
      const auto kind = static_cast<std::uint8_t>(e[66]);
      // Kind 0 marks an unused slot.
      if (kind == 0) continue;
      const std::size_t declared = u16(e, 64);
      std::size_t name_bytes = declared < kNameFieldBytes ? declared : kNameFieldBytes;
      // Takes off the terminating NUL and rounds down to whole units: a declared 12 leaves 10
      // bytes, or five units. A length of 0 or 1 gives an empty name instead of wrapping below
      // zero.
      name_bytes = name_bytes >= 2 ? (name_bytes - 2) & ~std::size_t{1} : 0;
      Entry entry;
      entry.name = utf16le_name(e.substr(0, name_bytes));
      entry.kind = kind;
      entry.start = u32(e, 116);
      entry.size = u64(e, 120);
      // Version 3 files (512-byte sectors) may leave garbage in the high half of the size.
      if (c.sector_bytes_ == 512) entry.size &= 0xFFFFFFFFu;
      // The class id comes from the first root entry; a later one is still listed but does not
      // replace it.
      if (kind == kRoot && !have_root) {
        have_root = true;
        for (std::size_t i = 0; i < 16; ++i) c.root_clsid_[i] = static_cast<std::uint8_t>(e[80 + i]);
      }
      c.entries_.push_back(std::move(entry));
    }
  }
  if (!have_root) return std::nullopt;

  // A file without small streams may have no mini table, which is no fault; one that is named but
  // cannot be read is.
  if (!is_special(first_mini_fat)) {
    const auto mini = c.chain(c.fat_, first_mini_fat);
    if (!mini || !c.read_table(*mini, c.mini_fat_)) return std::nullopt;
  }
  return c;
}

// Takes the first stream of that name in directory order, and gives none if it is larger than
// `max_bytes` or its chain holds too few bytes.
std::optional<std::string> Cfb::stream(std::string_view name, std::uint64_t max_bytes) const {
  const Entry* found = nullptr;
  for (const Entry& e : entries_) {
    if (e.kind == kStream && ascii_iequal(e.name, name)) {
      found = &e;
      break;
    }
  }
  if (!found || found->size > max_bytes) return std::nullopt;
  const std::uint64_t size = found->size;
  std::string out;
  out.reserve(size);

  // Small streams lie in 64-byte pieces inside the root entry's own chain, so two chains are
  // needed: the root's for the container and the stream's in the mini table.
  if (size < mini_cutoff_) {
    const Entry* root = nullptr;
    for (const Entry& e : entries_) {
      if (e.kind == kRoot) {
        root = &e;
        break;
      }
    }
    if (!root) return std::nullopt;
    const auto container = chain(fat_, root->start);
    if (!container) return std::nullopt;
    const auto own = chain(mini_fat_, found->start);
    if (!own) return std::nullopt;
    const std::uint64_t per_sector = sector_bytes_ / kMiniSectorBytes;
    for (const std::uint32_t g : *own) {
      if (out.size() >= size) break;
      // Mini sector 10 with 512-byte sectors, 8 to each, lies in container sector 1 at offset 2 *
      // 64 = 128.
      const std::uint64_t big = g / per_sector;
      const std::uint64_t offset = (g % per_sector) * kMiniSectorBytes;
      if (big >= container->size()) return std::nullopt;
      const auto s = sector((*container)[big]);
      if (!s || offset + kMiniSectorBytes > s->size()) return std::nullopt;
      out.append(s->substr(offset, kMiniSectorBytes));
    }
  } else {
    const auto own = chain(fat_, found->start);
    if (!own) return std::nullopt;
    for (const std::uint32_t n : *own) {
      if (out.size() >= size) break;
      const auto s = sector(n);
      if (!s) return std::nullopt;
      out.append(*s);
    }
  }
  if (out.size() < size) return std::nullopt;
  // Whole sectors were appended, so the padding after the declared size is cut off.
  out.resize(size);
  return out;
}

// Reads two length-prefixed names with an optional block between them. Each is taken as Latin-1 up
// to its first NUL and returned as UTF-8.
std::optional<std::pair<std::string, std::string>> comp_obj_names(std::string_view bytes) {
  const auto latin1 = [](std::string_view raw) {
    std::string out;
    for (const char ch : raw) {
      if (ch == '\0') break;
      append_utf8(out, static_cast<unsigned char>(ch));
    }
    return out;
  };
  const std::uint64_t n = bytes.size();
  if (n < 32) return std::nullopt;
  const std::uint64_t c = u32(bytes, 28);
  if (n < 32 + c) return std::nullopt;
  std::string user_type = latin1(bytes.substr(32, c));
  // Makes room for the marker after the first name: with a name of 5 bytes it lies at 37 to 40, so
  // 41 bytes are needed.
  if (n < c + 36) return std::nullopt;
  std::uint64_t at = 32 + c;
  const std::uint32_t marker = u32(bytes, at);
  at += 4;
  // These two values are followed by a four-byte field; any other value but 0 is the length of the
  // block to skip.
  if (marker == 0xFFFFFFFEu || marker == 0xFFFFFFFFu) {
    if (n - at < 4) return std::nullopt;
    at += 4;
  } else if (marker != 0) {
    if (n - at < marker) return std::nullopt;
    at += marker;
  }
  std::string program_id;
  // Data that ends here is accepted, and the second name stays empty.
  if (at < n) {
    if (n - at < 4) return std::nullopt;
    const std::uint64_t len = u32(bytes, at);
    at += 4;
    if (n - at < len) return std::nullopt;
    program_id = latin1(bytes.substr(at, len));
  }
  return std::make_pair(std::move(user_type), std::move(program_id));
}

}  // namespace quor::embed::cfb

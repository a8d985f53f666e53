// A small reader of compound files (OLE2 structured storage): the header, the sector tables, the directory
// and the streams the embedded-object check asks for. Every fault of the file is an answer of none.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quor::embed::cfb {

// Directory entry object types.
inline constexpr std::uint8_t kStorage = 1;
inline constexpr std::uint8_t kStream = 2;
inline constexpr std::uint8_t kRoot = 5;

// Sector numbers from here up (free, end of chain, FAT and DIFAT sector marks) end a chain and are never
// positions.
inline constexpr std::uint32_t kFirstSpecial = 0xFFFFFFFA;
inline constexpr bool is_special(std::uint32_t n) { return n >= kFirstSpecial; }

inline constexpr std::size_t kMiniSectorBytes = 64;

struct Entry {
  std::string name;  // UTF-8, U+FFFD for unpaired surrogates
  std::uint64_t size = 0;
  std::uint32_t start = 0;
  std::uint8_t kind = 0;
};

class Cfb {
 public:
  // The file as far as the verdict needs it, or none. `bytes` must outlive the answer: streams are read
  // from it later.
  static std::optional<Cfb> read(std::string_view bytes);

  // The sector numbers of a chain through `table` from `start`. A chain longer than the file could hold
  // (counted in mini sectors), or one that comes back to a sector it has visited and so would run on to
  // that length, is none.
  std::optional<std::vector<std::uint32_t>> chain(const std::vector<std::uint32_t>& table, std::uint32_t start) const;

  // The first stream entry named `name` (ASCII letters in either case), when its declared size is at most
  // `max_bytes` and every byte of it can be read.
  std::optional<std::string> stream(std::string_view name, std::uint64_t max_bytes) const;

  const std::vector<Entry>& entries() const { return entries_; }
  const std::array<std::uint8_t, 16>& root_class_id() const { return root_clsid_; }
  std::uint32_t sector_bytes() const { return sector_bytes_; }
  std::uint64_t most_sectors() const { return most_sectors_; }

 private:
  Cfb() = default;
  // What the file holds of sector `n` (shorter at the end of the file), or none when it starts past it.
  std::optional<std::string_view> sector(std::uint32_t n) const;
  bool read_table(const std::vector<std::uint32_t>& sectors, std::vector<std::uint32_t>& table) const;

  std::vector<std::uint32_t> fat_;
  std::vector<std::uint32_t> mini_fat_;
  std::vector<Entry> entries_;
  std::string_view bytes_;
  std::uint32_t sector_bytes_ = 512;
  std::uint64_t most_sectors_ = 0;
  std::uint32_t mini_cutoff_ = 0;
  std::array<std::uint8_t, 16> root_clsid_{};
};

// The user type and program id of a \x01CompObj stream, each up to its first NUL, bytes read as Latin-1;
// none when the stream is too short for what it declares.
std::optional<std::pair<std::string, std::string>> comp_obj_names(std::string_view bytes);

}  // namespace quor::embed::cfb

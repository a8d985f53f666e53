// Builds small compound files for the tests: a root storage with flat storages and streams, short streams
// in the mini stream and long ones in sectors of their own, so that faults can be planted at known places.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace cfbfix {

inline void put16(std::string& b, std::uint32_t v) {
  b.push_back(static_cast<char>(v & 0xFF));
  b.push_back(static_cast<char>((v >> 8) & 0xFF));
}
inline void put32(std::string& b, std::uint32_t v) {
  put16(b, v & 0xFFFF);
  put16(b, v >> 16);
}
inline void set16(std::string& b, std::size_t at, std::uint32_t v) {
  b[at] = static_cast<char>(v & 0xFF);
  b[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}
inline void set32(std::string& b, std::size_t at, std::uint32_t v) {
  set16(b, at, v & 0xFFFF);
  set16(b, at + 2, v >> 16);
}

constexpr std::uint32_t kEnd = 0xFFFFFFFE;
constexpr std::uint32_t kFree = 0xFFFFFFFF;
constexpr std::uint32_t kFatMark = 0xFFFFFFFD;
constexpr std::uint32_t kCutoff = 4096;

struct Node {
  std::string name;
  std::uint8_t kind = 2;  // 1 storage, 2 stream
  std::string data;
};

struct Spec {
  std::array<std::uint8_t, 16> root_clsid{};
  std::vector<Node> nodes;
  unsigned shift = 9;
};

struct Built {
  std::string bytes;
  std::uint32_t sector_bytes = 512;
  std::vector<std::uint32_t> starts;  // per node: first sector (or mini sector)
  std::vector<std::size_t> dir_offsets;  // per node: offset of its directory entry
  std::uint32_t fat_sector = 0;

  // Offset of the FAT entry for sector n (the FAT fits in the first FAT sectors, which come first).
  std::size_t fat_entry(std::uint32_t n) const { return sector_bytes * (1 + n / (sector_bytes / 4)) + 4 * (n % (sector_bytes / 4)); }
};

inline std::array<std::uint8_t, 16> package_clsid() {
  return {0x0C, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
}
inline std::array<std::uint8_t, 16> some_clsid() {
  return {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80, 0x90, 0xA0, 0xB0, 0xC0, 0xD0, 0xE0, 0xF0, 0x01};
}

inline Built build(const Spec& spec) {
  Built out;
  const std::uint32_t ss = 1u << spec.shift;
  out.sector_bytes = ss;
  const auto sectors_for = [&](std::size_t bytes) { return static_cast<std::uint32_t>((bytes + ss - 1) / ss); };

  std::string mini_stream;
  std::vector<std::uint32_t> mini_fat;
  std::vector<std::string> big;
  std::vector<bool> is_mini(spec.nodes.size());
  out.starts.assign(spec.nodes.size(), kEnd);
  for (std::size_t i = 0; i < spec.nodes.size(); ++i) {
    const Node& n = spec.nodes[i];
    if (n.kind != 2 || n.data.empty()) continue;
    if (n.data.size() < kCutoff) {
      is_mini[i] = true;
      const auto first = static_cast<std::uint32_t>(mini_stream.size() / 64);
      out.starts[i] = first;
      const std::uint32_t count = static_cast<std::uint32_t>((n.data.size() + 63) / 64);
      for (std::uint32_t k = 0; k < count; ++k) mini_fat.push_back(k + 1 < count ? first + k + 1 : kEnd);
      mini_stream += n.data;
      mini_stream.resize((first + count) * 64, '\0');
    }
  }
  const std::uint32_t dir_sectors = sectors_for((spec.nodes.size() + 1) * 128);
  const std::uint32_t mini_fat_sectors = sectors_for(mini_fat.size() * 4);
  const std::uint32_t mini_sectors = sectors_for(mini_stream.size());
  std::uint32_t big_sectors = 0;
  for (std::size_t i = 0; i < spec.nodes.size(); ++i)
    if (spec.nodes[i].kind == 2 && !is_mini[i]) big_sectors += sectors_for(spec.nodes[i].data.size());
  std::uint32_t fat_sectors = 1;
  while (fat_sectors * (ss / 4) < fat_sectors + dir_sectors + mini_fat_sectors + mini_sectors + big_sectors) ++fat_sectors;

  std::vector<std::uint32_t> fat;
  for (std::uint32_t k = 0; k < fat_sectors; ++k) fat.push_back(kFatMark);
  const auto run = [&](std::uint32_t count) {
    const auto first = static_cast<std::uint32_t>(fat.size());
    for (std::uint32_t k = 0; k < count; ++k) fat.push_back(k + 1 < count ? first + k + 1 : kEnd);
    return count ? first : kEnd;
  };
  const std::uint32_t dir_first = run(dir_sectors);
  const std::uint32_t mini_fat_first = run(mini_fat_sectors);
  const std::uint32_t mini_first = run(mini_sectors);
  for (std::size_t i = 0; i < spec.nodes.size(); ++i)
    if (spec.nodes[i].kind == 2 && !is_mini[i] && !spec.nodes[i].data.empty())
      out.starts[i] = run(sectors_for(spec.nodes[i].data.size()));
  fat.resize(fat_sectors * (ss / 4), kFree);

  std::string h;
  h.append("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
  h.append(16, '\0');
  put16(h, 0x3E);
  put16(h, ss == 512 ? 3 : 4);
  put16(h, 0xFFFE);
  put16(h, spec.shift);
  put16(h, 6);
  h.append(6, '\0');
  put32(h, ss == 512 ? 0 : dir_sectors);
  put32(h, fat_sectors);
  put32(h, dir_first);
  put32(h, 0);
  put32(h, kCutoff);
  put32(h, mini_fat_first);
  put32(h, mini_fat_sectors);
  put32(h, kEnd);
  put32(h, 0);
  for (std::uint32_t k = 0; k < 109; ++k) put32(h, k < fat_sectors ? k : kFree);
  h.resize(ss, '\0');

  std::string body;
  for (std::uint32_t v : fat) put32(body, v);

  std::string dir;
  const auto entry = [&](const std::string& name, std::uint8_t kind, std::uint32_t start, std::uint64_t size,
                         std::uint32_t child, std::uint32_t right, const std::array<std::uint8_t, 16>* clsid) {
    std::string e;
    for (unsigned char c : name) put16(e, c);
    e.resize(64, '\0');
    put16(e, static_cast<std::uint32_t>((name.size() + 1) * 2));
    e.push_back(static_cast<char>(kind));
    e.push_back(1);
    put32(e, kFree);
    put32(e, right);
    put32(e, child);
    if (clsid) {
      for (auto b : *clsid) e.push_back(static_cast<char>(b));
    } else {
      e.append(16, '\0');
    }
    e.append(4 + 16, '\0');
    put32(e, start);
    put32(e, static_cast<std::uint32_t>(size));
    put32(e, static_cast<std::uint32_t>(size >> 32));
    dir += e;
  };
  entry("Root Entry", 5, mini_sectors ? mini_first : kEnd, mini_stream.size(), spec.nodes.empty() ? kFree : 1, kFree,
        &spec.root_clsid);
  for (std::size_t i = 0; i < spec.nodes.size(); ++i) {
    out.dir_offsets.push_back(h.size() + body.size() + dir.size());
    const Node& n = spec.nodes[i];
    entry(n.name, n.kind, out.starts[i], n.data.size(), kFree,
          i + 1 < spec.nodes.size() ? static_cast<std::uint32_t>(i + 2) : kFree, nullptr);
  }
  dir.resize(dir_sectors * ss, '\0');
  body += dir;

  std::string mf;
  for (std::uint32_t v : mini_fat) put32(mf, v);
  mf.resize(mini_fat_sectors * ss, '\xFF');
  body += mf;
  std::string ms = mini_stream;
  ms.resize(mini_sectors * ss, '\0');
  body += ms;
  for (std::size_t i = 0; i < spec.nodes.size(); ++i) {
    const Node& n = spec.nodes[i];
    if (n.kind != 2 || is_mini[i] || n.data.empty()) continue;
    std::string d = n.data;
    d.resize(sectors_for(d.size()) * ss, '\0');
    body += d;
  }
  out.bytes = h + body;
  return out;
}

// A BIFF record: type, length, data.
inline std::string biff(std::uint16_t type, const std::string& data) {
  std::string r;
  put16(r, type);
  put16(r, static_cast<std::uint32_t>(data.size()));
  return r + data;
}

// A BoundSheet record whose sheet type (the sixth data byte) is `sheet_type`.
inline std::string bound_sheet(std::uint8_t sheet_type) {
  std::string data(4, '\0');
  data.push_back(0);
  data.push_back(static_cast<char>(sheet_type));
  data += "\x05Sheet";
  return biff(0x0085, data);
}

// A \x01CompObj stream naming a user type and a program id, with no clipboard format.
inline std::string comp_obj(const std::string& user_type, const std::string& prog_id) {
  std::string s(28, '\0');
  put32(s, static_cast<std::uint32_t>(user_type.size() + 1));
  s += user_type;
  s.push_back('\0');
  put32(s, 0);
  put32(s, static_cast<std::uint32_t>(prog_id.size() + 1));
  s += prog_id;
  s.push_back('\0');
  return s;
}

}  // namespace cfbfix

// The deck dump. Reading is bounded like opening a deck (entry count, member and total sizes), and a folder
// walk never follows a link out of the deck folder or round a cycle of links inside it.
#include "quor/deck_dump/deck_dump.h"

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <utility>

#include "quor/base/os_error.h"
#include "quor/base/utf8.h"
#include "quor/container/limits.h"
#include "quor/container/zip_reader.h"
#include "quor/json/reader.h"
#include "quor/json/writer.h"

namespace quor::deck_dump {

namespace fs = std::filesystem;
using quor::err;
using quor::Result;
using quor::Status;
using quor::json::Value;

namespace {

constexpr std::uint64_t kMaxEntries = quor::container::kDeckMaxEntries;
constexpr std::uint64_t kMaxMember = quor::container::kDeckMaxMemberBytes;
constexpr std::uint64_t kMaxTotal = quor::container::kDeckMaxUnpackedBytes;

struct Budget {
  std::string deck;  // the path as given, for messages
  std::uint64_t entries = 0;
  std::uint64_t total = 0;

  Status add(const std::string& name, std::uint64_t size) {
    if (++entries > kMaxEntries) return err(deck + " has more than " + std::to_string(kMaxEntries) + " members, more than a deck can hold");
    if (size > kMaxMember) return err(name + " in " + deck + " is too large to open");
    total += size;
    if (total > kMaxTotal) return err(deck + " unpacks to more than a deck can hold");
    return {};
  }
};

Result<std::string> read_whole(const fs::path& p) {
  std::FILE* f = std::fopen(p.c_str(), "rb");
  if (!f) return err(p.string() + ": " + quor::last_os_error());
  std::string out;
  char buf[65536];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
    out.append(buf, n);
    if (out.size() > kMaxMember) break;  // the budget refuses it by name
  }
  const int e = std::ferror(f) ? errno : 0;
  std::fclose(f);
  if (e) return err(p.string() + ": " + quor::os_error_text(e));
  return out;
}

using DirKey = std::pair<dev_t, ino_t>;

Status walk(const fs::path& root, const fs::path& canon_root, const fs::path& dir, std::set<DirKey>& seen,
            MemberMap& map, Budget& budget) {
  struct stat ds {};
  if (::stat(dir.c_str(), &ds) == 0 && !seen.insert({ds.st_dev, ds.st_ino}).second) return {};  // a cycle
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return err(dir.string() + ": " + quor::os_error_text(ec.value()));
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const fs::path p = it->path();
    std::error_code fec;
    if (fs::is_directory(p, fec)) {
      if (fs::is_symlink(p, fec)) {
        // A folder link is walked only while it stays inside the deck folder.
        std::error_code cec;
        const fs::path target = fs::canonical(p, cec);
        if (cec) continue;
        auto [r, t] = std::mismatch(canon_root.begin(), canon_root.end(), target.begin(), target.end());
        if (r != canon_root.end()) continue;
      }
      if (auto s = walk(root, canon_root, p, seen, map, budget); !s) return s;
      continue;
    }
    std::error_code rec;
    fs::path rel = fs::relative(p, root, rec);
    if (rec || rel.empty()) continue;
    std::string name = quor::lossy_utf8(rel.native());
    for (auto& c : name)
      if (c == '\\') c = '/';
    auto bytes = read_whole(p);
    if (!bytes) return std::move(bytes).take_error();
    if (auto s = budget.add(name, bytes->size()); !s) return s;
    map[name] = std::move(*bytes);
  }
  return {};
}

Result<MemberMap> read_archive(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return err(path + ": " + quor::last_os_error());
  auto archive = quor::container::ZipArchive::open_checked(quor::container::FileHandle(f));
  if (!archive) return err("not a readable deck: " + archive.error());
  MemberMap map;
  Budget budget{path};
  if (archive->size() > kMaxEntries)
    return err(path + " has " + std::to_string(archive->size()) + " entries, more than a deck can hold");
  for (std::uint64_t i = 0; i < archive->size(); ++i) {
    auto info = archive->entry(i);
    if (!info) return err(info.error());
    if (info->is_folder()) continue;
    std::string_view name = info->name;
    while (name.substr(0, 2) == "./") name.remove_prefix(2);
    // One byte past the limit tells a member that is too large from one that just fits.
    auto bytes = archive->read(i, kMaxMember + 1);
    if (!bytes) return err(bytes.error());
    if (auto s = budget.add(std::string(name), bytes->size()); !s) return std::move(s).take_error();
    map[std::string(name)] = std::string(bytes->begin(), bytes->end());
  }
  return map;
}

std::string compact(const Value& v) {
  try {
    return quor::json::to_compact(v);
  } catch (...) {
    return "?";
  }
}

const std::string* string_at(const Value& obj, const char* key) {
  if (!obj.is_object()) return nullptr;
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_string()) return nullptr;
  return &it->get_ref<const std::string&>();
}

bool blank(const std::string& s) { return s.find_first_not_of(" \t\n\r\f\v") == std::string::npos; }

bool text_member(const std::string& name) {
  std::string low = name;
  for (auto& c : low)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  for (const char* ext : {".html", ".htm", ".css", ".js", ".json", ".csv", ".tsv", ".txt", ".svg", ".md"}) {
    const std::string e(ext);
    if (low.size() >= e.size() && low.compare(low.size() - e.size(), e.size(), e) == 0) return true;
  }
  return false;
}

std::string fnv1a64_hex(const std::string& bytes) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 0x100000001b3ull;
  }
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
  return buf;
}

}  // namespace

Result<MemberMap> read_deck(const std::string& path) {
  std::error_code ec;
  if (fs::is_directory(path, ec)) {
    MemberMap map;
    Budget budget{path};
    std::set<DirKey> seen;
    const fs::path canon = fs::canonical(path, ec);
    if (ec) return err(path + ": " + quor::os_error_text(ec.value()));
    if (auto s = walk(path, canon, path, seen, map, budget); !s) return std::move(s).take_error();
    return map;
  }
  return read_archive(path);
}

Result<std::string> dump(const std::string& path) {
  auto members = read_deck(path);
  if (!members) return std::move(members).take_error();
  const MemberMap& map = *members;
  auto mit = map.find("manifest.json");
  if (mit == map.end()) return err("no manifest.json, so this is not a deck");
  auto parsed = quor::json::parse(mit->second);
  if (!parsed) return err("manifest.json is not readable: " + parsed.error());
  const Value& m = *parsed;

  std::string out = "=== deck ===\n";
  for (const char* key : {"title", "description", "aspect_ratio"})
    if (const auto* s = string_at(m, key)) out += std::string(key) + ": " + *s + "\n";
  if (m.is_object() && m.contains("author"))
    if (const auto* name = string_at(m.at("author"), "name")) out += "author: " + *name + "\n";
  for (const char* key : {"theme", "fields", "slide_size", "show"})
    if (m.is_object() && m.contains(key)) out += std::string(key) + ": " + compact(m.at(key)) + "\n";

  std::set<std::string> listed{"manifest.json"};
  const Value* slides = m.is_object() && m.contains("slides") && m.at("slides").is_array() ? &m.at("slides") : nullptr;
  out += "slides: " + std::to_string(slides ? slides->size() : 0) + "\n";
  if (slides) {
    std::size_t n = 0;
    for (const Value& s : *slides) {
      ++n;
      const std::string* title = string_at(s, "title");
      const std::string* file = string_at(s, "file");
      const std::string file_name = file ? *file : "";
      out += "\n=== slide " + std::to_string(n) + " : " + (title ? *title : "") + " (" + file_name + ") ===\n";
      for (const char* key : {"transition", "duration_seconds", "advance", "hidden"})
        if (s.is_object() && s.contains(key)) out += std::string(key) + ": " + compact(s.at(key)) + "\n";
      if (const std::string* notes = string_at(s, "notes"); notes && !blank(*notes)) {
        out += "notes: ";
        for (char c : *notes) out += c == '\n' ? std::string("\nnotes: ") : std::string(1, c);
        out += "\n";
      }
      if (s.is_object() && s.contains("comments") && s.at("comments").is_array())
        for (const Value& c : s.at("comments")) out += "comment: " + compact(c) + "\n";
      out += "\n";
      if (auto f = map.find(file_name); f != map.end())
        out += quor::lossy_utf8(f->second);
      else
        out += "(slide file is missing from the deck)\n";
      listed.insert(file_name);
    }
  }

  bool header = false;
  for (const auto& [name, bytes] : map) {
    if (listed.count(name)) continue;
    if (!header) {
      out += "\n=== other files ===\n";
      header = true;
    }
    if (text_member(name)) {
      out += "\n--- " + name + " ---\n" + quor::lossy_utf8(bytes);
      if (out.empty() || out.back() != '\n') out += "\n";
    } else {
      out += name + ": " + std::to_string(bytes.size()) + " bytes, checksum " + fnv1a64_hex(bytes) + "\n";
    }
  }
  return out;
}

}  // namespace quor::deck_dump

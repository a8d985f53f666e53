// The program's own recent list, recent_files.json in the application's data folder: newest first, at
// most 15 decks, each at most once. Choosing an entry is what grants the deck again on a later start;
// listing grants nothing. Every write replaces the file atomically, so a crash leaves the old or the new
// list.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "quor/app/results.h"
#include "quor/base/os_error.h"
#include "quor/base/time.h"
#include "quor/base/utf8.h"
#include "quor/config/config.h"
#include "quor/container/replace.h"
#include "quor/deck/source.h"
#include "quor/desktop/desktop.h"
#include "quor/json/reader.h"
#include "quor/json/writer.h"
#include "quor/lifecycle/save.h"
#include "quor/recent/recent.h"
#include "registration.h"

namespace quor::desktop {

namespace {

namespace fs = std::filesystem;
using quor::app::Answer;
using quor::app::Invocation;
using quor::app::RecentEntry;

// Keeps no list in memory between calls: a command reads the whole file into entries through
// parse_recent_entries, works on that copy, and writes it back through recent_text if it changes
// the list. add_recent_file takes a deck the application state already lets the page open, cleans
// its title and puts it in front. open_recent goes the other way, from a stored entry to a grant
// in the application state. The parser and the writer must agree on the three string keys, or a
// saved list reads back as empty.
constexpr std::size_t kMaxEntries = 15;
constexpr std::size_t kMaxTitleChars = 120;

// A folder that cannot be resolved, a file that does not open and a text that does not parse all
// give an empty list, so a first start needs no special case.
std::vector<RecentEntry> load_recent_entries(const quor::app::AppHandle& app) {
  auto path = recent_files_path(app);
  if (!path) return {};
  std::ifstream in(*path, std::ios::binary);
  if (!in) return {};
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return parse_recent_entries(text);
}

}  // namespace

std::vector<RecentEntry> parse_recent_entries(std::string_view text) {
  // The result is all or nothing: one element that is no object, or lacks a string under one of
  // the three keys, empties the whole list instead of being skipped. Other keys are ignored, and
  // lost at the next write.
  auto v = quor::json::parse(text);
  if (!v || !v->is_array()) return {};
  std::vector<RecentEntry> out;
  for (const auto& e : *v) {
    if (!e.is_object()) return {};
    RecentEntry r;
    // Pairs each key with the address of its field in r, so one loop checks and fills all three.
    // The pointers hold only until r is moved into the result.
    for (auto [key, field] : {std::pair{"path", &r.path}, {"title", &r.title}, {"last_opened", &r.last_opened}}) {
      auto it = e.find(key);
      if (it == e.end() || !it->is_string()) return {};
      *field = it->get<std::string>();
    }
    out.push_back(std::move(r));
  }
  return out;
}

namespace {

// Lays the array out by hand with two-space indents, and write_string writes the values. The
// separator goes before every entry but the first, so no comma trails.
std::string recent_text(const std::vector<RecentEntry>& entries) {
  if (entries.empty()) return "[]";
  std::string out = "[";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    out += i ? ",\n  {\n    \"path\": " : "\n  {\n    \"path\": ";
    quor::json::write_string(entries[i].path, out);
    out += ",\n    \"title\": ";
    quor::json::write_string(entries[i].title, out);
    out += ",\n    \"last_opened\": ";
    quor::json::write_string(entries[i].last_opened, out);
    out += "\n  }";
  }
  out += "\n]";
  return out;
}

Status save_recent_entries(const quor::app::AppHandle& app, const std::vector<RecentEntry>& entries) {
  auto path = recent_files_path(app);
  if (!path) return std::move(path).take_error();
  const std::string text = recent_text(entries);
  // The writer's status comes back through s, so a failed write_all is reported under the same
  // prefix as a failed replacement.
  Status s = quor::container::replace_atomically_like(*path, *path, [&](quor::container::TempFile& tmp) {
    return tmp.write_all(text);
  });
  if (!s) return err("Failed to write recent files: " + s.error());
  return {};
}

// A deck folder counts only while its manifest.json exists; an emptied folder is treated as gone.
// A file needs only to exist, since its kind was checked when it was added. Errors land in ec and
// read as false rather than throwing.
bool path_still_exists(const std::string& path) {
  std::error_code ec;
  if (fs::is_directory(path, ec)) return fs::exists(fs::path(path) / "manifest.json", ec);
  return fs::exists(path, ec);
}

// Stricter than path_still_exists: the manifest or the archive must be a regular file, and an
// archive must also pass is_qvlg_file.
bool names_a_deck(const std::string& path) {
  std::error_code ec;
  if (fs::is_directory(path, ec)) return fs::is_regular_file(fs::path(path) / "manifest.json", ec);
  return fs::is_regular_file(path, ec) && quor::deck::is_qvlg_file(path);
}

// Covers U+0000 to U+001F, then U+007F to U+009F. Tab and line breaks are therefore removed by
// clean_title, not turned into spaces.
bool control(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }
bool space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// lossy_utf8 runs first, so the lead byte alone gives the length and the continuation bytes are
// there to read. For C3 A9, C3 means two bytes and leaves 3, then 3 << 6 | 0x29 gives U+00E9.
std::u32string decode(std::string_view text) {
  std::u32string out;
  const std::string valid = lossy_utf8(text);
  for (std::size_t i = 0; i < valid.size();) {
    const auto b = static_cast<unsigned char>(valid[i]);
    const std::size_t len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : 4;
    char32_t c = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    for (std::size_t k = 1; k < len; ++k) c = (c << 6) | (static_cast<unsigned char>(valid[i + k]) & 0x3F);
    out += c;
    i += len;
  }
  return out;
}

std::string encode(const std::u32string& s) {
  std::string out;
  for (char32_t c : s) append_utf8(out, c);
  return out;
}

// No control characters, trimmed, at most 120 characters; the path's stem when nothing is left.
std::string clean_title(const std::string& title, const std::string& path) {
  std::u32string t;
  for (char32_t c : decode(title))
    if (!control(c)) t += c;
  std::size_t b = 0, e = t.size();
  while (b < e && space(t[b])) ++b;
  while (e > b && space(t[e - 1])) --e;
  // Cuts by code point, not by byte, so a multi-byte character is never split.
  t = t.substr(b, std::min(e - b, kMaxTitleChars));
  if (!t.empty()) return encode(t);
  const fs::path p(path);
  // A path ending in a slash has no filename, so the folder before the slash gives the name:
  // "/decks/talk/" becomes "talk", as "/decks/talk.qvnx" does.
  return lossy_utf8(p.has_filename() ? p.stem().native() : fs::path(path).parent_path().filename().stem().native());
}

Answer get_recent_files(Invocation& inv) {
  std::vector<RecentEntry> all = load_recent_entries(inv.app());
  std::vector<RecentEntry> kept;
  // Moving entries out leaves the size of all unchanged, so the size comparison below still tells
  // whether something was dropped. The file is rewritten only then.
  for (auto& e : all)
    if (path_still_exists(e.path)) kept.push_back(std::move(e));
  // The write's failure is not the listing's: the page still gets what exists.
  if (kept.size() != all.size()) (void)save_recent_entries(inv.app(), kept);
  return quor::app::json_answer(kept);
}

Answer add_recent_file(Invocation& inv) {
  const std::string& path = inv.arg<std::string>("path");
  std::string title;
  {
    // The lock covers the permission check, the deck check and the title, and is released before
    // the list files are touched.
    auto state = inv.app_state().lock();
    if (!state) return Answer::error(state.error());
    if (Status s = (*state)->check_open(path); !s) return Answer::error(s.error());
    if (!names_a_deck(path)) return Answer::error("That is not a presentation: " + path);
    title = clean_title(inv.arg<std::string>("title"), path);
  }
  // While converting() holds, the request is still checked but neither list is changed, and the
  // page gets a plain success.
  if (quor::lifecycle::converting()) return Answer::null();
  (void)quor::recent::record(quor::recent::kVineKey, path, title);
  std::vector<RecentEntry> entries = load_recent_entries(inv.app());
  // Dropping the old entry before inserting the new one moves a reopened deck to the front with a
  // fresh title and time. Paths are compared as exact strings.
  std::erase_if(entries, [&](const RecentEntry& e) { return e.path == path; });
  entries.insert(entries.begin(), RecentEntry{path, title, recent_time(std::chrono::system_clock::now())});
  // With 15 other decks listed, the insertion makes 16 and the last, the oldest, falls off.
  if (entries.size() > kMaxEntries) entries.resize(kMaxEntries);
  return quor::app::json_answer(save_recent_entries(inv.app(), entries));
}

Answer open_recent(Invocation& inv) {
  const std::string& path = inv.arg<std::string>("path");
  const std::vector<RecentEntry> entries = load_recent_entries(inv.app());
  auto state = inv.app_state().lock();
  if (!state) return Answer::error(state.error());
  // Only a path found in the stored list reaches authorize_open below; this check is what keeps
  // the page from granting itself any path it names.
  auto it = std::find_if(entries.begin(), entries.end(), [&](const RecentEntry& e) { return e.path == path; });
  if (it == entries.end()) return Answer::error("That presentation is not in the Recent list: " + path);
  if (!path_still_exists(path)) return Answer::error("That presentation is no longer there: " + path);
  (*state)->authorize_open(path);
  return Answer::null();
}

Answer remove_recent_file(Invocation& inv) {
  const std::string& path = inv.arg<std::string>("path");
  std::vector<RecentEntry> entries = load_recent_entries(inv.app());
  // Removing a path that is not listed is no error: the same entries are written again.
  std::erase_if(entries, [&](const RecentEntry& e) { return e.path == path; });
  return quor::app::json_answer(save_recent_entries(inv.app(), entries));
}

}  // namespace

Result<fs::path> recent_files_path(const quor::app::AppHandle& app) {
  const auto dir = quor::config::app_data_dir(app.identifier());
  if (!dir) return err("Failed to resolve app data dir: neither XDG_DATA_HOME nor HOME is set");
  std::error_code ec;
  // A folder that already exists sets no error, so this can run on every call.
  fs::create_directories(*dir, ec);
  if (ec) return err("Failed to create app data dir: " + os_error_text(ec.value()));
  return fs::path(*dir) / "recent_files.json";
}

std::string recent_time(std::chrono::system_clock::time_point t) {
  const auto since = t.time_since_epoch();
  // floor rounds towards the past, so the remainder is never negative, even for times before 1970.
  const auto secs = std::chrono::floor<std::chrono::seconds>(since);
  long long nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since - secs).count();
  std::string out = quor::format_utc(std::chrono::system_clock::time_point(secs), "%Y-%m-%dT%H:%M:%S");
  if (nanos != 0) {
    char buf[32];
    // Picks the shortest form that loses nothing: 500,000,000 ns gives ".500", 2,000 ns gives
    // ".000002" and 1,500 ns gives ".000001500". A whole second gets no fraction at all.
    if (nanos % 1'000'000 == 0) {
      std::snprintf(buf, sizeof buf, ".%03lld", nanos / 1'000'000);
    } else if (nanos % 1'000 == 0) {
      std::snprintf(buf, sizeof buf, ".%06lld", nanos / 1'000);
    } else {
      std::snprintf(buf, sizeof buf, ".%09lld", nanos);
    }
    out += buf;
  }
  return out + "+00:00";
}

void register_recent_commands(quor::app::Dispatcher& d) {
  (void)d.register_command("get_recent_files", get_recent_files);
  (void)d.register_command("add_recent_file", add_recent_file);
  (void)d.register_command("open_recent", open_recent);
  (void)d.register_command("remove_recent_file", remove_recent_file);
}

}  // namespace quor::desktop

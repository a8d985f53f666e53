// The suite's recent log and preferences. Nothing is held in memory: every call finds the state folder
// again and reads the files afresh. Rewrites go through atomic replacement, so a crash leaves the old or the
// new file, never an empty one.
#include "quor/recent/recent.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>

#include "quor/base/os_error.h"
#include "quor/base/time.h"
#include "quor/base/utf8.h"
#include "quor/container/replace.h"
#include "quor/json/reader.h"
#include "quor/json/writer.h"

namespace quor::recent {

namespace {

// Past this many lines a log is cut back to the newest record of each of its last documents.
constexpr std::size_t kCompactAfterLines = 200;
// A compacted log has at most 50 lines, so at least 151 more appends pass before it exceeds 200
// and is rewritten again.
constexpr std::size_t kKeptDocuments = 50;

struct AppKey {
  std::string_view key;
  // Decides which kind of path record() accepts for this application: a directory when true, a
  // regular file when false.
  bool wants_folder;
};

// The suite's applications. Each writes only its own log; one of them records folders.
constexpr std::array<AppKey, 7> kApps{{
    {"vine", false},
    {"write", false},
    {"sheet", false},
    {"draw", false},
    {"notes", true},
    {"mail", false},
    {"site", false},
}};

// Null for a key that is not in the table, which record() turns into a refusal. The pointer leads
// into a constant static array, so it stays valid.
const AppKey* app_key(std::string_view key) {
  for (const auto& a : kApps)
    if (a.key == key) return &a;
  return nullptr;
}

// Strips ASCII white space only. For a blank string b runs up to e, the second loop stops at once
// and the result is empty.
std::string trim(std::string_view s) {
  const auto ws = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  std::size_t b = 0, e = s.size();
  while (b < e && ws(s[b])) ++b;
  while (e > b && ws(s[e - 1])) --e;
  return std::string(s.substr(b, e - b));
}

// "YYYY-MM-DDTHH:MM:SSZ" and the fractional and offset forms RFC 3339 allows.
bool reads_as_rfc3339(std::string_view t) {
  // The bounds test comes before the indexing, so a text that is too short gives false instead of
  // a read past its end.
  auto digits = [&](std::size_t at, std::size_t n) {
    if (at + n > t.size()) return false;
    for (std::size_t i = at; i < at + n; ++i)
      if (t[i] < '0' || t[i] > '9') return false;
    return true;
  };
  // The size test stands before the first direct index: 20 is the length of the shortest form,
  // "2020-01-01T00:00:00Z". Only digits and separators are checked here, not the ranges of months
  // or hours.
  if (!digits(0, 4) || t.size() < 20 || t[4] != '-' || !digits(5, 2) || t[7] != '-' || !digits(8, 2) ||
      (t[10] != 'T' && t[10] != 't') || !digits(11, 2) || t[13] != ':' || !digits(14, 2) || t[16] != ':' ||
      !digits(17, 2))
    return false;
  // The seconds end at index 18, so 19 is where a fraction, a "Z" or an offset begins.
  std::size_t i = 19;
  if (i < t.size() && t[i] == '.') {
    ++i;
    const std::size_t start = i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
    // A dot needs at least one digit after it: "00.5Z" passes, "00.Z" does not.
    if (i == start) return false;
  }
  if (i < t.size() && (t[i] == 'Z' || t[i] == 'z')) return i + 1 == t.size();
  // An offset such as "+02:00" takes exactly six characters. Testing that length first also keeps
  // t[i] and t[i + 3] in range.
  return i + 6 == t.size() && (t[i] == '+' || t[i] == '-') && digits(i + 1, 2) && t[i + 3] == ':' && digits(i + 4, 2);
}

// A folder that already exists is no error, so callers need not look first.
Status make_parents(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return err(os_error_text(ec.value()));
  return {};
}

Status replace_with(const fs::path& target, std::string_view text) {
  return quor::container::replace_atomically_like(target, target, [&](quor::container::TempFile& tmp) {
    return tmp.write_all(text);
  });
}

}  // namespace

// Put together by hand because the key order is fixed: a JSON object value writes its keys sorted,
// which would place "opened" before "path".
std::string RecentEntry::to_line() const {
  std::string out = "{\"app\":";
  quor::json::write_string(app, out);
  out += ",\"path\":";
  quor::json::write_string(path, out);
  out += ",\"title\":";
  quor::json::write_string(title, out);
  out += ",\"opened\":";
  quor::json::write_string(opened, out);
  out += '}';
  return out;
}

std::optional<RecentEntry> RecentEntry::from_line(std::string_view line) {
  auto v = quor::json::parse(line);
  if (!v || !v->is_object()) return std::nullopt;
  RecentEntry e;
  // Each key is paired with the address of the field it fills. The first key that is missing or
  // not a string ends the parse, and the half-filled entry is dropped.
  for (auto [key, field] : {std::pair{"app", &e.app}, {"path", &e.path}, {"title", &e.title}, {"opened", &e.opened}}) {
    auto it = v->find(key);
    if (it == v->end() || !it->is_string()) return std::nullopt;
    *field = it->get<std::string>();
  }
  return e;
}

std::optional<fs::path> state_root() {
  const char* xdg = std::getenv("XDG_STATE_HOME");
  // Testing the first character rejects an empty value as well as a relative one; both fall
  // through to HOME.
  if (xdg && xdg[0] == '/') return fs::path(xdg) / "quorstudio";
  const char* home = std::getenv("HOME");
  if (home && home[0] != '\0') return fs::path(home) / ".local" / "state" / "quorstudio";
  return std::nullopt;
}

fs::path log_path(const fs::path& root, std::string_view app) {
  // The key becomes the file name unchanged. record() has already matched it against kApps when it
  // gets here.
  return root / "recent" / (std::string(app) + ".jsonl");
}

std::string canonical_string(const fs::path& path) {
  std::error_code ec;
  const fs::path c = fs::canonical(path, ec);
  // Links are resolved when they can be, so a document opened through a link and directly gets one
  // path, which compaction relies on to spot duplicates.
  return lossy_utf8(ec ? path.native() : c.native());
}

std::vector<std::string> lines(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return {};
  const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> out;
  std::size_t start = 0;
  // A final line feed does not add an empty last line: "a\n" gives one line and an empty file
  // gives none.
  while (start < all.size()) {
    std::size_t end = all.find('\n', start);
    if (end == std::string::npos) end = all.size();
    std::string line = all.substr(start, end - start);
    // The carriage return goes only when a line feed ended the line; one at the very end of the
    // file is kept as content.
    if (!line.empty() && line.back() == '\r' && end < all.size()) line.pop_back();
    out.push_back(std::move(line));
    start = end + 1;
  }
  return out;
}

Status record(std::string_view app, const fs::path& path, std::string_view title) {
  const auto root = state_root();
  if (!root) return err("Quorstudio has no state directory for recent files");
  const std::string opened = utc_seconds_z(std::chrono::system_clock::now());

  const AppKey* key = app_key(app);
  std::error_code ec;
  const auto status = fs::status(path, ec);
  // fs::status follows links, so a link to a regular file counts as a file. A missing path is
  // neither kind and is refused.
  const bool fits = key && !ec && (key->wants_folder ? fs::is_directory(status) : fs::is_regular_file(status));
  if (!fits || !reads_as_rfc3339(opened)) return err("Quorstudio refused an invalid recent document");

  const RecentEntry entry{std::string(app), canonical_string(path), trim(title), opened};
  const fs::path log = log_path(*root, app);
  if (!log.has_parent_path()) return err("the recent-file path has no parent");
  if (Status s = make_parents(log.parent_path()); !s) return s;

  {
    // O_APPEND makes the kernel place each write at the current end of the file, even if another
    // process has added to it since the open.
    const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd < 0) return err(last_os_error());
    // One write of the whole line: appends from one process never interleave inside a line, and a line cut
    // short by a crash is skipped by every reader.
    const std::string line = entry.to_line() + "\n";
    const ssize_t n = ::write(fd, line.data(), line.size());
    // Saved before close(), which may overwrite errno.
    const int e = errno;
    ::close(fd);
    if (n < 0) return err(os_error_text(e));
    if (static_cast<std::size_t>(n) != line.size()) return err("failed to write whole buffer");
  }

  // Read back after the append, so the new line counts. Lines that do not parse count too: 200
  // lines are left alone, 201 are compacted.
  const std::vector<std::string> all = lines(log);
  if (all.size() <= kCompactAfterLines) return {};
  std::vector<RecentEntry> kept;
  std::set<std::string> seen;
  // Walks from the newest line back, so the first record met for a path is its latest and older
  // ones fail the insert. Skipped lines use up none of the 50 places. A log of d0, d1, d0 keeps
  // the second d0 and then d1.
  for (auto it = all.rbegin(); it != all.rend() && kept.size() < kKeptDocuments; ++it) {
    auto e = RecentEntry::from_line(*it);
    if (!e || !seen.insert(e->path).second) continue;
    kept.push_back(std::move(*e));
  }
  std::string text;
  // Reversed once more, so the newest record is last again, where later appends continue.
  for (auto it = kept.rbegin(); it != kept.rend(); ++it) text += it->to_line() + "\n";
  return replace_with(log, text);
}

Result<fs::path> suite_prefs_path() {
  const auto root = state_root();
  if (!root) return err("Quorstudio has no state directory for its preferences");
  return *root / "prefs.json";
}

bool name_in_documents_at(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return true;
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto v = quor::json::parse(text);
  if (!v || !v->is_object()) return true;
  auto it = v->find("nameInDocuments");
  // The type must match as well: the string "false" is not a boolean and so reads as true.
  if (it == v->end() || !it->is_boolean()) return true;
  return it->get<bool>();
}

bool name_in_documents() {
  auto file = suite_prefs_path();
  if (!file) return true;
  return name_in_documents_at(*file);
}

Status set_name_in_documents_at(const fs::path& file, bool on) {
  // Stays an empty object unless the file holds a JSON object, so a missing or malformed file
  // starts afresh.
  quor::json::Value prefs = quor::json::Value::object();
  {
    // The inner scope closes the file before it is replaced below.
    std::ifstream in(file, std::ios::binary);
    if (in) {
      const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      auto v = quor::json::parse(text);
      if (v && v->is_object()) prefs = std::move(*v);
    }
  }
  // Changes this one key; the others read from the file are written back with it.
  prefs["nameInDocuments"] = on;
  // A bare file name has no parent, and there is then no folder to make.
  if (file.has_parent_path())
    if (Status s = make_parents(file.parent_path()); !s) return s;
  return replace_with(file, quor::json::to_pretty(prefs));
}

Status set_name_in_documents(bool on) {
  auto file = suite_prefs_path();
  if (!file) return std::move(file).take_error();
  return set_name_in_documents_at(*file, on);
}

}  // namespace quor::recent

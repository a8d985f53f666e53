// Member operations of deck folders and in-memory archives. Folder reads and writes walk the member's
// path one part at a time from the deck folder with O_NOFOLLOW, so a link swapped in between a check and
// the open cannot send the bytes anywhere else.
#include "quor/deck/source.h"

#include "quor/deck/archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "quor/base/os_error.h"
#include "quor/base/utf8.h"
#include "quor/base/warn.h"

namespace quor::deck {

namespace {

// A file descriptor closed when it goes out of scope.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(Fd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  Fd& operator=(Fd&& o) noexcept {
    if (this != &o) {
      reset();
      fd_ = std::exchange(o.fd_, -1);
    }
    return *this;
  }
  ~Fd() { reset(); }
  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// The parts of a member name that name something: empty parts and "." parts are skipped.
std::vector<std::string> name_parts(std::string_view name) {
  std::vector<std::string> parts;
  std::size_t i = 0;
  while (i <= name.size()) {
    std::size_t j = name.find('/', i);
    if (j == std::string_view::npos) j = name.size();
    std::string_view p = name.substr(i, j - i);
    if (!p.empty() && p != ".") parts.emplace_back(p);
    i = j + 1;
  }
  return parts;
}

fs::path join(const fs::path& dir, std::string_view name) { return dir / fs::path(std::string(name)); }

// Part by part, so that /d/ab is not inside /d/a.
bool inside(const fs::path& child, const fs::path& parent) {
  auto c = child.begin();
  for (auto p = parent.begin(); p != parent.end(); ++p, ++c) {
    if (p->empty()) continue;  // a trailing separator
    if (c == child.end() || *c != *p) return false;
  }
  return true;
}

std::optional<fs::path> canonical_or_none(const fs::path& p) {
  std::error_code ec;
  auto c = fs::canonical(p, ec);
  if (ec) return std::nullopt;
  return c;
}

// Reads to the end, or to one byte past `limit`, whichever comes first.
Result<Bytes> read_all(int fd, const fs::path& shown, std::uint64_t limit = UINT64_MAX) {
  Bytes out;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) out.reserve(static_cast<size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return err("Failed to read " + shown.string() + ": " + last_os_error());
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
    if (out.size() > limit) break;
  }
  return out;
}

// Opens `rel` below the open folder `base` without following any link on the way. `rel` holds no links
// when it comes from a canonical path, so a link found now was put there after the check.
int open_beneath(int base, const std::vector<std::string>& parts, int flags, mode_t mode = 0) {
  if (parts.empty()) return ::openat(base, ".", flags | O_CLOEXEC, mode);
  Fd dir(::dup(base));
  if (!dir.ok()) return -1;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    Fd next(::openat(dir.get(), parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next.ok()) return -1;
    dir = std::move(next);
  }
  return ::openat(dir.get(), parts.back().c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
}

Result<Bytes> read_folder_member(const fs::path& folder, std::string_view name) {
  auto joined = confined(folder, name);
  if (!joined) return std::move(joined).take_error();
  // Walk the canonical path of the member below the canonical deck folder when both resolve; otherwise the
  // member is missing or dangling and the walk of the name as given fails with the system's reason.
  auto canon_folder = canonical_or_none(folder);
  auto canon_member = canonical_or_none(*joined);
  std::vector<std::string> parts;
  fs::path base = folder;
  if (canon_folder && canon_member) {
    base = *canon_folder;
    for (auto it = std::next(canon_member->begin(), std::distance(canon_folder->begin(), canon_folder->end()));
         it != canon_member->end(); ++it)
      parts.push_back(it->string());
  } else {
    parts = name_parts(name);
  }
  Fd root(::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!root.ok()) return err("Failed to read " + joined->string() + ": " + last_os_error());
  // Non-blocking, so that a named pipe or a device put in the folder cannot hold the open (and the
  // interface thread with it); only a regular file under the deck limit is read.
  Fd f(open_beneath(root.get(), parts, O_RDONLY | O_NONBLOCK));
  if (!f.ok()) return err("Failed to read " + joined->string() + ": " + last_os_error());
  struct stat st {};
  if (::fstat(f.get(), &st) != 0) return err("Failed to read " + joined->string() + ": " + last_os_error());
  if (S_ISDIR(st.st_mode)) return err("Failed to read " + joined->string() + ": " + os_error_text(EISDIR));
  if (!S_ISREG(st.st_mode)) return err("Failed to read " + joined->string() + ": not a regular file");
  if (static_cast<std::uint64_t>(st.st_size) > kDeckMaxMemberBytes) return err(joined->string() + " is too large to open");
  auto bytes = read_all(f.get(), *joined, kDeckMaxMemberBytes);
  // A file that grew while it was read is held to the same limit.
  if (bytes && bytes->size() > kDeckMaxMemberBytes) return err(joined->string() + " is too large to open");
  return bytes;
}

std::string link_refusal(std::string_view name) {
  return std::string(name) + " is a link in the presentation folder, and Vine does not write through links";
}

Status write_folder_member(const fs::path& folder, std::string_view name, const Bytes& bytes) {
  const auto parts = name_parts(name);
  const fs::path full = join(folder, name);
  Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // Examine each level without following a link; the first missing level ends the walk.
  fs::path reached = folder;
  std::size_t existing = 0;  // leading folder levels that exist
  if (dir.ok()) {
    Fd at(::dup(dir.get()));
    for (std::size_t i = 0; i < parts.size(); ++i) {
      reached /= parts[i];
      struct stat st {};
      if (::fstatat(at.get(), parts[i].c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) break;
        return err("Failed to write " + reached.string() + ": " + last_os_error());
      }
      if (S_ISLNK(st.st_mode)) return err(link_refusal(name));
      if (i + 1 < parts.size()) {
        Fd next(::openat(at.get(), parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next.ok()) {
          if (errno == ELOOP) return err(link_refusal(name));
          return err("Failed to create directory: " + last_os_error());
        }
        at = std::move(next);
        ++existing;
      }
    }
    // Create the missing parent levels and keep the innermost one open.
    for (std::size_t i = existing; i + 1 < parts.size(); ++i) {
      if (::mkdirat(at.get(), parts[i].c_str(), 0777) != 0 && errno != EEXIST)
        return err("Failed to create directory: " + last_os_error());
      Fd next(::openat(at.get(), parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (!next.ok()) {
        if (errno == ELOOP) return err(link_refusal(name));
        return err("Failed to create directory: " + last_os_error());
      }
      at = std::move(next);
    }
    if (parts.empty()) return err("Failed to write " + full.string() + ": " + os_error_text(EISDIR));
    Fd f(::openat(at.get(), parts.back().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!f.ok()) {
      if (errno == ELOOP) return err(link_refusal(name));
      return err("Failed to write " + full.string() + ": " + last_os_error());
    }
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
      ssize_t n = ::write(f.get(), p, left);
      if (n < 0) {
        if (errno == EINTR) continue;
        return err("Failed to write " + full.string() + ": " + last_os_error());
      }
      p += n;
      left -= static_cast<std::size_t>(n);
    }
    if (::close(f.release()) != 0) return err("Failed to write " + full.string() + ": " + last_os_error());
    return {};
  }
  // The deck folder itself cannot be opened: creating under it is what fails.
  return err("Failed to create directory: " + last_os_error());
}

}  // namespace

std::string_view strip_dot_slash(std::string_view name) {
  if (name.substr(0, 2) == "./") name.remove_prefix(2);
  return name;
}

Status validate_filename(std::string_view name) {
  const std::string n(name);
  if (name.empty()) return err("Empty filename");
  if (name.find('\0') != std::string_view::npos) return err("Filename contains null byte");
  if (name.find('\\') != std::string_view::npos) return err("Invalid filename (backslash not allowed): " + n);
  if (name.front() == '/') return err("Absolute paths not allowed: " + n);
  std::size_t i = 0;
  bool first = true;
  while (i <= name.size()) {
    std::size_t j = name.find('/', i);
    if (j == std::string_view::npos) j = name.size();
    std::string_view p = name.substr(i, j - i);
    if (p == ".." || (first && p == ".")) return err("Invalid path component in filename: " + n);
    first = false;
    i = j + 1;
  }
  return {};
}

Result<fs::path> confined(const fs::path& deck_folder, std::string_view name) {
  if (auto v = validate_filename(name); !v) return std::move(v).take_error();
  fs::path joined = join(deck_folder, name);
  auto cf = canonical_or_none(deck_folder);
  auto cm = canonical_or_none(joined);
  if (!cf || !cm) return joined;
  if (inside(*cm, *cf)) return joined;
  return err(std::string(name) + " is outside the presentation folder");
}

Result<fs::path> canonical_dir(const std::string& path) {
  // The system's own resolver answers "no such file" for an empty path; std::filesystem says "invalid".
  if (path.empty()) return err("Invalid directory : " + os_error_text(ENOENT));
  std::error_code ec;
  auto c = fs::canonical(fs::path(path), ec);
  if (ec) return err("Invalid directory " + path + ": " + os_error_text(ec.value()));
  return c;
}

Result<Bytes> read_file(const PresentationSource& source, std::string_view name) {
  const std::string_view n = strip_dot_slash(name);
  if (auto v = validate_filename(n); !v) return std::move(v).take_error();
  if (const auto* f = std::get_if<FolderSource>(&source)) return read_folder_member(f->path, n);
  const auto& files = std::get<ArchiveSource>(source).files;
  if (auto it = files.find(std::string(n)); it != files.end()) return it->second;
  if (auto it = files.find("./" + std::string(n)); it != files.end()) return it->second;
  return err("File not found in archive: " + std::string(name));
}

Result<std::string> read_file_string(const PresentationSource& source, std::string_view name) {
  auto bytes = read_file(source, name);
  if (!bytes) return bytes;
  if (auto bad = check_utf8(*bytes)) return err("Invalid UTF-8 in " + std::string(name) + ": " + bad->describe());
  return bytes;
}

std::string read_optional_css(const PresentationSource& source) {
  if (const auto* a = std::get_if<ArchiveSource>(&source)) {
    if (!a->files.count("global.css") && !a->files.count("./global.css")) return {};
  } else {
    struct stat st {};
    if (::stat((std::get<FolderSource>(source).path / "global.css").c_str(), &st) != 0) return {};
  }
  auto text = read_file_string(source, "global.css");
  if (!text) {
    warn("could not read global.css: " + text.error());
    return {};
  }
  return std::move(text).value();
}

Status write_file(PresentationSource& source, std::string_view name, Bytes bytes) {
  const std::string_view n = strip_dot_slash(name);
  if (auto v = validate_filename(n); !v) return v;
  if (auto* a = std::get_if<ArchiveSource>(&source)) {
    a->files[std::string(n)] = std::move(bytes);
    return {};
  }
  return write_folder_member(std::get<FolderSource>(source).path, n, bytes);
}

Status delete_file_from_source(PresentationSource& source, std::string_view name) {
  const std::string_view n = strip_dot_slash(name);
  if (auto v = validate_filename(n); !v) return v;
  if (auto* a = std::get_if<ArchiveSource>(&source)) {
    a->files.erase(std::string(n));
    a->files.erase("./" + std::string(n));
    return {};
  }
  const fs::path& folder = std::get<FolderSource>(source).path;
  const fs::path full = join(folder, n);
  const auto parts = name_parts(n);
  if (parts.empty()) return err("Failed to delete " + full.string() + ": " + os_error_text(EISDIR));
  fs::path holder = folder;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) holder /= parts[i];
  auto cf = canonical_or_none(folder);
  auto ch = canonical_or_none(holder);
  if (cf && ch && !inside(*ch, *cf)) return err(std::string(n) + " is outside the presentation folder");
  struct stat st {};
  if (::stat(full.c_str(), &st) != 0) return {};
  // Remove the entry from the canonical holding folder opened without links, so that a link swapped in on
  // the way cannot point the removal elsewhere; a link at the member itself is removed, never its target.
  std::vector<std::string> rel;
  fs::path base = folder;
  if (cf && ch) {
    base = *cf;
    for (auto it = std::next(ch->begin(), std::distance(cf->begin(), cf->end())); it != ch->end(); ++it)
      rel.push_back(it->string());
  }
  Fd root(::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!root.ok()) return err("Failed to delete " + full.string() + ": " + last_os_error());
  Fd dir(rel.empty() ? ::dup(root.get()) : open_beneath(root.get(), rel, O_RDONLY | O_DIRECTORY));
  if (!dir.ok()) return err("Failed to delete " + full.string() + ": " + last_os_error());
  if (::unlinkat(dir.get(), parts.back().c_str(), 0) != 0)
    return err("Failed to delete " + full.string() + ": " + last_os_error());
  return {};
}

Status make_dirs(const fs::path& dir, const fs::path& stop, std::vector<fs::path>& made) {
  if (std::equal(dir.begin(), dir.end(), stop.begin(), stop.end())) return {};
  std::error_code ec;
  if (fs::is_directory(dir, ec)) return {};
  if (dir.has_parent_path() && dir.parent_path() != dir) {
    if (auto s = make_dirs(dir.parent_path(), stop, made); !s) return s;
  }
  if (::mkdir(dir.c_str(), 0777) != 0) return err("Failed to create " + dir.string() + ": " + last_os_error());
  made.push_back(dir);
  return {};
}

Result<std::vector<std::pair<std::string, fs::path>>> folder_asset_files(const fs::path& deck_folder,
                                                                          const std::string& sub) {
  std::vector<std::pair<std::string, fs::path>> out;
  std::vector<std::string> work{sub};
  while (!work.empty()) {
    const std::string rel = work.back();
    work.pop_back();
    auto dir = confined(deck_folder, rel);
    if (!dir) return std::move(dir).take_error();
    std::error_code ec;
    fs::directory_iterator it(*dir, ec);
    if (ec) {
      if (ec == std::errc::no_such_file_or_directory) continue;
      return err("Failed to read " + dir->string() + ": " + os_error_text(ec.value()));
    }
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      if (ec) return err("Failed to read " + dir->string() + ": " + os_error_text(ec.value()));
      const std::string entry_rel = rel + "/" + lossy_utf8(it->path().filename().string());
      auto entry = confined(deck_folder, entry_rel);
      if (!entry) return std::move(entry).take_error();
      struct stat st {};
      if (::stat(entry->c_str(), &st) != 0)
        return err("Failed to read " + entry->string() + ": " + last_os_error());
      if (S_ISREG(st.st_mode))
        out.emplace_back(entry_rel, *entry);
      else if (S_ISDIR(st.st_mode))
        work.push_back(entry_rel);
    }
    if (ec) return err("Failed to read " + dir->string() + ": " + os_error_text(ec.value()));
  }
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return out;
}

namespace {

// The text after the last "." of the last part; none for a part whose only "." leads it.
std::optional<std::string> extension_of(const fs::path& path) {
  std::string s = path.native();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  std::string last = s.substr(s.rfind('/') == std::string::npos ? 0 : s.rfind('/') + 1);
  if (last.empty() || last == "..") return std::nullopt;
  auto dot = last.rfind('.');
  if (dot == std::string::npos || dot == 0) return std::nullopt;
  return last.substr(dot + 1);
}

bool ext_is(const fs::path& path, std::initializer_list<std::string_view> names) {
  auto ext = extension_of(path);
  if (!ext || ext->size() != 4 || !is_utf8(*ext)) return false;
  std::string lower = *ext;
  for (auto& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return std::find(names.begin(), names.end(), lower) != names.end();
}

bool exists_following(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0;
}

fs::path canonical_or_as_is(const fs::path& p) { return canonical_or_none(p).value_or(p); }

// The argument under the parent of the working folder: how a relative name given from a sub-folder of a
// project is still found.
std::optional<fs::path> beside_parent(const std::string& arg) {
  std::error_code ec;
  fs::path cwd = fs::current_path(ec);
  if (ec) return std::nullopt;
  if (!cwd.has_relative_path()) return std::nullopt;  // the root has no parent
  return cwd.parent_path() / fs::path(arg);
}

}  // namespace

bool is_qvlg_file(const fs::path& path) { return ext_is(path, {"qvnx", "qvlg"}); }

bool is_pptx_file(const fs::path& path) { return ext_is(path, {"pptx"}); }

std::optional<fs::path> resolve_path(const std::string& arg) {
  const fs::path p(arg);
  if (is_pptx_file(p)) {
    struct stat st {};
    if (::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return canonical_or_as_is(p);
    return std::nullopt;
  }
  if (is_qvlg_file(p)) {
    if (exists_following(p)) return canonical_or_as_is(p);
    auto alt = beside_parent(arg);
    if (alt && exists_following(*alt)) return canonical_or_as_is(*alt);
    return std::nullopt;
  }
  if (exists_following(p / "manifest.json")) return canonical_or_as_is(p);
  auto alt = beside_parent(arg);
  if (alt && exists_following(*alt / "manifest.json")) return canonical_or_as_is(*alt);
  return std::nullopt;
}

}  // namespace quor::deck

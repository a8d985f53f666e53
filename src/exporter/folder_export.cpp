// Folder export: phase 1 builds the complete export in a staging folder inside the destination, phase 2
// renames it in file by file, and a failure in phase 2 undoes every move. All folder work goes through
// descriptors opened without following links, so a link planted in the destination cannot carry a
// write out of it.
#include "quor/exporter/folder_export.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>

#include "quor/about/about.h"
#include "quor/base/os_error.h"
#include "quor/base/utf8.h"
#include "quor/container/meta.h"
#include "quor/deck/archive.h"
#include "quor/deck/hooks.h"
#include "quor/deck/source.h"

namespace quor::exporter {

namespace {

namespace fs = std::filesystem;

// The asset folders a deck may have, in the order they are copied; `pptx` holds the kept PowerPoint
// original and `viewer` the 3D model viewer script.
constexpr std::string_view kAssetFolders[] = {"images", "data", "models", "audio", "viewer", "pptx"};

constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Makes every staging folder name unique within the process, together with the process id.
std::atomic<std::uint64_t> g_stage_counter{0};

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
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

 private:
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int fd_ = -1;
};

std::string joined(const std::vector<std::string>& parts, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count && i < parts.size(); ++i) {
    if (i) out += '/';
    out += parts[i];
  }
  return out;
}

// A member name's folders and file; empty and "." parts (after the first) name nothing of their own.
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

std::string link_in_the_way(const std::string& relative) {
  return relative + " is a link in the destination, so nothing was written through it";
}

// Opens the folder `parts` below `root`, never following a link. With `created`, missing folders are made
// (0777 before the mask) and each made one is added by its relative path. `root_shown` names `root` in
// messages: "Failed to create {}: {}" or the link message.
Result<Fd> open_below(int root, const std::string& root_shown, const std::vector<std::string>& parts,
                      std::size_t count, std::vector<std::string>* created) {
  Fd cur(::dup(root));
  if (!cur.ok()) return err("Failed to create " + root_shown + ": " + last_os_error());
  for (std::size_t i = 0; i < count; ++i) {
    const std::string& part = parts[i];
    int fd = ::openat(cur.get(), part.c_str(), kDirFlags);
    if (fd < 0 && errno == ENOENT && created) {
      if (::mkdirat(cur.get(), part.c_str(), 0777) == 0) {
        created->push_back(joined(parts, i + 1));
      } else if (errno != EEXIST) {
        return err("Failed to create " + root_shown + "/" + joined(parts, i + 1) + ": " + last_os_error());
      }
      fd = ::openat(cur.get(), part.c_str(), kDirFlags);
    }
    if (fd < 0) {
      const int code = errno;
      struct stat st {};
      if (::fstatat(cur.get(), part.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
        return err(link_in_the_way(joined(parts, i + 1)));
      return err("Failed to create " + root_shown + "/" + joined(parts, i + 1) + ": " + os_error_text(code));
    }
    cur = Fd(fd);
  }
  return cur;
}

// Removes `name` in `parent` and everything below it, links removed, never followed; errors ignored.
void remove_tree_at(int parent, const std::string& name) {
  int fd = ::openat(parent, name.c_str(), kDirFlags);
  if (fd < 0) {
    (void)::unlinkat(parent, name.c_str(), 0);
    return;
  }
  if (DIR* dir = ::fdopendir(fd)) {
    std::vector<std::pair<std::string, bool>> entries;
    while (dirent* e = ::readdir(dir)) {
      const std::string n = e->d_name;
      if (n == "." || n == "..") continue;
      struct stat st {};
      const bool is_dir = ::fstatat(::dirfd(dir), n.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
      entries.emplace_back(n, is_dir);
    }
    for (const auto& [n, is_dir] : entries) {
      if (is_dir)
        remove_tree_at(::dirfd(dir), n);
      else
        (void)::unlinkat(::dirfd(dir), n.c_str(), 0);
    }
    ::closedir(dir);
  } else {
    ::close(fd);
  }
  (void)::unlinkat(parent, name.c_str(), AT_REMOVEDIR);
}

// Writes all of `bytes` into a new file `leaf` of `dir`; the system error's text on failure.
Result<void> write_new(int dir, const std::string& leaf, std::string_view bytes) {
  Fd f(::openat(dir, leaf.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (!f.ok()) return err(last_os_error());
  while (!bytes.empty()) {
    const ssize_t n = ::write(f.get(), bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return err(last_os_error());
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

Result<void> copy_new(int dir, const std::string& leaf, const fs::path& from) {
  Fd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
  if (!in.ok()) return err(last_os_error());
  Fd out(::openat(dir, leaf.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (!out.ok()) return err(last_os_error());
  char buf[1 << 16];
  for (;;) {
    const ssize_t n = ::read(in.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return err(last_os_error());
    }
    if (n == 0) return {};
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(out.get(), buf + done, static_cast<std::size_t>(n - done));
      if (w < 0) {
        if (errno == EINTR) continue;
        return err(last_os_error());
      }
      done += w;
    }
  }
}

// The staging folder's `new`, being filled in phase 1.
struct Stage {
  int new_fd;
  std::string new_shown;

  // Puts one member at `name` (one leading "./" already dropped), from bytes or from a file.
  Status put(const std::string& name, const std::string* bytes, const fs::path* from) const {
    const std::vector<std::string> parts = name_parts(name);
    if (parts.empty()) return {};
    std::vector<std::string> made;
    // An archive's entry for a folder ("images/") makes the folder and nothing else.
    if (name.back() == '/') {
      auto folder = open_below(new_fd, new_shown, parts, parts.size(), &made);
      if (!folder) return std::move(folder).take_error();
      return {};
    }
    auto parent = open_below(new_fd, new_shown, parts, parts.size() - 1, &made);
    if (!parent) return std::move(parent).take_error();
    Result<void> w = bytes ? write_new(parent->get(), parts.back(), *bytes) : copy_new(parent->get(), parts.back(), *from);
    if (!w) return err("Failed to write " + name + ": " + w.error());
    return {};
  }
};

bool is_html_name(std::string_view name) {
  std::string lower(name);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  auto ends = [&](std::string_view t) { return lower.size() >= t.size() && lower.substr(lower.size() - t.size()) == t; };
  return ends(".html") || ends(".htm");
}

Status build(const Stage& stage, const quor::deck::PresentationSource& source, const quor::deck::Manifest& manifest,
             std::string_view generator) {
  // The pictures' folder is there even for a deck without pictures.
  if (::mkdirat(stage.new_fd, "images", 0777) != 0) return err("Failed to create images dir: " + last_os_error());
  auto manifest_text = quor::deck::manifest_json(manifest);
  if (!manifest_text) return err("Failed to write manifest: " + manifest_text.error());
  if (auto w = write_new(stage.new_fd, "manifest.json", *manifest_text); !w)
    return err("Failed to write manifest: " + w.error());

  for (const std::string& name : quor::deck::deck_slide_files(manifest.slides)) {
    auto bytes = quor::deck::read_file(source, name);
    if (!bytes) return std::move(bytes).take_error();
    std::string out = std::move(*bytes);
    if (is_html_name(name) && quor::is_utf8(out)) out = quor::container::html_with_generator(out, generator);
    if (Status s = stage.put(std::string(quor::deck::strip_dot_slash(name)), &out, nullptr); !s) return s;
  }

  for (std::string_view folder : kAssetFolders) {
    const std::string prefix = std::string(folder) + "/";
    if (const auto* archive = std::get_if<quor::deck::ArchiveSource>(&source)) {
      std::vector<std::string> names;
      for (const auto& [name, member] : archive->files) {
        const std::string_view n = quor::deck::strip_dot_slash(name);
        if (n.substr(0, prefix.size()) == prefix) names.push_back(name);
      }
      std::sort(names.begin(), names.end());
      for (const std::string& name : names) {
        const std::string n(quor::deck::strip_dot_slash(name));
        if (Status v = quor::deck::validate_filename(n); !v) return v;
        const std::string bytes = archive->files.at(name).bytes();
        if (Status s = stage.put(n, &bytes, nullptr); !s) return s;
      }
    } else {
      const auto& folder_source = std::get<quor::deck::FolderSource>(source);
      auto files = quor::deck::folder_asset_files(folder_source.path, std::string(folder));
      if (!files) return std::move(files).take_error();
      for (const auto& [name, path] : *files)
        if (Status s = stage.put(name, nullptr, &path); !s) return s;
    }
  }

  if (auto css = quor::deck::read_file_string(source, "global.css")) {
    if (auto w = write_new(stage.new_fd, "global.css", *css); !w) return err("Failed to write global.css: " + w.error());
  }
  return {};
}

// Phase 2's bookkeeping, in the order entries were added.
struct Swap {
  int dest_fd;
  int stage_fd;
  int new_fd;
  std::string dest_shown;
  std::string stage_shown;
  std::vector<std::string> placed;
  std::vector<std::string> displaced;
  std::vector<std::string> created;

  Status move_in(const std::string& p) {
    const std::vector<std::string> parts = name_parts(p);
    const std::string& leaf = parts.back();
    const std::size_t dirs = parts.size() - 1;
    auto target_dir = open_below(dest_fd, dest_shown, parts, dirs, &created);
    if (!target_dir) return std::move(target_dir).take_error();
    auto from_dir = open_below(new_fd, stage_shown + "/new", parts, dirs, nullptr);
    if (!from_dir) return std::move(from_dir).take_error();

    struct stat st {};
    if (::fstatat(target_dir->get(), leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
      if (S_ISDIR(st.st_mode)) return err(p + " is a folder in the destination, so the file of that name could not be written");
      // A file or a link: the link itself is set aside, never what it points to.
      std::vector<std::string> old_parts = {"old"};
      old_parts.insert(old_parts.end(), parts.begin(), parts.end() - 1);
      std::vector<std::string> made;
      auto old_dir = open_below(stage_fd, stage_shown, old_parts, old_parts.size(), &made);
      if (!old_dir) return std::move(old_dir).take_error();
      if (::renameat(target_dir->get(), leaf.c_str(), old_dir->get(), leaf.c_str()) != 0)
        return err("Failed to replace " + p + ": " + last_os_error());
      displaced.push_back(p);
    }
    if (::renameat(from_dir->get(), leaf.c_str(), target_dir->get(), leaf.c_str()) != 0)
      return err("Failed to write " + p + ": " + last_os_error());
    placed.push_back(p);
    return {};
  }

  // Undoes every move; answers the paths whose earlier file could not be put back.
  std::vector<std::string> roll_back() {
    for (auto it = placed.rbegin(); it != placed.rend(); ++it) {
      const std::vector<std::string> parts = name_parts(*it);
      if (auto dir = open_below(dest_fd, dest_shown, parts, parts.size() - 1, nullptr))
        (void)::unlinkat(dir->get(), parts.back().c_str(), 0);
    }
    std::vector<std::string> stuck;
    for (auto it = displaced.rbegin(); it != displaced.rend(); ++it) {
      const std::vector<std::string> parts = name_parts(*it);
      std::vector<std::string> old_parts = {"old"};
      old_parts.insert(old_parts.end(), parts.begin(), parts.end() - 1);
      auto dir = open_below(dest_fd, dest_shown, parts, parts.size() - 1, nullptr);
      auto old_dir = open_below(stage_fd, stage_shown, old_parts, old_parts.size(), nullptr);
      if (!dir || !old_dir ||
          ::renameat(old_dir->get(), parts.back().c_str(), dir->get(), parts.back().c_str()) != 0)
        stuck.push_back(*it);
    }
    for (auto it = created.rbegin(); it != created.rend(); ++it) {
      const std::vector<std::string> parts = name_parts(*it);
      if (auto dir = open_below(dest_fd, dest_shown, parts, parts.size() - 1, nullptr))
        (void)::unlinkat(dir->get(), parts.back().c_str(), AT_REMOVEDIR);
    }
    return stuck;
  }
};

Status staged_export(const fs::path& destination, const quor::deck::PresentationSource& source,
                     const quor::deck::Manifest& manifest, std::string_view generator) {
  const std::string dest_shown = destination.string();
  Fd dest(::open(destination.c_str(), kDirFlags));
  if (!dest.ok()) return err("Could not make a folder to build the export in (" + dest_shown + ": " + last_os_error() + ")");

  // Staging stays inside the destination: on the same file system, so the swap is renames, and never
  // anywhere the person did not choose.
  const std::string tag = std::to_string(::getpid()) + "-" + std::to_string(g_stage_counter.fetch_add(1));
  const std::string stage_name = ".deck-export-" + tag;
  const std::string stage_shown = dest_shown + "/" + stage_name;
  if (::mkdirat(dest.get(), stage_name.c_str(), 0777) != 0)
    return err("Could not make a folder to build the export in (" + stage_shown + ": " + last_os_error() + ")");
  Fd stage(::openat(dest.get(), stage_name.c_str(), kDirFlags));
  if (!stage.ok()) {
    const std::string why = last_os_error();
    remove_tree_at(dest.get(), stage_name);
    return err("Could not make a folder to build the export in (" + stage_shown + ": " + why + ")");
  }
  auto fail_phase_1 = [&](Status s) {
    remove_tree_at(dest.get(), stage_name);
    return s;
  };

  if (::mkdirat(stage.get(), "new", 0777) != 0)
    return fail_phase_1(err("Failed to create " + stage_shown + "/new: " + last_os_error()));
  Fd fresh(::openat(stage.get(), "new", kDirFlags));
  if (!fresh.ok()) return fail_phase_1(err("Failed to create " + stage_shown + "/new: " + last_os_error()));

  if (Status built = build(Stage{fresh.get(), stage_shown + "/new"}, source, manifest, generator); !built)
    return fail_phase_1(std::move(built));

  std::vector<std::string> files;
  if (Status listed = collect_files(fresh.get(), stage_shown + "/new", "", files); !listed)
    return fail_phase_1(std::move(listed));

  Swap swap{dest.get(), stage.get(), fresh.get(), dest_shown, stage_shown, {}, {}, {}};
  for (const std::string& p : files) {
    Status moved = swap.move_in(p);
    if (moved) continue;
    const std::vector<std::string> stuck = swap.roll_back();
    if (!stuck.empty()) {
      std::string list;
      for (const std::string& s : stuck) list += (list.empty() ? "" : ", ") + s;
      return err(moved.error() + ". These files could not be put back and are in " + stage_shown + "/old: " + list);
    }
    remove_tree_at(dest.get(), stage_name);
    return err(moved.error() + ". The folder was left as it was.");
  }
  remove_tree_at(dest.get(), stage_name);
  return {};
}

}  // namespace

quor::app::DialogRequest export_folder_request(const std::string& parent) {
  quor::app::DialogRequest d;
  d.kind = quor::app::DialogRequest::Kind::kOpenFolder;
  d.title = "Choose Export Folder";
  d.parent = parent;
  return d;
}

Result<std::optional<std::string>> record_export_folder(quor::app::Managed<quor::app::AppState>& state,
                                                        std::optional<std::string> chosen) {
  if (!chosen) return chosen;
  auto guard = state.lock();
  if (!guard) return std::move(guard).take_error();
  (**guard).authorize_export_dir(*chosen);
  return std::optional<std::string>(quor::lossy_utf8(*chosen));
}

std::string folder_generator(std::string_view version) {
  if (version.empty()) return quor::deck::kDefaultProducer;
  return quor::about::producer("Vine", version);
}

Status export_to_folder(quor::app::Managed<quor::app::AppState>& state, const std::string& destination,
                        std::string_view generator) {
  auto guard = state.lock();
  if (!guard) return std::move(guard).take_error();
  const quor::app::AppState& s = **guard;
  auto canonical = quor::deck::canonical_dir(destination);
  if (!canonical) return std::move(canonical).take_error();
  if (!s.export_dirs.contains(*canonical)) return err("Destination was not chosen as an export folder: " + destination);
  if (!s.manifest || !s.source) return err("No presentation loaded");
  std::error_code ec;
  fs::create_directories(*canonical, ec);
  if (ec) return err("Failed to create destination: " + os_error_text(ec.value()));
  return staged_export(*canonical, *s.source, *s.manifest, generator);
}

Status collect_files(int dir_fd, const std::string& shown, const std::string& relative, std::vector<std::string>& out) {
  const std::string here = relative.empty() ? shown : shown + "/" + relative;
  int fd = relative.empty() ? ::dup(dir_fd) : ::openat(dir_fd, relative.c_str(), kDirFlags);
  if (fd < 0) return err("Failed to read " + here + ": " + last_os_error());
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    const std::string why = last_os_error();
    ::close(fd);
    return err("Failed to read " + here + ": " + why);
  }
  // fdopendir shares the offset of a dup'ed descriptor: start from the first entry whatever came before.
  ::rewinddir(dir);
  std::vector<std::string> names;
  errno = 0;
  while (dirent* e = ::readdir(dir)) {
    const std::string n = e->d_name;
    if (n != "." && n != "..") names.push_back(n);
    errno = 0;
  }
  if (errno != 0) {
    const std::string why = last_os_error();
    ::closedir(dir);
    return err("Failed to read " + here + ": " + why);
  }
  // std::string compares bytes as unsigned char: capitals before small letters, "10" before "2".
  std::sort(names.begin(), names.end());
  for (const std::string& n : names) {
    struct stat st {};
    if (::fstatat(::dirfd(dir), n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      const std::string why = last_os_error();
      ::closedir(dir);
      return err(why);
    }
    const std::string rel = relative.empty() ? n : relative + "/" + n;
    if (S_ISDIR(st.st_mode)) {
      if (Status s = collect_files(dir_fd, shown, rel, out); !s) {
        ::closedir(dir);
        return s;
      }
    } else {
      out.push_back(rel);
    }
  }
  ::closedir(dir);
  return {};
}

}  // namespace quor::exporter

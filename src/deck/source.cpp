// Member operations of deck folders and in-memory archives. Every folder member goes the one road of
// folder.h: walked from the deck folder part by part without the system following a link, so what a check
// saw is what is opened.
#include "quor/deck/source.h"

#include "quor/deck/archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "folder.h"
#include "quor/base/file.h"
#include "quor/base/os_error.h"
#include "quor/base/parallel.h"
#include "quor/base/utf8.h"
#include "quor/base/warn.h"
#include "quor/container/replace.h"

namespace quor::deck {

namespace {

fs::path join(const fs::path& dir, std::string_view name) { return dir / fs::path(std::string(name)); }

std::string outside_refusal(std::string_view name) { return std::string(name) + " is outside the presentation folder"; }

std::string link_refusal(std::string_view name) {
  return std::string(name) + " is a link in the presentation folder, and Vine does not write through links";
}

Result<Bytes> read_folder_member(const fs::path& folder, std::string_view name) {
  const fs::path joined = join(folder, name);
  auto root = folder::Root::open(folder);
  if (!root) return err("Failed to read " + joined.string() + ": " + os_error_text(root.error()));
  auto fd = folder::open_member(*root, folder::name_parts(name));
  if (!fd) {
    if (fd.error().kind == folder::Fault::Kind::Outside) return err(outside_refusal(name));
    return err("Failed to read " + joined.string() + ": " + os_error_text(fd.error().code));
  }
  return folder::read_opened(fd->get(), joined.string());
}

// The folder that will hold a member about to be written, reached without following a link, or the
// member writer's refusal.
Result<folder::Holder> holder_for_write(const fs::path& folder, std::string_view name, std::optional<unsigned>& mode) {
  const fs::path full = join(folder, name);
  auto root = folder::Root::open(folder);
  if (!root) return err("Failed to create directory: " + os_error_text(root.error()));
  auto holder = folder::make_holder(*root, folder::name_parts(name), mode);
  if (!holder) {
    const folder::Fault& f = holder.error();
    switch (f.kind) {
      case folder::Fault::Kind::Link: return err(link_refusal(name));
      case folder::Fault::Kind::Examine: return err("Failed to write " + f.reached + ": " + os_error_text(f.code));
      case folder::Fault::Kind::Create: return err("Failed to create directory: " + os_error_text(f.code));
      default: return err("Failed to write " + full.string() + ": " + os_error_text(f.code));
    }
  }
  return std::move(*holder);
}

// Written through the atomic replacement, like manifest.json: a crash or a full disk mid-write leaves the
// old member or the new one, never a cut-off slide.
Status write_folder_member(const fs::path& folder, std::string_view name, const Bytes& bytes) {
  const fs::path full = join(folder, name);
  std::optional<unsigned> mode;
  auto holder = holder_for_write(folder, name, mode);
  if (!holder) return std::move(holder).take_error();
  std::optional<mode_t> keep;
  if (mode) keep = static_cast<mode_t>(*mode);
  auto replaced = quor::container::replace_in_folder(
      holder->dir.get(), holder->name, keep,
      [&](quor::container::TempFile& tmp) { return tmp.write_all(bytes); }, full.string());
  if (!replaced) return err("Failed to write " + full.string() + ": " + replaced.error().text);
  return {};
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
  auto root = folder::Root::open(deck_folder);
  if (!root) return joined;
  auto fd = folder::open_member(*root, folder::name_parts(name));
  // A member that cannot be reached is not refused here: reading it then says why.
  if (!fd && fd.error().kind == folder::Fault::Kind::Outside) return err(outside_refusal(name));
  return joined;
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
  if (auto it = files.find(std::string(n)); it != files.end()) return it->second.bytes();
  if (auto it = files.find("./" + std::string(n)); it != files.end()) return it->second.bytes();
  return err("File not found in archive: " + std::string(name));
}

Result<std::string_view> view_file(const PresentationSource& source, std::string_view name, Bytes& held) {
  if (const auto* a = std::get_if<ArchiveSource>(&source)) {
    const std::string_view n = strip_dot_slash(name);
    if (auto v = validate_filename(n); !v) return std::move(v).take_error();
    auto it = a->files.find(std::string(n));
    if (it == a->files.end()) it = a->files.find("./" + std::string(n));
    if (it == a->files.end()) return err("File not found in archive: " + std::string(name));
    return it->second.view(held);
  }
  auto bytes = read_file(source, name);
  if (!bytes) return std::move(bytes).take_error();
  held = std::move(*bytes);
  return std::string_view(held);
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
    a->files[std::string(n)] = Member(std::move(bytes));
    return {};
  }
  return write_folder_member(std::get<FolderSource>(source).path, n, bytes);
}

struct PreparedWrite::State {
  folder::Holder holder;
  std::string shown;
  // After the holder, so that a temporary file is removed while its folder is still open.
  std::optional<quor::container::PreparedReplacement> replacement;
};

PreparedWrite::PreparedWrite(std::unique_ptr<State> state) : state_(std::move(state)) {}
PreparedWrite::PreparedWrite(PreparedWrite&&) noexcept = default;
PreparedWrite& PreparedWrite::operator=(PreparedWrite&&) noexcept = default;
PreparedWrite::~PreparedWrite() = default;

Result<PreparedWrite> prepare_write(const FolderSource& folder, std::string_view name, const Bytes& bytes) {
  const std::string_view n = strip_dot_slash(name);
  if (auto v = validate_filename(n); !v) return std::move(v).take_error();
  std::optional<unsigned> mode;
  auto holder = holder_for_write(folder.path, n, mode);
  if (!holder) return std::move(holder).take_error();
  auto state = std::make_unique<PreparedWrite::State>();
  state->holder = std::move(*holder);
  state->shown = join(folder.path, n).string();
  std::optional<mode_t> keep;
  if (mode) keep = static_cast<mode_t>(*mode);
  auto prepared = quor::container::prepare_in_folder(
      state->holder.dir.get(), state->holder.name, keep, [&](quor::container::TempFile& tmp) { return tmp.write_all(bytes); },
      state->shown);
  if (!prepared) return err("Failed to write " + state->shown + ": " + prepared.error().text);
  state->replacement.emplace(std::move(*prepared));
  return PreparedWrite(std::move(state));
}

Status PreparedWrite::place() {
  auto placed = state_->replacement->place(state_->shown);
  if (!placed) return err("Failed to write " + state_->shown + ": " + placed.error().text);
  return {};
}

int PreparedWrite::previous() const { return state_->replacement->previous(); }
bool PreparedWrite::had_previous() const { return state_->replacement->had_previous(); }

FreshFolder::FreshFolder(fs::path folder) : folder_(std::move(folder)) {}

Status FreshFolder::write(std::string_view name, const Bytes& bytes) {
  const std::string_view n = strip_dot_slash(name);
  if (auto v = validate_filename(n); !v) return v;
  const fs::path full = join(folder_, n);
  std::optional<unsigned> mode;
  auto holder = holder_for_write(folder_, n, mode);
  if (!holder) return std::move(holder).take_error();
  auto failed = [&] { return err("Failed to write " + full.string() + ": " + last_os_error()); };
  UniqueFd fd(::openat(holder->dir.get(), holder->name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC,
                       0666));
  if (!fd.ok()) return failed();
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n_written = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
    if (n_written < 0) {
      if (errno == EINTR) continue;
      return failed();
    }
    done += static_cast<std::size_t>(n_written);
  }
  // Start the data on its way now, so that the flush at the end mostly waits for what is already written.
  (void)::sync_file_range(fd.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
  if (::close(fd.release()) != 0) return failed();
  // Flushed by the parts the walk took, so that "a//b" and "./a/b" name one file and one folder.
  const auto parts = folder::name_parts(n);
  fs::path real = folder_;
  folders_.insert(real);
  for (std::size_t k = 0; k + 1 < parts.size(); ++k) folders_.insert(real /= parts[k]);
  real /= parts.back();
  if (written_.insert(real).second) order_.push_back(std::move(real));
  return {};
}

void FreshFolder::adopt(FreshFolder&& other) {
  for (fs::path& file : other.order_)
    if (written_.insert(file).second) order_.push_back(std::move(file));
  folders_.merge(other.folders_);
  other.order_.clear();
  other.written_.clear();
  other.folders_.clear();
}

Status FreshFolder::flush() {
  auto sync = [](const fs::path& path, int flags) -> Status {
    UniqueFd fd(::open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.ok() || ::fsync(fd.get()) != 0) return err("Failed to write " + path.string() + ": " + last_os_error());
    return {};
  };
  // The files on a few threads at once: the file system then commits their data together instead of one
  // journal commit after another. The message is that of the first failing file in writing order.
  std::vector<Status> synced(order_.size());
  quor::for_each_index(order_.size(), quor::threads_for(order_.size(), 16, 8),
                       [&](std::size_t i) { synced[i] = sync(order_[i], O_RDONLY); });
  for (Status& s : synced)
    if (!s) return std::move(s);
  // Deepest first, so that each folder's entry in its parent is flushed after the folder itself.
  for (auto it = folders_.rbegin(); it != folders_.rend(); ++it)
    if (Status s = sync(*it, O_RDONLY | O_DIRECTORY); !s) return s;
  return {};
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
  const auto parts = folder::name_parts(n);
  if (parts.empty()) return err("Failed to delete " + full.string() + ": " + os_error_text(EISDIR));
  auto root = folder::Root::open(folder);
  if (!root) return {};
  // The member's folder is reached by the reading rule, so it must lie inside the deck; the member itself is
  // not followed: a link there is removed, never its target.
  auto holder = folder::open_holder(*root, parts);
  if (!holder) {
    if (holder.error().kind == folder::Fault::Kind::Outside) return err(outside_refusal(n));
    return {};  // nothing there to delete
  }
  struct stat st {};
  if (::fstatat(holder->dir.get(), holder->name.c_str(), &st, 0) != 0) return {};
  if (::unlinkat(holder->dir.get(), holder->name.c_str(), 0) != 0)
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
  auto root = folder::Root::open(deck_folder);
  if (!root) {
    if (root.error() == ENOENT) return out;
    return err("Failed to read " + join(deck_folder, sub).string() + ": " + os_error_text(root.error()));
  }
  auto listed = folder::list_files(*root, sub, folder::OutsideLinks::Refuse);
  if (!listed) {
    const folder::Fault& f = listed.error();
    if (f.kind == folder::Fault::Kind::Outside) return err(outside_refusal(f.member));
    return err("Failed to read " + f.reached + ": " + os_error_text(f.code));
  }
  for (auto& file : *listed) {
    fs::path p = deck_folder;
    for (const auto& part : file.parts) p /= part;
    out.emplace_back(std::move(file.name), std::move(p));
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

bool regular_following(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool exists_following(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0;
}

// The name made absolute, its links left as they are: what opens it (deck folder, deck archive or
// PowerPoint import) is chosen from this name, so a "talk.pptx" that links elsewhere is still imported as
// PowerPoint, and messages name what the person typed rather than where the link leads.
fs::path absolute_as_typed(const fs::path& p) {
  std::error_code ec;
  auto a = fs::absolute(p, ec);
  return ec ? p : a;
}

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
    if (regular_following(p)) return absolute_as_typed(p);
    return std::nullopt;
  }
  // Only a regular file is read as an archive: a pipe of that name would hold the open for good.
  if (is_qvlg_file(p)) {
    if (regular_following(p)) return absolute_as_typed(p);
    auto alt = beside_parent(arg);
    if (alt && regular_following(*alt)) return absolute_as_typed(*alt);
    return std::nullopt;
  }
  if (exists_following(p / "manifest.json")) return absolute_as_typed(p);
  auto alt = beside_parent(arg);
  if (alt && exists_following(*alt / "manifest.json")) return absolute_as_typed(*alt);
  return std::nullopt;
}

}  // namespace quor::deck

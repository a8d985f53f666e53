// Private folders and link-safe removal. Removal works through directory descriptors opened with
// O_NOFOLLOW, so a link put in place of a folder while the tree is removed is unlinked, never entered.
#include "quor/lifecycle/folders.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "quor/base/os_error.h"
#include "quor/base/random.h"

namespace quor::lifecycle {

namespace {

// Names drawn before giving up on a folder whose every name is taken: 36^8 names make a clash of even
// two draws in a row a sign that something else is wrong.
constexpr int kNameAttempts = 32;
constexpr std::size_t kRandomChars = 8;

bool is_dir(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Missing folders from the outermost down, each asked for with 0777 (the umask applies).
Status make_parents(const fs::path& dir) {
  if (dir.empty() || is_dir(dir)) return {};
  if (dir.has_parent_path() && dir.parent_path() != dir) {
    if (auto s = make_parents(dir.parent_path()); !s) return s;
  }
  if (::mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) return err(last_os_error());
  return {};
}

// Empties the open folder `dir`; the first failure is answered, after the rest has been tried.
Status remove_contents(int dir) {
  int listing = ::dup(dir);
  if (listing < 0) return err(last_os_error());
  DIR* d = ::fdopendir(listing);
  if (!d) {
    const int e = errno;
    ::close(listing);
    return err(os_error_text(e));
  }
  // Names first, removal after: the listing is not changed while it is read.
  std::vector<std::string> names;
  errno = 0;
  while (dirent* entry = ::readdir(d)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
    errno = 0;
  }
  const int read_error = errno;
  ::closedir(d);
  Status first;
  if (read_error) first = err(os_error_text(read_error));
  auto note = [&](int e) {
    if (first) first = err(os_error_text(e));
  };
  for (const std::string& name : names) {
    struct stat st {};
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) note(errno);
      continue;
    }
    if (S_ISDIR(st.st_mode)) {
      int sub = ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub < 0) {
        note(errno);
        continue;
      }
      Status inner = remove_contents(sub);
      ::close(sub);
      if (!inner && first) first = std::move(inner);
      if (::unlinkat(dir, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) note(errno);
    } else if (::unlinkat(dir, name.c_str(), 0) != 0 && errno != ENOENT) {
      note(errno);
    }
  }
  return first;
}

}  // namespace

fs::path temp_root() {
  const char* env = std::getenv("TMPDIR");
  if (env && *env) return fs::path(env);
  return fs::path("/tmp");
}

Result<fs::path> make_private_dir(const fs::path& parent, std::string_view prefix) {
  if (auto s = make_parents(parent); !s) return std::move(s).take_error();
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    fs::path dir = parent / (std::string(prefix) + quor::random_name(kRandomChars));
    if (::mkdir(dir.c_str(), 0700) == 0) return dir;
    if (errno != EEXIST) return err(last_os_error());
  }
  return err(os_error_text(EEXIST));
}

Status remove_tree(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return {};
    return err(last_os_error());
  }
  if (!S_ISDIR(st.st_mode)) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return err(last_os_error());
    return {};
  }
  int dir = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir < 0) return err(last_os_error());
  Status inner = remove_contents(dir);
  ::close(dir);
  if (!inner) return inner;
  if (::rmdir(path.c_str()) != 0 && errno != ENOENT) return err(last_os_error());
  return {};
}

std::optional<fs::path> documents_folder() {
  const char* home_env = std::getenv("HOME");
  const std::string home = home_env ? home_env : "";
  fs::path config;
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x == '/') {
    config = x;
  } else if (!home.empty()) {
    config = fs::path(home) / ".config";
  }
  std::optional<fs::path> found;
  if (!config.empty()) {
    std::ifstream in(config / "user-dirs.dirs");
    std::string line;
    const std::string key = "XDG_DOCUMENTS_DIR=";
    while (std::getline(in, line)) {
      std::size_t at = line.find_first_not_of(" \t");
      if (at == std::string::npos || line.compare(at, key.size(), key) != 0) continue;
      std::string value = line.substr(at + key.size());
      if (value.size() < 2 || value.front() != '"') continue;
      const std::size_t close = value.find('"', 1);
      if (close == std::string::npos) continue;
      value = value.substr(1, close - 1);
      // The file's own rule: a value is "$HOME/..." or an absolute path.
      if (value.rfind("$HOME", 0) == 0) {
        if (home.empty()) continue;
        value = home + value.substr(5);
      }
      if (value.empty() || value.front() != '/') continue;
      found = fs::path(value);
    }
  }
  if (!found && !home.empty()) found = fs::path(home) / "Documents";
  if (found && is_dir(*found)) return found;
  return std::nullopt;
}

}  // namespace quor::lifecycle

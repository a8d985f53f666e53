// The settings file: read without a lock, written by one procedure under a process-wide lock through a
// temporary file that is mode 0600 before its first byte, flushed, and renamed over the file.
#include "quor/signin/settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <mutex>

#include "quor/base/os_error.h"
#include "quor/json/reader.h"
#include "quor/json/writer.h"
#include "text.h"

namespace quor::signin::settings {

namespace {

// Every write in the process, from its read to its rename: two writes never lose each other's keys.
std::mutex g_writing;
// Numbers the temporary files of this process.
std::atomic<std::uint64_t> g_count{0};

// Owner read and write only: the file holds the account token.
constexpr mode_t kPrivate = 0600;
constexpr std::size_t kMaxUiName = 64;

bool ui_key(std::string_view key) {
  constexpr std::string_view prefix = "ui.";
  if (key.substr(0, prefix.size()) != prefix) return false;
  const std::string_view name = key.substr(prefix.size());
  if (name.empty() || name.size() > kMaxUiName) return false;
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                    c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

bool blank(const std::string& s) { return is_blank(s); }
std::string trimmed(const std::string& s) { return trim_white_space(s); }

Status write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return err(last_os_error());
    }
    if (n == 0) return err("failed to write whole buffer");
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

}  // namespace

Result<fs::path> settings_path(const App& app) {
  if (!app.config_dir) return err("Failed to resolve app config dir: " + app.config_dir_error);
  const fs::path dir(*app.config_dir);
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return err("Failed to create app config dir: " + os_error_text(ec.value()));
  return dir / "settings.json";
}

quor::json::Value read_at(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (in) {
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto v = quor::json::parse(text);
    if (v && v->is_object()) return std::move(*v);
  }
  return quor::json::Value::object();
}

quor::json::Value read(const App& app) {
  auto path = settings_path(app);
  if (!path) return quor::json::Value::object();
  return read_at(*path);
}

quor::json::Value get(const App& app, std::string_view key) {
  const quor::json::Value all = read(app);
  auto it = all.find(key);
  return it == all.end() ? quor::json::Value() : *it;
}

Status update_at(const fs::path& path, const std::function<void(quor::json::Value&)>& change) {
  std::lock_guard lock(g_writing);
  quor::json::Value object = read_at(path);
  change(object);
  std::string text;
  try {
    text = quor::json::to_pretty(object);
  } catch (const std::exception& e) {
    return err(e.what());
  }
  const fs::path temp = fs::path(path).replace_extension(
      "json." + std::to_string(::getpid()) + "-" + std::to_string(g_count.fetch_add(1)) + ".part");
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kPrivate);
  if (fd < 0) return err(last_os_error());
  // Before any byte: the umask may have let the creation mode through wider than asked.
  (void)::fchmod(fd, kPrivate);
  Status written = write_all(fd, text);
  if (written && ::fsync(fd) != 0) written = err(last_os_error());
  if (::close(fd) != 0 && written) written = err(last_os_error());
  if (written && ::rename(temp.c_str(), path.c_str()) != 0) written = err(last_os_error());
  if (!written) {
    ::unlink(temp.c_str());
    return written;
  }
  (void)::chmod(path.c_str(), kPrivate);
  // The new name itself must survive a power cut, or the old file would come back.
  if (const int dir = ::open(path.parent_path().empty() ? "." : path.parent_path().c_str(),
                             O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      dir >= 0) {
    (void)::fsync(dir);
    ::close(dir);
  }
  return {};
}

Status set_at(const fs::path& path, std::string_view key, const quor::json::Value& value) {
  return update_at(path, [&](quor::json::Value& object) {
    if (value.is_null()) {
      object.erase(std::string(key));
    } else {
      object[std::string(key)] = value;
    }
  });
}

Status set(const App& app, std::string_view key, const quor::json::Value& value) {
  auto path = settings_path(app);
  if (!path) return std::move(path).take_error();
  return set_at(*path, key, value);
}

bool window_may_read(std::string_view key) {
  for (std::string_view k : {"uiTheme", "titlebar", "viewPrefs", "accountSite", "accountName", "accountCache",
                             "accountState"})
    if (key == k) return true;
  return ui_key(key);
}

bool window_may_write(std::string_view key) { return key != "accountSite" && window_may_read(key); }

Result<quor::json::Value> window_get(const App& app, std::string_view key) {
  if (!window_may_read(key)) return err(std::string(kNotForWindows));
  return get(app, key);
}

Status window_set(const App& app, std::string_view key, const quor::json::Value& value) {
  if (!window_may_write(key)) return err(std::string(kNotForWindows));
  return set(app, key, value);
}

std::optional<std::string> cached_account_name_in(const quor::json::Value& settings) {
  if (!settings.is_object()) return std::nullopt;
  auto name = settings.find("accountName");
  if (name != settings.end() && name->is_string() && !blank(name->get<std::string>()))
    return trimmed(name->get<std::string>());
  auto state = settings.find("accountState");
  if (state == settings.end() || !state->is_object()) return std::nullopt;
  auto shown = state->find("name");
  if (shown != state->end() && shown->is_string() && !blank(shown->get<std::string>()))
    return trimmed(shown->get<std::string>());
  auto user = state->find("username");
  if (user != state->end() && user->is_string() && !blank(user->get<std::string>())) {
    std::string u = trimmed(user->get<std::string>());
    u = trimmed(u.substr(0, u.find('@')));
    if (u.empty()) return std::nullopt;
    return u;
  }
  return std::nullopt;
}

}  // namespace quor::signin::settings

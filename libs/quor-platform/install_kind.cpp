// Whether this copy is the package manager's, and whether it may replace itself.
#include "quor/platform/install_kind.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace quor::platform {

namespace {

namespace fs = std::filesystem;

// Answers three questions about an installation from facts passed in as functions, with
// system_facts supplying the real ones. Ownership and in-place updating are decided separately;
// neither answer consults the other. APPIMAGE overrides the executable's location, but an empty
// value does so only for can_update_in_place, not for update_target.
constexpr const char* kMarkers[] = {"/usr/share/quorstudio/package-managed", "/etc/quorstudio/package-managed"};

std::string trimmed(const std::string& s) {
  const char* ws = " \t\r\n\v\f";
  const auto b = s.find_first_not_of(ws);
  if (b == std::string::npos) return {};
  // The search from the end cannot fail, since a non-blank character was found above; " 1 " gives
  // b = 1 and length 1.
  return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

// By components, so that /usr/local/bin lies under /usr and /usrlocal/bin does not.
bool under_usr(const std::string& path) {
  // Dots are resolved in the text alone, without touching the disk: /opt/../usr/bin becomes
  // /usr/bin.
  const fs::path p = fs::path(path).lexically_normal();
  auto it = p.begin();
  if (it == p.end() || *it != "/") return false;
  ++it;
  return it != p.end() && *it == "usr";
}

}  // namespace

InstallFacts system_facts() {
  InstallFacts f;
  f.env = [](const char* name) -> std::optional<std::string> {
    const char* v = std::getenv(name);
    if (!v) return std::nullopt;
    return std::string(v);
  };
  f.exists = [](const std::string& path) {
    std::error_code ec;
    // The link itself is examined, so a dangling link counts as existing; a path that cannot be
    // examined counts as absent.
    return fs::symlink_status(path, ec).type() != fs::file_type::not_found && !ec;
  };
  f.executable = []() -> std::optional<std::string> {
    std::error_code ec;
    fs::path p = fs::read_symlink("/proc/self/exe", ec);
    if (ec || p.empty()) return std::nullopt;
    return p.string();
  };
  return f;
}

bool package_managed(const InstallFacts& facts) {
  if (const auto v = facts.env("QUORSTUDIO_PACKAGE_MANAGED"); v && trimmed(*v) == "1") return true;
  for (const char* m : kMarkers)
    if (facts.exists(m)) return true;
  return false;
}

bool can_update_in_place(const InstallFacts& facts) {
  if (facts.env("APPIMAGE")) return true;
  const auto exe = facts.executable();
  if (!exe) return false;
  return !under_usr(*exe);
}

std::optional<std::string> update_target(const InstallFacts& facts) {
  if (const auto app = facts.env("APPIMAGE"); app && !app->empty()) return *app;
  return facts.executable();
}

}  // namespace quor::platform

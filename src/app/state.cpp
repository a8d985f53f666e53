// The folder access rule and the one granted save target.
#include "quor/app/state.h"

#include <vector>

namespace quor::app {

using quor::deck::canonical_dir;

Status AppState::check_open(const std::string& path) const {
  auto canonical = canonical_dir(path);
  if (!canonical) return std::move(canonical).take_error();
  if (opened.contains(*canonical)) return {};
  return err("That presentation was not opened by you: " + path);
}

Result<std::pair<quor::deck::PresentationSource*, quor::deck::Manifest*>> AppState::loaded_mut() {
  if (!source || !manifest) return err("No presentation loaded");
  return std::pair{&*source, &*manifest};
}

void AppState::authorize_open(const std::string& path) {
  if (auto canonical = canonical_dir(path)) opened.insert(std::move(*canonical));
}

void AppState::authorize_export_dir(const std::string& path) {
  if (auto canonical = canonical_dir(path)) export_dirs.insert(std::move(*canonical));
}

Result<fs::path> AppState::take_granted_target(std::string_view path) {
  if (!granted_target || !same_path_components(*granted_target, fs::path(path)))
    return err("That file was not chosen in a Save As dialog");
  fs::path granted = std::move(*granted_target);
  granted_target.reset();
  return granted;
}

namespace {

// The parts that matter: std::filesystem yields "" for a trailing separator and keeps "." parts.
std::vector<fs::path> significant_parts(const fs::path& p) {
  std::vector<fs::path> parts;
  for (const fs::path& part : p) {
    if (part.empty() || part == ".") continue;
    parts.push_back(part);
  }
  return parts;
}

}  // namespace

bool same_path_components(const fs::path& a, const fs::path& b) {
  // An absolute path never equals a relative one, even when their parts agree.
  if (a.has_root_directory() != b.has_root_directory()) return false;
  return significant_parts(a) == significant_parts(b);
}

}  // namespace quor::app

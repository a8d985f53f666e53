// Chart data members: CSV text under "data/", listed in the manifest's `data`.
#include <sys/stat.h>

#include <algorithm>

#include "quor/slides/settings_ops.h"

namespace quor::slides {

namespace {

constexpr std::string_view kDataFolder = "data/";
constexpr std::string_view kCsv = ".csv";

// Whether the deck holds a member of that name, listed anywhere or not.
bool member_exists(const quor::deck::PresentationSource& source, std::string_view name) {
  const std::string n(quor::deck::strip_dot_slash(name));
  if (const auto* a = std::get_if<quor::deck::ArchiveSource>(&source)) return a->files.count(n) || a->files.count("./" + n);
  auto path = quor::deck::confined(std::get<quor::deck::FolderSource>(source).path, n);
  if (!path) return true;  // a name that cannot be used is not free either
  struct stat st {};
  return ::lstat(path->c_str(), &st) == 0;
}

Status check_member_name(std::string_view name) {
  return quor::deck::validate_filename(quor::deck::strip_dot_slash(name));
}

}  // namespace

Result<std::vector<std::string>> list_data_files(SharedState& state) {
  auto guard = state.lock();
  if (!guard) return std::move(guard).take_error();
  const auto& m = (**guard).manifest;
  if (!m) return std::vector<std::string>();
  return m->data;
}

Result<std::string> read_data_file(SharedState& state, const std::string& name) {
  if (Status s = check_member_name(name); !s) return std::move(s).take_error();
  auto guard = state.lock();
  if (!guard) return std::move(guard).take_error();
  if (!(**guard).source) return err(kNoPresentation);
  return quor::deck::read_file_string(*(**guard).source, name);
}

Result<std::string> write_data_file(SharedState& state, std::optional<std::string> name, std::string text) {
  if (text.size() > kMaxChartDataBytes) return err("Too much data for one chart");
  auto guard = state.lock();
  if (!guard) return std::move(guard).take_error();
  auto deck = (**guard).loaded_mut();
  if (!deck) return std::move(deck).take_error();
  auto& [source, manifest] = *deck;
  const std::vector<std::string>& listed = manifest->data;
  const auto is_listed = [&](const std::string& n) { return std::find(listed.begin(), listed.end(), n) != listed.end(); };

  std::string member;
  if (name) {
    member = std::move(*name);
  } else {
    // A member the manifest does not list (an import's, a copy's) still holds someone's data: an
    // automatic name never takes it.
    for (std::uint64_t n = 1;; ++n) {
      member = "data/chart-" + std::to_string(n) + ".csv";
      if (!is_listed(member) && !member_exists(*source, member)) break;
    }
  }
  if (Status s = check_member_name(member); !s) return std::move(s).take_error();
  if (member.size() < kDataFolder.size() + kCsv.size() || !member.starts_with(kDataFolder) || !member.ends_with(kCsv))
    return err("Chart data has to be a CSV in the deck's data folder");

  DeckChange change(*source, *manifest);
  change.write(member, std::move(text));
  if (!is_listed(member)) change.manifest().data.push_back(member);
  if (Status s = change.commit(*manifest); !s) return std::move(s).take_error();
  return member;
}

}  // namespace quor::slides

// The PowerPoint import command: the grant check and the install under the state lock, the reading, the
// conversion and the writing of the new deck folder in between without it.
#include "quor/pptx_import/commands.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "quor/base/file.h"
#include "quor/base/os_error.h"
#include "quor/base/utf8.h"
#include "quor/base/warn.h"
#include "quor/deck/source.h"
#include "quor/lifecycle/folders.h"
#include "quor/pptx_import/deck_writer.h"
#include "quor/pptx_import/import.h"

namespace quor::pptx_import {

namespace fs = std::filesystem;

namespace {

void remove_folder(const fs::path& folder) {
  if (auto removed = quor::lifecycle::remove_tree(folder); !removed)
    quor::warn("failed to remove scratch folder " + folder.string() + ": " + removed.error());
}

// The largest PowerPoint file read: as much as a deck may hold in all its members.
constexpr std::uint64_t kMaxPptxBytes = std::uint64_t{1} << 30;

// A pipe or a device named like a PowerPoint file is refused before anything is read from it.
Result<std::string> read_whole(const fs::path& path) {
  auto bytes = quor::read_regular_file(path, kMaxPptxBytes);
  if (!bytes) return err("Could not read that file: " + bytes.error());
  return std::move(*bytes);
}

}  // namespace

std::string import_title(std::string_view path) {
  const fs::path p{std::string(path)};
  const std::string stem = p.stem().native();
  if (stem.empty() || !quor::is_utf8(stem)) return std::string(kUntitledImport);
  return stem;
}

Result<quor::app::ImportReport> import_pptx_from(SharedState& state, const std::string& path) {
  fs::path canonical;
  {
    auto guard = state.lock();
    if (!guard) return std::move(guard).take_error();
    if (auto granted = (**guard).check_open(path); !granted) return std::move(granted).take_error();
    auto c = quor::deck::canonical_dir(path);
    if (!c) return std::move(c).take_error();
    canonical = std::move(*c);
  }

  auto bytes = read_whole(canonical);
  if (!bytes) return std::move(bytes).take_error();
  auto deck = import(*bytes);
  if (!deck) return std::move(deck).take_error();

  // Made fresh and private: a folder someone else prepared under a guessed name is never written into.
  auto folder = quor::lifecycle::make_private_dir(quor::lifecycle::temp_root(), kImportPrefix);
  if (!folder) return err("Failed to create import folder: " + folder.error());
  if (::mkdir((*folder / "images").c_str(), 0777) != 0) {
    const std::string why = last_os_error();
    remove_folder(*folder);
    return err("Failed to create import folder: " + why);
  }
  quor::deck::PresentationSource source = quor::deck::FolderSource{*folder};
  auto manifest = import_into(source, *deck, import_title(path));
  if (!manifest) {
    remove_folder(*folder);
    return std::move(manifest).take_error();
  }

  quor::app::ImportReport report;
  report.info = quor::deck::presentation_info(*manifest);
  report.slides = deck->slides.size();
  report.images = deck->images.size();
  report.skipped = std::move(deck->skipped);

  std::vector<fs::path> replaced;
  {
    auto guard = state.lock();
    if (!guard) {
      remove_folder(*folder);
      return std::move(guard).take_error();
    }
    quor::app::AppState& s = **guard;
    if (s.scratch && s.source)
      if (const auto* f = std::get_if<quor::deck::FolderSource>(&*s.source)) replaced.push_back(f->path);
    if (s.replaced_scratch) replaced.push_back(*std::exchange(s.replaced_scratch, std::nullopt));
    s.source = std::move(source);
    s.manifest = std::move(*manifest);
    s.scratch = true;
    s.import_source = std::move(*bytes);
    s.origin = std::move(canonical);
  }
  // The import stands for the load after which the page would clean up: the scratch deck it replaced goes.
  for (const fs::path& old : replaced) remove_folder(old);
  return report;
}

Result<std::string> import_source_bytes(SharedState& state) {
  auto guard = state.lock();
  if (!guard) return std::move(guard).take_error();
  const quor::app::AppState& s = **guard;
  if (!s.import_source) return err(std::string(kNoImportedFile));
  return std::string(*s.import_source);
}

Status clear_import_source(SharedState& state) {
  auto guard = state.lock();
  if (!guard) return std::move(guard).take_error();
  (**guard).import_source.reset();
  return {};
}

}  // namespace quor::pptx_import

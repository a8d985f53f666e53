// Saving, save-as and the kept original. Every command here holds the state lock for its whole run, the
// file writes included; inside it an archive write takes the file watcher's guard, never the other way.
#include "quor/lifecycle/save.h"

#include <sys/stat.h>

#include <atomic>

#include "quor/base/time.h"
#include "quor/base/utf8.h"
#include "quor/container/replace.h"
#include "quor/deck/archive.h"
#include "quor/deck/hooks.h"
#include "quor/deck/source.h"
#include "quor/lifecycle/folders.h"
#include "text.h"

namespace quor::lifecycle {

using quor::app::AppState;
using quor::deck::ArchiveSource;
using quor::deck::FolderSource;

namespace {

std::atomic<bool> g_converting{false};

// Characters no file name should carry on any desktop the file may travel to.
constexpr std::string_view kNameUnsafe = "/\\:*?\"<>|";

constexpr std::string_view kNotAFileName = "That is not a file name";

std::string text_of(const fs::path& p) { return lossy_utf8(p.native()); }

// The path text without trailing separators and "." parts, so that its last component is what follows
// the last "/" ("talk/" and "talk/." both end in "talk").
std::string without_trailing_dots(std::string s) {
  for (;;) {
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    if (s == ".") return {};
    if (s.size() >= 2 && s.ends_with("/.")) {
      s.resize(s.size() - 1);
      continue;
    }
    return s == "/" ? std::string() : s;
  }
}

// The archive path a deck name stands for: kept when it ends in .qvnx or .qvlg, else ".qvnx" appended
// to its whole file name ("talk.txt" becomes "talk.txt.qvnx").
Result<fs::path> deck_target(const std::string& chosen) {
  if (quor::deck::is_qvlg_file(fs::path(chosen))) return fs::path(chosen);
  std::string trimmed = without_trailing_dots(chosen);
  const std::size_t slash = trimmed.rfind('/');
  const std::string_view name =
      std::string_view(trimmed).substr(slash == std::string::npos ? 0 : slash + 1);
  if (name.empty() || name == ".." || !is_utf8(name)) return err(std::string(kNotAFileName));
  return fs::path(trimmed + ".qvnx");
}

bool is_existing_dir(const fs::path& p) {
  struct stat st {};
  return !p.empty() && ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// True when `file` lies inside `folder` once both are resolved: such a folder must not be removed.
bool lies_inside(const fs::path& file, const fs::path& folder) {
  std::error_code ec;
  const fs::path f = fs::weakly_canonical(fs::absolute(file, ec), ec);
  if (ec) return true;  // unknown: keep the folder
  const fs::path d = fs::weakly_canonical(fs::absolute(folder, ec), ec);
  if (ec) return true;
  auto fi = f.begin();
  for (auto di = d.begin(); di != d.end(); ++di, ++fi) {
    if (di->empty()) continue;
    if (fi == f.end() || *fi != *di) return false;
  }
  return true;
}

}  // namespace

void mark_converting() { g_converting.store(true); }
bool converting() { return g_converting.load(); }

Status save_presentation(SharedState& state) {
  if (converting()) return {};
  auto guard = state.lock();
  if (!guard) return std::move(guard).take_error();
  auto deck = (**guard).loaded_mut();
  if (!deck) return std::move(deck).take_error();
  quor::deck::PresentationSource* source = deck->first;
  quor::deck::Manifest* manifest = deck->second;
  manifest->modified = quor::rfc3339_now();
  if (auto s = quor::deck::save_manifest_to_source(*source, *manifest); !s) return s;
  if (auto* a = std::get_if<ArchiveSource>(source)) return quor::deck::rebuild_qvlg(a->path, a->files);
  return {};
}

std::optional<std::string> suggested_file_name(std::string_view title) {
  std::string name(detail::trim_white(title));
  for (char& c : name)
    if (kNameUnsafe.find(c) != std::string_view::npos) c = ' ';
  std::string trimmed(detail::trim_white(name));
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

Result<SaveAsPlan> plan_save_as(SharedState& state) {
  auto guard = state.lock();
  if (!guard) return std::move(guard).take_error();
  const AppState& s = **guard;
  SaveAsPlan plan;
  plan.suggested_name = suggested_file_name(s.manifest ? std::string_view(s.manifest->title) : std::string_view());
  const auto* archive = s.source ? std::get_if<ArchiveSource>(&*s.source) : nullptr;
  if (archive && !s.scratch && archive->path.has_parent_path()) {
    if (fs::path parent = archive->path.parent_path(); is_existing_dir(parent)) plan.start_folder = parent;
  } else if (auto docs = documents_folder()) {
    plan.start_folder = *docs;
  }
  return plan;
}

quor::app::DialogRequest save_as_dialog_request(const SaveAsPlan& plan, const std::string& parent) {
  quor::app::DialogRequest d;
  d.kind = quor::app::DialogRequest::Kind::kSaveFile;
  d.title = "Save Presentation";
  d.filters = {{"Quorvine presentation (.qvnx)", {"qvnx"}},
               {"Quorvine presentation, older type (.qvlg)", {"qvlg"}},
               {"PowerPoint presentation (.pptx)", {"pptx"}}};
  if (plan.suggested_name) d.default_name = *plan.suggested_name + ".qvnx";
  if (plan.start_folder) d.start_folder = plan.start_folder->native();
  d.parent = parent;
  return d;
}

void remove_leftover(const fs::path& folder) { (void)remove_tree(folder); }

Result<std::optional<std::string>> finish_save_as(SharedState& state, const std::optional<std::string>& chosen) {
  auto done = finish_save_as_leaving(state, chosen);
  if (!done) return std::move(done).take_error();
  if (done->leftover) remove_leftover(*done->leftover);
  return std::move(done->answer);
}

Result<SaveAsOutcome> finish_save_as_leaving(SharedState& state, const std::optional<std::string>& chosen) {
  if (!chosen) return SaveAsOutcome{};
  if (quor::deck::is_pptx_file(fs::path(*chosen))) {
    auto guard = state.lock();
    if (!guard) return std::move(guard).take_error();
    (**guard).grant_target(fs::path(*chosen));
    return SaveAsOutcome{lossy_utf8(*chosen), std::nullopt};
  }
  auto target = deck_target(*chosen);
  if (!target) return std::move(target).take_error();
  const fs::path& path = *target;

  auto guard = state.lock();
  if (!guard) return std::move(guard).take_error();
  AppState& s = **guard;
  auto deck = s.loaded_mut();
  if (!deck) return std::move(deck).take_error();
  quor::deck::PresentationSource* source = deck->first;
  const quor::deck::Manifest* manifest = deck->second;

  // An archive deck is written from its member map: bring the map's manifest in line with the open one,
  // so the new file holds the deck as it is open now (a folder deck's writer does this itself).
  // A failed save-as puts the member back as it was.
  std::optional<std::optional<quor::deck::Member>> map_manifest;
  if (auto* a = std::get_if<ArchiveSource>(source)) {
    auto it = a->files.find("manifest.json");
    map_manifest.emplace(it == a->files.end() ? std::nullopt : std::optional<quor::deck::Member>(it->second));
    if (auto s2 = quor::deck::save_manifest_to_source(*source, *manifest); !s2) return std::move(s2).take_error();
  }
  const auto put_back = [&] {
    if (!map_manifest) return;
    auto& files = std::get<ArchiveSource>(*source).files;
    if (*map_manifest) {
      files["manifest.json"] = std::move(**map_manifest);
    } else {
      files.erase("manifest.json");
    }
  };
  // The guard is taken here, once, and the writer told so. The held-write check is not asked: holding a
  // save-as back and then reloading the file on disk would put that file in place of the unsaved deck.
  const auto write = [&] { return quor::deck::write_qvlg_from_source(path, *source, *manifest, true); };
  const auto hooks = quor::deck::watch_hooks();
  Status written = hooks && hooks->saving ? hooks->saving(text_of(path), write) : write();
  if (!written) {
    put_back();
    return std::move(written).take_error();
  }

  auto files = quor::deck::load_zip(path);
  if (!files) {
    put_back();
    return std::move(files).take_error();
  }

  std::optional<fs::path> leftover;
  if (s.scratch) {
    if (const auto* f = std::get_if<FolderSource>(source); f && !lies_inside(path, f->path)) leftover = f->path;
  }
  s.source = ArchiveSource{path, std::move(*files)};
  s.scratch = false;
  s.origin.reset();
  s.authorize_open(path.native());
  return SaveAsOutcome{text_of(path), std::move(leftover)};
}

std::string kept_copy_name(const fs::path& original) {
  const std::string trimmed = without_trailing_dots(original.native());
  const fs::path name = fs::path(trimmed).filename();
  std::string stem = name.empty() || name == ".." ? std::string() : lossy_utf8(name.stem().native());
  if (stem.empty()) stem = "presentation";
  const std::string ext = name.empty() ? std::string() : name.extension().native();
  if (ext.empty()) return stem + ".original";
  return stem + ".original." + lossy_utf8(ext.substr(1));
}

Result<quor::app::OriginSave> prepare_origin_save(SharedState& state) {
  auto guard = state.lock();
  if (!guard) return std::move(guard).take_error();
  AppState& s = **guard;
  if (!s.origin) return err("This deck was not opened from a PowerPoint file");
  const fs::path origin = *s.origin;
  quor::app::OriginSave answer;
  answer.path = text_of(origin);

  struct stat st {};
  if (::stat(origin.c_str(), &st) == 0) {
    const std::string name = kept_copy_name(origin);
    const fs::path copy = fs::path(without_trailing_dots(origin.native())).parent_path() / name;
    // Only the first save into the file keeps a copy; a link found here leads nowhere (nothing exists
    // there), which the replacement refuses.
    struct stat existing {};
    if (::stat(copy.c_str(), &existing) != 0) {
      Status kept = quor::container::replace_keeping_mode(
          copy,
          [&](quor::container::TempFile& tmp) -> Status {
            if (auto c = tmp.copy_from(origin); !c) return err("cannot write " + copy.string() + ": " + c.error());
            return {};
          },
          origin);
      if (!kept) return err("could not keep a copy of the original beside it, so nothing was written: " + kept.error());
      answer.copy = name;
    }
  }
  s.grant_target(origin);
  return answer;
}

}  // namespace quor::lifecycle

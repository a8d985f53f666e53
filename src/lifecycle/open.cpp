// Opening decks: the grant check and the install under the state lock, the reading in between without it.
#include "quor/lifecycle/open.h"

#include "quor/base/utf8.h"
#include "quor/deck/archive.h"
#include "quor/deck/hooks.h"
#include "quor/deck/manifest.h"
#include "quor/deck/source.h"

namespace quor::lifecycle {

using quor::deck::ArchiveSource;
using quor::deck::FolderSource;
using quor::deck::Manifest;
using quor::deck::PresentationInfo;
using quor::deck::PresentationSource;

// Works in three steps: check the grant under the lock, read and parse into locals without it,
// then lock again and install. Every error return comes before the first assignment to the state,
// which is why a failed load leaves the open deck alone.
Result<PresentationInfo> load_presentation(SharedState& state, const std::string& folder) {
  {
    auto guard = state.lock();
    if (!guard) return std::move(guard).take_error();
    if (auto granted = (**guard).check_open(folder); !granted) return std::move(granted).take_error();
  }
  // A large deck is read without the lock, so other commands go on meanwhile.
  const fs::path path(folder);
  // Starts empty because each branch builds a different kind: an archive is loaded whole into its
  // file map, while a folder deck keeps only its path and is read on demand.
  std::optional<PresentationSource> source;
  if (quor::deck::is_qvlg_file(path)) {
    if (const auto hooks = quor::deck::watch_hooks(); hooks && hooks->opening) hooks->opening(lossy_utf8(path.native()));
    auto files = quor::deck::load_zip(path);
    if (!files) return std::move(files).take_error();
    source.emplace(ArchiveSource{path, std::move(*files)});
  } else {
    source.emplace(FolderSource{path});
  }
  auto text = quor::deck::read_file_string(*source, "manifest.json");
  if (!text) return std::move(text).take_error();
  auto manifest = Manifest::from_json_text(*text);
  if (!manifest) return err("Invalid manifest.json: " + manifest.error());
  // Taken before the manifest is moved into the state below; afterwards the local one no longer
  // holds the deck.
  PresentationInfo info = quor::deck::presentation_info(*manifest);

  // Other commands may have changed the state since the first lock was released, so whether a
  // scratch deck is being replaced is judged only now.
  auto guard = state.lock();
  if (!guard) return std::move(guard).take_error();
  quor::app::AppState& s = **guard;
  // Must run before source and scratch are overwritten: this is the last point where the old
  // scratch folder's path is known. It is only noted here, not removed.
  if (s.scratch && s.source)
    if (const auto* f = std::get_if<quor::deck::FolderSource>(&*s.source)) s.replaced_scratch = f->path;
  s.source = std::move(source);
  s.manifest = std::move(*manifest);
  s.scratch = false;
  // A loaded deck has no PowerPoint origin, so one left from the deck before it must not show up
  // in deck_origin.
  s.origin.reset();
  return info;
}

Result<std::optional<std::string>> deck_file(SharedState& state) {
  auto guard = state.lock();
  if (!guard) return std::move(guard).take_error();
  const quor::app::AppState& s = **guard;
  // A scratch deck does have a source path, but it is a temporary folder and not a file of the
  // user's, so it is answered as none.
  if (s.scratch || !s.source) return std::optional<std::string>();
  return std::optional<std::string>(lossy_utf8(quor::deck::source_path(*s.source).native()));
}

Result<std::optional<std::string>> deck_origin(SharedState& state) {
  auto guard = state.lock();
  if (!guard) return std::move(guard).take_error();
  const quor::app::AppState& s = **guard;
  if (!s.origin) return std::optional<std::string>();
  return std::optional<std::string>(lossy_utf8(s.origin->native()));
}

quor::app::DialogRequest open_presentation_dialog_request(const std::string& parent) {
  quor::app::DialogRequest d;
  d.kind = quor::app::DialogRequest::Kind::kOpenFile;
  d.title = "Open Presentation";
  // The first filter shows all three types together; the other two narrow the same set to the
  // program's own types or to PowerPoint.
  d.filters = {{"Presentations", {"qvnx", "qvlg", "pptx"}},
               {"Quorvine Presentation", {"qvnx", "qvlg"}},
               {"PowerPoint (imported)", {"pptx"}}};
  d.parent = parent;
  return d;
}

quor::app::DialogRequest open_folder_dialog_request(const std::string& parent) {
  quor::app::DialogRequest d;
  d.kind = quor::app::DialogRequest::Kind::kOpenFolder;
  d.title = "Open Presentation Folder";
  d.parent = parent;
  return d;
}

Result<std::optional<std::string>> grant_chosen(SharedState& state, std::optional<std::string> chosen) {
  // A cancelled dialog returns before the lock is taken, and nothing is granted.
  if (!chosen) return chosen;
  auto guard = state.lock();
  if (!guard) return std::move(guard).take_error();
  (**guard).authorize_open(*chosen);
  return std::optional<std::string>(lossy_utf8(*chosen));
}

}  // namespace quor::lifecycle

// The four managed states the shell owns for the life of the process, and the folder access rule: a path
// from the page is honoured only when the user opened that very file or folder.
#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "quor/base/file.h"
#include "quor/base/result.h"
#include "quor/convert/job.h"
#include "quor/deck/manifest.h"
#include "quor/deck/source.h"
#include "quor/json/value.h"

namespace quor::app {

namespace fs = std::filesystem;

// The open deck and what the user has allowed the page to touch. Never stored or serialised. The methods
// do not lock: their callers hold the state's mutex.
struct AppState {
  // A deck is open only while both are present.
  std::optional<quor::deck::Manifest> manifest;
  std::optional<quor::deck::PresentationSource> source;
  // The whole PowerPoint file just imported, kept for the page's own package audit.
  std::optional<quor::deck::Bytes> import_source;
  // The one save target granted for a write outside the deck; one write consumes it.
  std::optional<fs::path> granted_target;
  // The PowerPoint file the open deck was imported from.
  std::optional<fs::path> origin;
  // Canonical paths only; both sets only grow.
  std::set<fs::path> export_dirs;
  std::set<fs::path> opened;
  bool scratch = false;
  // The folder of a scratch deck that a load replaced. The page asks for the cleanup only once the new
  // deck has loaded (a failed open must leave the scratch deck as it was), so the cleanup removes it then.
  std::optional<fs::path> replaced_scratch;

  // Success when the canonical form of `path` is exactly an opened file or folder; else "Invalid
  // directory {}: {}" (no canonical form) or "That presentation was not opened by you: {}" with the path
  // as given.
  Status check_open(const std::string& path) const;

  // The open deck, both parts changeable, or "No presentation loaded".
  Result<std::pair<quor::deck::PresentationSource*, quor::deck::Manifest*>> loaded_mut();

  // Record the canonical form; a path without one records nothing and reports nothing.
  void authorize_open(const std::string& path);
  void authorize_export_dir(const std::string& path);

  // Replaces any earlier grant.
  void grant_target(fs::path path) { granted_target = std::move(path); }

  // Uses up the grant when `path` names the granted target (compared component by component: doubled
  // separators, a trailing separator and "." parts do not matter, ".." does), answering the granted path;
  // otherwise "That file was not chosen in a Save As dialog" and the grant stays.
  Result<fs::path> take_granted_target(std::string_view path);
};

// The one pending browser sign-in: the loopback listener opened by the last begin_sign_in and not yet
// taken by a wait. Replacing or dropping it closes the socket, so its port refuses connections at once.
struct PendingSignIn {
  quor::UniqueFd listener{-1};
};

// The command-line conversion accepted at start-up: the job as read from its file, and where the outcome
// goes. None when the process is no conversion.
struct ConvertState {
  struct Accepted {
    quor::convert::Job job;
    fs::path outcome_path;
  };
  std::optional<Accepted> job;
};

// The sleep inhibitor held during a show.
struct StayAwake {
  bool on = false;
  // The inhibitor child process, while one runs.
  std::optional<int> inhibitor_pid;
};

// Two paths naming the same file by the rule of take_granted_target.
bool same_path_components(const fs::path& a, const fs::path& b);

}  // namespace quor::app

// The suite's shared state folder: each application's log of the documents it opened, and the preference
// file for settings that apply to the whole suite (here: whether saved documents carry the saver's name).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quor/base/result.h"

namespace quor::recent {

namespace fs = std::filesystem;

// This program's key in the suite's list of applications.
inline constexpr std::string_view kVineKey = "vine";

// One line of an application's log.
struct RecentEntry {
  std::string app;
  std::string path;
  std::string title;
  std::string opened;  // RFC 3339 in UTC, whole seconds, "Z"

  // Compact JSON with the keys app, path, title, opened in that order, no line feed.
  std::string to_line() const;
  // None when the line is not JSON or lacks one of the four string keys; other keys are ignored.
  static std::optional<RecentEntry> from_line(std::string_view line);
};

// $XDG_STATE_HOME (when absolute) or $HOME/.local/state, joined with "quorstudio"; none without either.
std::optional<fs::path> state_root();

// Appends the document to the application's log, compacting the log once it passes 200 lines. Messages:
// "Quorstudio has no state directory for recent files", "Quorstudio refused an invalid recent document",
// "the recent-file path has no parent", or the system's text.
Status record(std::string_view app, const fs::path& path, std::string_view title);

// The application's log file under a state folder.
fs::path log_path(const fs::path& root, std::string_view app);

// The preference file, or "Quorstudio has no state directory for its preferences".
Result<fs::path> suite_prefs_path();

// True unless the preference file says false.
bool name_in_documents();
bool name_in_documents_at(const fs::path& file);
Status set_name_in_documents(bool on);
Status set_name_in_documents_at(const fs::path& file, bool on);

// The file's lines, split at line feeds (a carriage return before one dropped, empty lines kept); an
// unreadable file gives none.
std::vector<std::string> lines(const fs::path& file);

// The canonical path as text, or the path as given when it has none; invalid UTF-8 replaced.
std::string canonical_string(const fs::path& path);

}  // namespace quor::recent

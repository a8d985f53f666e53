// Writing the open deck: saving where it lives, save-as into a new archive (or a PowerPoint name granted
// for the export), the copy kept of an imported PowerPoint original before it is overwritten, and the
// process-wide flag of a conversion run.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "quor/app/results.h"
#include "quor/base/result.h"
#include "quor/app/shell.h"
#include "quor/lifecycle/open.h"

namespace quor::lifecycle {

// Set once when the process was started to run a conversion job, never cleared. While it is set a save
// answers success without writing.
void mark_converting();
bool converting();

// Stamps `modified`, writes manifest.json and, for an archive deck, rewrites the archive (held, with
// deck-write-held, while an outside change to it is unanswered). Holds the lock throughout.
Status save_presentation(SharedState& state);

// What the save dialog opens with, read under the lock before the dialog is shown.
struct SaveAsPlan {
  std::optional<std::string> suggested_name;  // without the extension
  std::optional<fs::path> start_folder;
};

// The title trimmed, each of / \ : * ? " < > | made a space, trimmed again; none when nothing is left.
std::optional<std::string> suggested_file_name(std::string_view title);

Result<SaveAsPlan> plan_save_as(SharedState& state);
quor::app::DialogRequest save_as_dialog_request(const SaveAsPlan& plan, const std::string& parent);

// The save step after the dialog. None chosen: none. A .pptx name becomes the granted save target and is
// answered, nothing written. Any other name (".qvnx" appended unless it already ends in .qvnx or .qvlg)
// gets the whole open deck as a new archive, which becomes the open deck; the path is answered. The write
// is never held back by an unanswered outside change: the person chose this file to be written.
Result<std::optional<std::string>> finish_save_as(SharedState& state, const std::optional<std::string>& chosen);

// A save-as's answer, and the scratch folder the saved deck came from: the deck no longer uses it, and it is
// removed once the answer is on its way, without the lock (a scratch deck of thousands of files takes a
// while). Failing to remove it is no failure of the save.
struct SaveAsOutcome {
  std::optional<std::string> answer;
  std::optional<fs::path> leftover;
};
// finish_save_as without the removal, which is left to the caller (remove_leftover).
Result<SaveAsOutcome> finish_save_as_leaving(SharedState& state, const std::optional<std::string>& chosen);
void remove_leftover(const fs::path& folder);

// The kept copy's file name for a PowerPoint file: Talk.pptx gives Talk.original.pptx.
std::string kept_copy_name(const fs::path& original);

// Before an imported deck is written back over its PowerPoint file: keeps a copy of the file's present
// bytes beside it the first time (atomically, with the original's permission bits), then grants the file
// as the one save target.
Result<quor::app::OriginSave> prepare_origin_save(SharedState& state);

}  // namespace quor::lifecycle

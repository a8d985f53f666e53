// Opening a deck the user was granted, the open dialogs, and where the open deck lives.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "quor/app/managed.h"
#include "quor/app/state.h"
#include "quor/base/result.h"
#include "quor/deck/records.h"
#include "quor/app/shell.h"

namespace quor::lifecycle {

namespace fs = std::filesystem;

using SharedState = quor::app::Managed<quor::app::AppState>;

// Opens the deck folder or .qvnx/.qvlg archive at `folder` (checked with check_open) and makes it the open
// deck. The lock is held only for the check and the install; a failure leaves the state as it was.
Result<quor::deck::PresentationInfo> load_presentation(SharedState& state, const std::string& folder);

// The open deck's own file or folder as loaded; none for a scratch deck or with no deck open.
Result<std::optional<std::string>> deck_file(SharedState& state);

// The PowerPoint file the open deck was imported from.
Result<std::optional<std::string>> deck_origin(SharedState& state);

// The two open dialogs. `parent` is the calling window.
quor::app::DialogRequest open_presentation_dialog_request(const std::string& parent);
quor::app::DialogRequest open_folder_dialog_request(const std::string& parent);

// After an open dialog: records a chosen path as opened and answers it; a cancel answers none.
Result<std::optional<std::string>> grant_chosen(SharedState& state, std::optional<std::string> chosen);

}  // namespace quor::lifecycle

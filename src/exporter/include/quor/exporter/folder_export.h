// Exporting the open deck as a plain folder of its members. The export is built whole in a staging folder
// inside the destination, then moved in file by file with every replaced file kept aside, so a failure
// part way puts the folder back as it was. Nothing is written outside the chosen folder: every folder
// below it is opened without following links, and a link where a folder should be stops the export.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quor/app/managed.h"
#include "quor/app/shell.h"
#include "quor/app/state.h"
#include "quor/base/result.h"

namespace quor::exporter {

// The folder chooser of choose_export_folder.
quor::app::DialogRequest export_folder_request(const std::string& parent);

// What follows the chooser's answer: a chosen folder is recorded as an export folder (by its canonical
// path; one without is silently not recorded) and answered as text; none answers none.
Result<std::optional<std::string>> record_export_folder(quor::app::Managed<quor::app::AppState>& state,
                                                        std::optional<std::string> chosen);

// The generator text the exported slides carry: the producer for the application's version, or the fixed
// product name while there is no application (an empty version).
std::string folder_generator(std::string_view version);

// export_to_folder: the open deck into `destination`, which must be an export folder exactly (by
// canonical path). Holds the state for the whole export.
Status export_to_folder(quor::app::Managed<quor::app::AppState>& state, const std::string& destination,
                        std::string_view generator);

// The relative path of every entry below the folder open as `dir_fd` that is not a folder, links
// included, each folder's entries sorted by the bytes of their names and folders descended where they
// sort. `shown` names the folder in "Failed to read {}: {}".
Status collect_files(int dir_fd, const std::string& shown, const std::string& relative, std::vector<std::string>& out);

}  // namespace quor::exporter

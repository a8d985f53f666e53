// The commands that bring files into the program: a PowerPoint file as a new deck (import_pptx, with the
// imported bytes held for the page's own audit), and CSV data, pictures, 3D models and audio into the open
// deck (import_csv, import_asset, import_image).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "quor/app/dispatcher.h"
#include "quor/app/managed.h"
#include "quor/app/results.h"
#include "quor/app/state.h"
#include "quor/base/result.h"

namespace quor::pptx_import {

using SharedState = quor::app::Managed<quor::app::AppState>;

// The new deck folder's name before its 8 random characters, in the system's temporary folder.
inline constexpr std::string_view kImportPrefix = "quorvine-import-";
inline constexpr std::string_view kUntitledImport = "Imported presentation";
inline constexpr std::string_view kNoImportedFile = "There is no imported file to read";

// The import of the PowerPoint file at `path` (one the person opened) into a new scratch deck that
// becomes the open deck. The state is locked only to check the path and to install the deck; the file is
// read, converted and written without the lock. A failure leaves the state as it was and removes the new
// folder; after a success the scratch deck the import replaced is removed.
Result<quor::app::ImportReport> import_pptx_from(SharedState& state, const std::string& path);

// The bytes of the file just imported (a copy; they stay held), or kNoImportedFile.
Result<std::string> import_source_bytes(SharedState& state);
Status clear_import_source(SharedState& state);

// The deck title of an imported file: the stem of the path as given, else kUntitledImport.
std::string import_title(std::string_view path);

// import_pptx, import_source_bytes, clear_import_source, import_csv, import_asset and import_image.
void register_import_commands(quor::app::Dispatcher& d);

}  // namespace quor::pptx_import

// Folders the program makes for itself: the system's temporary folder, private folders made fresh (never
// an existing one adopted), removal of a whole tree that never follows a link, and the user's documents
// folder that save dialogs start in.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "quor/base/result.h"

namespace quor::lifecycle {

namespace fs = std::filesystem;

// TMPDIR when it is set and not empty, else "/tmp".
fs::path temp_root();

// Makes the new folder `parent` / (`prefix` + 8 random characters) with mode 0700, creating missing
// parents of `parent` first. A name that is already taken is never adopted: another one is drawn. The
// error is the system's text alone ("Permission denied (os error 13)"); callers put their words first.
Result<fs::path> make_private_dir(const fs::path& parent, std::string_view prefix);

// Removes `path` with everything under it. A symbolic link met anywhere, `path` itself included, is
// removed as a link; what it points to is never touched. A path that is already gone is no error. The
// error is the system's text alone.
Status remove_tree(const fs::path& path);

// The documents folder of the desktop's user-folder settings (XDG_DOCUMENTS_DIR in user-dirs.dirs), else
// ~/Documents; only when it is an existing directory.
std::optional<fs::path> documents_folder();

}  // namespace quor::lifecycle

// Showing a file in the desktop's file manager, selected where the file manager can: an ordered list of
// desktop programs to try, and one sentence when none of them worked.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "quor/base/result.h"

namespace quor::platform::reveal {

struct Plan {
  std::string program;
  std::vector<std::string> args;
};

// FileManager1.ShowItems over the session bus through gdbus, then xdg-open on the holding folder.
std::vector<Plan> plans(const std::filesystem::path& path);

// "file://" and the path's bytes, each byte outside A-Z a-z 0-9 - . / _ ~ written as %XX (upper case). The
// bytes are taken as they are, so a path that is not UTF-8 still names its file.
std::string file_uri(const std::filesystem::path& path);

// Answers whether a plan worked.
using Runner = std::function<bool(const Plan&)>;

// "The file's location is not known." (not absolute), "The file is no longer there." (no metadata), "The
// folder could not be opened ({} did not run)." with the last plan's program.
Status reveal_with(const std::filesystem::path& path, const Runner& runner);

// reveal_with this platform's plans, each run quietly and waited for.
Status reveal(const std::filesystem::path& path);

}  // namespace quor::platform::reveal

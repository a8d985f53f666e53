// What the sign-in library needs of the application handle: its version and its configuration folder.
#pragma once

#include <optional>
#include <string>

namespace quor::signin {

struct App {
  // The application's package version, a semantic version ("0.8.1").
  std::string version;
  // The user's configuration folder of this application (not yet created), or none with the reason.
  std::optional<std::string> config_dir;
  std::string config_dir_error;
};

}  // namespace quor::signin

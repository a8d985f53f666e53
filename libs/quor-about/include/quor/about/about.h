// How every application of the suite describes itself: the About record (the name and version it is given
// plus facts fixed when the program was built) and the producer text stamped into the files it writes.
#pragma once

#include <string>
#include <string_view>

namespace quor::about {

struct About {
  std::string app;
  std::string version;
  std::string suite_version;
  std::string release;      // empty for a development build
  std::string build;        // empty when none was recorded
  std::string commit;
  std::string commit_date;  // RFC 3339; empty when not recorded
  bool modified = false;
  std::string git_state;    // begins "git failed" when the revision facts could not be had
  std::string built;        // RFC 3339 in UTC, "Z"
  std::string target;       // x86_64-unknown-linux-gnu
  std::string profile;      // "release" for shipped builds
  std::string shell_version;
};

// The three arguments, and every other field from the build. Never fails.
About about(std::string_view name, std::string_view version, std::string_view shell_version);

// "Quorstudio {name} {version}", "Quorstudio {name}" or "Quorstudio", from the cleaned inputs: the family
// prefix "Quor" before a capital letter dropped, only ASCII letters and digits of the name, only ASCII
// letters, digits, ".", "+" and "-" of the version.
std::string producer(std::string_view name, std::string_view version);

}  // namespace quor::about

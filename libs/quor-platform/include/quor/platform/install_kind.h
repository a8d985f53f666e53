// How this copy of the program was installed: whether a system package manager owns it, and whether it may
// replace its own file. Both read the environment and the file system through seams the tests fill.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace quor::platform {

struct InstallFacts {
  // The value of an environment variable, or none when it is not set.
  std::function<std::optional<std::string>(const char* name)> env;
  // Whether anything (file, folder, link) exists at a path.
  std::function<bool(const std::string& path)> exists;
  // The running executable's path, or none when it cannot be found.
  std::function<std::optional<std::string>()> executable;
};

// The real environment, file system and /proc/self/exe.
InstallFacts system_facts();

// True when QUORSTUDIO_PACKAGE_MANAGED, trimmed of white space, is exactly "1", or when one of the marker
// files /usr/share/quorstudio/package-managed and /etc/quorstudio/package-managed exists.
bool package_managed(const InstallFacts& facts = system_facts());

// True when APPIMAGE is set (to anything); otherwise true when the executable's path does not lie under
// /usr, compared component by component; false when the executable cannot be found.
bool can_update_in_place(const InstallFacts& facts = system_facts());

// The file an update replaces: the one APPIMAGE names when it is set and not empty, else the running
// executable; none when neither is known.
std::optional<std::string> update_target(const InstallFacts& facts = system_facts());

}  // namespace quor::platform

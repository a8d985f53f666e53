// Who owns this copy, and whether it may replace itself: the environment and files given by the test.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "quor/platform/install_kind.h"

namespace quor::platform {
namespace {

// Builds InstallFacts from a map, a set and an optional path, so the rules run without touching
// the real environment or disk. Each test turns a table row into such facts and compares the
// answers. The functions hold copies of their data, because they are called after this function's
// parameters are gone.
InstallFacts facts(std::map<std::string, std::string> env, std::set<std::string> files,
                   std::optional<std::string> exe) {
  InstallFacts f;
  f.env = [env](const char* name) -> std::optional<std::string> {
    const auto it = env.find(name);
    if (it == env.end()) return std::nullopt;
    return it->second;
  };
  f.exists = [files](const std::string& p) { return files.count(p) > 0; };
  f.executable = [exe] { return exe; };
  return f;
}

TEST(InstallKind, PackageManaged) {
  // An unset variable and an empty one are separate rows. The /etc row sets the variable to "0" to
  // show that a value other than "1" does not overrule a marker file.
  struct Case {
    const char* name;
    std::optional<std::string> variable;
    std::set<std::string> files;
    bool managed;
  };
  const Case cases[] = {
      {"exactly 1", "1", {}, true},
      {"1 with white space around it", " 1 ", {}, true},
      {"1 with a tab and a line feed", "\t1\n", {}, true},
      {"true", "true", {}, false},
      {"yes", "yes", {}, false},
      {"01", "01", {}, false},
      {"1 1", "1 1", {}, false},
      {"empty", "", {}, false},
      {"unset", std::nullopt, {}, false},
      {"the shared marker", std::nullopt, {"/usr/share/quorstudio/package-managed"}, true},
      {"the /etc marker", "0", {"/etc/quorstudio/package-managed"}, true},
      {"another file", std::nullopt, {"/usr/share/quorstudio/managed"}, false},
  };
  for (const auto& c : cases) {
    std::map<std::string, std::string> env;
    // An unset variable must stay out of the map, since an entry with empty text would count as
    // present.
    if (c.variable) env["QUORSTUDIO_PACKAGE_MANAGED"] = *c.variable;
    EXPECT_EQ(package_managed(facts(env, c.files, "/opt/vine/quorvine")), c.managed) << c.name;
  }
}

TEST(InstallKind, CanUpdateInPlaceAndWhatIsReplaced) {
  // The target is answered even where in_place is false, and it is the path as given:
  // /opt/../usr/bin/quorvine keeps its dots although it is normalised for the /usr check. With
  // APPIMAGE set but empty, updating in place is allowed and the target falls back to the
  // executable.
  struct Case {
    const char* name;
    std::optional<std::string> appimage;
    std::optional<std::string> exe;
    bool in_place;
    std::optional<std::string> target;
  };
  const Case cases[] = {
      {"a copy in the home folder", std::nullopt, "/home/ada/vine/quorvine", true, "/home/ada/vine/quorvine"},
      {"/usr/bin", std::nullopt, "/usr/bin/quorvine", false, "/usr/bin/quorvine"},
      {"/usr/local lies under /usr", std::nullopt, "/usr/local/bin/quorvine", false, "/usr/local/bin/quorvine"},
      {"/usrlocal does not", std::nullopt, "/usrlocal/bin/quorvine", true, "/usrlocal/bin/quorvine"},
      {"/usr reached through dots", std::nullopt, "/opt/../usr/bin/quorvine", false, "/opt/../usr/bin/quorvine"},
      {"an AppImage mounted under /usr", "/home/ada/Vine.AppImage", "/usr/lib/mnt/quorvine", true,
       "/home/ada/Vine.AppImage"},
      {"APPIMAGE set but empty", "", "/usr/bin/quorvine", true, "/usr/bin/quorvine"},
      {"no executable", std::nullopt, std::nullopt, false, std::nullopt},
  };
  for (const auto& c : cases) {
    std::map<std::string, std::string> env;
    if (c.appimage) env["APPIMAGE"] = *c.appimage;
    // No files are needed, because neither function called below asks whether a path exists.
    const auto f = facts(env, {}, c.exe);
    EXPECT_EQ(can_update_in_place(f), c.in_place) << c.name;
    EXPECT_EQ(update_target(f), c.target) << c.name;
  }
}

}  // namespace
}  // namespace quor::platform

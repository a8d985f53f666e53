// The backend choice over a table of environments, and the one call that really sets the variable.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "quor/platform/backend.h"

namespace {

// Tests the backend choice at three levels: matching a desktop list, deciding from a set of
// variables, and writing the result to the process environment. The first two are table-driven and
// touch no real variables, because the list arrives as a string and the environment as a map
// behind a lookup lambda. The last works on the process's real environment, so the order of its
// steps matters.
TEST(KeepsWayland, MatchesWholeTrimmedPiecesInAnyCase) {
  struct Case {
    const char* desktop;
    bool keeps;
  } cases[] = {
      {"GNOME", true},          {"gnome", true},          {" gnome ", true},
      {"ubuntu:GNOME", true},   {"Pantheon", true},       {"Unity", true},
      {"QUOR", true},           {"KDE", false},           {"GNOME-Flashback", false},
      {"X-Cinnamon", false},    {"", false},              {"::", false},
      {"KDE::gnome", true},     {"\tPANTHEON\n", true},   {"GNOMEE", false},
  };
  for (const auto& c : cases) EXPECT_EQ(quor::platform::keeps_wayland(c.desktop), c.keeps) << '"' << c.desktop << '"';
}

TEST(PreferredBackend, ChoosesX11OnlyForWaylandWithXWaylandOnAFramingDesktop) {
  using Env = std::map<std::string, std::string>;
  const Env both = {{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":0"}};
  // Overlays extra on a copy of both, replacing equal keys. It can add or change a variable but
  // not remove one, so the rows without DISPLAY or WAYLAND_DISPLAY spell out their whole map.
  const auto with = [&](Env extra) {
    Env e = both;
    for (auto& [k, v] : extra) e[k] = v;
    return e;
  };
  struct Case {
    const char* what;
    Env env;
    std::optional<std::string> want;
  } cases[] = {
      {"user's wayland kept", with({{"GDK_BACKEND", "wayland"}, {"XDG_CURRENT_DESKTOP", "KDE"}}), std::nullopt},
      {"empty GDK_BACKEND is present", with({{"GDK_BACKEND", ""}, {"XDG_CURRENT_DESKTOP", "KDE"}}), std::nullopt},
      {"KDE under Wayland", with({{"XDG_CURRENT_DESKTOP", "KDE"}}), "x11"},
      {"ubuntu:GNOME keeps", with({{"XDG_CURRENT_DESKTOP", "ubuntu:GNOME"}}), std::nullopt},
      {"blank-padded gnome keeps", with({{"XDG_CURRENT_DESKTOP", " gnome "}}), std::nullopt},
      {"Pantheon keeps", with({{"XDG_CURRENT_DESKTOP", "Pantheon"}}), std::nullopt},
      {"no desktop named", both, "x11"},
      {"desktop not UTF-8 counts as empty", with({{"XDG_CURRENT_DESKTOP", "GNOME\xFF"}}), "x11"},
      {"empty WAYLAND_DISPLAY is present", {{"WAYLAND_DISPLAY", ""}, {"DISPLAY", ":0"}}, "x11"},
      {"no XWayland", {{"WAYLAND_DISPLAY", "wayland-0"}, {"XDG_CURRENT_DESKTOP", "KDE"}}, std::nullopt},
      {"plain X11", {{"DISPLAY", ":0"}, {"XDG_CURRENT_DESKTOP", "KDE"}}, std::nullopt},
  };
  for (const auto& c : cases) {
    // An absent key gives nullopt while a key holding "" gives an empty string; the rows about
    // empty but present variables depend on that difference.
    const auto lookup = [&](const char* name) -> std::optional<std::string> {
      auto it = c.env.find(name);
      if (it == c.env.end()) return std::nullopt;
      return it->second;
    };
    EXPECT_EQ(quor::platform::preferred_backend(lookup), c.want) << c.what;
  }
}

TEST(PreferServerSideDecorations, SetsTheProcessEnvironment) {
  // A value inherited from the shell running the test would count as the user's choice, and
  // nothing would be written.
  unsetenv("GDK_BACKEND");
  setenv("WAYLAND_DISPLAY", "wayland-0", 1);
  setenv("DISPLAY", ":0", 1);
  setenv("XDG_CURRENT_DESKTOP", "KDE", 1);
  quor::platform::prefer_server_side_decorations();
  ASSERT_NE(std::getenv("GDK_BACKEND"), nullptr);
  EXPECT_STREQ(std::getenv("GDK_BACKEND"), "x11");

  // A second start in the same environment keeps what is there.
  setenv("GDK_BACKEND", "wayland", 1);
  // The function's own setenv overwrites, so "wayland" survives only because preferred_backend
  // returns nullopt once GDK_BACKEND exists.
  quor::platform::prefer_server_side_decorations();
  EXPECT_STREQ(std::getenv("GDK_BACKEND"), "wayland");
}

}  // namespace

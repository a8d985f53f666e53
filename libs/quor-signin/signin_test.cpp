// The settings file on disk, the window's key rules, and the saver name from its sources.
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <thread>

#include <gtest/gtest.h>

#include "quor/recent/recent.h"
#include "quor/signin/saver.h"
#include "quor/signin/settings.h"

namespace quor::signin {
namespace {

namespace fs = std::filesystem;
using quor::json::Value;

struct Folder {
  fs::path path;
  Folder() {
    char tmpl[] = "/tmp/quor-signin-XXXXXX";
    path = fs::canonical(::mkdtemp(tmpl));
  }
  ~Folder() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

struct Env {
  std::vector<std::pair<std::string, std::optional<std::string>>> saved;
  void set(const char* name, const char* value) {
    const char* old = std::getenv(name);
    saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~Env() {
    for (auto it = saved.rbegin(); it != saved.rend(); ++it) {
      if (it->second) {
        ::setenv(it->first.c_str(), it->second->c_str(), 1);
      } else {
        ::unsetenv(it->first.c_str());
      }
    }
  }
};

std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_text(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

mode_t mode_of(const fs::path& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  return st.st_mode & 07777;
}

TEST(SettingsKeys, WhatAWindowMayReadAndWrite) {
  const std::string ui64 = "ui." + std::string(64, 'a');
  const std::string ui65 = "ui." + std::string(65, 'a');
  struct Case {
    std::string key;
    bool read, write;
  };
  const std::vector<Case> cases = {
      {"uiTheme", true, true},      {"titlebar", true, true},    {"viewPrefs", true, true},
      {"accountSite", true, false}, {"accountName", true, true}, {"accountCache", true, true},
      {"accountState", true, true}, {"accountToken", false, false},
      {"ui.x", true, true},         {ui64, true, true},          {"ui.a-b_c.9", true, true},
      {"ui.", false, false},        {ui65, false, false},        {"ui.a b", false, false},
      {"UI.x", false, false},       {"uitheme", false, false},   {"other", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(settings::window_may_read(c.key), c.read) << c.key;
    EXPECT_EQ(settings::window_may_write(c.key), c.write) << c.key;
  }
}

TEST(Settings, WindowsAreRefusedWhatTheyMayNotTouchAndTheFileStays) {
  Folder dir;
  const App app{"0.8.1", (dir.path / "config" / "dev.quorvine.viewer").string(), ""};
  const fs::path file = dir.path / "config" / "dev.quorvine.viewer" / "settings.json";
  ASSERT_TRUE(settings::set(app, "accountToken", "secret"));
  ASSERT_TRUE(settings::set(app, "accountSite", "https://example.test"));
  const std::string before = read_text(file);

  Status refused = settings::window_set(app, "accountToken", "other");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "That setting is not available to the window.");
  auto hidden = settings::window_get(app, "accountToken");
  ASSERT_FALSE(hidden);
  EXPECT_EQ(hidden.error(), "That setting is not available to the window.");
  EXPECT_FALSE(settings::window_set(app, "accountSite", "https://elsewhere.test"));
  EXPECT_EQ(read_text(file), before);

  auto site = settings::window_get(app, "accountSite");
  ASSERT_TRUE(site);
  EXPECT_EQ(*site, "https://example.test");
  auto missing = settings::window_get(app, "uiTheme");
  ASSERT_TRUE(missing);
  EXPECT_TRUE(missing->is_null());
}

TEST(Settings, WritesTheWholeObjectSortedPrivateAndKeepsUnknownKeys) {
  Folder dir;
  const fs::path file = dir.path / "settings.json";
  write_text(file, R"({"zKeep":{"a":1},"uiTheme":"light"})");
  ::chmod(file.c_str(), 0644);
  ASSERT_TRUE(settings::set_at(file, "titlebar", "integrated"));
  EXPECT_EQ(read_text(file), "{\n  \"titlebar\": \"integrated\",\n  \"uiTheme\": \"light\",\n  \"zKeep\": {\n    \"a\": 1\n  }\n}");
  EXPECT_EQ(mode_of(file), 0600u);
  ASSERT_TRUE(settings::set_at(file, "uiTheme", Value()));
  EXPECT_EQ(settings::read_at(file), Value::parse(R"({"titlebar":"integrated","zKeep":{"a":1}})"));
  // No temporary file is left beside it.
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path)) ++files;
  EXPECT_EQ(files, 1u);
}

TEST(Settings, WhatIsNoObjectReadsAsEmptyAndIsReplaced) {
  Folder dir;
  const fs::path file = dir.path / "settings.json";
  for (const char* text : {"[1,2]", "not json", "\"text\"", ""}) {
    write_text(file, text);
    EXPECT_EQ(settings::read_at(file), Value::object()) << text;
    ASSERT_TRUE(settings::set_at(file, "ui.k", 5));
    EXPECT_EQ(settings::read_at(file), Value::parse(R"({"ui.k":5})")) << text;
  }
  EXPECT_EQ(settings::read_at(dir.path / "missing.json"), Value::object());
}

TEST(Settings, WritesFromTwoThreadsBothLand) {
  Folder dir;
  const fs::path file = dir.path / "settings.json";
  auto writer = [&](const char* prefix) {
    for (int i = 0; i < 40; ++i) ASSERT_TRUE(settings::set_at(file, std::string(prefix) + std::to_string(i), i));
  };
  std::thread a(writer, "ui.a"), b(writer, "ui.b");
  a.join();
  b.join();
  EXPECT_EQ(settings::read_at(file).size(), 80u);
}

TEST(Settings, ThePathIsMadeOrItsFailureSaid) {
  Folder dir;
  auto none = settings::settings_path(App{"0.8.1", std::nullopt, "neither XDG_CONFIG_HOME nor HOME is set"});
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), "Failed to resolve app config dir: neither XDG_CONFIG_HOME nor HOME is set");
  write_text(dir.path / "blocker", "a file where a folder must go");
  auto blocked = settings::settings_path(App{"0.8.1", (dir.path / "blocker" / "app").string(), ""});
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error().rfind("Failed to create app config dir: ", 0), 0u) << blocked.error();
  auto made = settings::settings_path(App{"0.8.1", (dir.path / "a" / "b").string(), ""});
  ASSERT_TRUE(made);
  EXPECT_EQ(*made, dir.path / "a" / "b" / "settings.json");
  EXPECT_TRUE(fs::is_directory(dir.path / "a" / "b"));
}

TEST(Saver, CleanName) {
  const std::string long_name(300, 'x');
  const std::string cut_on_space = std::string(254, 'a') + " b";
  struct Case {
    std::string in;
    std::optional<std::string> out;
  };
  const std::vector<Case> cases = {
      {"Ada Lovelace", "Ada Lovelace"},
      {"  Ada\t\n  Lovelace \r\n", "Ada Lovelace"},
      {"Ada\u00a0\u2003Lovelace", "Ada Lovelace"},
      {"Ada\x01\x7fLovelace", "Ada Lovelace"},
      {"Zoë\u0085Ünal", "Zoë Ünal"},
      {long_name, std::string(255, 'x')},
      {cut_on_space, std::string(254, 'a')},
      {" \t\u3000", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(saver::clean_name(c.in), c.out) << c.in;
}

TEST(Saver, AccountNameFromTheSettings) {
  struct Case {
    const char* settings;
    std::optional<std::string> name;
  };
  const std::vector<Case> cases = {
      {R"({"accountName":"  Ada  "})", "Ada"},
      {R"({"accountName":" ","accountState":{"name":" ","username":" ada.l@example.test "}})", "ada.l"},
      {R"({"accountName":5,"accountState":{"name":"Ada L"}})", "Ada L"},
      {R"({"accountState":{"username":"@example.test"}})", std::nullopt},
      {R"({"accountState":"Ada"})", std::nullopt},
      {R"({})", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(settings::cached_account_name_in(Value::parse(c.settings)), c.name) << c.settings;
}

TEST(Saver, FullNameInTheUserDatabase) {
  const std::string passwd =
      "# comment:x:0:0:Not this:/:/bin/sh\n"
      "short:x:1\n"
      "ada:x:1000:1000:Ada Lovelace,Room 1,555-0100:/home/ada:/bin/bash\r\n"
      "ada:x:1001:1001:Second line:/home/ada2:/bin/sh\n"
      "bob:x:1002:1002::/home/bob:/bin/sh\n"
      "cy:x:1003:1003:  Cy  :/home/cy:/bin/sh";
  struct Case {
    const char* login;
    std::optional<std::string> name;
  };
  const std::vector<Case> cases = {
      {"ada", "Ada Lovelace"}, {"bob", std::nullopt}, {"cy", "Cy"}, {"short", std::nullopt}, {"nobody", std::nullopt},
      {"# comment", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(saver::full_name_in_passwd(passwd, c.login), c.name) << c.login;
}

TEST(Saver, TheComputerAccountFromTheEnvironment) {
  Folder dir;
  write_text(dir.path / "passwd", "ada:x:1000:1000:Ada Lovelace,,,:/home/ada:/bin/sh\nbob:x:1:1::/:/bin/sh\n");
  struct Case {
    const char *user, *logname, *username;
    std::optional<std::string> name;
  };
  const std::vector<Case> cases = {
      {"ada", nullptr, nullptr, "Ada Lovelace"},
      {"bob", nullptr, nullptr, "bob"},
      {nullptr, " bob ", "ada", "bob"},
      {"   ", "ada", nullptr, std::nullopt},
      {nullptr, nullptr, "carol", "carol"},
      {nullptr, nullptr, nullptr, std::nullopt},
  };
  for (const auto& c : cases) {
    Env env;
    env.set("USER", c.user);
    env.set("LOGNAME", c.logname);
    env.set("USERNAME", c.username);
    EXPECT_EQ(saver::current_from(dir.path / "passwd"), c.name) << (c.user ? c.user : "-");
  }
}

TEST(Identity, ThePreferenceDecidesTheSaverAndThePreviewShowsItAnyway) {
  Folder dir;
  Env env;
  env.set("XDG_STATE_HOME", (dir.path / "state").c_str());
  const App app{"0.8.1", (dir.path / "config").string(), ""};
  ASSERT_TRUE(settings::set(app, "accountName", "Ada\t\tLovelace"));

  auto stamps = identity::for_save(app, "Vine");
  EXPECT_EQ(stamps.producer, "Quorstudio Vine 0.8.1");
  EXPECT_EQ(stamps.saver, "Ada Lovelace");

  ASSERT_TRUE(identity::name_in_documents_set(false));
  EXPECT_FALSE(identity::name_in_documents_get());
  stamps = identity::for_save(app, "Vine");
  EXPECT_EQ(stamps.saver, std::nullopt);
  EXPECT_EQ(identity::name_in_documents_preview(app), "Ada Lovelace");
  EXPECT_EQ(saver::saver_name(false, "Ada"), std::nullopt);
}

}  // namespace
}  // namespace quor::signin

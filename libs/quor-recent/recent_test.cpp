// The suite log and preferences on real folders, with the environment set per case.
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "quor/recent/recent.h"

namespace quor::recent {
namespace {

// A temporary folder that lives as long as the test. Its path is canonical because record() stores
// canonical paths, and a linked /tmp would otherwise make the comparisons fail.
struct Folder {
  fs::path path;
  Folder() {
    // mkdtemp writes the final name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/quor-recent-XXXXXX";
    path = fs::canonical(::mkdtemp(tmpl));
  }
  ~Folder() {
    // With an error code remove_all reports failure without throwing a filesystem error out of the
    // destructor.
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

// Sets (or, with null, unsets) the variables for one test and puts them back after.
struct Env {
  std::vector<std::pair<std::string, std::optional<std::string>>> saved;
  void set(const char* name, const char* value) {
    const char* old = std::getenv(name);
    // The old value is copied before the change, since setenv and unsetenv may invalidate the
    // pointer getenv returned.
    saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~Env() {
    // Undone in reverse, so a variable set twice ends with its first value: from 1 to 2 to 3 saves
    // 1 and 2, then restores 2 and last 1.
    for (auto it = saved.rbegin(); it != saved.rend(); ++it) {
      if (it->second) {
        ::setenv(it->first.c_str(), it->second->c_str(), 1);
      } else {
        ::unsetenv(it->first.c_str());
      }
    }
  }
};

// A missing file reads as an empty string.
std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The stream is a temporary, closed at the end of its statement, so the text is in the file before
// the caller goes on.
void write(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

TEST(StateRoot, FollowsTheVariables) {
  Folder home;
  struct Case {
    const char* xdg;
    bool home;
    // None means that state_root() must find no folder.
    std::optional<std::string> root;
  };
  const std::vector<Case> cases = {
      {"/xdg/state", true, "/xdg/state/quorstudio"},
      {nullptr, true, home.path.string() + "/.local/state/quorstudio"},
      {"", true, home.path.string() + "/.local/state/quorstudio"},
      {"relative/state", true, home.path.string() + "/.local/state/quorstudio"},
      {"/xdg/state", false, "/xdg/state/quorstudio"},
      {nullptr, false, std::nullopt},
  };
  for (const auto& c : cases) {
    // Made inside the loop, so the variables are restored before the next case begins.
    Env env;
    env.set("XDG_STATE_HOME", c.xdg);
    env.set("HOME", c.home ? home.path.c_str() : nullptr);
    auto got = state_root();
    EXPECT_EQ(got ? std::optional<std::string>(got->string()) : std::nullopt, c.root) << (c.xdg ? c.xdg : "(unset)");
  }
}

TEST(Record, WritesOneLinePerDeckIntoThisProgramsLog) {
  Folder home;
  Env env;
  env.set("XDG_STATE_HOME", nullptr);
  env.set("HOME", home.path.c_str());
  // The document must exist, because record() refuses a path that is not a regular file.
  write(home.path / "decks" / "Talk.qvnx", "x");
  fs::create_symlink(home.path / "decks" / "Talk.qvnx", home.path / "link.qvnx");

  // Recorded through the link with blanks around the title: the log must hold the link's target
  // and the trimmed title.
  ASSERT_TRUE(record(kVineKey, home.path / "link.qvnx", "  My talk \t"));
  const auto log = home.path / ".local/state/quorstudio/recent/vine.jsonl";
  const auto got = lines(log);
  ASSERT_EQ(got.size(), 1u);
  // Checked on the raw text, since lines() gives the same result with or without the final line
  // feed.
  EXPECT_EQ(read(log).back(), '\n');
  auto e = RecentEntry::from_line(got[0]);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->app, "vine");
  EXPECT_EQ(e->path, (home.path / "decks" / "Talk.qvnx").string());
  EXPECT_EQ(e->title, "My talk");
  EXPECT_EQ(e->opened.size(), 20u);
  EXPECT_EQ(e->opened.back(), 'Z');
  // The key order is checked on the raw line because from_line() accepts the keys in any order.
  EXPECT_EQ(got[0].rfind("{\"app\":\"vine\",\"path\":", 0), 0u);
}

TEST(Record, RefusesWhatItMustNotRecord) {
  Folder home;
  fs::create_directories(home.path / "Deck folder");
  write(home.path / "a.qvnx", "x");
  struct Case {
    std::string app;
    fs::path path;
    bool state;
    std::string message;
  };
  // In turn: a folder where a file is wanted, an unknown application, a missing file, and no
  // variable to find the state folder with.
  const std::vector<Case> cases = {
      {"vine", home.path / "Deck folder", true, "Quorstudio refused an invalid recent document"},
      {"nobody", home.path / "a.qvnx", true, "Quorstudio refused an invalid recent document"},
      {"vine", home.path / "missing.qvnx", true, "Quorstudio refused an invalid recent document"},
      {"vine", home.path / "a.qvnx", false, "Quorstudio has no state directory for recent files"},
  };
  for (const auto& c : cases) {
    Env env;
    env.set("XDG_STATE_HOME", nullptr);
    env.set("HOME", c.state ? home.path.c_str() : nullptr);
    Status s = record(c.app, c.path, "t");
    ASSERT_FALSE(s) << c.path;
    EXPECT_EQ(s.error(), c.message);
  }
  // The refusals come before the log is opened, so not even an empty file may be left behind.
  EXPECT_FALSE(fs::exists(home.path / ".local/state/quorstudio/recent/vine.jsonl"));
}

TEST(Record, ThePastTwoHundredthLineCompactsTheLog) {
  Folder home;
  Env env;
  env.set("XDG_STATE_HOME", (home.path / "state").c_str());
  for (int i = 0; i < 60; ++i) write(home.path / ("d" + std::to_string(i) + ".qvnx"), "x");
  const auto log = log_path(home.path / "state" / "quorstudio", kVineKey);
  // 199 lines of which some do not parse, then records of 60 decks, the first ones again at the end.
  std::string text;
  // 150 unreadable lines and 49 records, d0 to d48, make 199. The next record() brings the log to
  // 200, which is still within the limit, and the one after to 201, which compacts it.
  for (int i = 0; i < 150; ++i) text += "not json\n";
  for (int i = 0; i < 49; ++i)
    text += RecentEntry{"vine", (home.path / ("d" + std::to_string(i % 60) + ".qvnx")).string(), "old", "2020-01-01T00:00:00Z"}.to_line() + "\n";
  write(log, text);
  ASSERT_TRUE(record(kVineKey, home.path / "d59.qvnx", "t59"));
  EXPECT_EQ(lines(log).size(), 200u);  // not yet
  ASSERT_TRUE(record(kVineKey, home.path / "d0.qvnx", "again"));

  auto got = lines(log);
  // Going back from the end, compaction takes d0 "again", d59, then d48 down to d1: 2 + 48 = 50.
  // It stops there, before the old d0 record and the unreadable lines.
  ASSERT_EQ(got.size(), 50u);
  std::set<std::string> paths;
  for (const auto& l : got) {
    auto e = RecentEntry::from_line(l);
    ASSERT_TRUE(e) << l;
    EXPECT_TRUE(paths.insert(e->path).second) << "twice: " << e->path;
  }
  // Newest last, each document with its newest record.
  auto last = RecentEntry::from_line(got.back());
  EXPECT_EQ(last->path, (home.path / "d0.qvnx").string());
  EXPECT_EQ(last->title, "again");
  // The record made just before the last one keeps its place, which shows that the order survived
  // the two reversals.
  EXPECT_EQ(RecentEntry::from_line(got[got.size() - 2])->title, "t59");
}

TEST(Lines, SplitsAtLineFeeds) {
  Folder dir;
  write(dir.path / "f", "a\r\nb\n\nc\r");
  // The carriage return before a line feed is dropped, the empty line stays, and the last "\r" is
  // kept because no line feed follows it.
  EXPECT_EQ(lines(dir.path / "f"), (std::vector<std::string>{"a", "b", "", "c\r"}));
  EXPECT_TRUE(lines(dir.path / "missing").empty());
  // One line lacks "opened", one has a number for its title, and the last has an extra key, which
  // does no harm.
  EXPECT_FALSE(RecentEntry::from_line(R"({"app":"vine","path":"/p","title":"t"})"));
  EXPECT_FALSE(RecentEntry::from_line(R"({"app":"vine","path":"/p","title":5,"opened":"x"})"));
  EXPECT_TRUE(RecentEntry::from_line(R"({"app":"vine","path":"/p","title":"t","opened":"x","more":1})"));
}

TEST(Preference, ReadsTrueUnlessTheFileSaysFalse) {
  Folder dir;
  const auto file = dir.path / "prefs.json";
  struct Case {
    std::optional<std::string> text;
    bool on;
  };
  const std::vector<Case> cases = {
      {std::nullopt, true},
      {"not json", true},
      {"[false]", true},
      {"{}", true},
      {R"({"nameInDocuments":"false"})", true},
      {R"({"nameInDocuments":false})", false},
      {R"({"nameInDocuments":true})", true},
  };
  for (const auto& c : cases) {
    // Clears the previous case's file, so the case without text really runs with no file.
    fs::remove(file);
    if (c.text) write(file, *c.text);
    EXPECT_EQ(name_in_documents_at(file), c.on) << c.text.value_or("(none)");
  }
}

TEST(Preference, WritingKeepsOtherKeysAndReplacesWhatIsNoObject) {
  Folder dir;
  const auto file = dir.path / "state" / "prefs.json";
  write(file, R"({"zeta":1,"alpha":{"x":true}})");
  ASSERT_TRUE(set_name_in_documents_at(file, false));
  // The keys come back sorted, so "zeta" is last although it was written first. The text ends at
  // the brace, with no line feed.
  EXPECT_EQ(read(file), "{\n  \"alpha\": {\n    \"x\": true\n  },\n  \"nameInDocuments\": false,\n  \"zeta\": 1\n}");
  EXPECT_FALSE(name_in_documents_at(file));

  // An array has no keys to keep, so the new object replaces it whole.
  write(file, "[1,2]");
  ASSERT_TRUE(set_name_in_documents_at(file, true));
  EXPECT_EQ(read(file), "{\n  \"nameInDocuments\": true\n}");

  // No folder yet: made.
  ASSERT_TRUE(set_name_in_documents_at(dir.path / "new" / "deeper" / "prefs.json", false));
  EXPECT_FALSE(name_in_documents_at(dir.path / "new" / "deeper" / "prefs.json"));

  Env env;
  env.set("XDG_STATE_HOME", nullptr);
  env.set("HOME", nullptr);
  // With no state folder, reading falls back to true, while writing below has to report the error.
  EXPECT_TRUE(name_in_documents());
  Status s = set_name_in_documents(false);
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error(), "Quorstudio has no state directory for its preferences");
}

}  // namespace
}  // namespace quor::recent

// The recent list through its four commands, with the file it leaves on disk.
#include <signal.h>
#include <sys/wait.h>

#include <random>

#include "quor/json/reader.h"
#include "support.h"

namespace quor::desktop {
namespace {

using namespace testing;

// Drives the recent-list commands through a Harness and checks both their answers and the JSON
// file they leave. Home points HOME at a temporary folder, so the list and the suite log are the
// test's own. A path has to be granted before add_recent_file takes it; from then on the stored
// list, not the grant, decides what open_recent accepts. The kill test forks a writer and reads
// what it left behind, and the last test checks the time text alone. listed_paths gives the paths
// in the order get_recent_files answers them.
std::vector<std::string> listed_paths(Harness& h) {
  auto v = quor::json::parse(h.call("get_recent_files").body());
  std::vector<std::string> out;
  for (const auto& e : *v) out.push_back(e["path"].get<std::string>());
  return out;
}

TEST(RecentList, NewestFirstOncePerDeckAndAtMostFifteen) {
  Home home;
  RecordingApp app;
  Harness h(app);
  std::vector<std::string> decks;
  for (int i = 0; i < 16; ++i) {
    decks.push_back(make_archive_deck(home.dir.path / ("d" + std::to_string(i) + ".qvnx")).string());
    h.grant(decks.back());
    ASSERT_EQ(h.shown("add_recent_file", R"({"path":)" + q(decks.back()) + R"(,"title":"T"})"), "null");
  }
  // The 16th pushed the first out.
  auto listed = listed_paths(h);
  // Sixteen adds, d0 to d15, against a cap of 15: d0 falls off, leaving d15 at the front and d1 at
  // the back.
  ASSERT_EQ(listed.size(), 15u);
  EXPECT_EQ(listed.front(), decks[15]);
  EXPECT_EQ(listed.back(), decks[1]);

  // Added again: one entry, at the front, with a later time.
  const auto before = quor::json::parse(h.call("get_recent_files").body());
  // The later check wants a strictly greater time, so the clock is given room to move on.
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(h.shown("add_recent_file", R"({"path":)" + q(decks[5]) + R"(,"title":"Again"})"), "null");
  const auto after = quor::json::parse(h.call("get_recent_files").body());
  ASSERT_EQ(after->size(), 15u);
  EXPECT_EQ((*after)[0]["path"], decks[5]);
  EXPECT_EQ((*after)[0]["title"], "Again");
  int copies = 0;
  // Each comparison adds 0 or 1; a second add that did not remove the old entry would give 2.
  for (const auto& e : *after) copies += e["path"] == decks[5];
  EXPECT_EQ(copies, 1);
  std::string old_time;
  for (const auto& e : *before)
    if (e["path"] == decks[5]) old_time = e["last_opened"];
  // Compared as text, which agrees with time order because the fields have fixed widths and '+'
  // sorts below both '.' and the digits: "05+00:00" comes before "05.120+00:00".
  EXPECT_GT((*after)[0]["last_opened"].get<std::string>(), old_time);

  // The file itself: two-space indent, keys in their order, no line feed at the end.
  const std::string text = slurp(home.recent_file());
  // rfind with position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(text.rfind("[\n  {\n    \"path\": ", 0), 0u);
  EXPECT_NE(text.find("\",\n    \"title\": \"Again\",\n    \"last_opened\": \""), std::string::npos);
  EXPECT_EQ(text.back(), ']');
}

TEST(RecentList, TitlesAreCleaned) {
  Home home;
  RecordingApp app;
  Harness h(app);
  const auto archive = make_archive_deck(home.dir.path / "Talk.qvnx");
  const auto folder = make_folder_deck(home.dir.path / "My Talk");
  h.grant(archive);
  h.grant(folder);
  struct Case {
    fs::path path;
    std::string title_json;
    std::string stored;
  };
  // The escapes are JSON ones, decoded by the command. A title with nothing left after cleaning
  // falls back to the file name without its extension, or to the folder's name. 200 characters are
  // cut to 120, and a control character inside the text is dropped without a space in its place.
  const std::vector<Case> cases = {
      {archive, R"(" \t\u0001 \u0085 ")", "Talk"},
      {folder, R"("\n\u009f ")", "My Talk"},
      {archive, "\"" + std::string(200, 'x') + "\"", std::string(120, 'x')},
      {archive, R"("  Q3\u0007 review  ")", "Q3 review"},
      {archive, R"("é✓ 😀")", "é✓ 😀"},
  };
  // The archive is added several times; each add moves its entry to the front and replaces the
  // title, so index 0 is the row just tried.
  for (const auto& c : cases) {
    ASSERT_EQ(h.shown("add_recent_file", R"({"path":)" + q(c.path.string()) + R"(,"title":)" + c.title_json + "}"), "null");
    auto v = quor::json::parse(h.call("get_recent_files").body());
    EXPECT_EQ((*v)[0]["title"], c.stored) << c.title_json;
  }
}

TEST(RecentList, RefusalsAndTheOpenedPathRule) {
  Home home;
  RecordingApp app;
  Harness h(app);
  const auto pptx = home.dir.path / "slides.pptx";
  put(pptx, "PK");
  const auto deck = make_archive_deck(home.dir.path / "Talk.qvnx");
  // Granted on purpose, so that the refusal below comes from the kind of file and not from the
  // opened-path rule. The deck stays ungranted until the refusals are done.
  h.grant(pptx);
  struct Case {
    std::string command, json, shown;
  };
  const std::vector<Case> cases = {
      {"add_recent_file", R"({"path":)" + q(pptx.string()) + R"(,"title":"x"})", "error: That is not a presentation: " + pptx.string()},
      {"add_recent_file", R"({"path":)" + q(deck.string()) + R"(,"title":"x"})",
       "error: That presentation was not opened by you: " + deck.string()},
      {"open_recent", R"({"path":)" + q(deck.string()) + "}", "error: That presentation is not in the Recent list: " + deck.string()},
  };
  for (const auto& c : cases) EXPECT_EQ(h.shown(c.command, c.json), c.shown) << c.command;

  h.grant(deck);
  ASSERT_EQ(h.shown("add_recent_file", R"({"path":)" + q(deck.string()) + R"(,"title":"x"})"), "null");
  // A trailing slash makes another path.
  EXPECT_EQ(h.shown("open_recent", R"({"path":)" + q(deck.string() + "/") + "}"),
            "error: That presentation is not in the Recent list: " + deck.string() + "/");

  // A new process's state: nothing opened until the person picks the entry.
  Harness later(app);
  // The second Harness has fresh states but the same home: it sees the stored entry without
  // holding the grant. open_recent supplies that grant, which is why the same load succeeds two
  // lines further on.
  EXPECT_EQ(later.shown("load_presentation", R"({"folder":)" + q(deck.string()) + "}").rfind("error: That presentation was not opened by you", 0), 0u);
  EXPECT_EQ(later.shown("open_recent", R"({"path":)" + q(deck.string()) + "}"), "null");
  EXPECT_EQ(later.call("load_presentation", R"({"folder":)" + q(deck.string()) + "}").is_error(), false);

  // The entry is still in the stored list, so the answer is about the missing file and not about
  // the list.
  fs::remove(deck);
  EXPECT_EQ(later.shown("open_recent", R"({"path":)" + q(deck.string()) + "}"),
            "error: That presentation is no longer there: " + deck.string());
}

TEST(RecentList, VanishedDecksAreDroppedAndADamagedFileStartsOver) {
  Home home;
  RecordingApp app;
  Harness h(app);
  const auto folder = make_folder_deck(home.dir.path / "Folder deck");
  const auto archive = make_archive_deck(home.dir.path / "Talk.qvnx");
  h.grant(folder);
  h.grant(archive);
  ASSERT_EQ(h.shown("add_recent_file", R"({"path":)" + q(folder.string()) + R"(,"title":"F"})"), "null");
  ASSERT_EQ(h.shown("add_recent_file", R"({"path":)" + q(archive.string()) + R"(,"title":"A"})"), "null");
  // The folder itself stays; losing its manifest.json is enough for it to count as vanished.
  fs::remove(folder / "manifest.json");
  EXPECT_EQ(listed_paths(h), (std::vector<std::string>{archive.string()}));
  // Stored without it too.
  EXPECT_EQ(slurp(home.recent_file()).find("Folder deck"), std::string::npos);

  // In turn: an entry lacking title and last_opened, text that is no JSON, an array with text
  // after it, and an object where an array belongs. Each reads as an empty list, not as an error.
  for (const char* damaged : {"[{\"path\":\"/x\"}]", "not json", "[] trailing", "{}"}) {
    put(home.recent_file(), damaged);
    EXPECT_EQ(h.shown("get_recent_files"), "[]") << damaged;
  }
  put(home.recent_file(), "not json");
  // The path was never listed, yet the damaged file is replaced by an empty list.
  ASSERT_EQ(h.shown("remove_recent_file", R"({"path":"/nothing"})"), "null");
  EXPECT_EQ(slurp(home.recent_file()), "[]");

  // No data folder to be had.
  Env env;
  // Home has already unset XDG_DATA_HOME, so this removes the last source of a data folder.
  // Changing the list then fails with an error, while reading it answers an empty list. This Env
  // is destroyed before Home, so HOME is put back in the right order.
  env.set("HOME", std::nullopt);
  EXPECT_EQ(h.shown("remove_recent_file", R"({"path":"/x"})"),
            "error: Failed to resolve app data dir: neither XDG_DATA_HOME nor HOME is set");
  EXPECT_EQ(h.shown("get_recent_files"), "[]");
}

TEST(RecentList, RecordingAlsoGoesToTheSuiteLog) {
  Home home;
  RecordingApp app;
  Harness h(app);
  const auto archive = make_archive_deck(home.dir.path / "Talk.qvnx");
  h.grant(archive);
  ASSERT_EQ(h.shown("add_recent_file", R"({"path":)" + q(archive.string()) + R"(,"title":"  Talk  "})"), "null");
  const std::string log = slurp(home.dir.path / ".local/state/quorstudio/recent/vine.jsonl");
  // Only the prefix is compared, as the opening time varies. The title is logged trimmed, as
  // "Talk".
  EXPECT_EQ(log.rfind("{\"app\":\"vine\",\"path\":" + q(archive.string()) + ",\"title\":\"Talk\",\"opened\":\"", 0), 0u) << log;
}

TEST(RecentList, AKillDuringAWriteLeavesTheOldOrTheNewList) {
  Home home;
  std::vector<std::string> decks;
  for (int i = 0; i < 15; ++i) decks.push_back(make_archive_deck(home.dir.path / ("d" + std::to_string(i) + ".qvnx")).string());
  // A fixed seed gives the same series of delays on each run; they range from 5 to 44 ms.
  std::mt19937 rng(20);
  for (int round = 0; round < 25; ++round) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Writes the list over and over until it is killed.
      RecordingApp app;
      // Built after the fork, because only the calling thread exists in a forked child and threads
      // started earlier would be missing here.
      Harness h(app);
      for (const auto& d : decks) h.grant(d);
      // Has no exit: the child must end by the signal and never return into the test runner.
      for (int i = 0;; ++i) (void)h.call("add_recent_file", R"({"path":)" + q(decks[i % decks.size()]) + R"(,"title":"T"})");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5 + rng() % 40));
    ::kill(child, SIGKILL);
    // Waiting reaps the child and makes sure it has stopped writing before the file is read.
    int status = 0;
    ::waitpid(child, &status, 0);
    // An early kill may come before the first write ever. Later rounds start from the file the
    // earlier ones left.
    if (!fs::exists(home.recent_file())) continue;
    auto v = quor::json::parse(slurp(home.recent_file()));
    ASSERT_TRUE(v) << "round " << round << ": " << v.error();
    ASSERT_TRUE(v->is_array());
    EXPECT_LE(v->size(), 15u);
    for (const auto& e : *v) EXPECT_TRUE(e.contains("path") && e.contains("title") && e.contains("last_opened"));
  }
}

TEST(RecentTime, AsFewFractionDigitsAsTheValueNeeds) {
  using namespace std::chrono;
  const sys_seconds base = sys_days{2026y / 1 / 2} + 3h + 4min + 5s;
  struct Case {
    system_clock::duration extra;
    const char* text;
  };
  // Fraction digits come in groups of three: none for a whole second, then 3, 6 or 9. So 120 ms is
  // ".120", with its zero kept, and not ".12".
  const Case cases[] = {
      {system_clock::duration::zero(), "2026-01-02T03:04:05+00:00"},
      {duration_cast<system_clock::duration>(milliseconds(120)), "2026-01-02T03:04:05.120+00:00"},
      {duration_cast<system_clock::duration>(microseconds(123456)), "2026-01-02T03:04:05.123456+00:00"},
      {duration_cast<system_clock::duration>(nanoseconds(123456789)), "2026-01-02T03:04:05.123456789+00:00"},
  };
  for (const auto& c : cases) EXPECT_EQ(recent_time(base + c.extra), c.text);
}

}  // namespace
}  // namespace quor::desktop

// The process-wide watcher behind the four commands, the file-changed event, and the storage layer's
// rewrites held after a told change. The watcher is made once per process, as in the program.
#include "quor/deck/archive.h"
#include "quor/deck/hooks.h"
#include "quor/json/reader.h"
#include "support.h"

namespace quor::desktop {
namespace {

using namespace testing;
using namespace std::chrono_literals;

// The title the deck's file holds now.
std::string title_on_disk(const fs::path& deck) {
  auto files = quor::deck::load_zip(deck);
  if (!files) return "(unreadable: " + files.error() + ")";
  auto v = quor::json::parse(files->at("manifest.json").bytes());
  return v ? (*v)["title"].get<std::string>() : "(no manifest)";
}

// Another program's save: a new file renamed over the deck.
void outside_save(const fs::path& deck, const std::string& title) {
  const fs::path tmp = deck.string() + ".other";
  EXPECT_TRUE(quor::deck::write_qvlg(tmp, deck_members(title)).ok());
  fs::rename(tmp, deck);
}

TEST(FileWatchCommands, BeforeTheWatcherExistsTheyDoNothing) {
  if (file_watch()) GTEST_SKIP() << "the watcher of this process was made by an earlier test";
  TempDir dir;
  RecordingApp app;
  Harness h(app);
  const auto deck = make_archive_deck(dir.path / "Talk.qvnx");
  h.grant(deck);
  for (const char* command : {"file_watch", "file_unwatch", "file_check", "file_keep"})
    EXPECT_EQ(h.shown(command, R"({"id":)" + q(deck.string()) + "}"), "null") << command;
  EXPECT_EQ(quor::deck::watch_hooks(), nullptr);
}

TEST(FileWatchCommands, AnOutsideChangeIsToldOnceAndHoldsTheRewriteUntilKept) {
  start_file_watch(process_app());
  RecordingApp& app = process_app();
  TempDir dir;
  Harness h(app);
  const auto deck = make_archive_deck(dir.path / "Talk.qvnx");
  const std::string id = deck.string();
  h.grant(deck);
  ASSERT_EQ(h.shown("file_watch", R"({"id":)" + q(id) + "}"), "null");
  const std::size_t before = app.events().size();

  // The program's own rewrite: nothing told.
  ASSERT_TRUE(quor::deck::rebuild_qvlg(deck, deck_members("Ours")).ok());
  ASSERT_EQ(h.shown("file_check", R"({"id":)" + q(id) + "}"), "null");
  std::this_thread::sleep_for(900ms);
  EXPECT_EQ(app.events().size(), before);

  outside_save(deck, "Theirs");
  ASSERT_EQ(h.shown("file_check", R"({"id":)" + q(id) + "}"), "null");
  auto events = app.wait_events(before + 1, 2000ms);
  ASSERT_EQ(events.size(), before + 1);
  EXPECT_EQ(events.back().first, "file-changed");
  EXPECT_EQ(events.back().second, "{\"id\":" + q(id) + ",\"change\":\"changed\"}");
  // The debounce sees the same change later: nothing more.
  std::this_thread::sleep_for(900ms);
  EXPECT_EQ(app.events().size(), before + 1);

  // Held: nothing written, the held event sent, success answered.
  ASSERT_TRUE(quor::deck::rebuild_qvlg(deck, deck_members("Ours again")).ok());
  events = app.events();
  ASSERT_EQ(events.size(), before + 2);
  EXPECT_EQ(events.back(), (std::pair<std::string, std::string>{"deck-write-held", "null"}));
  EXPECT_EQ(title_on_disk(deck), "Theirs");

  // Kept: the next rewrite goes ahead.
  ASSERT_EQ(h.shown("file_keep", R"({"id":)" + q(id) + "}"), "null");
  ASSERT_TRUE(quor::deck::rebuild_qvlg(deck, deck_members("Ours at last")).ok());
  EXPECT_EQ(title_on_disk(deck), "Ours at last");
  std::this_thread::sleep_for(900ms);
  EXPECT_EQ(app.events().size(), before + 2);

  // Removed: told once, and a rewrite puts the file back.
  fs::remove(deck);
  ASSERT_EQ(h.shown("file_check", R"({"id":)" + q(id) + "}"), "null");
  events = app.wait_events(before + 3, 2000ms);
  ASSERT_EQ(events.size(), before + 3);
  EXPECT_EQ(events.back().second, "{\"id\":" + q(id) + ",\"change\":\"removed\"}");
  ASSERT_TRUE(quor::deck::rebuild_qvlg(deck, deck_members("Back")).ok());
  EXPECT_TRUE(fs::exists(deck));
  ASSERT_EQ(h.shown("file_unwatch", R"({"id":)" + q(id) + "}"), "null");
}

TEST(FileWatchCommands, OnlyOpenedArchivesAreWatched) {
  start_file_watch(process_app());
  RecordingApp& app = process_app();
  TempDir dir;
  Harness h(app);
  const auto folder = make_folder_deck(dir.path / "Folder deck");
  const auto other = dir.path / "notes.txt";
  put(other, "x");
  const auto unopened = make_archive_deck(dir.path / "Unopened.qvnx");
  h.grant(folder);
  h.grant(other);
  const std::size_t before = app.events().size();
  EXPECT_EQ(h.shown("file_watch", R"({"id":)" + q(folder.string()) + "}"), "null");
  EXPECT_EQ(h.shown("file_watch", R"({"id":)" + q(other.string()) + "}"), "null");
  EXPECT_EQ(h.shown("file_watch", R"({"id":)" + q(unopened.string()) + "}"),
            "error: That presentation was not opened by you: " + unopened.string());
  put(folder / "manifest.json", "{}");
  put(other, "changed");
  EXPECT_EQ(h.shown("file_check", R"({"id":)" + q(folder.string()) + "}"), "null");
  EXPECT_EQ(h.shown("file_check", R"({"id":)" + q(other.string()) + "}"), "null");
  EXPECT_EQ(h.shown("file_keep", R"({"id":)" + q(other.string()) + "}"), "null");
  EXPECT_EQ(app.events().size(), before);

  // Opened, then gone before the watch: the opened-path check refuses it as it refuses any such path.
  const auto gone = make_archive_deck(dir.path / "Gone.qvnx");
  h.grant(gone);
  fs::remove(gone);
  EXPECT_EQ(h.shown("file_watch", R"({"id":)" + q(gone.string()) + "}").rfind("error: Invalid directory " + gone.string(), 0), 0u);
}

TEST(FileWatchCommands, AnOrdinarySaveOverAToldChangeIsHeld) {
  start_file_watch(process_app());
  RecordingApp& app = process_app();
  TempDir dir;
  Harness h(app);
  const auto deck = make_archive_deck(dir.path / "Talk.qvnx");
  h.grant(deck);
  ASSERT_FALSE(h.call("load_presentation", R"({"folder":)" + q(deck.string()) + "}").is_error());
  ASSERT_EQ(h.shown("file_watch", R"({"id":)" + q(deck.string()) + "}"), "null");
  outside_save(deck, "Theirs");
  ASSERT_EQ(h.shown("file_check", R"({"id":)" + q(deck.string()) + "}"), "null");
  const std::size_t told = app.events().size();
  // The ordinary save is held; the file keeps the other program's version.
  EXPECT_EQ(h.shown("save_presentation"), "null");
  EXPECT_EQ(app.events().back().first, "deck-write-held");
  EXPECT_EQ(title_on_disk(deck), "Theirs");
  EXPECT_EQ(app.events().size(), told + 1);
}

// The page asks for the watch some time after the deck was read, and asks again when the editor takes over
// from the start-up page: another program's save in either gap is still told, against the deck as opened.
TEST(FileWatchCommands, AChangeBetweenOpeningAndThePagesWatchIsTold) {
  start_file_watch(process_app());
  RecordingApp& app = process_app();
  TempDir dir;
  Harness h(app);
  const auto deck = make_archive_deck(dir.path / "Opened.qvnx");
  const std::string id = deck.string();
  h.grant(deck);
  ASSERT_FALSE(h.call("load_presentation", R"({"folder":)" + q(id) + "}").is_error());
  const std::size_t before = app.events().size();
  outside_save(deck, "Theirs");
  for (int page = 0; page < 2; ++page) ASSERT_EQ(h.shown("file_watch", R"({"id":)" + q(id) + "}"), "null");
  ASSERT_EQ(h.shown("file_check", R"({"id":)" + q(id) + "}"), "null");
  auto events = app.wait_events(before + 1, 2000ms);
  ASSERT_EQ(events.size(), before + 1);
  EXPECT_EQ(events.back().second, "{\"id\":" + q(id) + ",\"change\":\"changed\"}");

  // Opened again (the bar's Reload): the file as read now is the baseline, and nothing more is told.
  ASSERT_FALSE(h.call("load_presentation", R"({"folder":)" + q(id) + "}").is_error());
  ASSERT_EQ(h.shown("file_check", R"({"id":)" + q(id) + "}"), "null");
  std::this_thread::sleep_for(900ms);
  EXPECT_EQ(app.events().size(), before + 1);
  ASSERT_EQ(h.shown("file_unwatch", R"({"id":)" + q(id) + "}"), "null");
}

}  // namespace
}  // namespace quor::desktop

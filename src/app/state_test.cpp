// The folder access rule, the open-deck check, the one granted save target, and poisoned states.
#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

#include "quor/app/managed.h"
#include "quor/app/state.h"
#include "test_harness.h"

namespace quor::app {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Folds the outcome into one string, "ok" or the error text, so a table row can state either with
// a single expected value.
std::string check(const AppState& s, const std::string& path) {
  Status st = s.check_open(path);
  return st ? "ok" : st.error();
}

// Opening a folder grants that folder alone: neither a file inside it, nor a subfolder, nor the
// parent of an opened archive passes.
TEST(AccessRule, HonoursOnlyTheVeryFileOrFolderOpened) {
  TempDir tmp;
  const fs::path deck = tmp.path / "deck";
  fs::create_directories(deck / "slides");
  std::ofstream(deck / "manifest.json") << "{}";
  std::ofstream(deck / "slides" / "a.html") << "";
  // An archive is a plain file, yet it is authorized through the same call as a folder.
  const fs::path archive = tmp.path / "talks" / "talk.qvnx";
  fs::create_directories(archive.parent_path());
  std::ofstream(archive) << "PK";
  fs::create_directory_symlink(deck, tmp.path / "link-to-deck");

  AppState s;
  // The folder exists but has not been authorized yet, so this is the refusal and not the error
  // for an invalid path.
  EXPECT_EQ(check(s, deck.string()), "That presentation was not opened by you: " + deck.string());
  s.authorize_open(deck.string());
  s.authorize_open(archive.string());
  s.authorize_open((tmp.path / "missing").string());  // records nothing, reports nothing
  // The missing path has no canonical form, so only the deck and the archive are recorded.
  EXPECT_EQ(s.opened.size(), 2u);

  const std::string relative = fs::relative(deck, fs::current_path()).string();
  const std::string missing = (tmp.path / "missing").string();
  const struct {
    std::string path;
    std::string want;
  } cases[] = {
      {deck.string(), "ok"},
      {relative, "ok"},
      {(tmp.path / "link-to-deck").string(), "ok"},
      {(deck / "slides" / "..").string(), "ok"},
      {deck.string() + "/", "ok"},
      {archive.string(), "ok"},
      {(deck / "manifest.json").string(),
       "That presentation was not opened by you: " + (deck / "manifest.json").string()},
      {(tmp.path / "link-to-deck" / "slides").string(),
       "That presentation was not opened by you: " + (tmp.path / "link-to-deck" / "slides").string()},
      {archive.parent_path().string(), "That presentation was not opened by you: " + archive.parent_path().string()},
      {missing, "Invalid directory " + missing + ": No such file or directory (os error 2)"},
  };
  // The accepted spellings all resolve to one of the two recorded paths, so a symlink, a relative
  // path or a trailing slash makes no difference. The missing path fails earlier, while it is
  // being resolved, and so gets a different message. Refusals quote the path as it was passed in,
  // not its canonical form.
  for (const auto& c : cases) EXPECT_EQ(check(s, c.path), c.want) << c.path;
}

TEST(AccessRule, ExportFoldersAreGrantedByTheirCanonicalForm) {
  TempDir tmp;
  fs::create_directories(tmp.path / "out");
  AppState s;
  // The trailing "." is gone from the recorded folder, and the path that does not exist adds
  // nothing, so the set holds one entry.
  s.authorize_export_dir((tmp.path / "out" / ".").string());
  s.authorize_export_dir((tmp.path / "nope").string());
  EXPECT_EQ(s.export_dirs, (std::set<fs::path>{tmp.path / "out"}));
}

// Walks through all four combinations: neither part, the manifest alone, the source alone, then
// both. Only the last one counts as open.
TEST(AppState, ADeckIsOpenOnlyWithManifestAndSource) {
  AppState s;
  EXPECT_EQ(s.loaded_mut().error(), "No presentation loaded");
  s.manifest.emplace();
  EXPECT_EQ(s.loaded_mut().error(), "No presentation loaded");
  s.manifest.reset();
  s.source = quor::deck::FolderSource{"/tmp/x"};
  EXPECT_EQ(s.loaded_mut().error(), "No presentation loaded");
  s.manifest.emplace();
  auto open = s.loaded_mut();
  ASSERT_TRUE(open.ok());
  // Writing through the returned pointer changes the state itself, which shows that the manifest
  // was not copied.
  open->second->title = "changed";
  EXPECT_EQ(s.manifest->title, "changed");
}

TEST(GrantedTarget, ServesOneWriteToTheSamePath) {
  const char* kRefused = "That file was not chosen in a Save As dialog";
  AppState s;
  // With no grant at all, the refusal reads the same as for a wrong path.
  EXPECT_EQ(s.take_granted_target("/home/a/talk.pptx").error(), kRefused);

  // Paths are compared part by part without asking the disk. Doubled slashes, "." and a trailing
  // slash vanish, but ".." stays a part of its own, so /home/b/../a/talk.pptx does not match. Case
  // counts, and so does the leading slash.
  const struct {
    const char* path;
    bool same;
  } spellings[] = {
      {"/home/a/talk.pptx", true},    {"/home//a/talk.pptx", true},  {"/home/a/./talk.pptx", true},
      {"/home/a/talk.pptx/", true},   {"/home/b/../a/talk.pptx", false}, {"home/a/talk.pptx", false},
      {"/home/a/Talk.pptx", false},   {"/home/a/talk.pptx.tmp", false},
  };
  for (const auto& c : spellings) {
    // Granted anew in each round, because a matching path uses the grant up.
    s.grant_target("/home/a/talk.pptx");
    auto used = s.take_granted_target(c.path);
    EXPECT_EQ(used.ok(), c.same) << c.path;
    // A refused path leaves the grant as it was.
    EXPECT_EQ(s.granted_target.has_value(), !c.same) << c.path;
  }

  s.grant_target("/home/a/first.pptx");
  s.grant_target("/home/a/second.pptx");  // granting again replaces
  // This refusal must leave the second grant standing, or the next line would fail. The last call
  // then shows that one successful take spends it.
  EXPECT_EQ(s.take_granted_target("/home/a/first.pptx").error(), kRefused);
  ASSERT_TRUE(s.take_granted_target("/home/a/second.pptx").ok());
  EXPECT_EQ(s.take_granted_target("/home/a/second.pptx").error(), kRefused);
}

TEST(Managed, AHolderThatFailsPoisonsTheStateForGood) {
  Managed<int> state(1);
  {
    auto g = state.lock();
    ASSERT_TRUE(g.ok());
    **g = 2;
  }
  // A holder that gives up with an error, not an exception, leaves the state sound.
  const auto fail_softly = [&]() -> Status {
    auto g = state.lock();
    **g = 3;
    return err("no");
  };
  EXPECT_FALSE(fail_softly().ok());
  EXPECT_FALSE(state.poisoned());

  // An exception that passes through a scope without the lock poisons nothing.
  try {
    auto g = state.lock();
    ASSERT_TRUE(g.ok());
  } catch (...) {
  }
  try {
    throw std::runtime_error("outside");
  } catch (...) {
    // A lock taken while an exception is being handled is not an unwinding holder.
    auto g = state.lock();
    EXPECT_TRUE(g.ok());
  }
  EXPECT_FALSE(state.poisoned());

  // Here the exception leaves the scope while the guard is alive, and it is this unwinding through
  // the holder that poisons the state.
  EXPECT_THROW(
      {
        auto g = state.lock();
        **g = 4;
        throw std::runtime_error("inside");
      },
      std::runtime_error);
  EXPECT_TRUE(state.poisoned());
  // Asked twice, since a failed lock must not clear the mark for the next caller.
  for (int i = 0; i < 2; ++i) EXPECT_EQ(state.lock().error(), "poisoned lock: another task failed inside");
  // The value written before the throw is still there: poisoning blocks ordinary locks but rolls
  // nothing back.
  EXPECT_EQ(*state.lock_even_if_poisoned(), 4);
}

}  // namespace
}  // namespace quor::app

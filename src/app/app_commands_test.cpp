// The deck named at launch and the refusal of launch files the program does not open, through the
// functions and through the command seam.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "quor/app/app_commands.h"
#include "test_harness.h"

namespace quor::app {
namespace {

namespace fs = std::filesystem;
using testing::Harness;
using testing::shown;
using testing::TempDir;

const std::string kRefusal = " was not opened: Vine opens .qvnx and .qvlg presentations and PowerPoint .pptx decks";

struct Fixture {
  TempDir tmp;
  std::string deck, other_deck, archive, pptx, job, plain_folder, missing;
  Fixture() {
    const auto make_deck = [&](const char* name) {
      fs::create_directories(tmp.path / name);
      std::ofstream(tmp.path / name / "manifest.json") << "{}";
      return (tmp.path / name).string();
    };
    deck = make_deck("deck");
    other_deck = make_deck("other");
    archive = (tmp.path / "talk.qvnx").string();
    std::ofstream(archive) << "PK";
    pptx = (tmp.path / "slides.PPTX").string();
    std::ofstream(pptx) << "PK";
    job = (tmp.path / "job.json").string();
    std::ofstream(job) << "{}";
    plain_folder = (tmp.path / "plain").string();
    fs::create_directories(plain_folder);
    missing = (tmp.path / "gone.qvnx").string();
  }
};

TEST(LaunchPath, FirstOpenableArgumentWinsAndOnlyItIsGranted) {
  Fixture f;
  const struct {
    std::vector<std::string> args;
    std::optional<std::string> path;
    std::optional<std::string> refusal;
  } cases[] = {
      {{"quorvine"}, std::nullopt, std::nullopt},
      {{"quorvine", f.deck}, f.deck, std::nullopt},
      {{"quorvine", "--verbose", f.archive}, f.archive, std::nullopt},
      {{"quorvine", f.pptx, f.deck}, f.pptx, std::nullopt},
      {{"quorvine", f.deck, f.other_deck}, f.deck, std::nullopt},
      // A conversion job without its --result: no job, and the job file is then what gets refused.
      {{"quorvine", "--convert", f.job}, std::nullopt, "job.json" + kRefusal},
      {{"quorvine", f.job, f.deck}, f.deck, "job.json" + kRefusal},
      {{"quorvine", f.deck, f.job}, f.deck, "job.json" + kRefusal},
      {{"quorvine", f.plain_folder}, std::nullopt, std::nullopt},
      {{"quorvine", f.missing}, std::nullopt, f.missing + " was not opened: there is no such file or folder"},
      {{"quorvine", "", "-"}, std::nullopt, std::nullopt},
      // The program's own links are the page's to take, not files that were not found.
      {{"quorvine", "--automation", "quorvine://watch/abcde"}, std::nullopt, std::nullopt},
      {{"quorvine", "QUORVINE://watch/abcde", f.deck}, f.deck, std::nullopt},
      {{"quorvine", "quorvine:"}, std::nullopt, "quorvine: was not opened: there is no such file or folder"},
  };
  for (const auto& c : cases) {
    Managed<AppState> state;
    EXPECT_EQ(initial_path(c.args, state), c.path) << c.args.back();
    EXPECT_EQ(launch_refusal(c.args), c.refusal) << c.args.back();
    auto g = state.lock();
    if (c.path) {
      EXPECT_TRUE((**g).check_open(*c.path).ok());
      EXPECT_EQ((**g).opened.size(), 1u);
    } else {
      EXPECT_TRUE((**g).opened.empty());
    }
  }
}

TEST(LaunchPath, WhatCannotBeOpenedIsNamedAsTypedWithTheReason) {
  TempDir tmp;
  const auto cwd = fs::current_path();
  fs::current_path(tmp.path);
  fs::create_directories("folder.pptx");
  fs::create_directories("plain");
  ASSERT_EQ(::mkfifo("pipe.pptx", 0600), 0);
  ASSERT_EQ(::mkfifo("pipe.qvlg", 0600), 0);
  fs::create_symlink("nowhere.pptx", "dangling.pptx");
  std::ofstream("-dash.pptx") << "PK";
  std::ofstream("not-a-deck") << "just text";
  fs::create_symlink(tmp.path / "not-a-deck", "link.pptx");
  const std::string dash_hint = " was not opened: a name that begins with \"-\" is read as an option; to open it, "
                                "write -- before it";
  const struct {
    std::vector<std::string> args;
    std::optional<std::string> path;
    std::optional<std::string> refusal;
  } cases[] = {
      {{"quorvine", "missing.pptx"}, std::nullopt, "missing.pptx was not opened: there is no such file or folder"},
      {{"quorvine", "no/such/deck"}, std::nullopt, "no/such/deck was not opened: there is no such file or folder"},
      {{"quorvine", "folder.pptx"}, std::nullopt, "folder.pptx was not opened: it is a folder, not a PowerPoint file"},
      {{"quorvine", "pipe.pptx"}, std::nullopt, "pipe.pptx was not opened: it is a named pipe, not a file"},
      {{"quorvine", "pipe.qvlg"}, std::nullopt, "pipe.qvlg was not opened: it is a named pipe, not a file"},
      {{"quorvine", "/dev/null"}, std::nullopt, "/dev/null was not opened: it is a device, not a file"},
      {{"quorvine", "dangling.pptx"}, std::nullopt, "dangling.pptx was not opened: it is a link to a file that is not there"},
      {{"quorvine", "-dash.pptx"}, std::nullopt, "-dash.pptx" + dash_hint},
      {{"quorvine", "-missing.qvlg"}, std::nullopt, "-missing.qvlg" + dash_hint},
      {{"quorvine", "--automation", "--verbose", "plain"}, std::nullopt, std::nullopt},
      // After "--" a name that begins with "-" is a file, and options are file names too.
      {{"quorvine", "--", "-dash.pptx"}, (tmp.path / "-dash.pptx").string(), std::nullopt},
      {{"quorvine", "--", "--automation"}, std::nullopt, "--automation was not opened: there is no such file or folder"},
      // The value of an option is not where options end.
      {{"quorvine", "--convert", "--", "-dash.pptx"}, std::nullopt, "-dash.pptx" + dash_hint},
      // A conversion job's outcome file is still to be written.
      {{"quorvine", "--result", "outcome.json"}, std::nullopt, std::nullopt},
      // The PowerPoint handler goes by the name typed, whatever the link leads to.
      {{"quorvine", "link.pptx"}, (tmp.path / "link.pptx").string(), std::nullopt},
  };
  for (const auto& c : cases) {
    Managed<AppState> state;
    EXPECT_EQ(initial_path(c.args, state), c.path) << c.args.back();
    EXPECT_EQ(launch_refusal(c.args), c.refusal) << c.args.back();
  }
  fs::current_path(cwd);
}

TEST(LaunchPath, NamesThatAreNoUtf8AreShownWithReplacements) {
  TempDir tmp;
  const std::string bad = (tmp.path / "caf\xE9.txt").string();
  std::ofstream(bad) << "x";
  EXPECT_EQ(launch_refusal({"quorvine", bad}), "caf\xEF\xBF\xBD.txt" + kRefusal);
}

TEST(LaunchPath, AnswersThroughTheCommandSeam) {
  Fixture f;
  Harness h;
  register_app_commands(h.dispatcher);
  h.app.args = {"quorvine", f.job, f.deck};
  EXPECT_EQ(shown(h.call("get_initial_path", "{}")), "\"" + f.deck + "\"");
  EXPECT_EQ(shown(h.call("launch_refusal", "{}")), "\"job.json" + kRefusal + "\"");
  EXPECT_TRUE((**h.app_state().lock()).check_open(f.deck).ok());
  // Read afresh each time: a deck deleted before the page asks is no longer answered.
  fs::remove_all(f.deck);
  EXPECT_EQ(shown(h.call("get_initial_path", "{}")), "null");
}

}  // namespace
}  // namespace quor::app

// Opening decks through the commands: folder and archive decks, the grant check, refusals that leave the
// open deck alone, where the open deck lives, and the open dialogs.
#include "support.h"

namespace quor::lifecycle {
namespace {

using namespace testing;

// Calls the open commands with JSON arguments on decks made in a temporary folder and compares the
// answers as text. The usual path is a grant, then load_presentation, then deck_file, deck_origin
// or a look into the locked state to see what is open now. Guards on the state are kept to short
// scopes, because the commands take the same lock. The dialog tests set the fake application's
// answer first and read its recorded requests afterwards.
TEST(LoadPresentation, OpensFolderAndArchivesAndAnswersTheirInfo) {
  TempDir d;
  const fs::path folder = make_folder_deck(d.path / "deck");
  const fs::path qvnx = make_archive_deck(d.path / "talk.qvnx", "Archive");
  const fs::path qvlg = make_archive_deck(d.path / "OLD.QVLG", "Older");
  Harness h;
  const std::string theme = R"({"background":"#000000","foreground":"#ffffff","accent":"#ff0000","secondary":"#00ff00"})";
  const struct {
    fs::path path;
    std::string title;
  } cases[] = {{folder, "Quarterly"}, {qvnx, "Archive"}, {qvlg, "Older"}};
  for (const auto& c : cases) {
    // Without this grant the load would be refused, as the next test shows for its ungranted deck.
    grant(h.state(), c.path);
    EXPECT_EQ(shown(h.call("load_presentation", R"({"folder":)" + js(c.path) + "}")),
              R"({"title":")" + c.title + R"(","author":"Ann","description":"Numbers","total_slides":2,"theme":)" +
                  theme + "}")
        << c.path;
    EXPECT_EQ(shown(h.call("deck_file", "{}")), js(c.path));
    auto g = h.state().lock();
    ASSERT_TRUE(g.ok());
    // The upper-case OLD.QVLG must count as an archive too, so the extension is matched without
    // regard to case.
    EXPECT_EQ(std::holds_alternative<quor::deck::ArchiveSource>(*(**g).source), c.path != folder);
  }
}

TEST(LoadPresentation, RefusalsLeaveTheOpenDeckAsItWas) {
  TempDir d;
  const fs::path good = make_archive_deck(d.path / "good.qvnx", "Good");
  // Begins with the ZIP signature, so the refusal has to come from reading the archive and not
  // from its first bytes.
  put(d.path / "broken.qvnx", "PK\x03\x04 this is no archive");
  const fs::path inside = make_folder_deck(d.path / "folder") / "a.html";
  put(d.path / "notitle/manifest.json", R"({"slides":[]})");
  put(d.path / "trailing/manifest.json", R"({"title":"T","slides":[]} x)");
  put(d.path / "nomanifest/a.html", "x");
  put(d.path / "talk.pptx", "PK");
  // A valid deck that the grant loop below leaves out, so the lacking grant is the one reason to
  // refuse it.
  put(d.path / "ungranted/manifest.json", R"({"title":"T","slides":[]})");
  // A deck whose manifest is a link to one outside it, and one whose folder link leads out to a deck.
  put(d.path / "elsewhere/manifest.json", R"({"title":"Elsewhere","slides":[]})");
  fs::create_directories(d.path / "leaky");
  fs::create_symlink(d.path / "elsewhere/manifest.json", d.path / "leaky/manifest.json");
  Harness h;
  grant(h.state(), good);
  // The first 15 characters end right after the title's closing quote.
  ASSERT_EQ(shown(h.call("load_presentation", R"({"folder":)" + js(good) + "}")).substr(0, 15), R"({"title":"Good")");
  // Granted so that each of these gets past the grant check and fails for its own reason.
  for (const char* name : {"broken.qvnx", "notitle", "trailing", "nomanifest", "talk.pptx", "folder", "leaky"})
    grant(h.state(), d.path / name);

  const std::string p = d.path.native();
  // The wanted texts also fix the order of the checks. missing.qvnx has no grant either, yet the
  // answer is that it does not exist, so the path is looked up before the grant. talk.pptx is
  // granted but is taken for a folder, and looking for manifest.json beneath a plain file gives
  // error 20.
  const struct {
    std::string path;
    std::string want;
  } cases[] = {
      {p + "/ungranted", "That presentation was not opened by you: " + p + "/ungranted"},
      // A file inside an opened folder is not thereby opened.
      {inside.native(), "That presentation was not opened by you: " + inside.native()},
      {p + "/missing.qvnx", "Invalid directory " + p + "/missing.qvnx: No such file or directory (os error 2)"},
      {p + "/broken.qvnx", "Invalid .qvlg archive: "},
      {p + "/notitle", "Invalid manifest.json: missing field `title`"},
      {p + "/trailing", "Invalid manifest.json: trailing characters"},
      {p + "/nomanifest", "Failed to read " + p + "/nomanifest/manifest.json: No such file or directory (os error 2)"},
      {p + "/talk.pptx", "Failed to read " + p + "/talk.pptx/manifest.json: Not a directory (os error 20)"},
      {p + "/leaky", "manifest.json is outside the presentation folder"},
  };
  for (const auto& c : cases) {
    const std::string got = shown(h.call("load_presentation", R"({"folder":)" + js(c.path) + "}"));
    // 7 is the length of "error: ", so the answer is cut to the length of the wanted text. That
    // lets broken.qvnx pass with whatever detail follows the colon.
    EXPECT_EQ(got.substr(0, 7 + c.want.size()), "error: " + c.want) << got;
    EXPECT_EQ(open_title(h.state()), "Good");
    EXPECT_EQ(shown(h.call("deck_file", "{}")), js(good));
  }
}

TEST(LoadPresentation, PathTextComesBackAsLoadedAndOriginIsCleared) {
  TempDir d;
  make_folder_deck(d.path / "deck");
  Harness h;
  // Names the granted folder by a detour and with a trailing slash. The grant must match on the
  // resolved path, while deck_file gives back this very text.
  const std::string winding = d.path.native() + "/deck/../deck/";
  grant(h.state(), d.path / "deck");
  {
    auto g = h.state().lock();
    (**g).origin = d.path / "imported.pptx";
    (**g).scratch = true;
  }
  // Shows that the origin is visible before the load, so the null at the end can only come from
  // the load clearing it.
  EXPECT_EQ(shown(h.call("deck_origin", "{}")), js(d.path / "imported.pptx"));
  ASSERT_FALSE(h.call("load_presentation", R"({"folder":)" + js(winding) + "}").is_error());
  EXPECT_EQ(shown(h.call("deck_file", "{}")), js(winding));
  EXPECT_EQ(shown(h.call("deck_origin", "{}")), "null");
}

TEST(LoadPresentation, NothingOpenAnswersNullAndPoisonAnswersItsText) {
  Harness h;
  EXPECT_EQ(shown(h.call("deck_file", "{}")), "null");
  EXPECT_EQ(shown(h.call("deck_origin", "{}")), "null");
  try {
    // The guard is destroyed while the exception unwinds, and that is what poisons the lock; an
    // ordinary release would not.
    auto g = h.state().lock();
    throw std::runtime_error("boom");
  } catch (const std::runtime_error&) {
  }
  for (const char* name : {"deck_file", "deck_origin", "cleanup_scratch", "save_presentation", "prepare_origin_save"})
    EXPECT_EQ(shown(h.call(name, "{}")), "error: poisoned lock: another task failed inside") << name;
  // "/" exists but has no grant. The poison error comes first because the grants are kept in the
  // locked state.
  EXPECT_EQ(shown(h.call("load_presentation", R"({"folder":"/"})")),
            "error: poisoned lock: another task failed inside");
}

TEST(OpenDialogs, ChosenPathIsGrantedAloneAndCancelGrantsNothing) {
  TempDir d;
  const fs::path file = make_archive_deck(d.path / "picked.qvnx");
  Harness h;
  h.app.answer = file.native();
  EXPECT_EQ(shown(h.call("open_presentation_dialog", "{}")), js(file));
  // No grant() call comes before this load, so the dialog command itself must have recorded the
  // picked file.
  ASSERT_FALSE(h.call("load_presentation", R"({"folder":)" + js(file) + "}").is_error());
  // The folder holding the picked file is not granted with it.
  EXPECT_EQ(shown(h.call("load_presentation", R"({"folder":)" + js(d.path) + "}")),
            "error: That presentation was not opened by you: " + d.path.native());

  // An empty answer stands for a person who cancels.
  h.app.answer.reset();
  EXPECT_EQ(shown(h.call("open_folder_dialog", "{}")), "null");
  {
    auto g = h.state().lock();
    // Still the picked file alone: neither the refused load of its folder nor the cancelled dialog
    // added an entry.
    EXPECT_EQ((**g).opened.size(), 1u);
  }
  std::lock_guard lock(h.app.m);
  const auto& seen = h.app.requests;
  // One request for each dialog command; the two loads in between ask for none.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].title, "Open Presentation");
  EXPECT_EQ(seen[0].kind, quor::app::DialogRequest::Kind::kOpenFile);
  ASSERT_EQ(seen[0].filters.size(), 3u);
  EXPECT_EQ(seen[0].filters[0].name, "Presentations");
  // The first filter offers the extensions of the other two together, written without a dot.
  EXPECT_EQ(seen[0].filters[0].extensions, (std::vector<std::string>{"qvnx", "qvlg", "pptx"}));
  EXPECT_EQ(seen[0].filters[1].name, "Quorvine Presentation");
  EXPECT_EQ(seen[0].filters[1].extensions, (std::vector<std::string>{"qvnx", "qvlg"}));
  EXPECT_EQ(seen[0].filters[2].name, "PowerPoint (imported)");
  EXPECT_EQ(seen[0].filters[2].extensions, (std::vector<std::string>{"pptx"}));
  EXPECT_EQ(seen[0].start_folder, "");
  EXPECT_EQ(seen[1].title, "Open Presentation Folder");
  EXPECT_EQ(seen[1].kind, quor::app::DialogRequest::Kind::kOpenFolder);
  EXPECT_TRUE(seen[1].filters.empty());
}

TEST(OpenDialogs, AnswersOfTheHandleRoad) {
  Harness h;
  h.app.answer = "/nowhere/deck.qvnx";
  EXPECT_EQ(shown(h.call("open_folder_dialog", "{}")), R"("/nowhere/deck.qvnx")");
  // A shell that drops the dialog without an answer closes the channel.
  h.app.drop = true;
  // The answer set earlier is still there, so the dropped dialog must win over it.
  EXPECT_EQ(shown(h.call("open_folder_dialog", "{}")), "error: Dialog channel error: receiving on a closed channel");
  // The dropped dialog counts as well, since the request is recorded before it is dropped.
  ASSERT_EQ(h.app.requests.size(), 2u);
  EXPECT_EQ(h.app.requests[0].title, "Open Presentation Folder");
  auto g = h.state().lock();
  EXPECT_TRUE((**g).opened.empty());  // a path that does not exist records nothing
}

}  // namespace
}  // namespace quor::lifecycle

// The PowerPoint import command through the dispatcher, as the page calls it: the dialog road, the grant,
// the new scratch deck installed with the imported bytes and the origin, and failures that change nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "../../../lifecycle/test/support.h"
#include "../../test/deck_fixture.h"
#include "quor/lifecycle/open.h"
#include "quor/pptx_import/commands.h"

namespace quor::pptx_import {
namespace {

using namespace quor::lifecycle::testing;
namespace fs = std::filesystem;

struct ImportHarness : Harness {
  ImportHarness() { register_import_commands(dispatcher); }
};

std::string pptx_bytes(std::size_t slides = 2) {
  std::vector<std::string> parts;
  for (std::size_t k = 0; k < slides; ++k)
    parts.push_back(deckfix::slide(deckfix::text_box(2, "Title " + std::to_string(k + 1), 914400, 914400, 3657600,
                                                     914400, "<p:ph type=\"title\"/>")));
  return deckfix::zip_of(deckfix::deck(parts));
}

fs::path write_pptx(const fs::path& p, const std::string& bytes) {
  put(p, bytes);
  return p;
}

struct Held {
  std::optional<std::string> bytes;
  std::optional<fs::path> origin;
  bool scratch = false;
  std::string title;
  std::optional<fs::path> folder;
};

Held held(SharedState& state) {
  auto g = state.lock_even_if_poisoned();
  Held h;
  h.bytes = g->import_source;
  h.origin = g->origin;
  h.scratch = g->scratch;
  h.title = g->manifest ? g->manifest->title : "(none)";
  if (g->source)
    if (const auto* f = std::get_if<quor::deck::FolderSource>(&*g->source)) h.folder = f->path;
  return h;
}

std::vector<fs::path> import_folders(const ScratchRoot& root) {
  std::vector<fs::path> out;
  for (const auto& f : root.folders())
    if (f.filename().native().starts_with(kImportPrefix)) out.push_back(f);
  return out;
}

TEST(ImportPptx, FromAPathTheAnswerAndTheStateItLeaves) {
  ScratchRoot root;
  TempDir d;
  ImportHarness h;
  const std::string bytes = pptx_bytes(2);
  const fs::path file = write_pptx(d.path / "results.pptx", bytes);
  grant(h.state(), file);
  const std::string answer = shown(h.call("import_pptx", R"({"path":)" + js(file) + "}"));
  EXPECT_EQ(answer,
            R"({"info":{"title":"results","author":"Unknown","description":"Imported from results","total_slides":2,)"
            R"("theme":{"background":"#ffffff","foreground":"#16181d","accent":"#c23049","secondary":"#5b3fa8"}},)"
            R"("slides":2,"images":0,"skipped":[]})");
  const auto folders = import_folders(root);
  ASSERT_EQ(folders.size(), 1u);
  EXPECT_EQ(mode_of(folders[0]), 0700u);
  EXPECT_EQ(folders[0].filename().native().size(), kImportPrefix.size() + 8);
  EXPECT_TRUE(fs::is_directory(folders[0] / "images"));
  const Held after = held(h.state());
  EXPECT_EQ(after.bytes, std::optional<std::string>(bytes));
  EXPECT_EQ(after.origin, std::optional<fs::path>(fs::canonical(file)));
  EXPECT_TRUE(after.scratch);
  EXPECT_EQ(after.folder, std::optional<fs::path>(folders[0]));
  // The deck commands work on the new deck; the file itself is only read.
  EXPECT_EQ(shown(h.call("deck_origin", "{}")), js(fs::canonical(file)));
  EXPECT_EQ(shown(h.call("deck_file", "{}")), "null");
  EXPECT_EQ(slurp(file), bytes);
  // The bytes stay for the page's audit until it lets them go.
  for (int k = 0; k < 2; ++k) EXPECT_EQ(shown(h.call("import_source_bytes", "{}")), bytes);
  EXPECT_EQ(shown(h.call("clear_import_source", "{}")), "null");
  EXPECT_EQ(shown(h.call("import_source_bytes", "{}")), "error: There is no imported file to read");
  EXPECT_EQ(shown(h.call("clear_import_source", "{}")), "null");
}

TEST(ImportPptx, TheDialogRoad) {
  ScratchRoot root;
  TempDir d;
  ImportHarness h;
  const fs::path file = write_pptx(d.path / "picked.pptx", pptx_bytes(1));
  // Closed without a choice: null, and nothing changes.
  h.app.answer = std::nullopt;
  EXPECT_EQ(shown(h.call("import_pptx", "{}")), "null");
  EXPECT_EQ(open_title(h.state()), "(none)");
  ASSERT_EQ(h.app.requests.size(), 1u);
  EXPECT_EQ(h.app.requests[0].title, "Import PowerPoint");
  ASSERT_EQ(h.app.requests[0].filters.size(), 1u);
  EXPECT_EQ(h.app.requests[0].filters[0].name, "PowerPoint");
  EXPECT_EQ(h.app.requests[0].filters[0].extensions, std::vector<std::string>{"pptx"});
  // A chosen file is granted first, so the import's own check lets it through.
  h.app.answer = file.native();
  EXPECT_NE(shown(h.call("import_pptx", "{}")).find(R"("title":"picked")"), std::string::npos);
  EXPECT_EQ(open_title(h.state()), "picked");
}

TEST(ImportPptx, RefusalsLeaveEverythingAsItWas) {
  ScratchRoot root;
  TempDir d;
  ImportHarness h;
  const fs::path good = write_pptx(d.path / "good.pptx", pptx_bytes(1));
  grant(h.state(), good);
  ASSERT_FALSE(h.call("import_pptx", R"({"path":)" + js(good) + "}").is_error());
  const Held before = held(h.state());

  const fs::path never = write_pptx(d.path / "never.pptx", pptx_bytes(1));
  const fs::path damaged = write_pptx(d.path / "damaged.pptx", pptx_bytes(1).substr(0, 300));
  const fs::path no_deck = write_pptx(d.path / "plain.pptx", deckfix::zip_of({{"word/document.xml", "<w/>"}}));
  fs::create_directory(d.path / "folder.pptx");
  ASSERT_EQ(::mkfifo((d.path / "pipe.pptx").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", d.path / "zero.pptx");
  for (const auto& p : {damaged, no_deck, d.path / "folder.pptx", d.path / "pipe.pptx", d.path / "zero.pptx"})
    grant(h.state(), p);
  struct Case {
    fs::path path;
    std::string want;  // the start of the message
  } cases[] = {
      {never, "That presentation was not opened by you: " + never.native()},
      {damaged, "Not a readable PowerPoint file: "},
      {no_deck, "This file has no ppt/presentation.xml, so it is not a PowerPoint deck"},
      {d.path / "folder.pptx", "Could not read that file: it is a folder, not a file"},
      // Neither waited on nor read without end.
      {d.path / "pipe.pptx", "Could not read that file: it is a named pipe, not a file"},
      {d.path / "zero.pptx", "Could not read that file: it is a device, not a file"},
  };
  for (const auto& c : cases) {
    const std::string got = shown(h.call("import_pptx", R"({"path":)" + js(c.path) + "}"));
    EXPECT_TRUE(got.starts_with("error: " + c.want)) << got;
    const Held now = held(h.state());
    EXPECT_EQ(now.bytes, before.bytes) << c.path;
    EXPECT_EQ(now.origin, before.origin) << c.path;
    EXPECT_EQ(now.folder, before.folder) << c.path;
  }
  // No folder of a failed import is left behind.
  EXPECT_EQ(import_folders(root).size(), 1u);
}

TEST(ImportPptx, TitlesLinksAndRepeats) {
  ScratchRoot root;
  TempDir d;
  ImportHarness h;
  const std::string bytes = pptx_bytes(1);
  const fs::path odd = write_pptx(d.path / "r\xE9sum\xE9.pptx", bytes);
  const fs::path target = write_pptx(d.path / "target.pptx", bytes);
  fs::create_symlink(target, d.path / "link name.pptx");
  for (const auto& p : {target, d.path / "link name.pptx"}) grant(h.state(), p);
  // A name that is not UTF-8 can only come from the dialog (JSON cannot carry it).
  h.app.answer = odd.native();
  EXPECT_NE(shown(h.call("import_pptx", "{}")).find(R"("title":"Imported presentation")"), std::string::npos);
  // Reached through a link: the origin is the file itself, the title the link's own name.
  EXPECT_NE(shown(h.call("import_pptx", R"({"path":)" + js(d.path / "link name.pptx") + "}")).find(R"("title":"link name")"),
            std::string::npos);
  EXPECT_EQ(held(h.state()).origin, std::optional<fs::path>(fs::canonical(target)));
  // Importing the same file again makes another folder; the scratch deck it replaced is removed.
  const auto first = held(h.state()).folder;
  ASSERT_FALSE(h.call("import_pptx", R"({"path":)" + js(target) + "}").is_error());
  const auto second = held(h.state()).folder;
  ASSERT_TRUE(first && second);
  EXPECT_NE(*first, *second);
  EXPECT_FALSE(fs::exists(*first));
  EXPECT_EQ(import_folders(root), std::vector<fs::path>{*second});
  EXPECT_EQ(import_title(""), "Imported presentation");
  EXPECT_EQ(import_title("/a/b/.pptx"), ".pptx");
  EXPECT_EQ(import_title("deck.v2.pptx"), "deck.v2");
}

TEST(ImportPptx, AScratchDeckReplacedByALoadIsRemovedByTheNextImport) {
  ScratchRoot root;
  TempDir d;
  ImportHarness h;
  ASSERT_FALSE(h.call("create_scratch_presentation", "{}").is_error());
  const auto scratch = held(h.state()).folder;
  ASSERT_TRUE(scratch);
  const fs::path file = write_pptx(d.path / "a.pptx", pptx_bytes(1));
  grant(h.state(), file);
  ASSERT_FALSE(h.call("import_pptx", R"({"path":)" + js(file) + "}").is_error());
  EXPECT_FALSE(fs::exists(*scratch));
  // cleanup_scratch, as the page calls it on leaving, removes the imported deck's folder.
  const auto imported = held(h.state()).folder;
  ASSERT_TRUE(imported && fs::exists(*imported));
  EXPECT_EQ(shown(h.call("cleanup_scratch", "{}")), "null");
  EXPECT_FALSE(fs::exists(*imported));
  EXPECT_EQ(shown(h.call("deck_origin", "{}")), "null");
}

}  // namespace
}  // namespace quor::pptx_import

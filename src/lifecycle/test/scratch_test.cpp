// New scratch decks on disk and in the state, their removal, and the folder helpers beneath them.
#include "quor/lifecycle/scratch.h"
#include "quor/slides/slide_doc.h"
#include "quor/slides/theme.h"
#include "support.h"

namespace quor::lifecycle {
namespace {

using namespace testing;

// Builds the exact text a new deck's first slide must have, so the tests can compare whole files
// byte for byte. The heading goes in as given, so callers pass it already escaped and trimmed. The
// default theme's CSS is then inserted through the slides library's own functions, so a change of
// theme colours needs no edit here, while a change to the template's markup does.
std::string expected_slide(const std::string& escaped_heading) {
  const std::string raw =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"UTF-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\">\n"
      "<title>Slide - Title</title>\n<style>\n"
      "  *, *::before, *::after { margin: 0; padding: 0; box-sizing: border-box; }\n"
      "  html, body { width: 100%; height: 100%; overflow: hidden; background: var(--qv-background); }\n"
      "  .slide {\n    width: 100vw; height: 100vh;\n"
      "    overflow: hidden; font-family: 'Segoe UI', system-ui, sans-serif;\n"
      "    color: var(--qv-foreground); display: flex; flex-direction: column;\n"
      "    align-items: center; justify-content: center; text-align: center;\n  }\n"
      "  h1 { font-size: 5vmin; font-weight: 700; }\n"
      "  p.subtitle { font-size: 2.4vmin; color: var(--qv-muted); margin-top: 2vmin; }\n"
      "</style>\n</head>\n<body>\n<div class=\"slide\">\n  <h1>" +
      escaped_heading + "</h1>\n</div>\n</body>\n</html>";
  return quor::slides::inject_marked_block(raw, quor::slides::theme_css(quor::slides::default_theme()),
                                           quor::slides::kThemeBlock);
}

TEST(ScratchDeck, LayoutManifestAndAnswer) {
  // Declared before the harness so that TMPDIR is already redirected when commands run, and is
  // restored only after the harness is destroyed.
  ScratchRoot root;
  Harness h;
  // The payload's title does not reach the manifest, which keeps its default; it shows up only as
  // the heading of the first slide, checked further down.
  EXPECT_EQ(shown(h.call("create_scratch_presentation", R"({"title":"  Board review  "})")),
            R"({"title":"Untitled Presentation","author":"Unknown","description":"","total_slides":1,)"
            R"("theme":{"background":"#ffffff","foreground":"#16181d","accent":"#c23049","secondary":"#5b3fa8"}})");
  const auto folders = root.folders();
  // An assertion that stops the test, because the next line indexes the list.
  ASSERT_EQ(folders.size(), 1u);
  const fs::path dir = folders[0];
  EXPECT_EQ(dir.filename().native().substr(0, 17), "quorvine-scratch-");
  // The prefix is 17 characters long, so 25 leaves 8 for the part that differs between folders.
  EXPECT_EQ(dir.filename().native().size(), 25u);
  // The mask 0077 picks out the group and other permission bits; the owner's bits are left
  // unchecked here.
  EXPECT_EQ(mode_of(dir) & 0077, 0u) << "the scratch folder is private";
  EXPECT_TRUE(fs::is_directory(dir / "images"));
  EXPECT_TRUE(fs::is_empty(dir / "images"));

  auto m = quor::deck::Manifest::from_json_text(slurp(dir / "manifest.json"));
  ASSERT_TRUE(m.ok()) << m.error();
  EXPECT_EQ(m->version, "1.0.0");
  EXPECT_EQ(m->title, "Untitled Presentation");
  EXPECT_EQ(m->author, (quor::deck::Author{"Unknown", std::nullopt, std::nullopt}));
  // Both optionals must hold a value before the next lines dereference them.
  ASSERT_TRUE(m->created && m->modified);
  EXPECT_EQ(*m->created, *m->modified);
  EXPECT_TRUE(m->created->ends_with("+00:00"));
  EXPECT_EQ(m->aspect_ratio, "auto");
  EXPECT_EQ(m->theme, quor::slides::default_theme());
  ASSERT_EQ(m->slides.size(), 1u);
  const auto& s = m->slides[0];
  EXPECT_EQ(s.index, 0u);
  EXPECT_EQ(s.title, "Title");
  EXPECT_EQ(s.transition, "fade");
  EXPECT_FALSE(s.notes || s.hidden || s.facilitator || s.section || s.duration_seconds);
  // Eight characters of name plus the five of ".html" make 13, which is why the suffix is read
  // from position 8.
  EXPECT_EQ(s.file.size(), 13u);
  EXPECT_EQ(s.file.substr(8), ".html");
  EXPECT_TRUE(m->images.empty() && m->tags.empty() && !m->narration && !m->fields && !m->slide_size &&
              !m->show && !m->global_css);
  // The first slide: the template with the trimmed heading and a THEME block, no other generated block.
  const std::string slide = slurp(dir / s.file);
  EXPECT_EQ(slide, expected_slide("Board review"));
  for (const char* other : {"GLOBAL CSS ===", "EFFECTS ===", "SIZE ===", "FIELDS ==="})
    EXPECT_EQ(slide.find(other), std::string::npos) << other;

  // A scratch deck has a folder on disk, yet it is not reported as the deck's file.
  EXPECT_EQ(shown(h.call("deck_file", "{}")), "null");
  EXPECT_EQ(shown(h.call("deck_origin", "{}")), "null");
}

TEST(ScratchDeck, HeadingDefaultsAndEscaping) {
  const struct {
    const char* payload;
    std::string heading;
  } cases[] = {
      {"{}", "New Presentation"},
      {R"({"title":null})", "New Presentation"},
      {R"({"title":" \t\u3000 "})", "New Presentation"},
      {R"({"title":"<script>alert(\"x\")</script> & co"})",
       "&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt; &amp; co"},
  };
  for (const auto& c : cases) {
    // Each case gets its own root and state, so the only folder listed is the one this case made
    // and taking the first entry is unambiguous.
    ScratchRoot root;
    Harness h;
    ASSERT_FALSE(h.call("create_scratch_presentation", c.payload).is_error());
    // The first dereference reaches the guard inside the result, the second the state itself. The
    // lock is held to the end of the iteration, so no command may be called below this line.
    auto g = h.state().lock();
    const std::string file = (**g).manifest->slides[0].file;
    EXPECT_EQ(slurp(root.folders()[0] / file), expected_slide(c.heading)) << c.payload;
    EXPECT_EQ((**g).manifest->title, "Untitled Presentation");
  }
}

TEST(ScratchDeck, CleanupRemovesOnlyTheOpenScratchFolder) {
  ScratchRoot root;
  TempDir d;
  Harness h;
  ASSERT_FALSE(h.call("create_scratch_presentation", "{}").is_error());
  ASSERT_FALSE(h.call("create_scratch_presentation", "{}").is_error());
  ASSERT_EQ(root.folders().size(), 2u) << "the first scratch folder stays";
  fs::path open_folder;
  {
    auto g = h.state().lock();
    // With two scratch folders present and directory listing in no fixed order, the open one is
    // taken from the state. The braces release the lock before the cleanup command needs it.
    open_folder = std::get<quor::deck::FolderSource>(*(**g).source).path;
    (**g).origin = "/somewhere/imported.pptx";  // as an imported deck has
  }
  // A link inside the scratch folder is removed as a link: what it points to stays.
  put(d.path / "outside/keep.txt", "keep");
  fs::create_directory_symlink(d.path / "outside", open_folder / "images" / "link");
  fs::create_symlink(d.path / "outside/keep.txt", open_folder / "file-link");

  EXPECT_EQ(shown(h.call("cleanup_scratch", "{}")), "null");
  EXPECT_FALSE(fs::exists(fs::symlink_status(open_folder)));
  EXPECT_EQ(slurp(d.path / "outside/keep.txt"), "keep");
  EXPECT_EQ(root.folders().size(), 1u);
  // The origin set by hand above is cleared together with the folder.
  EXPECT_EQ(shown(h.call("deck_origin", "{}")), "null");
  // The state still names the removed folder, now as no scratch deck.
  EXPECT_EQ(shown(h.call("deck_file", "{}")), js(open_folder));
  // A repeated cleanup has no scratch deck to act on and still answers without an error.
  EXPECT_EQ(shown(h.call("cleanup_scratch", "{}")), "null");

  // A file deck is never removed.
  const fs::path deck = make_folder_deck(d.path / "deck");
  // The path is authorized first, as opening a deck depends on such a grant.
  grant(h.state(), deck);
  ASSERT_FALSE(h.call("load_presentation", R"({"folder":)" + js(deck) + "}").is_error());
  EXPECT_EQ(shown(h.call("cleanup_scratch", "{}")), "null");
  EXPECT_TRUE(fs::exists(deck / "manifest.json"));
  EXPECT_EQ(open_title(h.state()), "Quarterly");
}

TEST(ScratchDeck, CleanupAfterALoadRemovesTheReplacedScratchFolder) {
  // The page asks for the cleanup only once the new deck has loaded, so that a failed open keeps the
  // scratch deck; the cleanup then removes the scratch folder the load replaced.
  ScratchRoot root;
  TempDir d;
  Harness h;
  ASSERT_FALSE(h.call("create_scratch_presentation", "{}").is_error());
  ASSERT_EQ(root.folders().size(), 1u);
  const fs::path deck = make_folder_deck(d.path / "deck");
  grant(h.state(), deck);
  // This path neither exists nor was granted, so the load fails and the scratch deck stays the
  // open one.
  EXPECT_TRUE(h.call("load_presentation", R"({"folder":")" + (d.path / "none").string() + "\"}").is_error());
  EXPECT_EQ(shown(h.call("cleanup_scratch", "{}")), "null");
  ASSERT_EQ(root.folders().size(), 0u) << "a cleanup with the scratch deck still open removes it";

  ASSERT_FALSE(h.call("create_scratch_presentation", "{}").is_error());
  ASSERT_FALSE(h.call("load_presentation", R"({"folder":)" + js(deck) + "}").is_error());
  // The load alone removes nothing: the count stays at 1 here and drops to 0 only after the
  // cleanup.
  ASSERT_EQ(root.folders().size(), 1u);
  EXPECT_EQ(shown(h.call("cleanup_scratch", "{}")), "null");
  EXPECT_EQ(root.folders().size(), 0u);
  EXPECT_TRUE(fs::exists(deck / "manifest.json"));
  EXPECT_EQ(open_title(h.state()), "Quarterly");
}

TEST(ScratchDeck, CreationFailureLeavesTheOpenDeck) {
  ScratchRoot root;
  // TMPDIR now names a regular file, so making a folder beneath it fails with ENOTDIR, which is
  // error 20 on Linux.
  put(root.dir.path / "tmp", "a file where the folder should be");
  Harness h;
  {
    // The manifest is placed straight into the state, with no files behind it, so that its title
    // shows whether the failed command touched the open deck.
    auto g = h.state().lock();
    (**g).manifest = quor::deck::Manifest{};
    (**g).manifest->title = "Kept";
  }
  EXPECT_EQ(shown(h.call("create_scratch_presentation", "{}")),
            "error: Failed to create scratch folder: Not a directory (os error 20)");
  EXPECT_EQ(open_title(h.state()), "Kept");
}

TEST(Folders, PrivateFolderIsNewAndRemovalNeverFollowsLinks) {
  TempDir d;
  // The parents "x" and "y" do not exist yet and are made along the way. The second call, with the
  // same parent and prefix, must yield another folder.
  auto a = make_private_dir(d.path / "x" / "y", "p-");
  auto b = make_private_dir(d.path / "x" / "y", "p-");
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_NE(*a, *b);
  // The umask can only be read by setting it, so the lambda sets 0 and at once puts the old value
  // back. With a umask of 022 the expected mode is 0700, as the two share no bits.
  EXPECT_EQ(mode_of(*a), 0700u & ~[] { mode_t m = ::umask(0); ::umask(m); return m; }());

  // The removed path itself a link: the link goes, the folder it names stays.
  put(d.path / "target/f.txt", "f");
  fs::create_directory_symlink(d.path / "target", d.path / "top-link");
  EXPECT_TRUE(remove_tree(d.path / "top-link").ok());
  // Looks at the link itself; a plain existence check would follow it and also report false for a
  // link left dangling.
  EXPECT_FALSE(fs::exists(fs::symlink_status(d.path / "top-link")));
  EXPECT_EQ(slurp(d.path / "target/f.txt"), "f");
  // Deep trees and already-gone paths.
  put(*a / "1/2/3/4/f", "x");
  EXPECT_TRUE(remove_tree(*a).ok());
  EXPECT_FALSE(fs::exists(*a));
  // Removing a path that is already gone counts as success, so a removal can be repeated.
  EXPECT_TRUE(remove_tree(*a).ok());
}

}  // namespace
}  // namespace quor::lifecycle

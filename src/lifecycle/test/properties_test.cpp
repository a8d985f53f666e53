// Deck properties through the command: fields changed and kept, the theme rewritten into every main
// slide (companion slides untouched, colours only as colour syntax, non-finite numbers refused), failure
// part-way, archive rewrites, and the asset lists.
#include "quor/lifecycle/properties.h"
#include "support.h"

namespace quor::lifecycle {
namespace {

using namespace testing;

// Changes deck properties through the update command and compares the deck on disk and in memory
// with what it was. OpenedFolder makes a fixture deck, grants it and loads it; each test then
// sends one or more updates and reads the files back, with written() parsing the manifest from the
// folder or the archive. The tests of refused updates keep the file text from before the call and
// want it back unchanged, and they look at memory too, because a later save writes what memory
// holds.
constexpr const char* kNewTheme =
    R"({"theme":{"background":"#101010","foreground":"#fafafa","accent":"#0088ff","secondary":"#aa00aa","font_heading":"georgia"}})";

// The members are destroyed in reverse order, so the temporary folder is declared first and
// outlives the harness that has a deck open in it.
struct OpenedFolder {
  TempDir d;
  Harness h;
  fs::path deck;
  explicit OpenedFolder(bool archive = false) {
    deck = archive ? make_archive_deck(d.path / "deck.qvnx") : make_folder_deck(d.path / "deck");
    grant(h.state(), deck);
    // EXPECT and not ASSERT, because a fatal assertion returns from its function and cannot be
    // used in a constructor.
    EXPECT_FALSE(h.call("load_presentation", R"({"folder":)" + js(deck) + "}").is_error());
  }
  // Reads the disk anew at each call, so it shows what was written and not what the state holds.
  // The manifest has to parse.
  quor::deck::Manifest written() {
    if (fs::is_directory(deck)) return *quor::deck::Manifest::from_json_text(slurp(deck / "manifest.json"));
    return *manifest_on_disk(deck);
  }
};

TEST(UpdateMetadata, FieldsChangeAndTheRestStays) {
  OpenedFolder o;
  const std::string before_a = slurp(o.deck / "a.html");
  // Three ways to send nothing are told apart: an empty string is a value and replaces the title,
  // null keeps the description, and an empty list clears the tags.
  EXPECT_EQ(shown(o.h.call("update_manifest_metadata",
                           R"({"title":"","description":null,"authorName":"Bo","tags":[]})")),
            "null");
  const auto m = o.written();
  EXPECT_EQ(m.title, "");
  EXPECT_EQ(m.description, "Numbers");
  // Only the name was sent, so the e-mail address has to survive beside the new name.
  EXPECT_EQ(m.author, (quor::deck::Author{"Bo", "ann@example.org", std::nullopt}));
  // An empty tag list is left out of the file, not written as [].
  EXPECT_EQ(slurp(o.deck / "manifest.json").find("\"tags\""), std::string::npos);
  EXPECT_EQ(m.theme->background, "#000000");
  // Without a theme in the update the slides are not rewritten.
  EXPECT_EQ(slurp(o.deck / "a.html"), before_a);

  // No arguments: only `modified` moves.
  const auto stamped = *m.modified;
  EXPECT_EQ(shown(o.h.call("update_manifest_metadata", "{}")), "null");
  // The two updates follow closely, so this holds only with stamps finer than the time between
  // them.
  EXPECT_NE(*o.written().modified, stamped);
  EXPECT_EQ(o.written().author.name, "Bo");
}

TEST(UpdateMetadata, ThemeReachesEveryMainSlideOnly) {
  OpenedFolder o;
  // Put on disk after the deck was loaded, so the update has to read it when it rewrites the
  // slides.
  put(o.deck / "global.css", "h2 { margin: 0; }");
  EXPECT_EQ(shown(o.h.call("update_manifest_metadata", kNewTheme)), "null");
  for (const char* slide : {"a.html", "b.html"}) {
    const std::string html = slurp(o.deck / slide);
    // The old block must be replaced; adding the new one beside it would leave this marker in the
    // slide.
    EXPECT_EQ(html.find("old-theme"), std::string::npos) << slide;
    EXPECT_NE(html.find("--qv-background: #101010;"), std::string::npos) << html;
    EXPECT_NE(html.find("Georgia"), std::string::npos) << slide;
    EXPECT_NE(html.find("h2 { margin: 0; }"), std::string::npos) << "global CSS block";
    EXPECT_NE(html.find("  h1 { color: red; }"), std::string::npos) << "the author's rules stay";
  }
  EXPECT_EQ(slurp(o.deck / "a-notes.html"), slide_html("notes", "companion-theme"));
  const auto m = o.written();
  EXPECT_EQ(m.theme->accent, "#0088ff");
  // The font is not a field of the theme type and has to come through in its extra values.
  EXPECT_EQ(m.theme->extra.at("font_heading"), "georgia");
}

TEST(UpdateMetadata, HostileColourTextNeverLeavesTheDeclaration) {
  OpenedFolder o;
  // The call still succeeds: the background is kept out of the slide as written, and the accent
  // beside it is applied.
  EXPECT_EQ(shown(o.h.call("update_manifest_metadata",
                           R"({"theme":{"background":"red;}</style><script>alert(1)</script>","accent":"#abc"}})")),
            "null");
  const std::string html = slurp(o.deck / "a.html");
  EXPECT_EQ(html.find("<script>"), std::string::npos);
  // The slide has a closing style tag of its own, so the search is for one with another tag
  // straight after it, as in the text sent.
  EXPECT_EQ(html.find("</style><"), std::string::npos);
  EXPECT_NE(html.find("--qv-accent: #abc;"), std::string::npos) << html;
}

TEST(UpdateMetadata, NonFiniteThemeNumbersAreRefusedBeforeAnyChange) {
  OpenedFolder o;
  const std::string before = slurp(o.deck / "manifest.json");
  for (double bad : {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
    quor::deck::Theme theme;
    // The bad number sits inside an array, so the check must go into nested values: [1.0,
    // infinity] is refused though its first element is fine.
    theme.extra["radius"] = quor::json::Value::array({1.0, bad});
    MetadataUpdate update;
    update.title = "changed";
    update.theme = theme;
    // Called directly, because JSON has no way to write infinity or NaN.
    EXPECT_EQ(update_manifest_metadata(o.h.state(), update).error(), kThemeNumberNotFinite);
  }
  EXPECT_EQ(slurp(o.deck / "manifest.json"), before);
  // The update also carried a new title, which must not be applied when its theme is refused.
  EXPECT_EQ(open_title(o.h.state()), "Quarterly");
  // Through the command the JSON reader already refuses numbers out of range.
  EXPECT_EQ(shown(o.h.call("update_manifest_metadata", R"({"theme":{"radius":1e999}})")).substr(0, 40),
            "error: invalid args `theme` for command ");
}

// A deck-wide change is installed whole: a slide that cannot be read leaves every slide, the manifest in
// memory and the file as they were (a later save would otherwise store a theme the other slides lack).
TEST(UpdateMetadata, MissingSlideLeavesTheDeckAsItWas) {
  OpenedFolder o;
  // Removed after the load, so the failure comes in the update itself.
  fs::remove(o.deck / "b.html");
  const std::string before = slurp(o.deck / "manifest.json");
  const std::string before_a = slurp(o.deck / "a.html");
  EXPECT_EQ(shown(o.h.call("update_manifest_metadata", kNewTheme)),
            "error: Failed to read " + (o.deck / "b.html").native() + ": No such file or directory (os error 2)");
  EXPECT_EQ(slurp(o.deck / "a.html"), before_a);
  EXPECT_EQ(slurp(o.deck / "manifest.json"), before);
  auto g = o.h.state().lock();
  EXPECT_EQ((**g).manifest->theme->background, "#000000");
}

TEST(UpdateMetadata, ASlideThatCannotBeWrittenLeavesTheDeckAsItWas) {
  OpenedFolder o;
  // A member that is a link is read through but never written through.
  fs::rename(o.deck / "b.html", o.deck / "b-real.html");
  // The link leads to a file within the deck, so reading b.html works and the failure comes only
  // at the write. By then a.html may hold the new theme already, and it has to get its old text
  // back.
  fs::create_symlink("b-real.html", o.deck / "b.html");
  const std::string before = slurp(o.deck / "manifest.json");
  const std::string before_a = slurp(o.deck / "a.html");
  EXPECT_EQ(shown(o.h.call("update_manifest_metadata", kNewTheme)),
            "error: b.html is a link in the presentation folder, and Vine does not write through links");
  EXPECT_EQ(slurp(o.deck / "a.html"), before_a) << "put back";
  EXPECT_EQ(slurp(o.deck / "manifest.json"), before);
  auto g = o.h.state().lock();
  EXPECT_EQ((**g).manifest->theme->background, "#000000");
}

TEST(UpdateMetadata, ArchiveDeckIsRewrittenOnce) {
  OpenedFolder o(true);
  EXPECT_EQ(shown(o.h.call("update_manifest_metadata", R"({"title":"Renamed","theme":{"background":"#123456"}})")),
            "null");
  EXPECT_EQ(o.written().title, "Renamed");
  // Read from the file again, so the checks are on what was written and not on the members in
  // memory.
  auto files = quor::deck::load_zip(o.deck);
  ASSERT_TRUE(files.ok());
  EXPECT_NE(files->at("b.html").bytes().find("#123456"), std::string::npos);
  EXPECT_NE(files->at("a-notes.html").bytes().find("companion-theme"), std::string::npos);

  // A number is no title. 55 characters stop inside the command's name.
  EXPECT_EQ(shown(o.h.call("update_manifest_metadata", R"({"title":5})")).substr(0, 55),
            "error: invalid args `title` for command `update_manifes");
}

TEST(ListAssets, EachKind) {
  Harness empty;
  // With no deck open the answer is an empty list, not an error.
  EXPECT_EQ(shown(empty.call("list_assets", R"({"kind":"images"})")), "[]");
  OpenedFolder o;
  // The kind is matched exactly: "Images" and the unknown "fonts" give empty lists, not errors.
  // The answered paths are relative to the deck.
  const struct {
    const char* kind;
    const char* want;
  } cases[] = {
      {"images", R"(["images/p.png"])"}, {"data", R"(["data/chart-1.csv"])"}, {"models", R"(["models/m.glb"])"},
      {"audio", R"(["audio/n.webm"])"},  {"Images", "[]"},                    {"fonts", "[]"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(shown(o.h.call("list_assets", std::string(R"({"kind":")") + c.kind + "\"}")), c.want) << c.kind;
}

}  // namespace
}  // namespace quor::lifecycle

// Presenter-only companion slides through the dispatcher: made once, read for display and for editing,
// saved with the deck's blocks and the model viewer's members, removed, and what a failed write leaves.
#include "quor/slides/seams.h"
#include "quor/slides/show_ops.h"
#include "quor/slides/slide_doc.h"
#include "support.h"

namespace quor::slides {
namespace {

using namespace testing;

// Starts with a comma because it is added to the end of the manifest's own keys. It has running
// fields as well as a theme and a size, so that their absence on a companion means something.
constexpr const char* kThemed =
    R"(,"theme":{"background":"#101010","foreground":"#fafafa","accent":"#0088ff","secondary":"#aa00aa"},)"
    R"("slide_size":{"mode":"fixed","width":1024,"height":768,"css":"html { aspect-ratio: 4 / 3; }"},)"
    R"("fields":{"footer":"ACME","show_slide_number":true,"show_date":false,"skip_first_slide":false})";

// The arguments of a command that takes just a slide index: at(1) gives {"index":1}.
std::string at(int index) { return R"({"index":)" + std::to_string(index) + "}"; }

// The companion's member name as created.
std::string create(Harness& h, int index) {
  // The answer is a JSON string, so it is parsed to take off the quotes. The body is shown on
  // failure, since parsing an error text would say little.
  const auto a = h.call("create_facilitator_slide", at(index));
  EXPECT_FALSE(a.is_error()) << a.body();
  return quor::json::parse(a.body())->get<std::string>();
}

// The same five commands are refused first without a deck and then, on a deck of three slides, for
// a bad index or a missing companion.
TEST(Facilitator, RefusalsWithoutADeckOrASlide) {
  Harness h;
  for (const char* cmd : {"create_facilitator_slide", "get_facilitator_slide", "get_facilitator_slide_raw",
                          "remove_facilitator_slide"})
    EXPECT_EQ(h.text(cmd, at(0)), "error: No presentation loaded") << cmd;
  EXPECT_EQ(h.text("save_facilitator_slide", R"({"index":0,"html":"x"})"), "error: No presentation loaded");
  TempDir d;
  h.open(make_folder_deck(d.path / "deck"));
  for (const char* cmd : {"create_facilitator_slide", "get_facilitator_slide", "get_facilitator_slide_raw",
                          "remove_facilitator_slide"})
    EXPECT_EQ(h.text(cmd, at(3)), "error: Slide index 3 out of range") << cmd;
  // Saving does not create a companion: it has to exist already. The two reads treat a missing one
  // as an ordinary answer, null.
  EXPECT_EQ(h.text("save_facilitator_slide", R"({"index":0,"html":"x"})"), "error: This slide has no facilitator slide");
  EXPECT_EQ(h.text("get_facilitator_slide", at(0)), "null");
  EXPECT_EQ(h.text("get_facilitator_slide_raw", at(0)), "null");
}

// Follows one companion from creation through an edit and a second create to both reads, and
// checks that the audience slide is not touched on the way.
TEST(Facilitator, CreateOnceWithTheDeckStylesAndTheEscapedTitle) {
  TempDir d;
  DeckSpec spec;
  spec.manifest_extra = kThemed;
  spec.members["global.css"] = "h2 { letter-spacing: 1px; }";
  const fs::path deck = make_folder_deck(d.path / "deck", spec);
  Harness h;
  h.open(deck);
  // The title needs escaping in HTML, and the audience slide gets notes and a transition. These
  // are there to show that the companion takes over the title but neither of the other two.
  ASSERT_EQ(h.text("save_slide", R"({"index":1,"html":)" + js(clean_slide("One")) +
                                     R"(,"title":"Q&A <live>","notes":"n","transition":"fade"})"),
            "null");
  const std::string audience = stored_member(deck, "s1.html");
  const std::string name = create(h, 1);
  // The name is eight characters and ".html", and the manifest entry of slide 1 has to hold the
  // same name.
  ASSERT_EQ(name.size(), std::string("12345678.html").size()) << name;
  EXPECT_EQ(stored_manifest(deck).slides[1].facilitator, name);
  const std::string stored = stored_member(deck, name);
  EXPECT_NE(stored.find("<h2>Q&amp;A &lt;live&gt;</h2>"), std::string::npos) << stored;
  for (const char* block : {"QUORVINE THEME", "QUORVINE GLOBAL CSS", "QUORVINE SIZE", "letter-spacing: 1px",
                            "aspect-ratio: 4 / 3"})
    EXPECT_NE(stored.find(block), std::string::npos) << block;
  // A companion is never transitioned to and carries no running footer.
  for (const char* block : {"QUORVINE FIELDS", "QUORVINE EFFECTS"}) EXPECT_EQ(stored.find(block), std::string::npos) << block;

  const std::string edited = facilitator_starter("Mine");
  ASSERT_EQ(h.text("save_facilitator_slide", R"({"index":1,"html":)" + js(edited) + "}"), "null");
  // Read after the save, because the stored form carries the deck's blocks and so differs from the
  // text that was sent.
  const std::string kept = stored_member(deck, name);
  // A second press answers the same companion and leaves what was written on it.
  EXPECT_EQ(create(h, 1), name);
  EXPECT_EQ(stored_member(deck, name), kept);

  const std::string raw_text = h.text("get_facilitator_slide_raw", at(1));
  // Notes and transition are null though slide 1 has both, and the title comes back unescaped,
  // since it is the slide's title and not the text of the companion's heading.
  EXPECT_TRUE(raw_text.ends_with(R"(,"title":"Q&A <live>","notes":null,"transition":null,"transition_source":null,"has_facilitator":true})"))
      << raw_text;
  const auto raw = quor::json::parse(raw_text);
  ASSERT_TRUE(raw.ok());
  // The text for editing is exactly what was saved, without the deck's blocks; global CSS comes
  // beside it under its own key. The read for display, checked below, does include the THEME
  // block.
  EXPECT_EQ((*raw)["html"].get<std::string>(), edited);
  EXPECT_EQ((*raw)["global_css"].get<std::string>(), "h2 { letter-spacing: 1px; }");
  EXPECT_EQ((*raw)["title"].get<std::string>(), "Q&A <live>");
  EXPECT_NE(h.text("get_facilitator_slide", at(1)).find("QUORVINE THEME"), std::string::npos);
  // The audience slide is what it was.
  EXPECT_EQ(stored_member(deck, "s1.html"), audience);
  EXPECT_NE(h.text("get_slide_info", at(1)).find(R"("has_facilitator":true)"), std::string::npos);
}

// The manifest still names the companion, but its file is gone. Both reads treat this like a slide
// without one, and each leaves a single warning.
TEST(Facilitator, AMemberDeletedOutsideReadsAsNoneWithOneWarning) {
  TempDir d;
  const fs::path deck = make_folder_deck(d.path / "deck");
  Harness h;
  h.open(deck);
  const std::string name = create(h, 0);
  fs::remove(deck / name);
  for (const char* cmd : {"get_facilitator_slide", "get_facilitator_slide_raw"}) {
    std::string answer;
    // The answer is set inside the callback so that the warnings collected belong to this one
    // read.
    const auto lines = warnings_of([&] { answer = h.text(cmd, at(0)); });
    EXPECT_EQ(answer, "null") << cmd;
    ASSERT_EQ(lines.size(), 1u) << cmd;
    EXPECT_TRUE(lines[0].starts_with("facilitator slide " + name + " is missing: ")) << lines[0];
  }
}

// Runs on a folder and on an archive, since the member is deleted in a different kind of store.
TEST(Facilitator, RemoveClearsTheEntryThenDeletesTheMember) {
  for (bool archive : {false, true}) {
    TempDir d;
    const fs::path deck = archive ? make_archive_deck(d.path / "deck.qvnx") : make_folder_deck(d.path / "deck");
    Harness h;
    h.open(deck);
    RewriteCounter rewrites;
    // Nothing to remove: nothing is written.
    ASSERT_EQ(h.text("remove_facilitator_slide", at(0)), "null");
    EXPECT_EQ(rewrites.writes, 0);
    const std::string name = create(h, 0);
    ASSERT_EQ(h.text("remove_facilitator_slide", at(0)), "null");
    EXPECT_FALSE(stored_manifest(deck).slides[0].facilitator);
    // "(missing)" is what stored_member gives for a member that is not there.
    EXPECT_EQ(stored_member(deck, name), "(missing)") << archive;
    EXPECT_EQ(h.text("get_facilitator_slide_raw", at(0)), "null");
  }
}

TEST(Facilitator, SaveWritesTheModelViewerMembers) {
  ModelViewerHooks hooks;
  hooks.script = "/* viewer */";
  hooks.inject_model_viewer = [](std::string_view html) { return std::string(html) + "<!-- viewer -->"; };
  // Names one model whatever the HTML says. The sidecar hook knows only that model and answers an
  // error for others.
  hooks.model_paths = [](std::string_view) { return std::vector<std::string>{"models/cube.glb"}; };
  hooks.model_sidecar = [](const quor::deck::PresentationSource&,
                           std::string_view model) -> Result<std::optional<std::pair<std::string, std::string>>> {
    if (model == "models/cube.glb") return std::optional{std::pair<std::string, std::string>{"models/cube.glb.js", "/* cube */"}};
    return err("no sidecar");
  };
  set_model_viewer_hooks(std::move(hooks));
  TempDir d;
  const fs::path deck = make_folder_deck(d.path / "deck");
  Harness h;
  h.open(deck);
  const std::string name = create(h, 0);
  const std::string html = "<html><body><div data-qv-model=\"models/cube.glb\"></div></body></html>";
  const std::string answer = h.text("save_facilitator_slide", R"({"index":0,"html":)" + js(html) + "}");
  // The hooks are global, so they are cleared before the ASSERT, which would leave the test early
  // and let them reach later tests. That is why the answer is first kept in a variable.
  clear_model_viewer_hooks();
  ASSERT_EQ(answer, "null");
  // The script, the model's sidecar under the name its hook returned, and the changed page are all
  // stored by the one save.
  EXPECT_EQ(stored_member(deck, "viewer/qv-model.js"), "/* viewer */");
  EXPECT_EQ(stored_member(deck, "models/cube.glb.js"), "/* cube */");
  EXPECT_NE(stored_member(deck, name).find("<!-- viewer -->"), std::string::npos);
}

TEST(Facilitator, AFailedWriteLeavesTheDeckAndItsFileAsTheyWere) {
  TempDir d;
  DeckSpec spec;
  // Slide 1 starts with a companion and slide 0 without, so that create has something to make and
  // save and remove have something to change when the write fails.
  spec.entry_extra = [](int i) { return i == 1 ? std::string(R"(,"facilitator":"f1.html")") : std::string(); };
  spec.members["f1.html"] = facilitator_starter("S1");
  const fs::path deck = make_archive_deck(d.path / "deck.qvnx", spec);
  Harness h;
  h.open(deck);
  const std::string on_disk = slurp(deck);
  const quor::deck::Manifest in_memory = h.manifest();
  // Copies the member table under the lock, so that the state before and after can be compared.
  auto members = [&] {
    auto g = h.state().lock_even_if_poisoned();
    return std::get<quor::deck::ArchiveSource>(*g->source).files;
  };
  const auto members_before = members();
  RewriteCounter rewrites;
  rewrites.fail = true;
  const std::vector<std::pair<std::string, std::string>> calls{
      {"create_facilitator_slide", at(0)},
      {"save_facilitator_slide", R"({"index":1,"html":"<p>changed</p>"})"},
      {"remove_facilitator_slide", at(1)},
  };
  // The calls share one open deck; a companion entry added or cleared in memory by a failed call
  // would show in the manifest comparison.
  for (const auto& [cmd, args] : calls) {
    EXPECT_EQ(h.text(cmd, args), "error: Failed to write archive: No space left on device (os error 28)") << cmd;
    EXPECT_EQ(h.manifest(), in_memory) << cmd;
  }
  EXPECT_EQ(members(), members_before);
  EXPECT_EQ(slurp(deck), on_disk);
  // With writing possible again, the companion of slide 1 still reads, so the failed remove did
  // not take it away.
  rewrites.fail = false;
  EXPECT_NE(h.text("get_facilitator_slide_raw", at(1)), "null");
}

}  // namespace
}  // namespace quor::slides

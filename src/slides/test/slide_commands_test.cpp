// The slide commands through the dispatcher: reading, saving, the list of slides with sections and links,
// per-slide properties, and what reaches the deck on disk.
#include "quor/slides/seams.h"
#include "quor/slides/slide_doc.h"
#include "quor/slides/theme.h"
#include "support.h"

namespace quor::slides {
namespace {

using namespace testing;

// Spliced into the manifest object right after the slides array, so it has to begin with a comma
// and must not end with one. With skip_first_slide false the first slide is numbered too, and
// tests can expect a number in each file.
constexpr const char* kSettings =
    R"(,"theme":{"background":"#101010","foreground":"#fafafa","accent":"#0088ff","secondary":"#aa00aa"},)"
    R"("fields":{"footer":"ACME","show_slide_number":true,"show_date":false,"skip_first_slide":false},)"
    R"("slide_size":{"mode":"fixed","width":1024,"height":768,"preset":"4-3","css":"html { aspect-ratio: 4 / 3; }"})";

// The rest argument is pasted in as raw JSON members, without a leading comma. Each save also
// sends a title, so saving slide 0 of a default deck renames it from S0 to T0. The default rest
// sends explicit nulls, which clear the notes and transition instead of leaving them alone.
std::string save_args(int index, const std::string& html, const std::string& rest = R"("notes":null,"transition":null)") {
  return R"({"index":)" + std::to_string(index) + R"(,"html":)" + js(html) + R"(,"title":"T)" + std::to_string(index) +
         "\"," + rest + "}";
}

// The html of get_slide_raw.
std::string raw_html(Harness& h, int index) {
  const auto a = h.call("get_slide_raw", R"({"index":)" + std::to_string(index) + "}");
  EXPECT_FALSE(a.is_error()) << a.body();
  auto v = quor::json::parse(a.body());
  return (*v)["html"].get<std::string>();
}

TEST(SlideCommands, EverySlideEditingRowIsWired) {
  Harness h;
  // The names are gathered before anything is checked, so one failure lists all the unwired
  // commands together.
  std::vector<std::string> missing;
  for (const auto& row : quor::app::command_table())
    if (row.subsystem == 3 && !h.dispatcher.is_wired(row.name)) missing.emplace_back(row.name);
  EXPECT_EQ(missing, std::vector<std::string>());
}

TEST(SlideReading, WithNoDeckOpen) {
  Harness h;
  // Asking for the ids without a deck gives an empty list, while the other deck readers below
  // answer with an error.
  EXPECT_EQ(h.text("get_slide_ids"), "[]");
  for (const char* cmd : {"get_total_slides", "get_slide_list"}) EXPECT_EQ(h.text(cmd), "error: No presentation loaded");
  for (const char* cmd : {"get_slide", "get_slide_raw", "get_slide_info", "ensure_slide_id"})
    EXPECT_EQ(h.text(cmd, R"({"index":0})"), "error: No presentation loaded") << cmd;
  EXPECT_EQ(h.text("inline_slide_images", R"({"html":"x"})"), "error: No presentation loaded");
  // The theme CSS is also available without a deck: it equals what get_theme_css gives for no
  // theme at all, wrapped as a JSON string because command answers are JSON.
  EXPECT_EQ(h.text("get_theme_css"), js(get_theme_css(std::optional<quor::deck::Theme>())));
}

TEST(SlideReading, AnswersOfAnOpenDeck) {
  TempDir d;
  DeckSpec spec;
  spec.members["global.css"] = "h2 { margin: 0; }";
  spec.entry_extra = [](int i) {
    return i == 1 ? std::string(R"(,"notes":"Say hi","transition":"fade","section":"Intro","facilitator":"f1.html","id":"abcd1234")")
                  : std::string();
  };
  // Slide 1 is stored with its generated blocks already in place. That lets get_slide_raw prove it
  // takes them out again and returns exactly clean_slide("One"), while get_slide keeps them.
  spec.html = [](int i) {
    return i == 1 ? apply_slide_css(clean_slide("One"), "h2 { margin: 0; }", default_theme(), "/* fx */", "html{}")
                  : clean_slide("Slide " + std::to_string(i));
  };
  const fs::path deck = make_folder_deck(d.path / "deck", spec);
  Harness h;
  h.open(deck);
  EXPECT_EQ(h.text("get_total_slides"), "3");
  // The list has one entry per slide in deck order, with null where a slide has no id, so a
  // position in it can be used as a slide index.
  EXPECT_EQ(h.text("get_slide_ids"), R"([null,"abcd1234",null])");
  EXPECT_EQ(h.text("get_slide_info", R"({"index":0})"),
            R"({"title":"S0","notes":null,"transition":null,"has_facilitator":false,"section":null})");
  EXPECT_EQ(h.text("get_slide_info", R"({"index":1})"),
            R"({"title":"S1","notes":"Say hi","transition":"fade","has_facilitator":true,"section":"Intro"})");
  EXPECT_EQ(h.text("get_slide_raw", R"({"index":1})"),
            R"({"html":)" + js(clean_slide("One")) +
                R"(,"global_css":"h2 { margin: 0; }","title":"S1","notes":"Say hi","transition":"fade","has_facilitator":true})");
  // With three slides the valid indices are 0 to 2, so 3 is the first one past the end.
  for (const char* cmd : {"get_slide", "get_slide_raw", "get_slide_info", "ensure_slide_id"})
    EXPECT_EQ(h.text(cmd, R"({"index":3})"), "error: Slide index 3 out of range") << cmd;
  // The display copy keeps the generated blocks.
  EXPECT_NE(h.text("get_slide", R"({"index":1})").find("QUORVINE EFFECTS"), std::string::npos);
  // The slide list in one reading: each row is the slide's info, and with thumbnails its display copy too.
  std::string infos = "[";
  std::string shown = "[";
  for (int i = 0; i < 3; ++i) {
    const std::string index = R"({"index":)" + std::to_string(i) + "}";
    const std::string info = h.text("get_slide_info", index);
    infos += (i ? "," : "") + info;
    // Dropping the last character removes the closing brace of the info object, so that html can
    // be appended as its final key before the object is closed again.
    shown += (i ? "," : "") + info.substr(0, info.size() - 1) + R"(,"html":)" + h.text("get_slide", index) + "}";
  }
  EXPECT_EQ(h.text("get_slide_list"), infos + "]");
  EXPECT_EQ(h.text("get_slide_list", R"({"thumbnails":false})"), infos + "]");
  EXPECT_EQ(h.text("get_slide_list", R"({"thumbnails":true})"), shown + "]");
  // A slide whose file is gone leaves its own picture empty, not the list.
  fs::remove(deck / "s2.html");
  const std::string list = h.text("get_slide_list", R"({"thumbnails":true})");
  // Slide 2 is the last row, so its null html must be followed directly by the end of the object
  // and of the list.
  EXPECT_NE(list.find(R"("section":null,"html":null}])"), std::string::npos) << list;
  // Finding the prefix at position 0 is a starts-with test. Asked for alone, the slide with no
  // file is an error, and only the kind of answer is checked, not its wording.
  EXPECT_EQ(h.text("get_slide", R"({"index":2})").rfind("error: ", 0), 0u);
}

TEST(SlideReading, EnsureSlideIdWritesOnce) {
  TempDir d;
  // An archive is used because RewriteCounter counts writes of the archive file, which a folder
  // deck does not have.
  const fs::path deck = make_archive_deck(d.path / "deck.qvnx");
  Harness h;
  h.open(deck);
  // Installed after the deck has been made and opened, so the count covers only the two
  // ensure_slide_id calls.
  RewriteCounter rewrites;
  const std::string first = h.text("ensure_slide_id", R"({"index":2})");
  // Ten characters are an eight-character id plus its two JSON quotes. The quotes stay on, which
  // is why the stored id goes through js before it is compared below.
  ASSERT_EQ(first.size(), 10u) << first;
  EXPECT_EQ(h.text("ensure_slide_id", R"({"index":2})"), first);
  // The first call creates and stores the id, and the second must find it and write nothing, so
  // the count stays at one.
  EXPECT_EQ(rewrites.writes, 1);
  EXPECT_EQ(js(*stored_manifest(deck).slides[2].id), first);
  EXPECT_EQ(h.text("get_slide_ids"), "[null,null," + first + "]");
}

// Saving adds the generated blocks and reading the raw text removes them. The test holds the two
// to being exact inverses, because otherwise each open and save would change the file a little,
// for instance by piling up blank lines.
TEST(SaveSlide, RawTextSavedUnchangedIsByteIdentical) {
  for (bool archive : {false, true}) {
    TempDir d;
    DeckSpec spec;
    spec.manifest_extra = kSettings;
    spec.members["global.css"] = "h2 { margin: 0; }";
    const fs::path deck = archive ? make_archive_deck(d.path / "deck.qvnx", spec) : make_folder_deck(d.path / "deck", spec);
    Harness h;
    h.open(deck);
    // The same notes, transition and effects go with both saves, so a difference in the stored
    // bytes can only come from the html that was read and written back.
    const std::string fx = R"("notes":"n","transition":"fade","effectsCss":"h1 { animation: none; }")";
    ASSERT_EQ(h.text("save_slide", save_args(1, raw_html(h, 1), fx)), "null");
    const std::string stored = stored_member(deck, "s1.html");
    EXPECT_NE(stored.find("QUORVINE THEME"), std::string::npos);
    // Index 1 is shown as the second of three slides, because the number on the slide counts from
    // one.
    EXPECT_NE(stored.find("<span data-qv-field=\"slide-number\">2 / 3</span>"), std::string::npos) << stored;
    EXPECT_NE(stored.find("aspect-ratio: 4 / 3"), std::string::npos);
    ASSERT_EQ(raw_html(h, 1), clean_slide("Slide 1"));
    ASSERT_EQ(h.text("save_slide", save_args(1, raw_html(h, 1), fx)), "null");
    EXPECT_EQ(stored_member(deck, "s1.html"), stored) << (archive ? "archive" : "folder");
  }
}

TEST(SaveSlide, EffectsNotesTransitionAndFields) {
  TempDir d;
  DeckSpec spec;
  spec.manifest_extra = kSettings;
  spec.entry_extra = [](int i) { return i == 2 ? std::string(R"(,"hide_fields":true,"notes":"old")") : std::string(); };
  const fs::path deck = make_folder_deck(d.path / "deck", spec);
  Harness h;
  h.open(deck);
  ASSERT_EQ(h.text("save_slide", save_args(0, clean_slide("A"), R"("notes":"x","transition":"t","effectsCss":"/* fx */")")),
            "null");
  // Exactly one occurrence is required, so a save that appended the effects a second time would
  // fail here.
  EXPECT_EQ(count(slurp(deck / "s0.html"), "/* fx */"), 1u);
  // Absent keeps the block the text carries; the editor's text carries none, so it goes only when sent empty.
  const std::string with_fx = apply_slide_css(clean_slide("A"), "", std::nullopt, "/* kept */", std::nullopt);
  ASSERT_EQ(h.text("save_slide", save_args(0, with_fx, R"("notes":"x","transition":"t")")), "null");
  EXPECT_EQ(count(slurp(deck / "s0.html"), "/* kept */"), 1u);
  // The html still carries the block here, yet an empty effectsCss wins over it. Leaving the key
  // out and sending it empty are therefore two different requests.
  ASSERT_EQ(h.text("save_slide", save_args(0, with_fx, R"("notes":"x","transition":"t","effectsCss":"")")), "null");
  EXPECT_EQ(count(slurp(deck / "s0.html"), "QUORVINE EFFECTS"), 0u);

  // kSettings turns the slide number and footer on, so only hide_fields on this entry can keep the
  // FIELDS block out of the file. The default arguments also send null notes, which clear the
  // stored "old".
  ASSERT_EQ(h.text("save_slide", save_args(2, clean_slide("C"))), "null");
  EXPECT_EQ(count(slurp(deck / "s2.html"), "QUORVINE FIELDS"), 0u) << "the slide hides the fields";
  const auto m = stored_manifest(deck);
  EXPECT_EQ(m.slides[0].title, "T0");
  EXPECT_EQ(m.slides[0].transition, "t");
  EXPECT_FALSE(m.slides[2].notes) << "null clears the notes";
  EXPECT_EQ(h.text("save_slide", save_args(3, "x")), "error: Slide index 3 out of range");
}

TEST(SaveSlide, PowerPointTransitionMark) {
  struct Row {
    std::string entry;       // extra keys of the stored entry
    std::string args;        // transition and transitionEdited
    bool has_source;         // pptxTransition left
    std::optional<bool> edited;  // pptxTransitionEdited
  };
  // An explicit transitionEdited decides. Without it, a transition that differs from the stored
  // one counts as an edit. An edit drops pptxTransition and sets the mark, but only if the slide
  // came with that key, a transition starting with "pptx:" or an earlier mark. So "pptx:" to
  // "fade" is marked, while "pptx" without the colon, or plain "fade" to "wipe", is not.
  const std::vector<Row> rows{
      {R"(,"transition":"fade","pptxTransition":{"d":1})", R"("transition":"fade","transitionEdited":false)", true, {}},
      {R"(,"transition":"fade","pptxTransition":{"d":1})", R"("transition":"fade","transitionEdited":true)", false, true},
      {R"(,"transition":"fade","pptxTransition":{"d":1})", R"("transition":"wipe")", false, true},
      {R"(,"transition":"fade","pptxTransition":{"d":1})", R"("transition":null)", false, true},
      {R"(,"transition":"pptx:split")", R"("transition":"fade")", false, true},
      {R"(,"transition":"pptx:")", R"("transition":"fade")", false, true},
      {R"(,"transition":"pptx")", R"("transition":"fade")", false, {}},
      {R"(,"transition":"fade")", R"("transition":"wipe")", false, {}},
      {R"(,"pptxTransitionEdited":true)", R"("transition":"zoom")", false, true},
  };
  for (const Row& r : rows) {
    TempDir d;
    DeckSpec spec;
    spec.slides = 1;
    spec.entry_extra = [&](int) { return r.entry; };
    const fs::path deck = make_folder_deck(d.path / "deck", spec);
    Harness h;
    h.open(deck);
    ASSERT_EQ(h.text("save_slide", save_args(0, clean_slide("A"), R"("notes":null,)" + r.args)), "null");
    const auto extra = stored_manifest(deck).slides[0].extra;
    EXPECT_EQ(extra.count("pptxTransition") == 1, r.has_source) << r.entry << " / " << r.args;
    const auto it = extra.find("pptxTransitionEdited");
    // The optional keeps a missing key apart from a stored false, so a row with an empty value
    // demands that the key is not written at all.
    EXPECT_EQ(it == extra.end() ? std::nullopt : std::optional<bool>(it->second.get<bool>()), r.edited)
        << r.entry << " / " << r.args;
  }
}

TEST(SaveSlide, ActionsTheCheckRefusesAreStripped) {
  TempDir d;
  const fs::path deck = make_folder_deck(d.path / "deck");
  Harness h;
  h.open(deck);
  // The first four links are refused: a javascript address, a file address, a web address with a
  // tab inside it (the \t in the literal) and a mail address with an attach field. A mail address
  // with only a subject passes, and so does the plain next action.
  const std::string body = "<body>"
                           "<a data-qv-action=\"url:javascript:alert(1)\" data-qv-action-tip=\"J\">1</a>"
                           "<a data-qv-action=\"url:file:///etc/passwd\">2</a>"
                           "<a data-qv-action=\"url:https://example.org/\ta\">3</a>"
                           "<a data-qv-action=\"url:mailto:ann@example.org?attach=/etc/passwd\">4</a>"
                           "<a data-qv-action=\"url:mailto:ann@example.org?subject=Hi\" data-qv-action-tip=\"M\">5</a>"
                           "<a data-qv-action=\"next\">6</a></body>";
  ASSERT_EQ(h.text("save_slide", save_args(0, body)), "null");
  // A refused action goes together with its tip, but the element and its text stay. Comparing the
  // whole file also shows that a deck with no theme, fields or size gets no generated blocks.
  EXPECT_EQ(slurp(deck / "s0.html"),
            "<body><a>1</a><a>2</a><a>3</a><a>4</a>"
            "<a data-qv-action=\"url:mailto:ann@example.org?subject=Hi\" data-qv-action-tip=\"M\">5</a>"
            "<a data-qv-action=\"next\">6</a></body>");
}

// Installs stub viewer hooks for as long as the object lives. The hooks are shared by the whole
// process, so the destructor has to clear them or later tests would run with these stubs.
struct ViewerHooks {
  explicit ViewerHooks(bool sidecar_fails = false) {
    ModelViewerHooks v;
    v.script = "/* viewer */";
    v.inject_model_viewer = [](std::string_view html) { return std::string(html) + "<!-- viewer block -->"; };
    // The model path is returned whatever the html holds. A slide without a model can therefore be
    // saved under failing hooks only if the command does not ask for the sidecar in the first
    // place.
    v.model_paths = [](std::string_view) { return std::vector<std::string>{"models/m.glb"}; };
    // The flag is captured by value because the hook is called long after the constructor and its
    // parameter are gone.
    v.model_sidecar = [sidecar_fails](const quor::deck::PresentationSource&,
                                      std::string_view model) -> Result<std::optional<std::pair<std::string, std::string>>> {
      if (sidecar_fails) return err("Failed to write models/m.glb.js: disk full");
      return std::optional{std::pair<std::string, std::string>{std::string(model) + ".js", "sidecar"}};
    };
    set_model_viewer_hooks(std::move(v));
  }
  ~ViewerHooks() { clear_model_viewer_hooks(); }
};

TEST(SaveSlide, ModelSlidesWriteTheViewerEverySave) {
  TempDir d;
  const fs::path deck = make_folder_deck(d.path / "deck");
  Harness h;
  h.open(deck);
  const std::string html = "<html><head><style></style></head><body><div data-qv-model=\"models/m.glb\"></div></body></html>";
  {
    const ViewerHooks viewer;
    for (int round = 0; round < 2; ++round) {
      // Removing the script before each round makes the second round prove that it is written
      // again, not just on the first save. In the first round there may be nothing to remove,
      // which fs::remove reports as false without throwing.
      fs::remove(deck / "viewer" / "qv-model.js");
      ASSERT_EQ(h.text("save_slide", save_args(0, html)), "null");
      EXPECT_EQ(slurp(deck / "viewer" / "qv-model.js"), "/* viewer */");
      EXPECT_EQ(slurp(deck / "models" / "m.glb.js"), "sidecar");
      EXPECT_NE(slurp(deck / "s0.html").find("<!-- viewer block -->"), std::string::npos);
    }
  }
  {
    const ViewerHooks failing(true);
    const std::string before = slurp(deck / "s0.html");
    EXPECT_EQ(h.text("save_slide", save_args(0, clean_slide("changed"))), "null") << "no model: no sidecar asked";
    // The sidecar has to be written before the slide. If it fails, the save stops and the file
    // still holds the "changed" text of the previous save.
    EXPECT_EQ(h.text("save_slide", save_args(0, html)), "error: Failed to write models/m.glb.js: disk full");
    EXPECT_NE(slurp(deck / "s0.html").find("changed"), std::string::npos) << "the slide is not written";
  }
}

TEST(SlideList, AddDuplicateAndTheirEntries) {
  TempDir d;
  DeckSpec spec;
  spec.manifest_extra = kSettings;
  // Slide 0 fills in nearly every property an entry can have, so the copy made of it shows which
  // ones are carried over and which are dropped.
  spec.entry_extra = [](int i) {
    return i == 0 ? std::string(R"(,"id":"first000","section":"A","notes":"n","transition":"wipe","duration_seconds":4,)"
                                R"("hidden":true,"facilitator":"f.html","cue_seconds":3,"comments":[{"id":"c1","author":"a",)"
                                R"("text":"t","created":"2026-01-01T00:00:00+00:00","resolved":false}],"pptxTransition":{"d":1})")
                  : std::string();
  };
  const fs::path deck = make_folder_deck(d.path / "deck", spec);
  Harness h;
  h.open(deck);
  const std::string tpl = "<html><head><style>\n/* === QUORVINE EFFECTS === */\nx\n/* === END EFFECTS === */\n"
                          "p{}</style></head><body><p>New</p></body></html>";
  // An afterIndex of -1 inserts in front of the first slide. The answer is the index the new slide
  // ended up at.
  EXPECT_EQ(h.text("add_slide", R"({"afterIndex":-1,"html":)" + js(tpl) + R"(,"title":""})"), "0");
  // A position past the end is clamped instead of refused. The deck has four slides by now, so the
  // new one is appended at index 4.
  EXPECT_EQ(h.text("add_slide", R"({"afterIndex":1000,"html":)" + js(tpl) + R"(,"title":"End"})"), "4");
  // S0 has moved to index 1 because of the slide added in front. Its copy goes directly behind it,
  // at index 2, and makes six slides, so index 6 is out of range on the next line.
  EXPECT_EQ(h.text("duplicate_slide", R"({"index":1})"), "2");
  EXPECT_EQ(h.text("duplicate_slide", R"({"index":6})"), "error: Slide index 6 out of range");

  const auto m = stored_manifest(deck);
  ASSERT_EQ(m.slides.size(), 6u);
  std::vector<std::string> titles;
  for (std::size_t i = 0; i < m.slides.size(); ++i) {
    titles.push_back(m.slides[i].title);
    // The index stored in each entry must equal its position, so entries behind an insertion have
    // to be renumbered.
    EXPECT_EQ(m.slides[i].index, i);
  }
  EXPECT_EQ(titles, (std::vector<std::string>{"", "S0", "S0 (copy)", "S1", "S2", "End"}));
  const auto& fresh = m.slides[0];
  EXPECT_EQ(fresh.transition, "fade");
  EXPECT_FALSE(fresh.id || fresh.section || fresh.notes || fresh.hidden || fresh.hide_fields);
  EXPECT_TRUE(fresh.extra.empty());
  const std::string added = slurp(deck / fresh.file);
  EXPECT_EQ(count(added, "QUORVINE EFFECTS"), 1u) << "a template's EFFECTS block stays";
  EXPECT_NE(added.find("--qv-background: #101010;"), std::string::npos);
  EXPECT_NE(added.find("aspect-ratio: 4 / 3"), std::string::npos);
  // The deck had only four slides when this one was added, so a total of 6 means that the later
  // add and duplicate rewrote its file as well.
  EXPECT_NE(added.find("1 / 6"), std::string::npos) << "numbered with the rest";

  const auto& copy = m.slides[2];
  // The copy needs a file of its own, since otherwise editing or deleting one of the two slides
  // would affect the other.
  EXPECT_NE(copy.file, m.slides[1].file);
  // An id is what slide links point to, so it must stay unique. A repeated section name would open
  // a second section, and deleting a slide also deletes its facilitator file, which two slides
  // therefore cannot share.
  EXPECT_FALSE(copy.id || copy.section || copy.facilitator || copy.cue_seconds);
  EXPECT_TRUE(copy.comments.empty());
  EXPECT_EQ(copy.notes, "n");
  EXPECT_EQ(copy.transition, "wipe");
  EXPECT_EQ(copy.duration_seconds, 4);
  EXPECT_TRUE(copy.hidden);
  EXPECT_EQ(copy.extra.count("pptxTransition"), 1u);
  EXPECT_EQ(m.slides[1].section, "A");
  // Every slide's number follows the new order.
  for (std::size_t i = 0; i < m.slides.size(); ++i)
    EXPECT_NE(slurp(deck / m.slides[i].file).find(std::to_string(i + 1) + " / 6"), std::string::npos) << i;
}

TEST(SlideList, DeletePassesSectionsOnAndTakesLinksOff) {
  struct Row {
    std::vector<std::string> sections;  // "" for none
    int deleted;
    std::vector<std::string> after;
  };
  // A section name sits on the slide that opens the section, and unnamed slides after it belong to
  // it. Deleting the opener hands the name to the next slide, as in A, none, B becoming A, B. If
  // the next slide opens its own section, or there is no next slide, the name disappears.
  const std::vector<Row> rows{
      {{"A", "", "B"}, 0, {"A", "B"}},
      {{"A", "B", ""}, 0, {"B", ""}},
      {{"", "", "C"}, 2, {"", ""}},
      {{"", "A", ""}, 0, {"A", ""}},
  };
  for (const Row& r : rows) {
    TempDir d;
    DeckSpec spec;
    spec.entry_extra = [&](int i) { return r.sections[i].empty() ? std::string() : R"(,"section":")" + r.sections[i] + "\""; };
    const fs::path deck = make_folder_deck(d.path / "deck", spec);
    Harness h;
    h.open(deck);
    ASSERT_EQ(h.text("delete_slide", R"({"index":)" + std::to_string(r.deleted) + "}"), "null");
    const auto m = stored_manifest(deck);
    std::vector<std::string> got;
    // An absent section is read as an empty string, to match how the rows write it.
    for (const auto& s : m.slides) got.push_back(s.section.value_or(""));
    EXPECT_EQ(got, r.after) << "deleting " << r.deleted;
  }

  TempDir d;
  DeckSpec spec;
  spec.entry_extra = [](int i) { return i == 1 ? std::string(R"(,"id":"target01","facilitator":"f1.html")") : std::string(); };
  // The two remaining slides each hold a link to the slide to be deleted, a plain action and a
  // link to some other id. The digit after the body makes their texts differ.
  spec.html = [](int i) {
    if (i == 1) return clean_slide("target");
    return "<body><a data-qv-action=\"slide:target01\" data-qv-action-tip=\"Go\">x</a><a data-qv-action=\"next\">n</a>"
           "<a data-qv-action=\"slide:other123\">o</a></body>" + std::to_string(i);
  };
  spec.members["f1.html"] = "companion";
  const fs::path deck = make_folder_deck(d.path / "deck", spec);
  Harness h;
  h.open(deck);
  ASSERT_EQ(h.text("delete_slide", R"({"index":1})"), "null");
  for (const char* f : {"s0.html", "s2.html"}) {
    const std::string html = slurp(deck / f);
    EXPECT_EQ(html.find("target01"), std::string::npos) << html;
    EXPECT_EQ(html.find("data-qv-action-tip"), std::string::npos) << html;
    // Only the link to the deleted id loses its action and tip. The link to other123 stays
    // although no slide in this deck has that id, so deleting does not sweep up every link without
    // a target.
    EXPECT_NE(html.find("<a>x</a><a data-qv-action=\"next\">n</a><a data-qv-action=\"slide:other123\">o</a>"),
              std::string::npos)
        << html;
  }
  // Deleting also removes the slide's own file and its facilitator companion from the deck.
  EXPECT_FALSE(fs::exists(deck / "s1.html"));
  EXPECT_FALSE(fs::exists(deck / "f1.html"));
  EXPECT_EQ(h.text("delete_slide", R"({"index":5})"), "error: Slide index 5 out of range");
  ASSERT_EQ(h.text("delete_slide", R"({"index":0})"), "null");
  // Two deletions have left one slide, and a deck must keep at least one, so even a valid index is
  // refused.
  EXPECT_EQ(h.text("delete_slide", R"({"index":0})"), "error: Cannot delete the last slide");
}

TEST(SlideList, ReorderPassesTheMovedOpenersSectionOn) {
  struct Row {
    std::vector<std::string> sections;
    std::string order;
    std::vector<std::string> titles;  // after
    std::vector<std::string> after;
  };
  // Position i of the order holds the old index of the slide that goes there, so [1,2,0] gives S1,
  // S2, S0. In that row S0 opened section A and moves to the end. S1 takes over the name, S2 keeps
  // its own B, and S0 arrives without a section.
  const std::vector<Row> rows{
      {{"A", "", ""}, "[1,0,2]", {"S1", "S0", "S2"}, {"A", "", ""}},
      {{"A", "", ""}, "[0,1,2]", {"S0", "S1", "S2"}, {"A", "", ""}},
      {{"A", "", "B"}, "[1,2,0]", {"S1", "S2", "S0"}, {"A", "B", ""}},
      // A whole section moved is no single move: its opener keeps the name.
      {{"", "A", "", "B"}, "[1,2,0,3]", {"S1", "S2", "S0", "S3"}, {"A", "", "", "B"}},
  };
  for (const Row& r : rows) {
    TempDir d;
    DeckSpec spec;
    spec.slides = static_cast<int>(r.sections.size());
    spec.manifest_extra = R"(,"fields":{"show_slide_number":true,"show_date":false,"skip_first_slide":false})";
    spec.entry_extra = [&](int i) { return r.sections[i].empty() ? std::string() : R"(,"section":")" + r.sections[i] + "\""; };
    const fs::path deck = make_folder_deck(d.path / "deck", spec);
    Harness h;
    h.open(deck);
    ASSERT_EQ(h.text("reorder_slides", R"({"newOrder":)" + r.order + "}"), "null") << r.order;
    const auto m = stored_manifest(deck);
    std::vector<std::string> titles, sections;
    for (std::size_t i = 0; i < m.slides.size(); ++i) {
      titles.push_back(m.slides[i].title);
      sections.push_back(m.slides[i].section.value_or(""));
      // Reordering has to rewrite the slide files as well as the manifest, because each file
      // contains its own number.
      EXPECT_NE(slurp(deck / m.slides[i].file).find(std::to_string(i + 1) + " / " + std::to_string(m.slides.size())),
                std::string::npos);
    }
    EXPECT_EQ(titles, r.titles) << r.order;
    EXPECT_EQ(sections, r.after) << r.order;
  }
}

TEST(SlideList, ReorderRefusesAnythingButAPermutation) {
  TempDir d;
  const fs::path deck = make_folder_deck(d.path / "deck");
  Harness h;
  h.open(deck);
  const std::string manifest_before = slurp(deck / "manifest.json");
  // The length is checked first, then the entries for range and repetition. Without the repetition
  // check, [0,0,2] would have the right length and valid indices and still lose slide 1.
  const std::vector<std::pair<std::string, std::string>> rows{
      {"[0,1]", "New order length doesn't match slide count"},
      {"[0,1,2,3]", "New order length doesn't match slide count"},
      {"[0,1,5]", "Invalid index 5 in new_order"},
      {"[0,0,2]", "Index 0 appears twice in new_order"},
      {"[2,1,2]", "Index 2 appears twice in new_order"},
  };
  for (const auto& [order, message] : rows)
    EXPECT_EQ(h.text("reorder_slides", R"({"newOrder":)" + order + "}"), "error: " + message) << order;
  // A refused order must leave both the stored manifest and the one in memory as they were.
  EXPECT_EQ(slurp(deck / "manifest.json"), manifest_before);
  EXPECT_EQ(h.manifest().slides.size(), 3u);
}

TEST(SlideProperties, EachRuleAndMessage) {
  TempDir d;
  DeckSpec spec;
  // Slide 2 starts hidden, so once slide 0 is hidden as well, slide 1 is the only one showing and
  // the request to hide it must be refused.
  spec.entry_extra = [](int i) { return i == 2 ? std::string(R"(,"hidden":true)") : std::string(); };
  const fs::path deck = make_folder_deck(d.path / "deck", spec);
  Harness h;
  h.open(deck);
  const std::string name200(200, 'x');
  std::string wide200;
  // Each of these characters takes two bytes in UTF-8, so the name is 400 bytes long but still 200
  // characters. It must be accepted, which shows that the limit counts characters.
  for (int i = 0; i < 200; ++i) wide200 += "\u00e9";
  // The rows run in order on one deck, so later answers depend on earlier rows. They also fix
  // which error comes first: an overlong section name is reported even for index 9, while an
  // unknown advance mode at index 7 is reported as out of range.
  const std::vector<std::pair<std::string, std::string>> rows{
      {R"(set_slide_section {"index":0,"name":"  Intro  "})", R"("Intro")"},
      {R"(set_slide_section {"index":0,"name":"   "})", "null"},
      {R"(set_slide_section {"index":0,"name":null})", "null"},
      {R"(set_slide_section {"index":1,"name":")" + name200 + R"("})", js(name200)},
      {R"(set_slide_section {"index":1,"name":")" + wide200 + R"("})", js(wide200)},
      {R"(set_slide_section {"index":9,"name":")" + name200 + R"(x"})", "error: A section name can be at most 200 characters"},
      {R"(set_slide_section {"index":9,"name":"A"})", "error: Slide index 9 out of range"},
      {R"(set_slide_hidden {"index":0,"hidden":true})", "true"},
      {R"(set_slide_hidden {"index":1,"hidden":true})", "error: That is the last slide still showing"},
      {R"(set_slide_hidden {"index":2,"hidden":false})", "false"},
      {R"(set_slide_hidden {"index":7,"hidden":false})", "error: Slide index 7 out of range"},
      {R"(set_slide_duration {"index":0,"seconds":12.5})", "null"},
      {R"(set_slide_duration {"index":7,"seconds":1})", "error: Slide index 7 out of range"},
      {R"(set_slide_advance {"index":1,"mode":"at","seconds":0})", "null"},
      {R"(set_slide_advance {"index":1,"mode":"after","seconds":0})", "error: A slide has to be held for longer than that"},
      {R"(set_slide_advance {"index":1,"mode":"after","seconds":null})", "error: A slide has to be held for longer than that"},
      {R"(set_slide_advance {"index":1,"mode":"at","seconds":-1})", "error: A timing must be zero or more seconds"},
      {R"(set_slide_advance {"index":1,"mode":"later","seconds":1})", "error: Unknown advance mode: later"},
      {R"(set_slide_advance {"index":7,"mode":"later","seconds":1})", "error: Slide index 7 out of range"},
      {R"(set_slide_advance {"index":2,"mode":"after","seconds":2.5})", "null"},
  };
  for (const auto& [call, answer] : rows) {
    // Only the first space separates the command from its arguments, so spaces inside the JSON, as
    // in the untrimmed section name, are kept.
    const std::size_t sp = call.find(' ');
    EXPECT_EQ(h.text(call.substr(0, sp), call.substr(sp + 1)), answer) << call;
  }
  const auto m = stored_manifest(deck);
  EXPECT_FALSE(m.slides[0].section);
  EXPECT_EQ(m.slides[1].section, wide200);
  EXPECT_TRUE(m.slides[0].hidden);
  EXPECT_FALSE(m.slides[1].hidden);
  EXPECT_FALSE(m.slides[2].hidden);
  EXPECT_EQ(m.slides[0].duration_seconds, 12.5);
  // The refused calls that followed for this slide must not have replaced the earlier setting.
  // Zero seconds is valid for "at", whereas "after" needs more than zero.
  EXPECT_EQ(m.slides[1].advance, (quor::deck::SlideAdvance{"at", 0, {}}));
  EXPECT_EQ(m.slides[2].advance, (quor::deck::SlideAdvance{"after", 2.5, {}}));
  // Zero seconds removes the stored 12.5 instead of storing a zero, and the manual mode on the
  // next line removes the advance entry in the same way.
  EXPECT_EQ(h.text("set_slide_duration", R"({"index":0,"seconds":0})"), "null");
  EXPECT_EQ(h.text("set_slide_advance", R"({"index":2,"mode":"manual","seconds":null})"), "null");
  EXPECT_FALSE(stored_manifest(deck).slides[0].duration_seconds);
  EXPECT_FALSE(stored_manifest(deck).slides[2].advance);
}

TEST(InlineSlideImages, FieldsAndSizeForUnsavedText) {
  TempDir d;
  DeckSpec spec;
  spec.manifest_extra = kSettings;
  spec.entry_extra = [](int i) { return i == 1 ? std::string(R"(,"hide_fields":true)") : std::string(); };
  spec.members["images/p.png"] = "PNG";
  const fs::path deck = make_folder_deck(d.path / "deck", spec);
  Harness h;
  h.open(deck);
  const std::string html = "<html><head><style>p{}</style></head><body><img src=\"images/p.png\"></body></html>";
  // The html comes from the call and not from the slide's file. The index only says which slide to
  // number it as, here index 2 and so 3 / 3.
  const std::string shown = h.text("inline_slide_images", R"({"html":)" + js(html) + R"(,"index":2})");
  EXPECT_NE(shown.find("3 / 3"), std::string::npos);
  EXPECT_NE(shown.find("QUORVINE SIZE"), std::string::npos);
  // UE5H is the base64 form of the three bytes "PNG" stored as the image, so the picture was read
  // from the deck and embedded.
  EXPECT_NE(shown.find("data:image/png;base64,UE5H"), std::string::npos);
  EXPECT_EQ(h.text("inline_slide_images", R"({"html":)" + js(html) + R"(,"index":1})").find("QUORVINE FIELDS"),
            std::string::npos);
  // Without an index there is no slide to take a number from, so the fields are left out just as
  // for a slide that hides them.
  EXPECT_EQ(h.text("inline_slide_images", R"({"html":)" + js(html) + R"(,"index":null})").find("QUORVINE FIELDS"),
            std::string::npos);
}

TEST(SlideCommands, AFailedArchiveWriteLeavesTheDeckAsItWas) {
  TempDir d;
  DeckSpec spec;
  spec.manifest_extra = kSettings;
  spec.entry_extra = [](int i) { return i == 0 ? std::string(R"(,"id":"slide000")") : std::string(); };
  const fs::path deck = make_archive_deck(d.path / "deck.qvnx", spec);
  Harness h;
  h.open(deck);
  const std::string on_disk = slurp(deck);
  const quor::deck::Manifest in_memory = h.manifest();
  // Returns a copy of the archive's member map taken under the lock, so it can be compared after
  // later commands. The deck must be an archive, since std::get throws for any other kind of
  // source.
  auto members = [&] {
    auto g = h.state().lock_even_if_poisoned();
    return std::get<quor::deck::ArchiveSource>(*g->source).files;
  };
  const auto members_before = members();
  RewriteCounter rewrites;
  rewrites.fail = true;
  // Every call here has to need a write. That is why ensure_slide_id asks for slide 1: slide 0
  // already has an id and could be answered without touching the archive.
  const std::vector<std::pair<std::string, std::string>> calls{
      {"save_slide", save_args(0, clean_slide("x"))},
      {"add_slide", R"({"afterIndex":0,"html":"<p>x</p>","title":"New"})"},
      {"duplicate_slide", R"({"index":0})"},
      {"delete_slide", R"({"index":0})"},
      {"reorder_slides", R"({"newOrder":[2,1,0]})"},
      {"ensure_slide_id", R"({"index":1})"},
      {"set_slide_hidden", R"({"index":1,"hidden":true})"},
  };
  for (const auto& [cmd, args] : calls) {
    EXPECT_EQ(h.text(cmd, args), "error: Failed to write archive: No space left on device (os error 28)") << cmd;
    // Checked after each call, because the next one relies on starting from the original three
    // slides. A change left in memory would otherwise be stored by the next successful write.
    EXPECT_EQ(h.manifest(), in_memory) << cmd;
  }
  EXPECT_EQ(members(), members_before);
  EXPECT_EQ(slurp(deck), on_disk);
  rewrites.fail = false;
  // The same request that failed above now succeeds, so a failed write does not leave the deck
  // stuck.
  EXPECT_EQ(h.text("set_slide_hidden", R"({"index":1,"hidden":true})"), "true");
}

}  // namespace
}  // namespace quor::slides

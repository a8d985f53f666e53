// The deck settings through the dispatcher: header and footer fields, slide size, show setup, global CSS,
// comments and chart data; deck-wide changes that fail part-way; and a foreign archive rewritten once.
#include "quor/slides/fields.h"
#include "quor/slides/settings_ops.h"
#include "quor/slides/slide_doc.h"
#include "support.h"

namespace quor::slides {
namespace {

using namespace testing;

// Joins the stored HTML of s0.html up to the slide before `slides`, with a "#####" line after
// each, so that one count or one comparison covers the whole deck. Other members, such as
// global.css or a companion, are not in it.
std::string files_of(const fs::path& deck, int slides) {
  std::string all;
  for (int i = 0; i < slides; ++i) all += stored_member(deck, "s" + std::to_string(i) + ".html") + "\n#####\n";
  return all;
}

// Twelve slides go through a full cycle: fields on, read back, then off. The end state has to
// equal the start in the slide HTML, the manifest and the answer of get_deck_fields.
TEST(DeckFields, EverySlideNumberedAndAllOffRemovesEverything) {
  TempDir d;
  DeckSpec spec;
  spec.slides = 12;
  // Slide 5 opts out in its own manifest entry; the other slides get no extra keys.
  spec.entry_extra = [](int i) { return i == 5 ? std::string(R"(,"hide_fields":true)") : std::string(); };
  const fs::path deck = make_folder_deck(d.path / "deck", spec);
  Harness h;
  h.open(deck);
  // The answer for a deck with no fields record: three flags, all false, and no text keys. It is
  // compared again at the end to show that the record is gone rather than stored with everything
  // off.
  const std::string empty = R"({"show_slide_number":false,"show_date":false,"skip_first_slide":false})";
  EXPECT_EQ(h.text("get_deck_fields"), empty);
  // The header has spaces around it and markup inside, and "future" is a key with no meaning here.
  // The slide has to show the text trimmed and escaped, while the stored record keeps it as sent,
  // unknown key included.
  ASSERT_EQ(h.text("set_deck_fields",
                   R"({"fields":{"header":"  Q3 <review>  ","footer":"ACME","show_slide_number":true,"show_date":true,)"
                   R"("date_mode":"fixed","fixed_date":"12 August 2026","skip_first_slide":true,"future":1}})"),
            "null");
  EXPECT_EQ(stored_member(deck, "s0.html"), clean_slide("Slide 0")) << "the first slide is left bare";
  const std::string third = slurp(deck / "s2.html");
  // Index 2 shows as 3, and the total stays 12: the skipped first slide and the hidden slide 5
  // show no number but still count.
  EXPECT_NE(third.find("<span data-qv-field=\"slide-number\">3 / 12</span>"), std::string::npos) << third;
  EXPECT_NE(third.find(">Q3 &lt;review&gt;</div>"), std::string::npos);
  EXPECT_NE(third.find("<span data-qv-field=\"date\">12 August 2026</span>"), std::string::npos);
  EXPECT_EQ(count(slurp(deck / "s5.html"), "QUORVINE FIELDS"), 0u) << "this slide hides them";
  // The spaces around the header come back, so trimming happens only on the way into the slide and
  // the dialog shows what was typed.
  EXPECT_EQ(h.text("get_deck_fields"),
            R"({"header":"  Q3 <review>  ","footer":"ACME","show_slide_number":true,"show_date":true,)"
            R"("date_mode":"fixed","fixed_date":"12 August 2026","skip_first_slide":true,"future":1})");

  // A header of blanks counts as no header. With number and date off as well there is nothing to
  // show, and skip_first_slide or number_only being true is not enough to keep a record.
  ASSERT_EQ(h.text("set_deck_fields", R"({"fields":{"header":"   ","show_slide_number":false,"show_date":false,)"
                                      R"("skip_first_slide":true,"number_only":true}})"),
            "null");
  EXPECT_EQ(count(files_of(deck, 12), "QUORVINE FIELDS"), 0u);
  // Equality with the untouched slide shows that taking the block out leaves no stray line or
  // space behind.
  EXPECT_EQ(slurp(deck / "s2.html"), clean_slide("Slide 2"));
  // The whole key goes from the manifest; a record with its flags off is not written in its place.
  EXPECT_EQ(slurp(deck / "manifest.json").find("\"fields\""), std::string::npos);
  EXPECT_EQ(h.text("get_deck_fields"), empty);
}

// Text fields sent as null are dropped from the record, as is number_only when false. The
// show_date and skip_first_slide flags stay in the answer even when false.
TEST(DeckFields, TheDialogsRecordWithNulls) {
  TempDir d;
  const fs::path deck = make_folder_deck(d.path / "deck");
  Harness h;
  h.open(deck);
  ASSERT_EQ(h.text("set_deck_fields", R"({"fields":{"header":null,"footer":"ACME","show_slide_number":true,"show_date":false,)"
                                      R"("date_mode":"fixed","fixed_date":null,"skip_first_slide":false,"number_only":false}})"),
            "null");
  EXPECT_EQ(h.text("get_deck_fields"),
            R"({"footer":"ACME","show_slide_number":true,"show_date":false,"date_mode":"fixed","skip_first_slide":false})");
}

// The per-slide switch is stored whether or not the deck has fields. It takes effect once fields
// are turned on, and flipping it back rebuilds the block at once.
TEST(DeckFields, PerSlideSwitch) {
  TempDir d;
  const fs::path deck = make_folder_deck(d.path / "deck");
  Harness h;
  h.open(deck);
  const std::string before = files_of(deck, 3);
  // The command answers the new state of the switch: "true" here, "false" when slide 1 is switched
  // back below.
  EXPECT_EQ(h.text("set_slide_hide_fields", R"({"index":1,"hide":true})"), "true");
  EXPECT_EQ(files_of(deck, 3), before) << "a deck without fields changes no slide";
  EXPECT_TRUE(stored_manifest(deck).slides[1].hide_fields);
  EXPECT_EQ(h.text("get_slide_hide_fields", R"({"index":1})"), "true");
  // Reading past the end answers false, but writing past the end is refused. Three slides make
  // index 3 the first bad one.
  EXPECT_EQ(h.text("get_slide_hide_fields", R"({"index":9})"), "false");
  EXPECT_EQ(h.text("set_slide_hide_fields", R"({"index":3,"hide":true})"), "error: Slide index 3 out of range");
  // With number_only the total is left out, so slide 2 shows "3" and not "3 / 3". Slide 1 was
  // hidden before the fields existed and must still get no block.
  ASSERT_EQ(h.text("set_deck_fields", R"({"fields":{"show_slide_number":true,"show_date":false,"skip_first_slide":false,)"
                                      R"("number_only":true}})"),
            "null");
  EXPECT_EQ(count(slurp(deck / "s1.html"), "QUORVINE FIELDS"), 0u);
  EXPECT_NE(slurp(deck / "s2.html").find("\"slide-number\">3</span>"), std::string::npos);
  // No further set_deck_fields call is needed: clearing the switch alone puts the block on slide
  // 1, numbered 2.
  EXPECT_EQ(h.text("set_slide_hide_fields", R"({"index":1,"hide":false})"), "false");
  EXPECT_NE(slurp(deck / "s1.html").find("\"slide-number\">2</span>"), std::string::npos);
  // With no deck open even the read is an error, unlike the read past the end above, which answers
  // false.
  Harness none;
  EXPECT_EQ(none.text("get_slide_hide_fields", R"({"index":0})"), "error: No presentation loaded");
  EXPECT_EQ(none.text("set_deck_fields", R"({"fields":{"show_slide_number":true,"show_date":false,"skip_first_slide":false}})"),
            "error: No presentation loaded");
}

// The size lives in the manifest, and a SIZE block is in a slide only while the deck's size record
// has CSS for it. The deck starts with old SIZE blocks, loses them, and gets new ones at the end.
TEST(SlideSize, StoredRecordAndSizeBlocks) {
  TempDir d;
  DeckSpec spec;
  // Slides written when the size was done inside the slide, one of them with a transition of its own.
  spec.html = [](int i) {
    // The last argument ends up as the SIZE block and the one before it as the EFFECTS block,
    // which here only slide 1 has.
    return apply_slide_css(clean_slide("S"), "", std::nullopt, i == 1 ? std::optional<std::string_view>("/* fx */") : std::nullopt,
                           "html { width: 100vw; }");
  };
  // The slides are built without this rule, so finding it three times after the size change shows
  // that the size command also brought the GLOBAL CSS block up to date.
  spec.members["global.css"] = "h2 { margin: 0; }";
  const fs::path deck = make_folder_deck(d.path / "deck", spec);
  Harness h;
  h.open(deck);
  EXPECT_EQ(h.text("get_slide_size"), "null");
  // An empty "css" is an explicit choice of no size CSS and clears the old SIZE blocks. A size
  // record with no "css" key at all leaves them in place, as the GlobalCss case below shows.
  ASSERT_EQ(h.text("set_slide_size", R"({"size":{"mode":"fixed","width":1024,"height":768,"preset":"4-3","css":""}})"), "null");
  // Width and height are sent as whole numbers and come back as 1024.0 and 768.0, because they are
  // held as floating point.
  EXPECT_EQ(h.text("get_slide_size"), R"({"mode":"fixed","width":1024.0,"height":768.0,"preset":"4-3","css":""})");
  const std::string all = files_of(deck, 3);
  EXPECT_EQ(count(all, "QUORVINE SIZE"), 0u);
  EXPECT_EQ(count(all, "h2 { margin: 0; }"), 3u) << "GLOBAL CSS regenerated";
  EXPECT_EQ(count(slurp(deck / "s1.html"), "/* fx */"), 1u) << "EFFECTS untouched";

  // A slide whose blocks are current is not written again.
  const auto old_time = fs::file_time_type::clock::now() - std::chrono::hours(24);
  // The files are dated a day back so that a rewrite, even one with the same bytes, would show as
  // a newer time.
  for (int i = 0; i < 3; ++i) fs::last_write_time(deck / ("s" + std::to_string(i) + ".html"), old_time);
  // A responsive size with no CSS is the same as no setting: the record leaves the manifest and
  // the answer is null again. The slides have no SIZE block by now, so there is nothing to
  // rewrite.
  ASSERT_EQ(h.text("set_slide_size", R"({"size":{"mode":"responsive","width":1920,"height":1080}})"), "null");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(fs::last_write_time(deck / ("s" + std::to_string(i) + ".html")), old_time) << i;
  EXPECT_EQ(slurp(deck / "manifest.json").find("slide_size"), std::string::npos);
  EXPECT_EQ(h.text("get_slide_size"), "null");

  // The same responsive mode with CSS does reach the slides, one block in each of the three.
  ASSERT_EQ(h.text("set_slide_size", R"({"size":{"mode":"responsive","width":1920,"height":1080,"preset":"16-9",)"
                                     R"("css":"html { aspect-ratio: 16 / 9; }"}})"),
            "null");
  EXPECT_EQ(count(files_of(deck, 3), "aspect-ratio: 16 / 9"), 3u);
  // `height` is missing, so the arguments are refused before anything is changed. Only the start
  // of the message is compared, since the rest is detail about the parse; rfind with position 0 is
  // a starts-with check.
  EXPECT_EQ(h.text("set_slide_size", R"({"size":{"mode":"fixed","width":1}})").rfind("error: invalid args `size`", 0), 0u);
}

// Covers reading the stored show record together with the per-slide timing, the defaults without a
// deck, and a write that replaces the record whole.
TEST(ShowSetup, RecordAndAnswer) {
  TempDir d;
  DeckSpec spec;
  spec.slides = 5;
  // "kept" is not a key of the command. It is there to show further down that a write does not
  // merge with the record it replaces.
  spec.manifest_extra = R"(,"show":{"loop_show":true,"advance":"timed","advance_seconds":4,"kept":1})";
  // Slides 1 and 4 are both hidden but timed in different ways, one by duration_seconds and one by
  // an advance record, so that the two lists in the answer can be told apart.
  spec.entry_extra = [](int i) {
    if (i == 1) return std::string(R"(,"hidden":true,"duration_seconds":3.5)");
    if (i == 4) return std::string(R"(,"hidden":true,"advance":{"mode":"at","seconds":10})");
    return std::string();
  };
  const fs::path deck = make_folder_deck(d.path / "deck", spec);
  Harness none;
  // Without a deck the read answers defaults with empty lists, while the write is refused.
  EXPECT_EQ(none.text("get_show_setup"),
            R"({"loop_show":false,"advance":"manual","hidden":[],"durations":[],"advances":[],"default_seconds":null})");
  EXPECT_EQ(none.text("set_show_setup", R"({"loopShow":false,"advance":"manual"})"), "error: No presentation loaded");
  Harness h;
  h.open(deck);
  // "hidden" holds slide indexes, but "durations" and "advances" have one place per slide with
  // null for none. So 3.5 stands at place 1 and the advance record at place 4, and neither fills
  // in the other list.
  EXPECT_EQ(h.text("get_show_setup"),
            R"({"loop_show":true,"advance":"timed","hidden":[1,4],"durations":[null,3.5,null,null,null],)"
            R"("advances":[null,null,null,null,{"mode":"at","seconds":10.0}],"default_seconds":4.0})");
  // Zero, negative and unknown values are accepted, not refused. The third row pins only the
  // stored seconds; it says nothing of what becomes of the unknown advance.
  const std::vector<std::pair<std::string, std::string>> rows{
      {R"({"loopShow":false,"advance":"timed","advanceSeconds":0})", R"("show": {)" "\n" R"(    "advance": "timed",)"},
      {R"({"loopShow":false,"advance":"timed","advanceSeconds":-5})", R"("advance": "timed",)"},
      {R"({"loopShow":true,"advance":"anything","advanceSeconds":0.5})", R"("advance_seconds": 0.5,)"},
  };
  // The rows run on one deck, each over the record of the row before, so "kept" has to be gone
  // from the first write on.
  for (const auto& [args, stored] : rows) {
    ASSERT_EQ(h.text("set_show_setup", args), "null") << args;
    const std::string manifest = slurp(deck / "manifest.json");
    EXPECT_NE(manifest.find(stored), std::string::npos) << args << "\n" << manifest;
    EXPECT_EQ(manifest.find("\"kept\""), std::string::npos) << "earlier keys are not carried over";
  }
  // Zero seconds means no default time: the read answers null, not 0.0.
  ASSERT_EQ(h.text("set_show_setup", R"({"loopShow":false,"advance":"timed","advanceSeconds":0})"), "null");
  EXPECT_NE(h.text("get_show_setup").find(R"("default_seconds":null)"), std::string::npos);
  // Manual advance, no loop and no seconds are the defaults, so the "show" key is removed and the
  // read falls back to the same values a missing record gives.
  ASSERT_EQ(h.text("set_show_setup", R"({"loopShow":false,"advance":"manual","advanceSeconds":null})"), "null");
  EXPECT_EQ(slurp(deck / "manifest.json").find("\"show\""), std::string::npos);
  EXPECT_NE(h.text("get_show_setup").find(R"("loop_show":false,"advance":"manual")"), std::string::npos);
}

// Saving global CSS writes the member, points the manifest at it and renews the block in the
// slides, while the EFFECTS and SIZE blocks stay as they are.
TEST(GlobalCss, TheMemberAndEveryBlock) {
  TempDir d;
  DeckSpec spec;
  // The size record has no "css" key, so the deck has no size CSS to offer and the SIZE block
  // found in a slide must survive.
  spec.manifest_extra = R"(,"theme":{"background":"#101010"},"slide_size":{"mode":"fixed","width":4,"height":3})";
  spec.html = [](int i) {
    return apply_slide_css(clean_slide("S"), "", std::nullopt, i == 0 ? std::optional<std::string_view>("/* fx */") : std::nullopt,
                           "html { old: size; }");
  };
  const fs::path deck = make_folder_deck(d.path / "deck", spec);
  Harness none;
  EXPECT_EQ(none.text("get_global_css"), "error: No presentation loaded");
  Harness h;
  h.open(deck);
  EXPECT_EQ(h.text("get_global_css"), R"("")");
  // Taken from the EFFECTS marker to the end of the file, so the comparison below also covers
  // whatever follows the block.
  const std::string fx_before = slurp(deck / "s0.html").substr(slurp(deck / "s0.html").find("/* === QUORVINE EFFECTS"));
  ASSERT_EQ(h.text("save_global_css", R"({"css":"h1, h2 { color: red; }"})"), "null");
  EXPECT_EQ(slurp(deck / "global.css"), "h1, h2 { color: red; }");
  EXPECT_EQ(stored_manifest(deck).global_css, "global.css");
  EXPECT_EQ(h.text("get_global_css"), R"("h1, h2 { color: red; }")");
  for (int i = 0; i < 3; ++i) {
    const std::string html = slurp(deck / ("s" + std::to_string(i) + ".html"));
    const std::size_t theme = html.find("/* === END THEME === */");
    const std::size_t global = html.find("/* === QUORVINE GLOBAL CSS === */\nh1, h2 { color: red; }\n");
    ASSERT_NE(theme, std::string::npos) << html;
    EXPECT_GT(global, theme) << "under the THEME block";
    EXPECT_NE(html.find("html { old: size; }"), std::string::npos) << "a deck size without CSS keeps the SIZE block";
  }
  const std::string s0 = slurp(deck / "s0.html");
  EXPECT_EQ(s0.substr(s0.find("/* === QUORVINE EFFECTS")), fx_before) << "EFFECTS byte for byte";

  // CSS of blanks is written to the member as sent, but it counts as none: the manifest no longer
  // names the member and the blocks leave the slides. The file itself stays in the folder.
  ASSERT_EQ(h.text("save_global_css", R"({"css":"  \n  "})"), "null");
  EXPECT_EQ(slurp(deck / "global.css"), "  \n  ");
  EXPECT_FALSE(stored_manifest(deck).global_css);
  EXPECT_EQ(count(files_of(deck, 3), "QUORVINE GLOBAL CSS"), 0u);
}

// One thread of three comments and a separate fourth one are added, resolved, reopened and
// deleted, with the stored manifest read back after the changes.
TEST(Comments, ThreadsRoundTrip) {
  TempDir d;
  const fs::path deck = make_archive_deck(d.path / "deck.qvnx");
  Harness none;
  // The text is checked before the deck is looked for: blank text gives the text error even with
  // nothing open, and only good text reaches the "No presentation loaded" answer.
  EXPECT_EQ(none.text("add_comment", R"({"index":0,"author":"A","text":"   "})"), "error: A comment needs some text");
  EXPECT_EQ(none.text("add_comment", R"({"index":0,"author":"A","text":"x"})"), "error: No presentation loaded");
  EXPECT_EQ(none.text("get_comments", R"({"index":0})"), "[]");
  Harness h;
  h.open(deck);
  // Adds a comment and gives back the stored record as answered. It uses EXPECT because an ASSERT
  // cannot be used in a function that returns a value.
  auto add = [&](const std::string& args) {
    const auto a = h.call("add_comment", args);
    EXPECT_FALSE(a.is_error()) << a.body();
    return *quor::json::parse(a.body());
  };
  // The text is trimmed, trailing newline included, but the author is kept as typed. Only an
  // author of blanks is replaced, as the reply below shows.
  const auto first = add(R"({"index":1,"author":"  Ann  ","text":"  Fix the chart \n"})");
  EXPECT_EQ(first["author"], "  Ann  ");
  EXPECT_EQ(first["text"], "Fix the chart");
  EXPECT_EQ(first["resolved"], false);
  EXPECT_FALSE(first.contains("reply_to"));
  EXPECT_EQ(first["id"].get<std::string>().size(), 8u);
  EXPECT_TRUE(first["created"].get<std::string>().ends_with("+00:00"));
  const std::string id = first["id"];
  const auto reply = add(R"({"index":1,"author":" ","text":"Done","replyTo":")" + id + "\"}");
  EXPECT_EQ(reply["author"], "Unknown");
  EXPECT_EQ(reply["reply_to"], id);
  // This answers the reply, not the first comment. Its reply_to is moved up to the first comment's
  // id, which is what lets resolve and delete find a whole thread in one step.
  const auto nested = add(R"({"index":1,"author":"Cy","text":"Thanks","replyTo":")" + reply["id"].get<std::string>() + "\"}");
  EXPECT_EQ(nested["reply_to"], id) << "threads never nest";
  // An empty replyTo is taken as none, so this starts a thread of its own.
  const auto other = add(R"({"index":1,"author":"Bo","text":"Another","replyTo":""})");
  EXPECT_FALSE(other.contains("reply_to"));
  EXPECT_EQ(h.text("add_comment", R"({"index":1,"author":"A","text":"x","replyTo":"nothere"})"),
            "error: The comment being answered is gone");
  EXPECT_EQ(h.text("add_comment", R"({"index":3,"author":"A","text":"x"})"), "error: Slide index 3 out of range");

  // Only the first comment is named, yet its two replies follow it. The stored order is first,
  // reply, nested, other, so places 0 to 2 change and place 3 must not.
  EXPECT_EQ(h.text("update_comment", R"({"index":1,"id":")" + id + R"(","resolved":true})"), "null");
  auto stored = stored_manifest(deck).slides[1].comments;
  ASSERT_EQ(stored.size(), 4u);
  EXPECT_TRUE(stored[0].resolved && stored[1].resolved && stored[2].resolved);
  EXPECT_FALSE(stored[3].resolved);
  EXPECT_EQ(h.text("update_comment", R"({"index":1,"id":")" + id + R"(","resolved":false})"), "null");
  stored = stored_manifest(deck).slides[1].comments;
  EXPECT_FALSE(stored[0].resolved || stored[1].resolved || stored[2].resolved);
  // An unknown id is an error when a resolved flag is to be set; deleting an unknown id is not, as
  // seen further down.
  EXPECT_EQ(h.text("update_comment", R"({"index":1,"id":"nothere","resolved":true})"), "error: No such comment");
  EXPECT_EQ(h.text("update_comment", R"({"index":9,"id":"x"})"), "error: Slide index 9 out of range");

  const auto stamped = stored_manifest(deck).modified;
  EXPECT_EQ(h.text("update_comment", R"({"index":1,"id":")" + id + R"("})"), "null");
  EXPECT_NE(stored_manifest(deck).modified, stamped) << "neither flag: still stamped and written";
  // Deleting the reply takes four comments to three, and the nested answer stays because it hangs
  // on the first comment. Deleting the first then takes that answer too, three to one.
  EXPECT_EQ(h.text("update_comment", R"({"index":1,"id":")" + reply["id"].get<std::string>() + R"(","delete":true})"),
            "null");
  EXPECT_EQ(stored_manifest(deck).slides[1].comments.size(), 3u) << "a reply goes alone";
  EXPECT_EQ(h.text("update_comment", R"({"index":1,"id":")" + id + R"(","delete":true})"), "null");
  stored = stored_manifest(deck).slides[1].comments;
  ASSERT_EQ(stored.size(), 1u) << "a first comment goes with its replies";
  EXPECT_EQ(stored[0].text, "Another");
  EXPECT_EQ(h.text("update_comment", R"({"index":1,"id":")" + id + R"(","delete":true})"), "null") << "gone already";
  // Reading past the last slide answers an empty list, while add_comment and update_comment refuse
  // such an index.
  EXPECT_EQ(h.text("get_comments", R"({"index":7})"), "[]");
  const auto listed = *quor::json::parse(h.text("get_comments", R"({"index":1})"));
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["text"], "Another");
}

// Names are checked more strictly for writing than for reading, and the manifest's data list has
// to follow what was written.
TEST(ChartData, NamesLimitsAndTheMembersOfTheDeck) {
  TempDir d;
  DeckSpec spec;
  // The list has 1 and 3, and chart-2.csv is in the folder without being listed. A new file
  // without a name therefore skips all three and becomes chart-4.csv.
  spec.manifest_extra = R"(,"data":["data/chart-1.csv","data/chart-3.csv"])";
  spec.members["data/chart-1.csv"] = "a,b\n1,2\n";
  spec.members["data/chart-3.csv"] = "x\n";
  spec.members["data/chart-2.csv"] = "someone's unlisted data\n";
  const fs::path deck = make_folder_deck(d.path / "deck", spec);
  Harness none;
  EXPECT_EQ(none.text("list_data_files"), "[]");
  // One byte over the limit. Like the name check below, the size check comes before the check for
  // an open deck, so no deck is needed to see it.
  EXPECT_EQ(none.text("write_data_file", R"({"text":")" + std::string(kMaxChartDataBytes + 1, 'x') + "\"}"),
            "error: Too much data for one chart");
  // The JSON escape stands for a single backslash, and so does the C++ escape in the expected
  // message.
  EXPECT_EQ(none.text("read_data_file", R"({"name":"a\\b.csv"})"),
            "error: Invalid filename (backslash not allowed): a\\b.csv");
  Harness h;
  h.open(deck);
  // The unlisted member is no free name: it is kept.
  EXPECT_EQ(h.text("write_data_file", R"({"text":"n\n1\n"})"), R"("data/chart-4.csv")");
  EXPECT_EQ(slurp(deck / "data/chart-2.csv"), "someone's unlisted data\n");
  // A given name that already exists is overwritten, unlike a generated one, and the list must not
  // name it twice.
  EXPECT_EQ(h.text("write_data_file", R"({"name":"data/chart-1.csv","text":"new\n"})"), R"("data/chart-1.csv")");
  EXPECT_EQ(h.text("list_data_files"), R"(["data/chart-1.csv","data/chart-3.csv","data/chart-4.csv"])");
  EXPECT_EQ(h.text("read_data_file", R"({"name":"data/chart-1.csv"})"), R"("new\n")");
  // Folders below data/ are allowed, and so is an empty file.
  EXPECT_EQ(h.text("write_data_file", R"({"name":"data/sub/a.csv","text":""})"), R"("data/sub/a.csv")");
  // Exactly the limit is still accepted.
  EXPECT_EQ(h.text("write_data_file", R"({"name":"data/big.csv","text":")" + std::string(kMaxChartDataBytes, 'x') + "\"}"),
            R"("data/big.csv")");
  // The check is on the literal name: an upper-case extension, another folder, no folder and a
  // leading "./" all fail with the same message.
  for (const char* bad : {"data/table.CSV", "charts/a.csv", "data.csv", "./data/a.csv"})
    EXPECT_EQ(h.text("write_data_file", R"({"name":")" + std::string(bad) + R"(","text":"x"})"),
              "error: Chart data has to be a CSV in the deck's data folder")
        << bad;
  EXPECT_EQ(h.text("write_data_file", R"({"name":"data/../x.csv","text":"x"})"),
            "error: Invalid path component in filename: data/../x.csv");
  EXPECT_EQ(h.text("read_data_file", R"({"name":"/etc/passwd"})"), "error: Absolute paths not allowed: /etc/passwd");
  // The data-folder CSV rule is for writing only. Reading takes a slide's name too and answers its
  // text as a JSON string.
  EXPECT_EQ(h.text("read_data_file", R"({"name":"s0.html"})"), js(clean_slide("Slide 0")));
  const auto m = stored_manifest(deck);
  // New names are appended in the order written. The overwritten file appears once, and the
  // refused names left no entry.
  EXPECT_EQ(m.data, (std::vector<std::string>{"data/chart-1.csv", "data/chart-3.csv", "data/chart-4.csv", "data/sub/a.csv",
                                              "data/big.csv"}));
}

// ---- deck-wide changes that fail part-way ----

struct DeckWide {
  // `args` is the JSON text handed to the dispatcher with the command.
  std::string command, args;
};

// Commands that each lead to slides being rewritten, shared by the two failure cases below: a
// folder with a member that cannot be written and an archive whose rewrite fails.
const std::vector<DeckWide> kDeckWide{
    {"set_deck_fields", R"({"fields":{"footer":"F","show_slide_number":true,"show_date":false,"skip_first_slide":false}})"},
    {"set_slide_size", R"({"size":{"mode":"fixed","width":4,"height":3,"preset":"4-3","css":"html { x: y; }"}})"},
    {"save_global_css", R"({"css":"h1 { color: red; }"})"},
    {"update_manifest_metadata", R"({"title":"New","theme":{"background":"#123456"}})"},
    {"set_slide_hide_fields", R"({"index":0,"hide":true})"},
    {"add_slide", R"({"afterIndex":0,"html":"<p>x</p>","title":"New"})"},
};

// A fresh deck is made for each command, and the failure comes at the last slide, when others may
// already have been dealt with. Memory, manifest, slides and the folder listing are all compared.
TEST(DeckWide, AMemberThatCannotBeWrittenLeavesTheDeckAsItWas) {
  for (const DeckWide& c : kDeckWide) {
    TempDir d;
    DeckSpec spec;
    spec.manifest_extra = R"(,"fields":{"header":"H","show_slide_number":false,"show_date":false,"skip_first_slide":false})";
    // The slides are built with no field settings while the manifest asks for the header "H". They
    // are out of date from the start, so even hiding the fields of slide 0 has to write s2.html
    // and meets the link.
    spec.html = [](int i) { return inject_fields(clean_slide("S" + std::to_string(i)), nullptr, 0, 3); };
    const fs::path deck = make_folder_deck(d.path / "deck", spec);
    // The last slide is a link: read through, never written through.
    fs::rename(deck / "s2.html", deck / "real.html");
    fs::create_symlink("real.html", deck / "s2.html");
    Harness h;
    h.open(deck);
    // A copy taken before the command, so a change kept in memory after the failed write would
    // show.
    const quor::deck::Manifest in_memory = h.manifest();
    const std::string manifest = slurp(deck / "manifest.json");
    const std::string slides = files_of(deck, 3);
    EXPECT_EQ(h.text(c.command, c.args), "error: s2.html is a link in the presentation folder, and Vine does not write through links")
        << c.command;
    EXPECT_EQ(h.manifest(), in_memory) << c.command;
    EXPECT_EQ(slurp(deck / "manifest.json"), manifest) << c.command;
    EXPECT_EQ(files_of(deck, 3), slides) << c.command;
    EXPECT_FALSE(fs::exists(deck / "global.css")) << c.command;
    // The five are manifest.json, s0.html, s1.html, the link s2.html and real.html. A new slide
    // from add_slide or a leftover temporary file would make six.
    EXPECT_EQ(std::distance(fs::directory_iterator(deck), fs::directory_iterator()), 5) << c.command
                                                                                        << ": no member left behind";
  }
}

// All the commands run on one open deck, so anything a failed command left in memory would show at
// the next comparison.
TEST(DeckWide, AFailedArchiveWriteLeavesTheDeckAsItWas) {
  TempDir d;
  DeckSpec spec;
  spec.manifest_extra = R"(,"fields":{"header":"H","show_slide_number":false,"show_date":false,"skip_first_slide":false})";
  const fs::path deck = make_archive_deck(d.path / "deck.qvnx", spec);
  Harness h;
  h.open(deck);
  const quor::deck::Manifest in_memory = h.manifest();
  const std::string on_disk = slurp(deck);
  // Returns the archive's member table by value, so the copy stays valid and unchanged after the
  // lock is released.
  auto members = [&] {
    auto g = h.state().lock_even_if_poisoned();
    return std::get<quor::deck::ArchiveSource>(*g->source).files;
  };
  const auto before = members();
  RewriteCounter rewrites;
  rewrites.fail = true;
  for (const DeckWide& c : kDeckWide) {
    EXPECT_EQ(h.text(c.command, c.args), "error: Failed to write archive: No space left on device (os error 28)")
        << c.command;
    EXPECT_EQ(h.manifest(), in_memory) << c.command;
    EXPECT_EQ(members(), before) << c.command;
  }
  EXPECT_EQ(slurp(deck), on_disk);
}

// However many members a command changes, the archive must be written once. The rows share one
// deck, so later ones work on what earlier ones stored.
TEST(ForeignArchiveSettings, EveryCommandRewritesItOnce) {
  TempDir d;
  const fs::path deck = make_foreign_archive(d, d.path / "foreign.qvnx");
  Harness h;
  h.open(deck);
  RewriteCounter rewrites;
  struct Row {
    std::string command, args, shown;
  };
  // `shown` is a text that must be found after the command. The update_comment row names an id
  // that does not exist and sets no flag, which is no error and still writes once.
  const std::vector<Row> rows{
      {"set_deck_fields", R"({"fields":{"footer":"Footer text","show_slide_number":true,"show_date":false,"skip_first_slide":false}})",
       "<span data-qv-field=\"slide-number\">3 / 3</span>"},
      {"set_slide_hide_fields", R"({"index":0,"hide":true})", R"("hide_fields": true)"},
      {"set_slide_size", R"({"size":{"mode":"fixed","width":1024,"height":768,"preset":"4-3"}})", R"(slide_size: {"height":768.0,"mode":"fixed","preset":"4-3","width":1024.0})"},
      {"set_show_setup", R"({"loopShow":true,"advance":"timed","advanceSeconds":5})", R"(show: {"advance":"timed","advance_seconds":5.0,"loop_show":true})"},
      {"save_global_css", R"({"css":"h1 { color: red; }"})", "/* === QUORVINE GLOBAL CSS === */\nh1 { color: red; }"},
      {"add_comment", R"({"index":1,"author":"Ann","text":"Fix it"})", R"(comment: {"author":"Ann",)"},
      {"update_comment", R"({"index":1,"id":"none"})", "comment: "},
      {"write_data_file", R"({"text":"a,b\n1,2\n"})", "--- data/chart-1.csv ---\na,b\n1,2\n"},
  };
  for (const Row& r : rows) {
    // The counter runs on over all the rows, so only the difference belongs to this command.
    const int before = rewrites.writes;
    const auto a = h.call(r.command, r.args);
    ASSERT_FALSE(a.is_error()) << r.command << ": " << a.body();
    EXPECT_EQ(rewrites.writes - before, 1) << r.command;
    // A text that starts with a quote is looked for in the raw manifest.json inside the archive;
    // here that is the "hide_fields" row. The others are looked for in the listing that dump()
    // makes.
    if (r.shown.starts_with("\"")) {
      auto files = quor::deck::load_zip(deck);
      EXPECT_NE(files->at("manifest.json").bytes().find(r.shown), std::string::npos) << r.command;
    } else {
      EXPECT_NE(dump(deck).find(r.shown), std::string::npos) << r.command << "\n" << dump(deck);
    }
  }
}

}  // namespace
}  // namespace quor::slides

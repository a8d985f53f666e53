// Fingerprints: the hash, the canonical text of slide HTML, and the settings fingerprints.
#include <gtest/gtest.h>

#include "quor/json/writer.h"
#include "quor/pptx_keep/fingerprints.h"
#include "quor/slides/slide_doc.h"

namespace {

using namespace quor::pptx_keep;

// Gives the canonical text of the one element the selector matches. No match, or more than one,
// fails the test, so the selector must be unambiguous in the markup given. The parsed document
// stays alive until the text is written, as the found element belongs to it.
std::string canonical_of(const std::string& html, const std::string& selector) {
  auto doc = html::Document::parse(html);
  EXPECT_TRUE(doc);
  auto found = doc->select(selector);
  EXPECT_EQ(found.size(), 1u);
  std::string out;
  if (!found.empty()) canonical_into(found[0], out);
  return out;
}

// Wraps the body in a page with a title and a style element, so the prints are taken with ordinary
// head content present.
std::string slide(const std::string& body) {
  return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>t</title><style>p{}</style></head><body>" +
         body + "</body></html>";
}

// These are the 64-bit FNV-1a values. The older FNV-1, which multiplies before the exclusive or,
// would give a different text for "a".
TEST(Fnv64, KnownValues) {
  EXPECT_EQ(fnv64(""), "cbf29ce484222325");
  EXPECT_EQ(fnv64("a"), "af63dc4c8601ec8c");
  EXPECT_EQ(fnv64("foobar"), "85944171f73967e8");
  // Leading zero nibbles are kept.
  for (const std::string s : {"", "x", "anims:", "null", "0123456789"}) EXPECT_EQ(fnv64(s).size(), 16u);
}

TEST(Canonical, ElementAttributesAndText) {
  // Class names are sorted and the editor's own are dropped, so "b a qv-selected" becomes "a b".
  // Property names turn to lower case but values keep theirs, hence "color:Red". Runs of blanks in
  // text shrink to one.
  EXPECT_EQ(canonical_of(R"(<div class="b a qv-selected" style="color: Red ;  Margin-Top:4px" tabindex="0" )"
                         R"(data-qv-selected="1">x  y</div>)",
                         "div"),
            R"(<div class="a b" style="color:Red;margin-top:4px">x y</div>)");
  // Empty class and style vanish; an empty title stays; void elements get end tags.
  EXPECT_EQ(canonical_of(R"(<p class="selected" style=";;" title="">a<br>b<img src="i.png"></p>)", "p"),
            R"(<p title="">a<br></br>b<img src="i.png"></img></p>)");
  // A class of blanks alone is treated like an empty one, so the attribute disappears.
  EXPECT_EQ(canonical_of(R"(<p class="  ">x</p>)", "p"), "<p>x</p>");
  // selectedItem stays, qv-editing-caret goes.
  EXPECT_EQ(canonical_of(R"(<span class="selectedItem qv-editing-caret editing">s</span>)", "span"),
            R"(<span class="selectedItem">s</span>)");
  // Editor attributes, whatever their values.
  EXPECT_EQ(canonical_of(R"(<i draggable="true" spellcheck="false" contenteditable="" data-qv-export-id="7" )"
                         R"(aria-selected="true" data-qv-sel-x="1" data-x=" a  b ">i</i>)",
                         "i"),
            R"(<i data-x="a b">i</i>)");
  // Values are written raw; attributes sort by name, then value.
  EXPECT_EQ(canonical_of(R"(<a z="1" href="x?a=1&amp;b=&quot;2&quot;">t</a>)", "a"), R"(<a href="x?a=1&b="2"" z="1">t</a>)");
  // SVG keeps its adjusted case; xlink:href counts as href; comments leave nothing.
  EXPECT_EQ(canonical_of(R"(<svg viewBox="0 0 1 1"><linearGradient xlink:href="#g"/><!-- c --></svg>)", "svg"),
            R"(<svg viewBox="0 0 1 1"><linearGradient href="#g"></linearGradient></svg>)");
}

TEST(Canonical, StyleDeclarations) {
  // Blanks around the colon go, and runs of blanks inside the value shrink to one.
  EXPECT_EQ(canonical_style("Margin-Top :  4px  auto"), "margin-top:4px auto");
  // Declarations are sorted as whole texts and none is merged: both values of a stay, smaller text
  // first. A piece without a colon is kept as it stands.
  EXPECT_EQ(canonical_style("b:1; a:2 ;junk; a:1"), "a:1;a:2;b:1;junk");
  EXPECT_EQ(canonical_style(" ; ; "), "");
  // The text is cut at every semicolon, even inside brackets. The pieces "background:url(a" and
  // "b)" are then sorted, and ")" comes before "a". The result serves for comparison and is not
  // meant to be valid CSS.
  EXPECT_EQ(canonical_style("background: url(a;b)"), "b);background:url(a");
  // Repeated class names stay repeated, so adding a second b changes the text.
  EXPECT_EQ(canonical_class("b a b selected"), "a b b");
}

// Two spellings of the same shape must agree: attribute order, order of declarations, blanks,
// comments and editor state differ here, but the content does not.
TEST(Fingerprints, ShapeNoiseDoesNotCount) {
  const std::string a = slide(R"(<div data-pptx="k/1/2" class="box" style="left:1px;top:2px"><p>Hello   world</p></div>)");
  const std::string b =
      slide("<div   style=\"top: 2px; left: 1px\" class=\"box qv-selected\" data-pptx=\"k/1/2\" contenteditable=\"true\">"
            "<!-- note --><p>Hello\n world</p></div>");
  // Without this, two empty lists would also compare equal and the next line would prove nothing.
  ASSERT_EQ(fingerprints(a).size(), 1u);
  EXPECT_EQ(fingerprints(a), fingerprints(b));
  // A change of case in an attribute value counts.
  const std::string c = slide(R"(<div data-pptx="k/1/2" class="Box" style="left:1px;top:2px"><p>Hello world</p></div>)");
  EXPECT_NE(fingerprints(a)[0].second, fingerprints(c)[0].second);
}

// The list follows document order, with a parent before its keyed child. A key used twice gives
// two entries, so the result must not be treated as a map.
TEST(Fingerprints, EveryKeyedElementInOrder) {
  const auto prints = fingerprints(
      slide(R"(<div data-pptx="k/1/3"><span data-pptx="k/1/4">a</span></div><div data-pptx="k/1/3">b</div>)"));
  ASSERT_EQ(prints.size(), 3u);
  EXPECT_EQ(prints[0].first, "k/1/3");
  EXPECT_EQ(prints[1].first, "k/1/4");
  EXPECT_EQ(prints[2].first, "k/1/3");
  EXPECT_NE(prints[0].second, prints[2].second);
  // The print is the hash of the element's canonical text, its own tag and key attribute included.
  EXPECT_EQ(prints[1].second, fnv64(R"(<span data-pptx="k/1/4">a</span>)"));
}

// Scripts, styles and elements marked as fields or as generated are left out of the body's text,
// and the head lies outside it. Such additions therefore do not make a slide look edited.
TEST(BodyFingerprint, GeneratedAndHeadNoiseIgnored) {
  const std::string body = R"(<div data-pptx="k/1/2">x</div>)";
  const std::string plain = "<html><body>" + body + "</body></html>";
  const std::string noisy = "<html><head><title>Other</title><link rel=x href=y><meta name=a></head><body>" + body +
                            "<script>var a = 1;</script><style>div{}</style>"
                            "<div data-qv-field=\"footer\">Footer</div><span data-qv-generated>3</span></body></html>";
  EXPECT_EQ(body_fingerprint(plain), body_fingerprint(noisy));
  // The hashed text includes the body tags themselves.
  EXPECT_EQ(body_fingerprint(plain), fnv64("<body>" + body + "</body>"));
  // The new paragraph has no key, so it would not appear among the shape prints; the body print is
  // what notices it.
  EXPECT_NE(body_fingerprint(plain), body_fingerprint("<html><body>" + body + "<p>new</p></body></html>"));
}

TEST(AnimFingerprint, OnlyAnimationTimings) {
  // A slide without animations still hashes the fixed opening text, not nothing.
  EXPECT_EQ(anim_fingerprint(slide("<p>x</p>")), fnv64("anims:"));
  const std::string a = slide(R"(<div data-pptx="k/1/2" data-qv-anim="fade-in" )"
                              R"(style="left:1px; animation-delay: 0.5s; animation-duration:1s">a</div>)");
  // Each animated element adds its key, its animation and its animation declarations, parted by
  // bars. Declarations are trimmed at the ends only, so the blank after "animation-delay:" stays,
  // and left:1px is dropped.
  EXPECT_EQ(anim_fingerprint(a), fnv64("anims:k/1/2|fade-in|animation-delay: 0.5s;animation-duration:1s"));
  const std::string other_decls = slide(R"(<div data-pptx="k/1/2" data-qv-anim="fade-in" )"
                                        R"(style="animation-delay: 0.5s; top:3px;animation-duration:1s; color:red">a</div>)");
  EXPECT_EQ(anim_fingerprint(a), anim_fingerprint(other_decls));
  const std::string swapped = slide(R"(<div data-pptx="k/1/2" data-qv-anim="fade-in" )"
                                    R"(style="animation-duration:1s; animation-delay: 0.5s">a</div>)");
  // Declarations keep their written order here, unlike in canonical_style, so swapping them gives
  // another print.
  EXPECT_NE(anim_fingerprint(a), anim_fingerprint(swapped));
  const std::string later = slide(R"(<div data-pptx="k/1/2" data-qv-anim="fade-in" )"
                                  R"(style="animation-delay: 0.6s; animation-duration:1s">a</div>)");
  EXPECT_NE(anim_fingerprint(a), anim_fingerprint(later));
  // An element without key or timings leaves those places empty, but the bars stay.
  EXPECT_EQ(anim_fingerprint(slide(R"(<i data-qv-anim="rise">x</i>)")), fnv64("anims:|rise|"));
}

// Nesting this deep is more than the parser takes, so there are no shape prints. The body print
// still has a value, which repeats for the same text and changes with a single blank at the end.
TEST(SlideHtml, TooDeepForTheParserStillHashesStably) {
  std::string deep;
  for (int i = 0; i < 5000; ++i) deep += "<div>";
  const std::string html = slide(deep);
  EXPECT_TRUE(fingerprints(html).empty());
  EXPECT_EQ(body_fingerprint(html), body_fingerprint(html));
  EXPECT_NE(body_fingerprint(html), body_fingerprint(html + " "));
  // Self-closing SVG elements do not count as nesting.
  std::string paths = "<svg>";
  // These elements stand side by side. If each one were counted as opened and never closed, 5,000
  // of them would look as deep as the divs above and the keyed div would be lost.
  for (int i = 0; i < 5000; ++i) paths += "<path d=\"M0 0\"/>";
  EXPECT_EQ(fingerprints(slide("<div data-pptx=\"k/1/1\">" + paths + "</svg></div>")).size(), 1u);
}

// The same slide stored in two decks: different themes, shared CSS, header/footer fields and editor
// state around the same content.
// One parse gives what the three separate prints give, for a slide that parses and for ones that do not.
TEST(SlidePrints, SameAsEachPrintAlone) {
  // The rows cover a slide with keys, an animation and a field, then empty text, plain text and
  // the nesting that does not parse. The combined call must agree with the single ones on the
  // fallback path too.
  std::string deep;
  for (int i = 0; i < 5000; ++i) deep += "<div>";
  const std::vector<std::string> slides = {
      R"(<html><head><style>p{}</style></head><body><div data-pptx="d/1/2" class="b a selected">t</div>)"
      R"(<p data-pptx="d/1/3" data-qv-anim="rise" style="animation-delay: 1s; color: red">x</p>)"
      R"(<footer data-qv-field="footer">f</footer></body></html>)",
      "",
      "no markup at all",
      slide(deep),
  };
  for (const std::string& html : slides) {
    const SlidePrints p = slide_prints(html);
    // Messages show only the first 60 characters, since the deep slide is over 25,000 long.
    EXPECT_EQ(p.shapes, fingerprints(html)) << html.substr(0, 60);
    EXPECT_EQ(p.body, body_fingerprint(html)) << html.substr(0, 60);
    EXPECT_EQ(p.anims, anim_fingerprint(html)) << html.substr(0, 60);
  }
}

TEST(Fingerprints, SameSlideInTwoDecksGivesOneFingerprint) {
  // Both decks carry this content. What is added around it below must not reach any of the three
  // prints.
  const std::string content =
      R"(<div data-pptx="abc/1/2" style="left:10px;top:20px"><p>Title</p></div>)"
      R"(<div data-pptx="abc/1/3" data-qv-anim="fade-in" style="animation-delay:0s;animation-duration:0.5s"><p>Body</p></div>)";
  const std::string base = "<!DOCTYPE html>\n<html>\n<head>\n<style>\n.x{}\n</style>\n</head>\n<body>\n" + content +
                           "\n</body>\n</html>\n";
  quor::deck::Theme dark;
  dark.background = "#000000";
  dark.foreground = "#ffffff";
  std::string deck_a = quor::slides::apply_slide_css(base, "", std::nullopt, std::nullopt, std::nullopt);
  std::string deck_b = quor::slides::apply_slide_css(base, "body { margin: 0 }", dark, ".fx{}", std::nullopt);
  deck_b = quor::slides::inject_marked_block(deck_b, "", quor::slides::kFieldsBlock);
  // The last closing tag is used, so the generated slide number lands at the end of the body,
  // after the content.
  const std::size_t body_end = deck_b.rfind("</body>");
  deck_b.insert(body_end, "<div data-qv-field=\"slidenum\" data-qv-generated>2</div>\n");
  const std::size_t first = deck_b.find("<div data-pptx=\"abc/1/2\"");
  // Four characters skip "<div", which puts the editor's attributes directly after the tag name.
  deck_b.insert(first + 4, " class=\"qv-selected\" contenteditable=\"true\"");
  // Makes sure the additions took effect; equal prints of equal texts would show nothing.
  ASSERT_NE(deck_a, deck_b);
  EXPECT_EQ(body_fingerprint(deck_a), body_fingerprint(deck_b));
  EXPECT_EQ(anim_fingerprint(deck_a), anim_fingerprint(deck_b));
  EXPECT_EQ(fingerprints(deck_a), fingerprints(deck_b));
  EXPECT_EQ(fingerprints(deck_a).size(), 2u);
}

quor::deck::SlideEntry entry(const std::string& file) {
  quor::deck::SlideEntry s;
  s.file = file;
  s.title = file;
  return s;
}

// The hashed JSON is spelled out in full, with its keys in alphabetical order and no blanks. A
// change in how it is written changes the prints even when the settings are the same.
TEST(SettingsFingerprints, ExactTexts) {
  quor::deck::Manifest m;
  EXPECT_EQ(fields_fingerprint(m), fnv64("null"));
  m.fields = quor::deck::DeckFields{};
  m.fields->footer = "F";
  m.fields->show_slide_number = true;
  EXPECT_EQ(fields_fingerprint(m), fnv64(m.fields->to_json_text()));

  m.slides = {entry("a.html"), entry("b.html")};
  // With neither narration nor cues the timings stay empty, although the deck has two slides.
  EXPECT_EQ(show_clock_fingerprint(m), fnv64(R"({"narration":null,"show":null,"timings":[]})"));
  // Without narration or cues, adding slides changes nothing.
  const std::string clock = show_clock_fingerprint(m);
  m.slides.push_back(entry("c.html"));
  EXPECT_EQ(show_clock_fingerprint(m), clock);
  // One cue is enough to list a pair for each slide, so a later change in the number of slides
  // counts as well.
  m.slides[1].cue_seconds = 2.0;
  EXPECT_EQ(show_clock_fingerprint(m),
            fnv64(R"({"narration":null,"show":null,"timings":[[null,null],[2.0,null],[null,null]]})"));
  // The cue is removed first, so that the narration alone accounts for the timings in the next
  // text.
  m.slides[1].cue_seconds.reset();
  m.narration = quor::deck::Narration{"audio/n.webm", 12.5, false, {}};
  const std::string narrated = show_clock_fingerprint(m);
  EXPECT_EQ(narrated, fnv64(R"({"narration":{"duration_seconds":12.5,"file":"audio/n.webm"},"show":null,)"
                            R"("timings":[[null,null],[null,null],[null,null]]})"));
  m.slides.push_back(entry("d.html"));
  // With narration the list of timings grows with the slides, so adding one changes the print.
  EXPECT_NE(show_clock_fingerprint(m), narrated);

  quor::deck::SlideEntry s = entry("a.html");
  s.transition = "fade";
  s.advance = quor::deck::SlideAdvance{"after", 3.0, {}};
  // This extra entry appears in the hashed text as explicitEdit.
  s.extra["pptxTransitionEdited"] = true;
  EXPECT_EQ(slide_show_fingerprint(s, "0123456789abcdef"),
            fnv64(R"({"advance":{"mode":"after","seconds":3.0},"clock":"0123456789abcdef","cue":null,)"
                  R"("cueEnd":null,"duration":null,"explicitEdit":true,"transition":"fade"})"));
  // The clock's print is part of the slide's text, so a change to the deck's timing changes each
  // slide's show print too.
  EXPECT_NE(slide_show_fingerprint(s, "0123456789abcdef"), slide_show_fingerprint(s, "fedcba9876543210"));

  // The entry keeps the transition and advance set above, so they appear in this text as well,
  // while the extra entry does not.
  s.notes = "say \"hi\"\n";
  quor::deck::Comment c;
  c.id = "c1";
  c.author = "Ann";
  c.text = "t";
  c.created = "2024-01-01T00:00:00Z";
  s.comments.push_back(c);
  EXPECT_EQ(slide_props_fingerprint(s),
            fnv64(R"({"advance":{"mode":"after","seconds":3.0},"comments":[{"author":"Ann",)"
                  R"("created":"2024-01-01T00:00:00Z","id":"c1","resolved":false,"text":"t"}],"hidden":false,)"
                  R"("hideFields":false,"notes":"say \"hi\"\n","section":null,"transition":"fade"})"));
}

}  // namespace

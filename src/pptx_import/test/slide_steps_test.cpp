// The per-slide steps after the shapes are read: placeholder inheritance and text-size fix-ups, links,
// transitions and show settings, titles and notes, header and footer fields, the slide document.
#include <gtest/gtest.h>

#include "quor/pptx_import/document.h"
#include "quor/pptx_import/links.h"
#include "quor/pptx_import/package.h"
#include "quor/pptx_import/placeholders.h"
#include "quor/pptx_import/readers.h"
#include "quor/pptx_import/show.h"
#include "quor/pptx_import/titles.h"

namespace {

using namespace quor::pptx_import;

// Builds one paragraph with a single run per string, so text i sits at paras[i].runs[0] and the
// tests below index it that way. Position, size and formatting keep Shape's defaults, which lets a
// test tell an inherited value from a stated one.
Shape text_shape(std::vector<std::string> texts, std::optional<std::string> ph = std::nullopt) {
  Shape s;
  s.ph_type = std::move(ph);
  // texts is the function's own copy, so its strings can be moved out through the reference.
  for (auto& t : texts) {
    Para p;
    quor::pptx_import::Run r;
    r.text = std::move(t);
    p.runs.push_back(std::move(r));
    s.paras.push_back(std::move(p));
  }
  return s;
}

// Reads a layout and a master into definitions, then lets five shapes inherit from both. A value
// is sought on the shape first, then in the layout, then in the master, and each shape below stops
// at a different step.
TEST(Placeholders, DefinitionsOfLayoutsAndMasters) {
  const std::string layout =
      "<p:sldLayout xmlns:p=\"p\" xmlns:a=\"a\"><p:cSld><p:spTree>"
      "<p:sp><p:nvSpPr><p:nvPr><p:ph type=\"body\" idx=\"1\"/></p:nvPr></p:nvSpPr><p:spPr><a:xfrm><a:off x=\"1\" "
      "y=\"2\"/><a:ext cx=\"3\" cy=\"4\"/></a:xfrm></p:spPr></p:sp>"
      "<p:sp><p:nvSpPr><p:nvPr><p:ph type=\"body\" idx=\"2\"/></p:nvPr></p:nvSpPr><p:spPr><a:xfrm><a:off x=\"10\" "
      "y=\"20\"/><a:ext cx=\"30\" cy=\"40\"/></a:xfrm></p:spPr><p:txBody><a:lstStyle><a:lvl1pPr algn=\"ctr\">"
      "<a:defRPr sz=\"2000\" b=\"true\"/></a:lvl1pPr></a:lstStyle></p:txBody></p:sp>"
      "<p:sp><p:nvSpPr><p:nvPr><p:ph type=\"pic\"/></p:nvPr></p:nvSpPr><p:spPr><a:xfrm><a:ext cx=\"5\" cy=\"5\"/>"
      "<a:off x=\"7\" y=\"7\"/></a:xfrm></p:spPr></p:sp>"
      "<p:sp><p:nvSpPr><p:nvPr/></p:nvSpPr></p:sp></p:spTree></p:cSld></p:sldLayout>";
  // The fourth p:sp carries no p:ph, so it yields no definition and the count is three.
  // Definitions keep document order, which the indices below rely on.
  const PlaceholderDefs defs = placeholder_defs(layout);
  ASSERT_EQ(defs.defs.size(), 3u);
  // sz counts hundredths of a point, so 2000 reads as 20.
  EXPECT_EQ(defs.defs[1].size, std::optional<double>(20));
  EXPECT_EQ(defs.defs[1].bold, std::optional<bool>(true));
  EXPECT_EQ(defs.defs[1].align, std::optional<std::string>("ctr"));
  EXPECT_FALSE(defs.defs[2].rect);  // an ext before the off: no box

  // The index decides between two definitions of one type: "2" finds the second body. Index "10"
  // exists nowhere, so the first definition of the same type answers. A subTitle accepts a body
  // definition, and ftr finds nothing and gives null. The result points into defs.defs, so that
  // vector must outlive it unchanged.
  EXPECT_EQ(matching_def(defs.defs, "body", std::string("2"), true), &defs.defs[1]);
  EXPECT_EQ(matching_def(defs.defs, "body", std::string("10"), true), &defs.defs[0]);
  EXPECT_EQ(matching_def(defs.defs, "subTitle", std::nullopt, false), &defs.defs[0]);
  EXPECT_EQ(matching_def(defs.defs, "ftr", std::nullopt, false), nullptr);

  const std::string master =
      "<p:sldMaster xmlns:p=\"p\" xmlns:a=\"a\"><p:cSld><p:spTree><p:sp><p:nvSpPr><p:nvPr><p:ph type=\"title\"/>"
      "</p:nvPr></p:nvSpPr><p:spPr><a:xfrm><a:off x=\"100\" y=\"200\"/><a:ext cx=\"300\" cy=\"400\"/></a:xfrm>"
      "</p:spPr></p:sp></p:spTree></p:cSld><p:txStyles><p:titleStyle><a:lvl1pPr><a:defRPr b=\"1\"/><a:defRPr "
      "sz=\"4400\" b=\"1\"/></a:lvl1pPr></p:titleStyle><p:bodyStyle><a:lvl1pPr><a:defRPr sz=\"2800\"/></a:lvl1pPr>"
      "</p:bodyStyle></p:txStyles></p:sldMaster>";
  // The title style has two defRPr elements and the first states no sz. The size still comes out
  // as 44, so an element without a size does not end the search.
  const PlaceholderDefs m = placeholder_defs(master);
  EXPECT_EQ(m.title_size, std::optional<double>(44));
  EXPECT_TRUE(m.title_bold);
  EXPECT_EQ(m.body_size, std::optional<double>(28));

  Shape title = text_shape({"T"}, "ctrTitle");
  Shape body = text_shape({"a", "b"}, "body");
  // Index 2 ties this shape to the layout's second body: box at 10,20, centred, bold, 20 points.
  body.ph_idx = "2";
  // Levels count from zero, so this paragraph is one below the level that lvl1pPr describes.
  body.paras[1].level = 1;
  Shape subtitle = text_shape({"s"}, "subTitle");
  Shape footer = text_shape({"f"}, "ftr");
  Shape said = text_shape({"x"}, "body");
  // Same placeholder as body, but with a width and a not_bold mark of its own. These must win over
  // the layout's box and its bold.
  said.ph_idx = "2";
  said.cx = 9;
  said.paras[0].runs[0].not_bold = true;
  // The vector holds copies, so the results have to be read from shapes and not from the variables
  // above.
  std::vector<Shape> shapes{title, body, subtitle, footer, said};
  inherit_placeholders(shapes, defs, m);
  EXPECT_EQ(shapes[0].x, 100);  // no layout title: the master's box
  EXPECT_EQ(shapes[0].paras[0].runs[0].size, std::optional<double>(44));
  EXPECT_TRUE(shapes[0].paras[0].runs[0].bold);
  EXPECT_EQ(shapes[1].x, 10);
  EXPECT_EQ(shapes[1].paras[0].algn, std::optional<std::string>("ctr"));
  // The layout's alignment belongs to the first level and does not reach the second paragraph,
  // while its bold, checked next, does.
  EXPECT_EQ(shapes[1].paras[1].algn, std::nullopt);
  EXPECT_TRUE(shapes[1].paras[1].runs[0].bold);
  // The subtitle pairs with the layout's first body, which states no size, so the search goes on
  // to the master and finds 28.
  EXPECT_EQ(shapes[2].paras[0].runs[0].size, std::optional<double>(28));  // the master's body size
  // A footer has no definition in either part, and the master's body size must not spill over to
  // it.
  EXPECT_EQ(shapes[3].paras[0].runs[0].size, std::nullopt);
  EXPECT_EQ(shapes[4].x, 0);  // a box of its own stays
  EXPECT_FALSE(shapes[4].paras[0].runs[0].bold);
}

// Line spacing in points becomes a multiple of the text size when the ratio is plausible: 24 / 12
// gives 2, while 120 / 12 would give 10 and is left unconverted. A size scale is multiplied into
// the run's size: 10 * 0.5 gives 5.
TEST(Placeholders, TextSizeFixUps) {
  Shape s = text_shape({"a", "b", "c"});
  s.paras[0].line_pts = 24;
  s.paras[0].runs[0].size = 12;
  s.paras[1].line_pts = 120;
  s.paras[1].runs[0].size = 12;
  s.paras[2].runs[0].size = 10;
  s.paras[2].runs[0].size_scale = 0.5;
  std::vector<Shape> shapes{s};
  fix_text_sizes(shapes);
  EXPECT_EQ(shapes[0].paras[0].line_pct, std::optional<double>(2));
  EXPECT_EQ(shapes[0].paras[0].line_pts, std::nullopt);
  EXPECT_EQ(shapes[0].paras[1].line_pct, std::nullopt);
  EXPECT_EQ(shapes[0].paras[2].runs[0].size, std::optional<double>(5));
}

TEST(Links, ClickActions) {
  // The targets cover an address with spaces around it, a slide of the deck, a file address, a
  // blank, a slide outside the deck and a scheme with a capital letter.
  const Rels rels{{"rId1", " https://example.com/x "}, {"rId2", "slide3.xml"}, {"rId3", "file:///etc/passwd"},
                  {"rId4", "   "}, {"rId5", "slide9.xml"}, {"rId6", "Mailto:a@b.c"}};
  // Positions count from one and follow the list order, so the third entry becomes "slide:#3"
  // below. The relative target slide3.xml is first resolved against the "ppt/slides" folder passed
  // to click_action.
  const SlidePositions slides =
      slide_positions({"ppt/slides/slide1.xml", "ppt/slides/slide2.xml", "ppt/slides/slide3.xml", "ppt/slides/slide1.xml"});
  // An empty want means the click has no equivalent and gives no action. The address rows show
  // that spaces are trimmed and the scheme is matched without regard to case yet kept as written.
  // A missing relationship, such as rId9, gives nothing instead of failing.
  struct Case {
    const char* action;
    std::optional<std::string> rel;
    std::optional<std::string> want;
  } cases[] = {
      {"", "rId1", "url:https://example.com/x"},
      {"", "rId6", "url:Mailto:a@b.c"},
      {"", "rId3", std::nullopt},
      {"", "rId4", std::nullopt},
      {"", "rId9", std::nullopt},
      {"ppaction://hlinksldjump", "rId2", "slide:#3"},
      {"ppaction://hlinksldjump", "rId5", std::nullopt},
      {"ppaction://hlinkshowjump?jump=nextslide", std::nullopt, "next"},
      {"ppaction://hlinkshowjump?jump=lastslide", std::nullopt, "last"},
      {"ppaction://hlinkshowjump?jump=endshow", std::nullopt, std::nullopt},
      {"ppaction://customshow?id=0", "rId1", std::nullopt},
  };
  for (const auto& c : cases) {
    RunLink link{c.action, c.rel, std::nullopt};
    EXPECT_EQ(click_action(link, rels, "ppt/slides", slides), c.want) << c.action << " " << c.rel.value_or("-");
  }
  // An action stated as the empty text is an action this deck has no equivalent for, not an address.
  EXPECT_EQ(click_action(RunLink{"", "rId1", std::nullopt, true}, rels, "ppt/slides", slides), std::nullopt);
  // The action is trimmed and compared without regard to case. Opening a file counts as running a
  // program, but a custom show does not.
  EXPECT_TRUE(runs_program("  PPACTION://Program?x"));
  EXPECT_TRUE(runs_program("ppaction://hlinkfile"));
  EXPECT_FALSE(runs_program("ppaction://customshow"));

  // Three linked runs: an ordinary web link, one that keeps its own colour, and one whose file
  // address is refused.
  Shape words = text_shape({"a", "b", "c"});
  words.paras[0].runs[0].link = RunLink{"", "rId1", std::nullopt};
  words.paras[1].runs[0].link = RunLink{"", "rId1", std::nullopt};
  words.paras[1].runs[0].keep_colour = true;
  words.paras[2].runs[0].link = RunLink{"", "rId3", std::nullopt};
  std::vector<Shape> shapes{words};
  std::vector<std::string> report;
  // Accepted links get an underline and the theme's hlink colour. keep_colour holds back the
  // colour but not the underline. The refused third link adds the single report line checked at
  // the end.
  link_words(shapes, ThemeMap{{"hlink", "#0563C1"}}, rels, "ppt/slides", slides, report);
  EXPECT_EQ(shapes[0].paras[0].runs[0].colour, std::optional<std::string>("#0563C1"));
  EXPECT_TRUE(shapes[0].paras[0].runs[0].underline);
  EXPECT_EQ(shapes[0].paras[1].runs[0].colour, std::nullopt);
  EXPECT_TRUE(shapes[0].paras[1].runs[0].underline);
  EXPECT_EQ(report, std::vector<std::string>{std::string(kOtherWordLink)});
}

TEST(Show, TransitionsAndShowSettings) {
  // sld is pasted straight after the last namespace declaration of the root tag, so a caller's
  // attribute text must begin with a space.
  auto slide = [](const std::string& inside, const std::string& sld = "") {
    return "<p:sld xmlns:p=\"p\" xmlns:mc=\"mc\" xmlns:p14=\"p14\"" + sld + "><p:cSld/>" + inside + "</p:sld>";
  };
  // PowerPoint wraps newer effects this way: a reader that knows p14 takes the Choice, others take
  // the Fallback. Here the two branches name different effects, so the test can see which one was
  // used for what.
  const std::string ac_vortex = "<mc:AlternateContent><mc:Choice Requires=\"p14\"><p:transition spd=\"slow\" "
                                "p14:dur=\"1200\"><p14:vortex dir=\"r\"/></p:transition></mc:Choice><mc:Fallback>"
                                "<p:transition spd=\"slow\"><p:fade/></p:transition></mc:Fallback></mc:AlternateContent>";
  const std::string push_only = "<mc:AlternateContent><mc:Choice Requires=\"p14\"><p:transition><p:push dir=\"u\"/>"
                                "</p:transition></mc:Choice></mc:AlternateContent>";
  const std::string push_fade = "<mc:AlternateContent><mc:Choice Requires=\"p14\"><p:transition dur=\"700\"><p:push/>"
                                "</p:transition></mc:Choice><mc:Fallback><p:transition><p:fade/></p:transition>"
                                "</mc:Fallback></mc:AlternateContent>";
  // transition is what the slide shows, description the JSON kept beside it. For ac_vortex the
  // effect comes from the Choice and the preview from the Fallback, giving "pptx:vortex|fade". For
  // push_fade the result is a plain fade with unsupported false and nothing reported. A missing
  // spd reads as "fast". The last row has no effect element, so there is no transition, but advTm
  // 2500 still becomes 2.5 seconds.
  struct Case {
    const char* what;
    std::string slide;
    std::optional<std::string> transition;
    std::string description;
    std::vector<std::string> report;
    // These two have defaults so that rows without timing or hiding can leave them out.
    std::optional<double> advance = std::nullopt;
    bool hidden = false;
  } cases[] = {
      {"none", slide(""), std::nullopt, "", {}},
      {"a plain fade", slide("<p:transition><p:fade/></p:transition>"), "fade",
       R"({"advanceOnClick":true,"durationMs":null,"effect":"fade","rendered":"fade","speed":"fast","unsupported":false})",
       {}},
      {"a newer effect with a fallback", slide(ac_vortex), "pptx:vortex|fade",
       R"({"advanceOnClick":true,"durationMs":1200,"effect":"vortex","rendered":"fade","speed":"slow","unsupported":true})",
       {"slide 3: PowerPoint transition vortex is not rendered here; the file's fade fallback is shown. Its original "
        "XML and timing are retained for PowerPoint export when transition settings are unchanged"}},
      {"a fade through black", slide("<p:transition><p:fade thruBlk=\"1\"/></p:transition>"), "pptx:fade",
       R"({"advanceOnClick":true,"durationMs":null,"effect":"fade","rendered":null,"speed":"fast","unsupported":true})",
       {"slide 3: PowerPoint transition fade is not rendered here; no preview effect is substituted. Its original XML "
        "and timing are retained for PowerPoint export when transition settings are unchanged"}},
      {"only inside a choice", slide(push_only), "pptx:push",
       R"({"advanceOnClick":true,"durationMs":null,"effect":"push","rendered":null,"speed":"fast","unsupported":true})",
       {"slide 3: PowerPoint transition push is not rendered here; no preview effect is substituted. Its original XML "
        "and timing are retained for PowerPoint export when transition settings are unchanged"}},
      {"two renderable effects", slide(push_fade), "fade",
       R"({"advanceOnClick":true,"durationMs":700,"effect":"push","rendered":"fade","speed":"fast","unsupported":false})",
       {}},
      {"timing only, no click", slide("<p:transition advTm=\"2500\" advClick=\"0\"/>", " show=\"false\""), std::nullopt,
       "",
       {"slide 3: PowerPoint disables click-to-advance; Quorvine keeps manual navigation available. Original "
        "click/advance settings are retained for PowerPoint export while unchanged"},
       2.5, true},
  };
  for (const auto& c : cases) {
    // A fresh report per case, because show_settings appends to it and lines from an earlier row
    // would break the comparison.
    std::vector<std::string> report;
    const ShowSettings s = show_settings(read_slide_show(c.slide), 3, report);
    EXPECT_EQ(s.transition, c.transition) << c.what;
    // The comparison is on the dumped text, so key order and null values count too. A slide
    // without a description compares as the empty text.
    EXPECT_EQ(s.pptx_transition ? s.pptx_transition->dump() : "", c.description) << c.what;
    EXPECT_EQ(report, c.report) << c.what;
    EXPECT_EQ(s.advance_after, c.advance) << c.what;
    EXPECT_EQ(s.hidden, c.hidden) << c.what;
  }
  std::vector<std::string> report;
  // "0" hides a slide just as "false" does in the table.
  EXPECT_TRUE(show_settings(read_slide_show(slide("", " show=\"0\"")), 1, report).hidden);
}

TEST(Titles, ChosenFromThePlaceholderOrTheLargestText) {
  // The size decides which text is the largest, and y breaks ties between equal sizes.
  auto sized = [](std::string text, double size, double y) {
    Shape s = text_shape({std::move(text)});
    s.paras[0].runs[0].size = size;
    s.y = y;
    return s;
  };
  const std::string long_text(120, 'x');
  // 76 + 2 + 12 makes 90 characters, over the 80 that still pass whole. A cut to 77 characters
  // plus three dots would end in the space, and the expected title shows that no space is left
  // before the dots.
  const std::string ninety = std::string(76, 'a') + " b" + std::string(12, 'c');
  // A title placeholder holding nothing but spaces does not count as a title, so the choice falls
  // through to the largest text.
  Shape blank_title = text_shape({"  "}, "title");
  Shape picture;
  picture.kind = ShapeKind::picture;
  struct Case {
    const char* what;
    std::vector<Shape> shapes;
    std::string want;
  } cases[] = {
      {"the title placeholder", {sized("Big", 60, 0), text_shape({"Quarterly results"}, "title")}, "Quarterly results"},
      {"a long title placeholder", {text_shape({long_text}, "title")}, long_text},
      {"the largest text, cut", {blank_title, sized(ninety, 32, 5), sized("small", 12, 0)}, std::string(76, 'a') + "..."},
      {"80 characters whole", {sized(std::string(80, 'z'), 10, 0)}, std::string(80, 'z')},
      {"the upper of equal sizes", {sized("lower", 40, 9), sized("upper", 40, 1)}, "upper"},
      {"only pictures", {picture}, "Slide 3"},
  };
  // The 120-character placeholder title comes back whole: the length limit applies to text picked
  // by size. With no text at all, the slide number passed here forms "Slide 3".
  for (const auto& c : cases) EXPECT_EQ(slide_title(c.shapes, 3), c.want) << c.what;
}

TEST(Titles, NotesFromBodyPlaceholdersOrAnyText) {
  // Three placeholders hold text, but the slide image's "no" and the slide number's "4" must stay
  // out of the notes. The empty paragraph between the two body lines survives as a blank line.
  const std::string body = "<p:notes xmlns:p=\"p\" xmlns:a=\"a\"><p:cSld><p:spTree><p:sp><p:nvSpPr><p:nvPr>"
                           "<p:ph type=\"sldImg\"/></p:nvPr></p:nvSpPr><p:txBody><a:p><a:r><a:t>no</a:t></a:r></a:p>"
                           "</p:txBody></p:sp><p:sp><p:nvSpPr><p:nvPr><p:ph type=\"body\"/></p:nvPr></p:nvSpPr>"
                           "<p:txBody><a:p><a:r><a:t>First</a:t></a:r></a:p><a:p/><a:p><a:r><a:t>Second</a:t></a:r>"
                           "</a:p></p:txBody></p:sp><p:sp><p:nvSpPr><p:nvPr><p:ph type=\"sldNum\"/></p:nvPr></p:nvSpPr>"
                           "<p:txBody><a:p><a:r><a:t>4</a:t></a:r></a:p></p:txBody></p:sp></p:spTree></p:cSld></p:notes>";
  EXPECT_EQ(notes_text(body), std::optional<std::string>("First\n\nSecond"));
  EXPECT_EQ(notes_text("<p:notes xmlns:p=\"p\"><p:sp><p:nvSpPr><p:nvPr><p:ph type=\"sldImg\"/></p:nvPr></p:nvSpPr>"
                       "</p:sp></p:notes>"),
            std::nullopt);
  // Without any shape to choose from, the loose text pieces are gathered, trimmed and joined by
  // line breaks.
  EXPECT_EQ(notes_text("<p:notes xmlns:p=\"p\" xmlns:a=\"a\"><a:t> Buy </a:t><a:t>milk</a:t></p:notes>"),
            std::optional<std::string>("Buy\nmilk"));
  EXPECT_EQ(notes_text(""), std::nullopt);
}

TEST(Fields, FurnitureAndTheDecksDecision) {
  // Builds what one slide shows. Positions are indices into that slide's shapes: the number's is
  // passed in, while the footer and date sit at 1 and 2.
  auto furniture = [](std::optional<std::size_t> number, std::optional<std::string> footer,
                      std::optional<std::pair<std::string, bool>> date, std::optional<std::string> field = {}) {
    SlideFurniture f;
    f.slide_number = number;
    if (footer) f.footer = std::pair{std::size_t{1}, *footer};
    if (date) f.date = SlideFurniture::Date{2, date->first, date->second, field};
    return f;
  };
  using D = std::pair<std::string, bool>;
  // want lists, in order: fixed date text, footer text, numbers shown, date shown, date updating,
  // bare title slide, date field. A field is taken over when more than half of the slides have it:
  // 3 of 4 passes, 2 of 4 does not. The same test decides whether dates update: 2 of 4 stays
  // fixed, 2 of 3 updates. In the ties here, "B" wins over "A" and "Y" over "X".
  struct Case {
    const char* what;
    std::vector<SlideFurniture> slides;
    ImportedFields want;
  } cases[] = {
      {"numbers on three of four", {furniture(0, {}, {}), furniture(0, {}, {}), furniture(0, {}, {}), furniture({}, {}, {})},
       {std::nullopt, std::nullopt, true, false, false, false}},
      {"footers on two of four", {furniture({}, "A", {}), furniture({}, "A", {}), furniture({}, {}, {}), furniture({}, {}, {})},
       {}},
      {"equally frequent footers", {furniture({}, "A", {}), furniture({}, "B", {}), furniture({}, "A", {}), furniture({}, "B", {})},
       {std::nullopt, "B", false, false, false, false}},
      {"dates half updating", {furniture({}, {}, D{"1/1", true}), furniture({}, {}, D{"2/2", true}),
                               furniture({}, {}, D{"X", false}), furniture({}, {}, D{"Y", false})},
       {"Y", std::nullopt, false, true, false, false}},
      {"dates updating", {furniture({}, {}, D{"1/1", true}), furniture({}, {}, D{"2/2", true}), furniture({}, {}, D{"X", false})},
       {std::nullopt, std::nullopt, false, true, true, false}},
      {"updating dates keep their most frequent form",
       {furniture({}, {}, D{"17 Dec", true}, "datetime3"), furniture({}, {}, D{"12/17", true}, "datetime1"),
        furniture({}, {}, D{"17 Dec", true}, "datetime3"), furniture({}, {}, D{"X", false})},
       {std::nullopt, std::nullopt, false, true, true, false, "datetime3"}},
      {"a bare title slide", {furniture({}, {}, {}), furniture(0, "F", {}), furniture(0, "F", {})},
       {std::nullopt, "F", true, false, false, true}},
      {"one slide", {furniture({}, {}, {})}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(deck_fields(c.slides), c.want) << c.what;

  // This shape has no placeholder type, so its field alone marks it as the slide number.
  Shape number = text_shape({"7"});
  number.paras[0].runs[0].field = "slidenum";
  Shape date = text_shape({"Today"}, "dt");
  date.paras[0].runs[0].field = "datetime1";
  Shape empty_footer = text_shape({""}, "ftr");
  // The shapes sit at 0 to 3, hence position 1 for the number and 2 for the date. The footer
  // placeholder has empty text and so counts as no footer.
  const SlideFurniture f = furniture_of({text_shape({"x"}), number, date, empty_footer});
  EXPECT_EQ(f.slide_number, std::optional<std::size_t>(1));
  // Has to be an ASSERT, because the next lines dereference the date.
  ASSERT_TRUE(f.date);
  EXPECT_EQ(f.date->position, 2u);
  EXPECT_TRUE(f.date->automatic);
  EXPECT_EQ(f.date->field, std::optional<std::string>("datetime1"));
  EXPECT_FALSE(f.footer);
}

TEST(Documents, AttributesGoAfterTheTagName) {
  // The insertion point is right behind the tag name, so leading blanks and existing attributes
  // stay as they are. The inserted text brings its own leading space. In a self-closing tag it
  // lands before the slash.
  EXPECT_EQ(with_attributes("  <div class=\"a\">x</div>\n", " data-pptx=\"k\""),
            "  <div data-pptx=\"k\" class=\"a\">x</div>\n");
  EXPECT_EQ(with_attributes("<svg>", " a=\"1\""), "<svg a=\"1\">");
  EXPECT_EQ(with_attributes("<br/>", " a=\"1\""), "<br a=\"1\"/>");
  // Text without a tag, or with a tag that never closes, comes back unchanged.
  EXPECT_EQ(with_attributes("no tag", " a=\"1\""), "no tag");
  EXPECT_EQ(with_attributes("<div", " a=\"1\""), "<div");
}

TEST(Documents, KeysGroupsAndDarkBackgrounds) {
  auto member = [](std::string id, std::optional<std::string> group) {
    Shape s;
    s.kind = ShapeKind::text;
    s.id = std::move(id);
    s.group_id = std::move(group);
    s.fill = "#FF0000";
    s.cx = s.cy = 100;
    return s;
  };
  // A full-slide shape. Its fill says whether the slide is dark, and its text colour whether the
  // deck already supplies a readable one.
  auto background = [](std::optional<std::string> fill, std::optional<std::string> text) {
    Shape bg;
    bg.id = "bg";
    bg.fills_slide = true;
    bg.fill = std::move(fill);
    bg.text_colour = std::move(text);
    bg.cx = bg.cy = 100;
    return bg;
  };
  SlideDraft draft;
  // Group 4 has three members, group 9 has one and shape 10 has none, so the three ways of
  // grouping meet in one slide.
  draft.shapes = {background("#202020", std::nullopt), member("5", "4"), member("6", "4"), member("7", "4"),
                  member("8", "9"), member("10", std::nullopt)};
  quor::pptx_keep::KeptSlide kept;
  const SlideDocument doc = slide_document(draft, 2, {}, {"D", 100, 100}, kept);
  // Keys are deck, slide number and shape id, as in D/2/5. Groups carry a key of the same form.
  // The three-member group also gets an editor group, g1; the lone member of group 9 goes straight
  // on to data-qv-role without one.
  EXPECT_NE(doc.html.find("<div data-pptx=\"D/2/5\" data-pptx-group=\"D/2/4\" data-qv-group=\"g1\""), std::string::npos);
  EXPECT_NE(doc.html.find("<div data-pptx=\"D/2/8\" data-pptx-group=\"D/2/9\" data-qv-role"), std::string::npos);
  // The background is dark and states no text colour, so a white foreground rule closes the style
  // sheet. It has to come last to win over equally specific rules before it.
  EXPECT_NE(doc.html.find("h1 { font-weight: normal; }\n         .slide { --qv-foreground: #FFFFFF; color: #FFFFFF; }\n"
                          "</style>"),
            std::string::npos);
  EXPECT_TRUE(doc.html.starts_with("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n"));
  EXPECT_TRUE(doc.html.ends_with("</div>\n</body>\n</html>\n"));
  // A group is listed once, where its first member was drawn, and stands for its members even when
  // it has just one.
  EXPECT_EQ(kept.drawn, (std::vector<std::string>{"bg", "4", "9", "10"}));
  EXPECT_EQ(kept.members.at("4"), (std::vector<std::string>{"D/2/5", "D/2/6", "D/2/7"}));
  EXPECT_FALSE(doc.hide_fields);

  // rule tells whether the white foreground rule is written. On a dark background a light text
  // colour asks for it and a black one does not.
  struct Case {
    const char* what;
    Shape bg;
    bool rule;
  } cases[] = {
      {"dark with a dark tx1", background("#202020", "#000000"), false},
      {"dark with a light tx1", background("#202020", "#EEEEEE"), true},
      {"light", background("#F0F0F0", std::nullopt), false},
      {"half and half", [&] {
         Shape g = background("#000000", std::nullopt);
         // The plain fill is black and would count as dark by itself. The gradient runs from black
         // to white, so the slide as a whole does not, and no rule is written.
         g.gradient = Gradient{0, std::nullopt, {0, 0}, {{0, "#000000"}, {1, "#FFFFFF"}}};
         return g;
       }(), false},
  };
  for (const auto& c : cases) {
    SlideDraft d;
    d.shapes = {c.bg};
    quor::pptx_keep::KeptSlide k;
    const auto html = slide_document(d, 1, {}, {"D", 100, 100}, k).html;
    EXPECT_EQ(html.find(".slide { --qv-foreground") != std::string::npos, c.rule) << c.what;
  }
}

TEST(Readers, ReferencesNumbersAndNames) {
  // Names come without the ampersand and semicolon. Numbers may be decimal or hexadecimal and may
  // carry a plus sign: #X+41 is 65, an "A". Surrogates such as D800 and values past 32 bits give
  // nothing, and named entities are case-sensitive. #0 gives one zero byte, so its want needs the
  // counted constructor.
  struct Entity {
    const char* name;
    std::optional<std::string> want;
  } entities[] = {
      {"amp", "&"}, {"quot", "\""}, {"#65", "A"}, {"#x1F600", "\xF0\x9F\x98\x80"}, {"#X+41", "A"}, {"#+66", "B"},
      {"#0", std::string(1, '\0')}, {"#xD800", std::nullopt}, {"#4294967296", std::nullopt}, {"nbsp", std::nullopt},
      {"#", std::nullopt}, {"#x", std::nullopt}, {"#-5", std::nullopt}, {"AMP", std::nullopt},
  };
  for (const auto& e : entities) EXPECT_EQ(resolve_entity(e.name), e.want) << e.name;
  EXPECT_EQ(unescape_text("a &lt; b &amp;&#33;"), "a < b &!");
  // An unknown reference stays in the text as written instead of being dropped.
  EXPECT_EQ(unescape_text("a &bogus; b"), "a &bogus; b");
  EXPECT_EQ(char_entity("&#8226;"), "\xE2\x80\xA2");
  EXPECT_EQ(char_entity("&unknown;"), "&unknown;");
  EXPECT_EQ(char_entity("&"), "&");
  EXPECT_EQ(decode_text("caf\xC3\xA9"), "caf\xC3\xA9");
  // A lone E9 byte is not valid UTF-8, and one such byte empties the whole result.
  EXPECT_EQ(decode_text("caf\xE9"), "");

  // Drops what XML 1.0 does not allow: control characters other than tab, line feed and carriage
  // return, and U+FFFE and U+FFFF. U+FFFD and 7F are allowed and stay. The zero-byte row passes a
  // length because a plain literal would end at that byte.
  struct Chars {
    std::string text, want;
  } chars[] = {
      {"plain", "plain"},
      {std::string("a\0b", 3), "ab"},
      {"tab\tline\ncr\r", "tab\tline\ncr\r"},
      {"\x01\x1F\x7F", "\x7F"},
      {"\xEF\xBF\xBEx\xEF\xBF\xBF\xEF\xBF\xBD", "x\xEF\xBF\xBD"},
      {"\xF0\x9F\x98\x80\x0B", "\xF0\x9F\x98\x80"},
  };
  for (const auto& c : chars) EXPECT_EQ(xml_chars(c.text), c.want) << c.text;

  // With a percent sign the number is divided by 100, without one by 100000, so "50%" and "50000"
  // both give 0.5. The values are exact in binary, which makes the plain equality below sound.
  struct Percent {
    const char* text;
    double value;
    bool ok;
  } percents[] = {{"50%", 0.5, true}, {" 62.5 % ", 0.625, true}, {"50000", 0.5, true}, {"x", 0, false}, {"", 0, false}};
  for (const auto& p : percents) EXPECT_EQ(percent_of(p.text), (std::pair{p.value, p.ok})) << p.text;

  EXPECT_EQ(unsigned_of("+3"), std::optional<std::uint32_t>(3));
  // 4294967296 is one more than a 32-bit value can hold, so it is refused and does not wrap to
  // zero.
  EXPECT_EQ(unsigned_of("4294967296"), std::nullopt);
  EXPECT_EQ(unsigned_of("+"), std::nullopt);
  EXPECT_EQ(unsigned_of("-1"), std::nullopt);
  // Just finite numbers count: a spelled-out infinity and a value beyond the range of double both
  // give nothing.
  EXPECT_EQ(number_of("inf"), std::nullopt);
  EXPECT_EQ(number_of("1e400"), std::nullopt);
  // The level is read from whichever name in the element path has the form lvlNpPr, and counts
  // from one here. Without a digit there is no level.
  EXPECT_EQ(list_level({"lstStyle", "lvl2pPr", "defRPr"}), std::optional<std::uint32_t>(2));
  EXPECT_EQ(list_level({"lvlpPr"}), std::nullopt);
  EXPECT_TRUE(is_package(" PACKAGE "));
  EXPECT_FALSE(is_package("Package.1"));
  // A scheme name passes if it is short and plain: a hyphen or a length of 41 is enough to refuse
  // it.
  EXPECT_EQ(plain_scheme(std::string("alphaLcParenR")), std::optional<std::string>("alphaLcParenR"));
  EXPECT_EQ(plain_scheme(std::string("alpha-lc")), std::nullopt);
  EXPECT_EQ(plain_scheme(std::string(41, 'a')), std::nullopt);

  const ThemeMap theme{{"colour:ph:ftr", "#00FF00"}, {"colour:ph:title", "#111111"}, {"colour:body", "#222222"}};
  const std::optional<std::string> style = "#ABCDEF";
  // For a footer the style's colour wins although the theme has an entry for ftr. Titles and body
  // text go the other way: ctrTitle uses the title entry and subTitle the body entry. With no
  // placeholder or no matching entry, the style's colour remains.
  EXPECT_EQ(placeholder_colour(std::string("ftr"), style, theme), style);
  EXPECT_EQ(placeholder_colour(std::string("ctrTitle"), style, theme), std::optional<std::string>("#111111"));
  EXPECT_EQ(placeholder_colour(std::string("subTitle"), style, theme), std::optional<std::string>("#222222"));
  EXPECT_EQ(placeholder_colour(std::nullopt, style, theme), style);
  EXPECT_EQ(placeholder_colour(std::string("body"), style, {}), style);
}

TEST(Package, ElementCutsSlideListsAndSections) {
  // The cut includes both tags and ends at the first closing one.
  EXPECT_EQ(element("<a><b>1</b><b>2</b></a>", "<b>", "</b>"), std::optional<std::string_view>("<b>1</b>"));
  EXPECT_EQ(element("x</b>", "<b>", "</b>"), std::nullopt);
  const std::string pres =
      "<p:presentation xmlns:p=\"p\" xmlns:r=\"r\"><p:sldIdLst><p:sldId id=\"256\" r:id=\"rId2\"/><p:sldId "
      "id=\"257\"/><p:sldId id=\"258\" x:id=\"a&amp;b\"></p:sldId></p:sldIdLst><p14:sectionLst xmlns:p14=\"p14\">"
      "<p14:section name=\"One\"><p14:sldIdLst><p14:sldId id=\"256\"/><p14:sldId id=\"257\"/></p14:sldIdLst>"
      "</p14:section><p14:section name=\"Two\"><p14:sldIdLst><p14:sldId id=\"258\"/></p14:sldIdLst></p14:section>"
      "<p14:section><p14:sldIdLst><p14:sldId id=\"999\"/></p14:sldIdLst></p14:section></p14:sectionLst>"
      "</p:presentation>";
  // Slide 257 has no relationship id and is dropped. The prefix of the id attribute does not
  // matter, as x:id is accepted. Its value stays escaped, and must, since it is looked up among
  // relationship ids in the same form.
  const auto ids = slide_ids(pres);
  EXPECT_EQ(ids, (std::vector<std::pair<std::string, std::string>>{{"256", "rId2"}, {"258", "a&amp;b"}}));
  const Rels rels = parse_rels("<Relationships><Relationship Id=\"rId2\" Target=\"slides/slide1.xml\"/><Relationship "
                               "Id=\"a&amp;b\" Target=\"/ppt/slides/slide7.xml\"/><Relationship Id=\"rId3\"/>"
                               "<Relationship Id=\"rId2\" Target=\"slides/slide2.xml\"/></Relationships>");
  // Four entries leave two: rId3 has no target, and the second rId2 replaces the first, which is
  // why slide2.xml appears below.
  EXPECT_EQ(rels.size(), 2u);
  // A relative target is resolved against ppt/, while one with a leading slash starts at the
  // package root.
  EXPECT_EQ(slide_order(ids, rels), (std::vector<std::string>{"ppt/slides/slide2.xml", "ppt/slides/slide7.xml"}));
  // Sections name slides by number, so the path runs from number to relationship id to part. 256
  // leads through rId2 to slide2.xml, "One". The last section has no name and points to the
  // unlisted 999, so it adds nothing.
  const auto sections = section_map(section_starts(pres), ids, rels);
  EXPECT_EQ(sections, (std::map<std::string, std::string>{{"ppt/slides/slide2.xml", "One"},
                                                          {"ppt/slides/slide7.xml", "Two"}}));
  // Parts are sorted by number and not as text, so 2 comes before 10. "+1" reads as 1, a name
  // without a number goes last, and the relationship file is left out.
  EXPECT_EQ(fallback_slide_parts({"ppt/slides/slideX.xml", "ppt/slides/slide10.xml", "ppt/slides/_rels/slide1.xml.rels",
                                  "ppt/slides/slide2.xml", "ppt/slides/slide+1.xml"}),
            (std::vector<std::string>{"ppt/slides/slide+1.xml", "ppt/slides/slide2.xml", "ppt/slides/slide10.xml",
                                      "ppt/slides/slideX.xml"}));
}

}  // namespace

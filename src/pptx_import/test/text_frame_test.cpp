// Text frames: frame CSS, lists and numbering, spacers, bullet glyphs and rules, runs and font stacks.
#include <gtest/gtest.h>

#include "quor/pptx_import/text_frame.h"

using namespace quor::pptx_import;

namespace {

// A 16:9 slide 7.5 inches high: 540 points, so 5.4 points are 1 vmin.
constexpr double kH = 6858000;

// Builds a run with just text and, if given, a size in points; the other fields keep their
// defaults, so a test sets what it checks.
quor::pptx_import::Run text(const std::string& t, std::optional<double> size = std::nullopt) {
  quor::pptx_import::Run r;
  r.text = t;
  r.size = size;
  return r;
}

Para para(std::vector<quor::pptx_import::Run> runs, uint8_t level = 0) {
  Para p;
  p.runs = std::move(runs);
  p.level = level;
  return p;
}

// The "body" placeholder type turns each paragraph that isn't empty into a list item, unless the
// paragraph sets bu_none. Tests that want plain paragraphs use a bare Shape instead.
Shape body(std::vector<Para> paras) {
  Shape s;
  s.ph_type = "body";
  s.paras = std::move(paras);
  return s;
}

// Counts occurrences by searching again one character after each hit, so overlapping matches would
// count too.
std::size_t count(const std::string& s, const std::string& what) {
  std::size_t n = 0;
  for (auto at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
  return n;
}

}  // namespace

// Starts with an untouched shape to pin the default insets, 45720 EMU above and below and 91440 at
// the sides, written in CSS order: top, right, bottom, left.
TEST(TextFrameStyle, InsetsDirectionColumnsAnchor) {
  Shape s;
  EXPECT_EQ(render_text_frame(s, false, kH).style,
            " box-sizing: border-box; padding: 0.67vmin 1.33vmin 0.67vmin 1.33vmin; line-height: normal;");
  s.nowrap = true;
  s.vert = "vert270";
  s.anchor = "ctr";
  // An inset of 0 is a value, not a missing one, so the left padding becomes 0.00vmin and not the
  // default 1.33vmin.
  s.l_ins = 0;
  EXPECT_EQ(render_text_frame(s, false, kH).style,
            " box-sizing: border-box; padding: 0.67vmin 1.33vmin 0.67vmin 0.00vmin; white-space: nowrap; writing-mode: "
            "vertical-rl; transform-origin: center; rotate: 180deg; line-height: normal; display: flex; flex-direction: "
            "column; justify-content: center;");
  // The gap of 685800 EMU is a tenth of the slide height, so 10.00vmin. The anchor set above is
  // still "ctr", which makes the missing flex declaration meaningful.
  s.num_col = Columns{2, 685800};
  s.vert = "eaVert";
  const std::string cols = render_text_frame(s, false, kH).style;
  EXPECT_NE(cols.find(" column-count: 2; column-gap: 10.00vmin;"), std::string::npos);
  EXPECT_NE(cols.find("text-orientation: upright;"), std::string::npos);
  EXPECT_EQ(cols.find("display: flex"), std::string::npos);  // no anchoring with columns
}

// All bulleted items share one list whatever their level. The level shows as an attribute and as a
// left margin of 2.5vmin per step, so the second item doesn't open a nested list.
TEST(TextFrameContent, BulletedPlaceholderLevels) {
  const auto f = render_text_frame(body({para({text("a")}), para({text("b")}, 1), para({text("c")})}), false, kH);
  EXPECT_EQ(f.content,
            R"(<ul data-qv-role="bullets" style="margin: 0; padding-left: 3.00vmin;"><li style="margin: 0; ">a</li>)"
            R"(<li data-qv-level="1" style="margin: 0; margin-left: 2.5vmin;">b</li><li style="margin: 0; ">c</li></ul>)");
}

// Checks that a number survives the closing of its list. Counters belong to levels, not to the
// HTML list, so a new ol picks up the count through its start attribute.
TEST(TextFrameContent, NumberingCountersAcrossLists) {
  auto numbered = [](const std::string& t, uint8_t level = 0) {
    Para p = para({text(t)}, level);
    p.bullet = true;
    p.auto_num = "arabicPeriod";
    return p;
  };
  // A bulleted paragraph one level deeper splits the numbered list but leaves the level 0 counter
  // at 2, so the next numbered paragraph opens an ol with start 3.
  Para bullet = para({text("x")}, 1);
  bullet.bullet = true;
  Shape s;
  s.paras = {numbered("1"), numbered("2"), bullet, numbered("3")};
  const std::string c = render_text_frame(s, false, kH).content;
  EXPECT_EQ(count(c, "<ol "), 2u);
  EXPECT_EQ(count(c, "</ol>"), 2u);
  EXPECT_NE(c.find(R"(<ol data-qv-role="bullets" data-qv-num="arabicPeriod" start="1" style="margin: 0; padding-left: )"
                   R"(3.00vmin; list-style-type: decimal;">)"),
            std::string::npos);
  EXPECT_NE(c.find(R"(</ol><ul data-qv-role="bullets")"), std::string::npos);
  EXPECT_NE(c.find(R"(start="3")"), std::string::npos);

  // A plain paragraph at the level ends the count; another scheme starts its own; the style by prefix.
  Para plain_p = para({text("plain")});
  // Follows an arabic paragraph at the same level. The scheme differs, so the running count of 1
  // doesn't carry over and start_at gives the 4.
  Para roman = numbered("i");
  roman.auto_num = "romanUcPeriod";
  roman.start_at = 4;
  s.paras = {numbered("1"), plain_p, numbered("1 again"), roman};
  const std::string d = render_text_frame(s, false, kH).content;
  EXPECT_EQ(count(d, R"(start="1")"), 2u);
  EXPECT_NE(d.find(R"(data-qv-num="romanUcPeriod" start="4" style="margin: 0; padding-left: 3.00vmin; list-style-type: upper-roman;")"),
            std::string::npos);
}

// Covers spacer heights and the choice of the block's font. A spacer takes its size from the text
// before it, and with none before it falls back to 18 points.
TEST(TextFrameContent, SpacersSizesAndTrailingEmpties) {
  const auto f =
      render_text_frame(body({para({text("a", 20)}), para({text(" ")}), para({text("b", 20)}), para({text("\n")}), para({})}),
                        true, kH);
  // 20 points x 1.15 = 23 points of spacer.
  EXPECT_NE(f.content.find(R"(<p style="margin: 0; height: 4.26vmin;"></p>)"), std::string::npos);
  EXPECT_EQ(count(f.content, "<p style"), 1u);  // the trailing break and empty paragraph write nothing
  EXPECT_EQ(count(f.content, "<ul"), 2u);        // the spacer closes the list

  Shape title;
  title.ph_type = "title";
  // The block takes the size of its largest visible run. The 40 point run is blank and doesn't
  // count, and of the two 24 point runs the first wins, which brings Calibri along.
  Para big = para({text("small", 18), text("BIG", 24), text(" ", 40), text("tie", 24)});
  big.runs[1].font = "Calibri";
  big.algn = "ctr";
  title.paras = {para({text("")}), big};
  const std::string c = render_text_frame(title, true, kH).content;
  EXPECT_NE(c.find(R"(<p style="margin: 0; height: 3.83vmin;"></p>)"), std::string::npos);  // 20.7 points
  EXPECT_NE(c.find(R"(<h1 style="margin: 0; font-size: 4.44vmin; font-family: 'Calibri', 'Carlito', sans-serif; text-align: center;">)"),
            std::string::npos);
}

// The shape has no placeholder type, so these are plain paragraphs, and margins come from the
// paragraph, then the list margin, then the level.
TEST(TextFrameContent, MarginsSpacingAndLineHeight) {
  Para p = para({text("a")}, 2);
  // 342900 EMU is 5.00vmin. With the equal negative indent below, the first line hangs back to the
  // frame's edge.
  p.list_mar_l = 342900;
  p.indent = -342900;
  // Percentages are multiplied by 1.2: 0.9 gives a line height of 1.08, and the 0.5 before the
  // paragraph gives 0.60em. The 10.8 points after it are 2.00vmin.
  p.line_pct = 0.9;
  p.space_before = Spacing::percent(0.5);
  p.space_after = Spacing::points(10.8);
  // Has neither kind of margin, so level 3 gives 3 x 2.5 = 7.5vmin.
  Para q = para({text("b")}, 3);
  Para r = para({text("c")}, 1);
  r.mar_l = 0;  // an own margin of 0 wins over the level
  r.line_pts = 27;
  Shape s;
  s.paras = {p, p, q, r};
  const std::string c = render_text_frame(s, false, kH).content;
  EXPECT_NE(c.find(R"(<p style="margin: 0; margin-left: 5.00vmin; text-indent: -5.00vmin; line-height: 1.08; margin-bottom: 2.00vmin;">a</p>)"),
            std::string::npos);  // the first block gets no space before
  EXPECT_NE(c.find(R"(line-height: 1.08; margin-top: 0.60em; margin-bottom: 2.00vmin;">a</p>)"), std::string::npos);
  EXPECT_NE(c.find(R"(<p style="margin: 0; margin-left: 7.5vmin;">b</p>)"), std::string::npos);
  EXPECT_NE(c.find(R"(<p style="margin: 0; line-height: 5.00vmin;">c</p>)"), std::string::npos);
}

// Each case gives a bullet character, its font and the expected CSS. Symbol codes are mapped to a
// glyph, one code point is used, and quotes and backslashes are escaped for CSS and then for HTML.
TEST(TextFrameContent, BulletGlyphs) {
  struct Case {
    std::string ch;
    std::optional<std::string> font;
    std::string want;
  } cases[] = {
      {"\xc2\xa7", "Wingdings", "list-style-type: '\xe2\x96\xaa  ';"},         // § in Wingdings: ▪
      {"\xef\x82\xa7", "Arial", "list-style-type: '\xe2\x96\xaa  ';"},          // U+F0A7 in any font: ▪
      {"\xef\x80\xa0", std::nullopt, "list-style-type: '\xe2\x80\xa2  ';"},     // U+F020: not in the table
      {"'", std::nullopt, "list-style-type: '\\'  ';"},
      {"\\x", std::nullopt, "list-style-type: '\\\\  ';"},
      {"\"", std::nullopt, "list-style-type: '&quot;  ';"},
      {"\x07", std::nullopt, "list-style-type: '  ';"},
      {"\xe2\x80\x93", "WINGDINGS 2", "list-style-type: '\xe2\x80\xa2  ';"},
      {"\xe2\x80\x93", std::nullopt, "list-style-type: '\xe2\x80\x93  ';"},
  };
  for (const auto& c : cases) {
    // A body paragraph without auto_num, so it becomes a bulleted item and its glyph is written on
    // the li itself.
    Para p = para({text("x")});
    p.bu_char = c.ch;
    p.bu_font = c.font;
    const std::string content = render_text_frame(body({p}), false, kH).content;
    EXPECT_NE(content.find("<li style=\"margin: 0; " + c.want + "\">"), std::string::npos) << content;
  }
  // Numbered items never show a glyph.
  Para n = para({text("x")});
  n.bu_char = "-";
  n.auto_num = "arabicPlain";
  // The quote in the searched text matters: the ol has a list-style-type too, but with an unquoted
  // keyword.
  EXPECT_EQ(render_text_frame(body({n}), false, kH).content.find("list-style-type: '"), std::string::npos);
}

// Marker colour and size can't be set inline on an li, so they go into a style element after the
// list, tied to the shape by its origin key.
TEST(TextFrameContent, BulletRulesPerShape) {
  Para red = para({text("a")});
  red.bu_colour = "#FF0000";
  red.bu_size = 0.8;
  // Has no marker settings and so gets no class. Class numbers count rules, not items, which makes
  // the green item number 2 although it is the third.
  Para plain_item = para({text("b")});
  Para green = para({text("c")});
  green.bu_colour = "#00FF00";
  Shape s = body({red, plain_item, green});
  EXPECT_EQ(render_text_frame(s, false, kH).content.find("pptx-bu"), std::string::npos);  // no origin key
  s.origin_key = "s/4";
  const std::string c = render_text_frame(s, false, kH).content;
  EXPECT_NE(c.find(R"(<li class="pptx-bu-1" style)"), std::string::npos);
  EXPECT_NE(c.find(R"(<li class="pptx-bu-2" style="margin: 0; ">c</li>)"), std::string::npos);
  EXPECT_TRUE(c.ends_with(
      R"(</ul><style data-pptx-style>[data-pptx="s/4"] li.pptx-bu-1::marker { color: #FF0000;font-size: 80%; })"
      R"([data-pptx="s/4"] li.pptx-bu-2::marker { color: #00FF00; }</style>)"))
      << c;
}

// At 5.4 points per vmin, 27 points give 5.00vmin and a spacing of 5.4 points gives 1.000vmin;
// spacing is written with three decimals.
TEST(RenderRuns, StylesLinksBaselinesEquations) {
  quor::pptx_import::Run styled = text("a<b", 27);
  styled.font = "Segoe UI";
  styled.bold = styled.italic = styled.underline = styled.strike = true;
  styled.cap = "small";
  styled.spc = 5.4;
  styled.colour = "#2F5597";
  EXPECT_EQ(render_runs({styled}, kH),
            "<span style=\"font-size: 5.00vmin;font-family: 'Segoe UI', sans-serif;font-weight: 700;font-style: "
            "italic;text-decoration: underline line-through;font-variant: small-caps;letter-spacing: "
            "1.000vmin;color: #2F5597;\">a&lt;b</span>");
  quor::pptx_import::Run sup = text("2");
  // Just the sign counts: above zero gives sup, below zero gives sub, and the action span goes
  // outside either.
  sup.baseline = 30000;
  sup.action = "slide:#3";
  sup.link = RunLink{"#3", std::nullopt, "Go \"there\" "};
  quor::pptx_import::Run sub = text("x");
  sub.baseline = -25000;
  sub.action = "next";
  // A blank tooltip is dropped, whereas the one above keeps its trailing space.
  sub.link = RunLink{"", std::nullopt, "   "};
  EXPECT_EQ(render_runs({text(""), sup, text("\n"), sub}, kH),
            R"(<span data-qv-action="slide:#3" data-qv-action-tip="Go &quot;there&quot; "><sup>2</sup></span><br>)"
            R"(<span data-qv-action="next"><sub>x</sub></span>)");
  // A colour that is not colour text never reaches the style.
  quor::pptx_import::Run evil = text("e");
  evil.colour = "red; background: url(x)";
  EXPECT_EQ(render_runs({evil}, kH), "e");
  EXPECT_EQ(run_style(text("a", 18), 0), "");  // no slide height: no lengths
}

// The equation source is kept in an attribute whether or not it converts. It is escaped once more
// there, so the source's &lt; appears as &amp;lt;.
TEST(RenderRuns, EquationRunsShowMathMlOrThePlaceholder) {
  quor::pptx_import::Run eq = text("[equation]");
  eq.math = R"(<m:oMath xmlns:m="http://schemas.openxmlformats.org/officeDocument/2006/math"><m:r><m:t>x&lt;1</m:t></m:r></m:oMath>)";
  const std::string html = render_runs({eq}, kH);
  EXPECT_TRUE(html.starts_with(R"(<span data-qv-omml="&lt;m:oMath xmlns:m=&quot;http://schemas.openxmlformats.org/)"
                               R"(officeDocument/2006/math&quot;&gt;&lt;m:r&gt;&lt;m:t&gt;x&amp;lt;1&lt;/m:t&gt;)"))
      << html;
  EXPECT_TRUE(html.find(R"(" style="display: inline-block; font-style: normal;"><math)") != std::string::npos) << html;
  EXPECT_EQ(html.find("display=\"block\""), std::string::npos);  // imported equations are inline
  // Cut-off XML can't be converted, so the run falls back to the dashed placeholder box.
  eq.math = "<m:oMath><m:r>";
  EXPECT_EQ(render_runs({eq}, kH),
            R"(<span data-qv-omml="&lt;m:oMath&gt;&lt;m:r&gt;" title="This equation was not converted" style="display: )"
            R"(inline-block; border: 1px dashed var(--qv-muted); padding: 0 0.6vmin; color: var(--qv-muted); )"
            R"(font-style: normal;">[equation]</span>)");
}

// The name keeps letters, digits, spaces, hyphens and dots. The generic family comes from words
// found inside the name, while substitutes need the whole name: "Cambria Math" is serif but gets
// none. "PT Sans Serif" contains "serif", yet "sans" rules that family out.
TEST(CssFont, Stacks) {
  struct Case {
    const char* family;
    const char* want;
  } cases[] = {
      {"Segoe UI", "'Segoe UI', sans-serif"},
      {"Calibri", "'Calibri', 'Carlito', sans-serif"},
      {"Courier New", "'Courier New', 'Liberation Mono', 'Cousine', monospace"},
      {"Times New Roman", "'Times New Roman', 'Liberation Serif', 'Tinos', serif"},
      {"arial", "'arial', 'Liberation Sans', 'Arimo', sans-serif"},
      {"Cambria Math", "'Cambria Math', serif"},
      {"PT Sans Serif", "'PT Sans Serif', sans-serif"},
      {"Fira Mono", "'Fira Mono', monospace"},
      {"Evil'; } body { x: url(", "'Evil  body  x url', sans-serif"},
      {"\xe5\xbe\xae\xe8\xbd\xaf\xe9\x9b\x85\xe9\xbb\x91", "'\xe5\xbe\xae\xe8\xbd\xaf\xe9\x9b\x85\xe9\xbb\x91', sans-serif"},
      {"Font\xe2\x84\xa2 \xff", "'Font ', sans-serif"},
  };
  for (const auto& c : cases) EXPECT_EQ(css_font(c.family), c.want) << c.family;
}

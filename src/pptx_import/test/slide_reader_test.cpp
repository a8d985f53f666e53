// The slide reader on slide snippets: what each element sets, colour routing, groups, tables, the rule
// that keeps or drops a shape, backgrounds and the report lines.
#include <gtest/gtest.h>

#include "deck_fixture.h"
#include "quor/pptx_import/slide_reader.h"

namespace {

using namespace quor::pptx_import;
using deckfix::slide;

// The keys and values are picked for the cases below. "accent1" is in lower case so that the tests
// can see colours come out in upper case, and "bad" maps to text that is not hexadecimal. There is
// no entry for "mn-lt", which the font fallback in the Runs test relies on, so adding one here
// would change what that test proves.
const ThemeMap kTheme = {{"accent1", "#4472c4"},   {"tx1", "#000000"},       {"bad", "red"},
                         {"font:title", "Title Face"}, {"font:body", "Body Face"}, {"font:other", "Other Face"},
                         {"colour:ph:ftr", "#00FF00"}, {"colour:title", "#111111"}, {"colour:body", "#222222"}};

// Wraps the snippet in a whole slide through the fixture and parses it with kTheme. Tests that
// look at the report, or that expect no shape or several, call this directly; the others go
// through one().
SlideShapes read(const std::string& shapes, const std::string& bg = "") {
  return parse_slide_themed(slide(shapes, "", bg), kTheme);
}

// Builds a p:sp in schema order: nv lands inside p:nvPr, where a placeholder element belongs, and
// style goes between p:spPr and the text body. The default body holds one visible run, so a shape
// with no fill and no line is still kept by the reader; pass "<a:p/>" to take that text away.
std::string sp(const std::string& sp_pr, const std::string& body = "<a:p><a:r><a:t>x</a:t></a:r></a:p>",
               const std::string& nv = "", const std::string& style = "") {
  return "<p:sp><p:nvSpPr><p:cNvPr id=\"5\" name=\"S\"/><p:cNvSpPr/><p:nvPr>" + nv + "</p:nvPr></p:nvSpPr><p:spPr>" +
         sp_pr + "</p:spPr>" + style + "<p:txBody><a:bodyPr/><a:lstStyle/>" + body + "</p:txBody></p:sp>";
}

// The run properties must come before a:t, so rpr is a complete a:rPr element or an empty string
// for a run that has none.
std::string run(const std::string& rpr, const std::string& text = "x") {
  return "<a:p><a:r>" + rpr + "<a:t>" + text + "</a:t></a:r></a:p>";
}

// Uses EXPECT and not ASSERT because the ASSERT macros return without a value and so compile only
// in void functions. On an empty result it hands back a default Shape, since front() of an empty
// vector is undefined.
Shape one(const std::string& shapes) {
  auto r = read(shapes);
  EXPECT_EQ(r.shapes.size(), 1u) << shapes;
  return r.shapes.empty() ? Shape{} : r.shapes.front();
}

TEST(SlideReader, TransformsGeometryAndOutline) {
  // Angles are stored in 60000ths of a degree, so 5400000 / 60000 gives the 90 expected below.
  // Offsets and extents are compared in the file's own units, with no conversion. With no a:ln
  // element the line width must be 0, not the default width.
  const Shape rotated = one(sp("<a:xfrm rot=\"5400000\" flipH=\"1\"><a:off x=\"10\" y=\"20\"/><a:ext cx=\"30\" cy=\"40\"/></a:xfrm>"));
  EXPECT_EQ(rotated.rot, 90);
  EXPECT_TRUE(rotated.flip_h);
  EXPECT_FALSE(rotated.flip_v);
  EXPECT_EQ(rotated.x, 10);
  EXPECT_EQ(rotated.cy, 40);
  EXPECT_EQ(rotated.line_width, 0);
  // xsd:boolean: "true" flips as "1" does.
  EXPECT_TRUE(one(sp("<a:xfrm flipV=\"true\"/>")).flip_v);

  // An a:ln without a w attribute takes the default width. A "solid" dash is the same as none and
  // is left unset, and a headEnd of type "none" gives no arrowhead.
  const Shape lined = one(sp("<a:ln><a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill><a:prstDash val=\"solid\"/>"
                             "<a:tailEnd type=\"triangle\"/><a:headEnd type=\"none\"/></a:ln>"));
  EXPECT_EQ(lined.line_width, kDefaultLineWidth);
  EXPECT_EQ(lined.line, std::optional<std::string>("#FF0000"));
  EXPECT_EQ(lined.dash, std::nullopt);
  // ASSERT stops the test here if the tail is missing, because the next line dereferences it.
  ASSERT_TRUE(lined.tail);
  // Joining the three strings checks them together: the type is "triangle" from the file, and the
  // missing w and len attributes each become "med".
  EXPECT_EQ(lined.tail->type + lined.tail->w + lined.tail->len, "trianglemedmed");
  EXPECT_FALSE(lined.head);
  EXPECT_EQ(one(sp("<a:ln w=\"12700\"><a:prstDash val=\"sysDot\"/></a:ln>")).dash, std::optional<std::string>("sysDot"));

  // A graphic frame keeps the size of its own transform, whatever its graphic holds.
  const Shape frame = one(
      "<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"3\" name=\"F\"/><p:cNvGraphicFramePr/><p:nvPr/>"
      "</p:nvGraphicFramePr><p:xfrm><a:off x=\"1\" y=\"2\"/><a:ext cx=\"3\" cy=\"4\"/></p:xfrm><a:graphic><a:graphicData>"
      "<a:tbl><a:tblGrid><a:gridCol w=\"3\"/></a:tblGrid><a:tr h=\"4\"><a:tc><a:txBody><a:bodyPr><a:xfrm><a:ext "
      "cx=\"99\" cy=\"99\"/></a:xfrm></a:bodyPr><a:p/></a:txBody></a:tc></a:tr></a:tbl></a:graphicData></a:graphic>"
      "</p:graphicFrame>");
  EXPECT_EQ(frame.kind, ShapeKind::frame);
  EXPECT_EQ(frame.cx, 3);
  ASSERT_EQ(frame.rows.size(), 1u);  // kept although its only cell is empty

  // One column is no split, and 17 is above the 16 that DrawingML allows, so both leave num_col
  // unset; only the count of 2 comes through.
  struct Body {
    const char* body_pr;
    std::optional<uint32_t> columns;
  } bodies[] = {{"numCol=\"1\"", std::nullopt}, {"numCol=\"17\"", std::nullopt}, {"numCol=\"2\" spcCol=\"91440\"", 2}};
  for (const auto& b : bodies) {
    const Shape s = one("<p:sp><p:nvSpPr><p:cNvPr id=\"5\" name=\"S\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr/>"
                        "<p:txBody><a:bodyPr " + std::string(b.body_pr) + " vert=\"horz\" wrap=\"none\" lIns=\"0\"/>"
                        "<a:p><a:r><a:t>x</a:t></a:r></a:p></p:txBody></p:sp>");
    // The optional num_col is reduced to its count so that an unset value and a number compare in
    // one expression. The checks after it separate a default from a value: vert "horz" is left
    // unset, while lIns "0" must be kept as a real 0, unlike the absent tIns, which stays empty.
    EXPECT_EQ(s.num_col ? std::optional<uint32_t>(s.num_col->count) : std::nullopt, b.columns) << b.body_pr;
    EXPECT_EQ(s.vert, std::nullopt);
    EXPECT_TRUE(s.nowrap);
    EXPECT_EQ(s.l_ins, std::optional<double>(0));
    EXPECT_EQ(s.t_ins, std::nullopt);
  }
  // A p:ph element without a type is read as "body", and a missing idx stays unset and does not
  // turn into 0.
  const Shape placeholder = one(sp("", run(""), "<p:ph/>"));
  EXPECT_EQ(placeholder.ph_type, std::optional<std::string>("body"));
  EXPECT_EQ(placeholder.ph_idx, std::nullopt);
}

TEST(SlideReader, Fills) {
  // A gradient also sets the plain fill, here equal to the colour of its first stop. The last stop
  // goes through the theme map, where "#4472c4" is written in lower case, and comes out in upper
  // case.
  const Shape gradient = one(sp("<a:gradFill><a:gsLst><a:gs pos=\"0\"><a:srgbClr val=\"112233\"/></a:gs><a:gs "
                                "pos=\"100000\"><a:schemeClr val=\"accent1\"/></a:gs></a:gsLst><a:lin ang=\"0\"/>"
                                "</a:gradFill>"));
  ASSERT_TRUE(gradient.gradient);
  EXPECT_EQ(gradient.fill, std::optional<std::string>("#112233"));
  EXPECT_EQ(gradient.gradient->stops.back().colour, "#4472C4");

  // The lumMod and lumOff row works on lightness: 4472C4 has a lightness of about 0.518, and 0.518
  // * 0.6 + 0.4 is about 0.711, which with hue and saturation kept gives 8FAADC. A system colour
  // takes its lastClr value. A preset colour leaves a shape's fill unset, although the duotone in
  // the PictureEffects test does accept one.
  struct Case {
    const char* what;
    std::string sp_pr;
    std::optional<std::string> fill;
  } cases[] = {
      {"scheme colour", "<a:solidFill><a:schemeClr val=\"accent1\"/></a:solidFill>", "#4472C4"},
      {"scheme colour that is not hexadecimal", "<a:solidFill><a:schemeClr val=\"bad\"/></a:solidFill>", std::nullopt},
      {"lumMod and lumOff", "<a:solidFill><a:srgbClr val=\"4472C4\"><a:lumMod val=\"60000\"/><a:lumOff val=\"40000\"/>"
                            "</a:srgbClr></a:solidFill>", "#8FAADC"},
      {"preset colour of a shape", "<a:solidFill><a:prstClr val=\"red\"/></a:solidFill>", std::nullopt},
      {"system colour", "<a:solidFill><a:sysClr val=\"window\" lastClr=\"FFFFFF\"/></a:solidFill>", "#FFFFFF"},
  };
  for (const auto& c : cases) EXPECT_EQ(one(sp(c.sp_pr)).fill, c.fill) << c.what;

  // Shape style colours fill in when the shape names a geometry and no fill or line of its own.
  const std::string style =
      "<p:style><a:lnRef idx=\"2\"><a:srgbClr val=\"0000FF\"/></a:lnRef><a:fillRef idx=\"1\"><a:srgbClr "
      "val=\"00FF00\"/></a:fillRef><a:effectRef idx=\"0\"/><a:fontRef idx=\"minor\"><a:srgbClr val=\"FFFFFF\"/>"
      "</a:fontRef></p:style>";
  // The geometry is what lets the style apply. The fill comes from fillRef, the outline from
  // lnRef, and the run's colour from fontRef because the run names none itself.
  const Shape styled = one(sp("<a:prstGeom prst=\"rect\"/>", run("", "t"), "", style));
  EXPECT_EQ(styled.fill, std::optional<std::string>("#00FF00"));
  EXPECT_EQ(styled.line, std::optional<std::string>("#0000FF"));
  EXPECT_EQ(styled.paras[0].runs[0].colour, std::optional<std::string>("#FFFFFF"));
  // An explicit noFill counts as the shape's own choice and must block the style colour, for the
  // fill and for the line separately. The text "t" keeps the shape in the result once both are
  // gone.
  const Shape unfilled = one(sp("<a:prstGeom prst=\"rect\"/><a:noFill/><a:ln><a:noFill/></a:ln>", run("", "t"), "", style));
  EXPECT_EQ(unfilled.fill, std::nullopt);
  EXPECT_EQ(unfilled.line, std::nullopt);
  // A fill reference of index 0 is no fill.
  const std::string none_style = "<p:style><a:fillRef idx=\"0\"><a:srgbClr val=\"00FF00\"/></a:fillRef></p:style>";
  EXPECT_EQ(one(sp("<a:prstGeom prst=\"rect\"/>", run("", "t"), "", none_style)).fill, std::nullopt);
}

TEST(SlideReader, Runs) {
  // Bold has two flags because "b" has three states: on, off and not given. An absent attribute
  // leaves both false, so an explicit off can be told from silence. Only u="none" turns underline
  // off, and an empty u counts as underlined. Spacing is in hundredths of a point, so -50 gives
  // -0.5, and 0 is treated as not set.
  struct Case {
    const char* rpr;
    bool bold, not_bold, underline;
    std::optional<double> spacing;
  } cases[] = {
      {"<a:rPr b=\"1\"/>", true, false, false, std::nullopt},
      {"<a:rPr b=\"true\"/>", true, false, false, std::nullopt},
      {"<a:rPr b=\"0\"/>", false, true, false, std::nullopt},
      {"<a:rPr b=\"false\"/>", false, true, false, std::nullopt},
      {"<a:rPr u=\"sng\"/>", false, false, true, std::nullopt},
      {"<a:rPr u=\"none\"/>", false, false, false, std::nullopt},
      {"<a:rPr u=\"\"/>", false, false, true, std::nullopt},
      {"<a:rPr spc=\"0\"/>", false, false, false, std::nullopt},
      {"<a:rPr spc=\"-50\"/>", false, false, false, -0.5},
  };
  for (const auto& c : cases) {
    // The full name is needed. A test body is a member of a class derived from testing::Test, and
    // that class has a member function named Run which an unqualified name would find first. The
    // at() calls throw if a paragraph or run is missing, where [] would be undefined.
    const quor::pptx_import::Run r = one(sp("", run(c.rpr))).paras.at(0).runs.at(0);
    EXPECT_EQ(r.bold, c.bold) << c.rpr;
    EXPECT_EQ(r.not_bold, c.not_bold) << c.rpr;
    EXPECT_EQ(r.underline, c.underline) << c.rpr;
    EXPECT_EQ(r.spc, c.spacing) << c.rpr;
  }
  // Font size is in hundredths of a point, so 2400 becomes 24, while baseline keeps its raw 30000.
  // A double strike sets the same flag as a single one.
  const quor::pptx_import::Run sized = one(sp("", run("<a:rPr sz=\"2400\" i=\"true\" strike=\"dblStrike\" cap=\"small\" baseline=\"30000\">"
                                   "<a:solidFill><a:srgbClr val=\"ABCDEF\"/></a:solidFill><a:latin typeface=\"+mn-lt\"/>"
                                   "</a:rPr>"))).paras[0].runs[0];
  EXPECT_EQ(sized.size, std::optional<double>(24));
  EXPECT_TRUE(sized.italic);
  EXPECT_TRUE(sized.strike);
  EXPECT_EQ(sized.cap, std::optional<std::string>("small"));
  EXPECT_EQ(sized.baseline, 30000);
  EXPECT_EQ(sized.colour, std::optional<std::string>("#ABCDEF"));
  // +mn-lt is not in this theme map: the run falls back on the text-style font of its shape.
  EXPECT_EQ(sized.font, std::optional<std::string>("Other Face"));

  // Default fonts and colours by placeholder type.
  struct Default {
    const char* ph;
    std::optional<std::string> font, colour;
  } defaults[] = {
      {"", "Other Face", std::nullopt},
      {"<p:ph type=\"title\"/>", "Title Face", "#111111"},
      {"<p:ph type=\"ctrTitle\"/>", "Title Face", "#111111"},
      {"<p:ph idx=\"1\"/>", "Body Face", "#222222"},
      {"<p:ph type=\"ftr\"/>", "Body Face", std::nullopt},
  };
  for (const auto& d : defaults) {
    const quor::pptx_import::Run r = one(sp("", run(""), d.ph)).paras[0].runs[0];
    EXPECT_EQ(r.font, d.font) << d.ph;
    EXPECT_EQ(r.colour, d.colour) << d.ph;
  }

  // Four runs are expected: the field, two line breaks and the text. A break becomes a run of "\n"
  // whether or not it carries an a:rPr. XML predefines only five entity names and nbsp is not one
  // of them, so it adds nothing to the text, while the numeric reference is decoded to UTF-8.
  const auto field = one(sp("", "<a:p><a:fld id=\"{1}\" type=\"slidenum\"><a:rPr/><a:t>3</a:t></a:fld><a:br><a:rPr/>"
                                "</a:br><a:br/><a:r><a:t>A &amp; B &#x2022; &nbsp;</a:t></a:r></a:p>")).paras[0].runs;
  ASSERT_EQ(field.size(), 4u);
  EXPECT_EQ(field[0].field, std::optional<std::string>("slidenum"));
  EXPECT_EQ(field[0].text, "3");
  EXPECT_EQ(field[1].text, "\n");
  EXPECT_EQ(field[2].text, "\n");
  EXPECT_EQ(field[3].text, "A & B \xE2\x80\xA2 ");

  // The link records the relationship id as written on the slide, and entities in the tooltip are
  // decoded. The hlinkClr element with val "tx" is what sets keep_colour, so the run keeps its
  // text colour.
  const auto link = one(sp("", run("<a:rPr><a:hlinkClick r:id=\"rId3\" tooltip=\"a &lt; b\"><a:hlinkClr val=\"tx\"/>"
                                   "</a:hlinkClick></a:rPr>"))).paras[0].runs[0];
  ASSERT_TRUE(link.link);
  EXPECT_EQ(link.link->target, "");
  EXPECT_EQ(link.link->rel_id, std::optional<std::string>("rId3"));
  EXPECT_EQ(link.link->tooltip, std::optional<std::string>("a < b"));
  EXPECT_TRUE(link.keep_colour);
}

TEST(SlideReader, Paragraphs) {
  // Bullet size is valid from 25% to 400%, both ends included: 25000 gives 0.25, 20000 is dropped,
  // and "400%" shows that the percent-sign form is read too. A startAt of 0 falls back to 1, "+7"
  // parses as 7, and an unknown numbering scheme becomes "arabicPeriod". In an attribute the
  // undefined entity &bull; stays as literal text.
  struct Case {
    const char* ppr;
    std::optional<double> bu_size;
    std::optional<std::string> auto_num, bu_char;
    uint32_t start_at;
  } cases[] = {
      {"<a:buSzPct val=\"25000\"/>", 0.25, std::nullopt, std::nullopt, 1},
      {"<a:buSzPct val=\"20000\"/>", std::nullopt, std::nullopt, std::nullopt, 1},
      {"<a:buSzPct val=\"400%\"/>", 4, std::nullopt, std::nullopt, 1},
      {"<a:buAutoNum type=\"romanUcPeriod\" startAt=\"0\"/>", std::nullopt, "romanUcPeriod", std::nullopt, 1},
      {"<a:buAutoNum type=\"alpha-lc\" startAt=\"+7\"/>", std::nullopt, "arabicPeriod", std::nullopt, 7},
      {"<a:buChar char=\"&#8226;\"/>", std::nullopt, std::nullopt, "\xE2\x80\xA2", 1},
      {"<a:buChar char=\"&bull;\"/>", std::nullopt, std::nullopt, "&bull;", 1},
  };
  for (const auto& c : cases) {
    // The shared attributes are repeated in each case to show that the bullet child does not
    // disturb them. The level stays zero-based as in the file, and the margin is kept in raw
    // units.
    const Para p = one(sp("", "<a:p><a:pPr lvl=\"2\" algn=\"ctr\" marL=\"342900\">" + std::string(c.ppr) +
                                  "</a:pPr><a:r><a:t>x</a:t></a:r></a:p>")).paras.at(0);
    EXPECT_EQ(p.bu_size, c.bu_size) << c.ppr;
    EXPECT_EQ(p.auto_num, c.auto_num) << c.ppr;
    EXPECT_EQ(p.bu_char, c.bu_char) << c.ppr;
    EXPECT_EQ(p.start_at, c.start_at) << c.ppr;
    EXPECT_EQ(p.level, 2);
    EXPECT_EQ(p.algn, std::optional<std::string>("ctr"));
    EXPECT_EQ(p.mar_l, std::optional<double>(342900));
  }
  // Three scales meet here: percentages are in thousandths, so 150000 gives 1.5; spacing in points
  // is in hundredths, so 600 gives 6; and the size on endParaRPr is in hundredths as well, so 1200
  // gives 12.
  const Para spaced = one(sp("", "<a:p><a:pPr><a:lnSpc><a:spcPct val=\"150000\"/></a:lnSpc><a:spcBef><a:spcPts "
                                 "val=\"600\"/></a:spcBef><a:buClr><a:srgbClr val=\"FF0000\"/></a:buClr></a:pPr><a:r>"
                                 "<a:t>x</a:t></a:r><a:endParaRPr sz=\"1200\"/></a:p>")).paras[0];
  EXPECT_EQ(spaced.line_pct, std::optional<double>(1.5));
  EXPECT_EQ(spaced.space_before.unit, Spacing::Unit::points);
  EXPECT_EQ(spaced.space_before.value, 6);
  EXPECT_EQ(spaced.bu_colour, std::optional<std::string>("#FF0000"));
  EXPECT_EQ(spaced.end_size, std::optional<double>(12));

  // List-style sizes per level.
  const Shape listed = one("<p:sp><p:nvSpPr><p:cNvPr id=\"5\" name=\"S\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr/>"
                           "<p:txBody><a:bodyPr/><a:lstStyle><a:lvl1pPr><a:defRPr sz=\"2000\"/></a:lvl1pPr><a:lvl3pPr>"
                           "<a:defRPr sz=\"1400\"/></a:lvl3pPr></a:lstStyle><a:p><a:r><a:t>x</a:t></a:r></a:p>"
                           "</p:txBody></p:sp>");
  // lvl1pPr fills index 0 and lvl3pPr index 2. The level in between must stay unset and not
  // inherit or shift, since the index is the paragraph level.
  EXPECT_EQ(listed.level_sizes[0], std::optional<double>(20));
  EXPECT_EQ(listed.level_sizes[1], std::nullopt);
  EXPECT_EQ(listed.level_sizes[2], std::optional<double>(14));
}

TEST(SlideReader, AutofitShrinksTextAfterTheSlideIsRead) {
  // A run with its own size is scaled at once, 20 * 0.625 = 12.5. The second run has no size to
  // scale, so the factor is left in size_scale for whoever finds the inherited size.
  const Shape s = one("<p:sp><p:nvSpPr><p:cNvPr id=\"5\" name=\"S\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr/>"
                      "<p:txBody><a:bodyPr><a:normAutofit fontScale=\"62500\" lnSpcReduction=\"20000\"/></a:bodyPr>"
                      "<a:p><a:r><a:rPr sz=\"2000\"/><a:t>a</a:t></a:r><a:r><a:t>b</a:t></a:r></a:p>"
                      "<a:p><a:pPr><a:lnSpc><a:spcPct val=\"60000\"/></a:lnSpc></a:pPr><a:r><a:t>c</a:t></a:r></a:p>"
                      "</p:txBody></p:sp>");
  EXPECT_EQ(s.paras[0].runs[0].size, std::optional<double>(12.5));
  EXPECT_EQ(s.paras[0].runs[1].size, std::nullopt);
  EXPECT_EQ(s.paras[0].runs[1].size_scale, std::optional<double>(0.625));
  // A paragraph with no line spacing counts as 100%, and the 20% reduction leaves 0.8. The second
  // paragraph starts at 60%; less 20% it would be 0.4 by subtraction or 0.48 by multiplication, so
  // the expected 0.5 is a lower limit.
  EXPECT_DOUBLE_EQ(*s.paras[0].line_pct, 0.8);
  EXPECT_EQ(s.paras[1].line_pct, std::optional<double>(0.5));

  // Each row leaves one attribute out, which must read as a scale of 1 or a cut of 0. A scale of
  // 1000 means 0.01 and is raised to 0.05, and a cut of 95000 means 0.95 and is lowered to 0.9.
  struct Case {
    const char* attrs;
    double scale, cut;
  } cases[] = {{"fontScale=\"25%\"", 0.25, 0}, {"fontScale=\"1000\"", 0.05, 0}, {"lnSpcReduction=\"95000\"", 1, 0.9}};
  for (const auto& c : cases) {
    const Shape f = one("<p:sp><p:nvSpPr><p:cNvPr id=\"5\" name=\"S\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr/>"
                        "<p:txBody><a:bodyPr><a:normAutofit " + std::string(c.attrs) + "/></a:bodyPr><a:p><a:r><a:t>x"
                        "</a:t></a:r></a:p></p:txBody></p:sp>");
    ASSERT_TRUE(f.autofit) << c.attrs;
    EXPECT_DOUBLE_EQ(f.autofit->font_scale, c.scale) << c.attrs;
    EXPECT_DOUBLE_EQ(f.autofit->line_reduction, c.cut) << c.attrs;
  }
}

TEST(SlideReader, EquationsKeepTheirOfficeMath) {
  const Shape s = one(sp("", "<a:p><a14:m xmlns:a14=\"x\"><m:oMathPara><m:oMath><m:r><m:t>x</m:t></m:r></m:oMath>"
                             "</m:oMathPara></a14:m></a:p>"));
  ASSERT_EQ(s.paras[0].runs.size(), 1u);
  const quor::pptx_import::Run& r = s.paras[0].runs[0];
  EXPECT_EQ(r.text, "[equation]");
  EXPECT_EQ(r.math, std::optional<std::string>(
                        "<m:oMath xmlns:m=\"http://schemas.openxmlformats.org/officeDocument/2006/math\" "
                        "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><m:r><m:t>x</m:t></m:r>"
                        "</m:oMath>"));
  EXPECT_FALSE(s.paras[0].is_empty());
}

TEST(SlideReader, GroupsCarryTransformsAndFillsToTheirMembers) {
  // The group id is fixed at 4, which the group_id checks below depend on. The transform and the
  // fill go into p:grpSpPr in that order.
  auto group = [](const std::string& xfrm, const std::string& fill, const std::string& members) {
    return "<p:grpSp><p:nvGrpSpPr><p:cNvPr id=\"4\" name=\"G\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr>" +
           xfrm + fill + "</p:grpSpPr>" + members + "</p:grpSp>";
  };
  // The a:grpFill element makes the member take the fill of its group, so one member can show both
  // the coordinate mapping and the passing on of a fill.
  const std::string member = sp("<a:xfrm><a:off x=\"10\" y=\"20\"/><a:ext cx=\"30\" cy=\"40\"/></a:xfrm><a:grpFill/>");
  // A member maps as off + (position - chOff) * ext / chExt. Across, the scale is 200 / 100 = 2,
  // so x is 1000 + 10 * 2 = 1020 and the width 30 * 2 = 60. Down, the scale is 1, so y is 2020 and
  // the height stays 40.
  const auto scaled = read(group("<a:xfrm><a:off x=\"1000\" y=\"2000\"/><a:ext cx=\"200\" cy=\"100\"/><a:chOff x=\"0\" "
                                 "y=\"0\"/><a:chExt cx=\"100\" cy=\"100\"/></a:xfrm>",
                                 "<a:solidFill><a:srgbClr val=\"123456\"/></a:solidFill>", member));
  ASSERT_EQ(scaled.shapes.size(), 1u);
  const Shape& s = scaled.shapes[0];
  EXPECT_EQ(s.x, 1020);
  EXPECT_EQ(s.y, 2020);
  EXPECT_EQ(s.cx, 60);
  EXPECT_EQ(s.cy, 40);
  EXPECT_EQ(s.fill, std::optional<std::string>("#123456"));
  EXPECT_EQ(s.group_id, std::optional<std::string>("4"));

  // With a child extent of 0 there is nothing to divide by, so the scale is taken as 1 and only
  // the shift applies: x is 100 + (10 - 10) = 100 and the width stays 30. The group's own rotation
  // is not written to the member, and its noFill reaches the member through a:grpFill.
  const auto shifted = read(group("<a:xfrm rot=\"5400000\"><a:off x=\"100\" y=\"100\"/><a:ext cx=\"0\" cy=\"0\"/>"
                                  "<a:chOff x=\"10\" y=\"10\"/><a:chExt cx=\"0\" cy=\"0\"/></a:xfrm>",
                                  "<a:noFill/>", member));
  ASSERT_EQ(shifted.shapes.size(), 1u);
  EXPECT_EQ(shifted.shapes[0].x, 100);
  EXPECT_EQ(shifted.shapes[0].cx, 30);
  EXPECT_EQ(shifted.shapes[0].rot, 0);
  EXPECT_TRUE(shifted.shapes[0].no_fill);

  // Nested: the inner group's transform first, and the outermost group names the members.
  const std::string inner = "<p:grpSp><p:nvGrpSpPr><p:cNvPr id=\"6\" name=\"I\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>"
                            "<p:grpSpPr><a:xfrm><a:off x=\"5\" y=\"0\"/><a:ext cx=\"100\" cy=\"100\"/><a:chOff x=\"0\" "
                            "y=\"0\"/><a:chExt cx=\"50\" cy=\"100\"/></a:xfrm></p:grpSpPr>" + member + "</p:grpSp>";
  const auto nested = read(group("<a:xfrm><a:off x=\"1000\" y=\"0\"/><a:ext cx=\"300\" cy=\"100\"/><a:chOff x=\"0\" "
                                 "y=\"0\"/><a:chExt cx=\"100\" cy=\"100\"/></a:xfrm>", "", inner));
  ASSERT_EQ(nested.shapes.size(), 1u);
  // The inner group gives 5 + 10 * 2 = 25 and the outer one 1000 + 25 * 3 = 1075. Applying them
  // the other way round would give 5 + 2 * 1030 = 2065, so this value pins the order.
  EXPECT_EQ(nested.shapes[0].x, 1000 + 3 * (5 + 2 * 10));
  EXPECT_EQ(nested.shapes[0].cx, 30 * 2 * 3);
  EXPECT_EQ(nested.shapes[0].group_id, std::optional<std::string>("4"));
}

TEST(SlideReader, KeepsOnlyShapesThatShowSomething) {
  // The lambda is called on the spot, so connector is a string: a connector whose width and height
  // are both 0.
  const std::string connector = [](const std::string& ext) {
    return "<p:cxnSp><p:nvCxnSpPr><p:cNvPr id=\"7\" name=\"C\"/><p:cNvCxnSpPr/><p:nvPr/></p:nvCxnSpPr><p:spPr><a:xfrm>"
           "<a:off x=\"0\" y=\"0\"/><a:ext " + ext + "/></a:xfrm></p:spPr></p:cxnSp>";
  }("cx=\"0\" cy=\"0\"");
  // Neither shape has anything to show. The first has no fill, no line and only an empty
  // paragraph, and the connector has no length.
  EXPECT_TRUE(read(sp("", "<a:p/>") + connector).shapes.empty());
  // One extent above 0 is enough to keep a connector, since a horizontal line has a height of 0.
  // It needs no a:ln element either.
  const auto wide = read("<p:cxnSp><p:nvCxnSpPr><p:cNvPr id=\"7\" name=\"C\"/><p:cNvCxnSpPr/><p:nvPr/></p:nvCxnSpPr>"
                         "<p:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"10\" cy=\"0\"/></a:xfrm></p:spPr></p:cxnSp>");
  ASSERT_EQ(wide.shapes.size(), 1u);
  EXPECT_EQ(wide.shapes[0].kind, ShapeKind::line);
  // A p:sp with the preset geometry "line" is turned into a line like a connector. A line has no
  // area, so its solid fill is discarded and only the outline colour stays.
  const Shape line = one(sp("<a:prstGeom prst=\"line\"/><a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill><a:ln>"
                            "<a:solidFill><a:srgbClr val=\"00FF00\"/></a:solidFill></a:ln>", "<a:p/>"));
  EXPECT_EQ(line.kind, ShapeKind::line);
  EXPECT_EQ(line.fill, std::nullopt);
  EXPECT_EQ(line.line, std::optional<std::string>("#00FF00"));
}

TEST(SlideReader, BackgroundsFallbacksAndBrokenXml) {
  // Two backgrounds give a single shape with the id "bg", and it has the first one's colour. The
  // picture in the second must not add another shape.
  const auto bg = read("", "<p:bg><p:bgPr><a:solidFill><a:srgbClr val=\"202020\"/></a:solidFill></p:bgPr></p:bg>"
                           "<p:bg><p:bgPr><a:blipFill><a:blip r:embed=\"rId9\"/></a:blipFill></p:bgPr></p:bg>");
  ASSERT_EQ(bg.shapes.size(), 1u);
  EXPECT_TRUE(bg.shapes[0].fills_slide);
  EXPECT_EQ(bg.shapes[0].id, std::optional<std::string>("bg"));
  EXPECT_EQ(bg.shapes[0].fill, std::optional<std::string>("#202020"));

  // Both branches are read, and the one from mc:Fallback is marked alt. The same content therefore
  // appears twice in the result, and code that uses the shapes must look at the flag to avoid
  // drawing both.
  const auto alternatives = read("<mc:AlternateContent xmlns:mc=\"mc\"><mc:Choice Requires=\"x\">" + sp("") +
                                 "</mc:Choice><mc:Fallback>" + sp("") + "</mc:Fallback></mc:AlternateContent>");
  ASSERT_EQ(alternatives.shapes.size(), 2u);
  EXPECT_FALSE(alternatives.shapes[0].alt);
  EXPECT_TRUE(alternatives.shapes[1].alt);

  const std::string text = slide(sp("") + sp(""));
  // The search string includes the closing bracket so that it cannot match p:spPr. Thirty
  // characters from the start of the second shape end inside the value of its id attribute, and
  // the wrong closing tag follows. The shape completed before the break must survive, and the
  // half-read one must not appear.
  const auto broken = parse_slide_themed(text.substr(0, text.rfind("<p:sp>") + 30) + "</p:wrong>", kTheme);
  EXPECT_EQ(broken.shapes.size(), 1u);
}

TEST(SlideReader, PictureEffects) {
  // The brightness of 150000 means 1.5 and is limited to 1, and the contrast of -2.5 is limited to
  // -1. A biLevel without a threshold uses 0.5. The 50% tint moves 4472C4 halfway to white: 68
  // becomes 161.5 and rounds to 162, which is A2, and the other two channels give B9 and E2.
  const Shape p = one("<p:pic><p:nvPicPr><p:cNvPr id=\"3\" name=\"P\"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr><p:blipFill>"
                      "<a:blip r:embed=\"rId2\"><a:lum bright=\"150000\" contrast=\"-250000\"/><a:biLevel/>"
                      "<a:alphaModFix amt=\"50000\"/><a:duotone><a:prstClr val=\"black\"/><a:schemeClr val=\"accent1\">"
                      "<a:tint val=\"50000\"/></a:schemeClr></a:duotone></a:blip><a:srcRect l=\"25000\"/></p:blipFill>"
                      "<p:spPr/></p:pic>");
  EXPECT_EQ(p.kind, ShapeKind::picture);
  EXPECT_EQ(p.embed, std::optional<std::string>("rId2"));
  ASSERT_TRUE(p.lum);
  EXPECT_EQ(p.lum->brightness, 1);
  EXPECT_EQ(p.lum->contrast, -1);
  EXPECT_EQ(p.bilevel, std::optional<double>(0.5));
  EXPECT_EQ(p.alpha, std::optional<double>(0.5));
  EXPECT_EQ(p.duotone, (std::vector<std::string>{"#000000", "#A2B9E2"}));
  ASSERT_TRUE(p.crop);
  EXPECT_EQ(p.crop->l, 25000);
  // An a:srcRect without attributes cuts nothing away, so it must leave crop unset and not give a
  // crop of zeros.
  const Shape uncropped = one("<p:pic><p:nvPicPr><p:cNvPr id=\"3\" name=\"P\"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr>"
                              "<p:blipFill><a:blip r:embed=\"rId2\"/><a:srcRect/></p:blipFill><p:spPr/></p:pic>");
  EXPECT_FALSE(uncropped.crop);
}

TEST(SlideReader, Tables) {
  // The first row covers spans, margins and borders, and the second covers odd merge values and
  // run formatting. The attributes mix "1", "true", "0" and "false" to show that both boolean
  // spellings are read.
  const std::string table =
      "<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"3\" name=\"T\"/><p:cNvGraphicFramePr/><p:nvPr/>"
      "</p:nvGraphicFramePr><p:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"10\" cy=\"10\"/></p:xfrm><a:graphic>"
      "<a:graphicData><a:tbl><a:tblPr firstRow=\"1\" bandRow=\"1\" lastCol=\"true\"/><a:tblGrid><a:gridCol w=\"5\"/>"
      "<a:gridCol w=\"x\"/></a:tblGrid><a:tr h=\"7\">"
      "<a:tc gridSpan=\"2\"><a:txBody><a:bodyPr/><a:p><a:r><a:t>One</a:t></a:r></a:p><a:p/><a:p><a:r><a:t>Two</a:t>"
      "</a:r></a:p></a:txBody><a:tcPr marL=\"0\"><a:lnL w=\"25400\"><a:solidFill><a:srgbClr val=\"FF0000\"/>"
      "</a:solidFill></a:lnL><a:lnR><a:noFill/></a:lnR><a:lnT/><a:solidFill><a:srgbClr val=\"00FF00\"/></a:solidFill>"
      "</a:tcPr></a:tc><a:tc hMerge=\"1\"><a:txBody><a:bodyPr/><a:p/></a:txBody><a:tcPr/></a:tc></a:tr>"
      "<a:tr><a:tc gridSpan=\"0\" vMerge=\"true\"><a:txBody><a:bodyPr/><a:p algn=\"r\"><a:r><a:rPr sz=\"1100\"/><a:t> "
      "</a:t></a:r><a:r><a:rPr b=\"1\" sz=\"1200\"/><a:t>bold</a:t></a:r></a:p></a:txBody><a:tcPr/></a:tc><a:tc "
      "hMerge=\"false\" vMerge=\"1\"><a:txBody><a:bodyPr/><a:p/></a:txBody><a:tcPr/></a:tc></a:tr></a:tbl>"
      "</a:graphicData></a:graphic></p:graphicFrame>";
  const Shape t = one(table);
  // The bandRow flag is set in the file but is not listed. The column whose width is "x" is
  // skipped, which leaves one width for two grid columns, while a row without a height still adds
  // a 0, so row_heights stays in step with rows.
  EXPECT_EQ(t.table_flags, (std::vector<std::string>{"firstRow", "lastCol"}));
  EXPECT_EQ(t.col_widths, std::vector<double>{5});
  EXPECT_EQ(t.row_heights, (std::vector<double>{7, 0}));
  ASSERT_EQ(t.rows.size(), 2u);
  // Paragraphs are joined with a line break, and the empty one between them is left out.
  EXPECT_EQ(t.rows[0][0], "One\nTwo");
  const CellStyle& first = t.cell_styles[0][0];
  EXPECT_EQ(first.grid_span, 2u);
  EXPECT_EQ(first.row_span, 1u);
  EXPECT_EQ(first.mar_l, std::optional<double>(0));
  ASSERT_TRUE(first.border_l);
  EXPECT_EQ(first.border_l->colour, "#FF0000");
  EXPECT_EQ(first.border_l->width, 25400);
  // An edge with noFill has no border but sets no_border_r, so that a deliberate absence can be
  // told from an edge that was not mentioned. The empty a:lnT gives no border.
  EXPECT_FALSE(first.border_r);
  EXPECT_TRUE(first.no_border_r);
  EXPECT_FALSE(first.border_t);
  EXPECT_EQ(first.fill, std::optional<std::string>("#00FF00"));
  EXPECT_TRUE(t.cell_styles[0][1].covered);
  // A gridSpan of 0 is read as 1. The cell's bold and size come from the second run, because the
  // first holds only a space. That space still counts for the table: its size of 1100 gives the
  // table_size of 11 below.
  const CellStyle& second = t.cell_styles[1][0];
  EXPECT_EQ(second.grid_span, 1u);
  EXPECT_TRUE(second.covered);
  EXPECT_TRUE(second.bold);
  EXPECT_EQ(second.size, std::optional<double>(12));
  EXPECT_EQ(t.table_size, std::optional<double>(11));
  EXPECT_TRUE(t.cell_styles[1][1].covered);
  EXPECT_TRUE(t.paras.empty());
}

TEST(SlideReader, PictureFillsOfShapes) {
  const std::string style = "<p:style><a:fillRef idx=\"1\"><a:srgbClr val=\"00FF00\"/></a:fillRef></p:style>";
  // The picture must win over the style's fill colour even though the shape names a geometry. The
  // crop and the fill rectangle keep their raw thousandths of a percent, and a negative edge is
  // kept with its sign.
  const Shape filled = one(sp("<a:prstGeom prst=\"diamond\"/><a:blipFill><a:blip r:embed=\"rId3\"><a:alphaModFix "
                              "amt=\"50000\"/></a:blip><a:srcRect l=\"20000\"/><a:stretch><a:fillRect l=\"10000\" "
                              "b=\"-5000\"/></a:stretch></a:blipFill>",
                              run("", "t"), "", style));
  EXPECT_EQ(filled.embed, std::optional<std::string>("rId3"));
  EXPECT_EQ(filled.alpha, std::optional<double>(0.5));
  ASSERT_TRUE(filled.crop && filled.fill_rect);
  EXPECT_EQ(filled.crop->l, 20000);
  EXPECT_EQ(filled.fill_rect->l, 10000);
  EXPECT_EQ(filled.fill_rect->b, -5000);
  EXPECT_EQ(filled.fill, std::nullopt);  // the style's colour is not painted under the picture
  EXPECT_FALSE(filled.tiled);

  // The pictures of a shape's text are not its fill.
  struct Case {
    const char* what;
    std::string shape;
  } text_pictures[] = {
      {"picture bullet", sp("<a:prstGeom prst=\"rect\"/>", "<a:p><a:pPr><a:buBlip><a:blip r:embed=\"rId3\"><a:alphaModFix "
                                                             "amt=\"10000\"/></a:blip></a:buBlip></a:pPr><a:r><a:t>x</a:t>"
                                                             "</a:r></a:p>")},
      {"text filled with a picture", sp("", run("<a:rPr><a:blipFill><a:blip r:embed=\"rId3\"/><a:srcRect l=\"1\"/>"
                                                "<a:stretch><a:fillRect l=\"1\"/></a:stretch></a:blipFill></a:rPr>"))},
  };
  for (const auto& c : text_pictures) {
    const Shape s = one(c.shape);
    EXPECT_FALSE(s.embed) << c.what;
    EXPECT_FALSE(s.alpha) << c.what;
    EXPECT_FALSE(s.crop || s.fill_rect) << c.what;
  }

  // A tiled picture is drawn stretched, and said for each shape, as the other lines are.
  const std::string tile = "<a:prstGeom prst=\"rect\"/><a:blipFill><a:blip r:embed=\"rId3\"/><a:tile tx=\"0\" "
                           "ty=\"0\" sx=\"50000\" sy=\"50000\"/></a:blipFill>";
  const auto tiled = read(sp(tile) + sp(tile));
  ASSERT_EQ(tiled.shapes.size(), 2u);
  EXPECT_TRUE(tiled.shapes[0].tiled);
  // Two equal lines are expected, so report lines for tiled pictures must not be merged when they
  // repeat.
  EXPECT_EQ(tiled.report, std::vector<std::string>(2, "a shape filled with a tiled picture (drawn stretched over the shape)"));

  // A pattern fills its shape in one colour mixed from its two (a shape with nothing else was dropped as
  // empty); a line's pattern is not the shape's fill.
  const auto patterned = read(
      sp("<a:prstGeom prst=\"rect\"/><a:pattFill prst=\"pct50\"><a:fgClr><a:srgbClr val=\"000000\"/></a:fgClr>"
         "<a:bgClr><a:srgbClr val=\"FFFFFF\"/></a:bgClr></a:pattFill>") +
      sp("<a:prstGeom prst=\"rect\"/><a:noFill/><a:ln><a:pattFill prst=\"pct50\"><a:fgClr><a:srgbClr val=\"000000\"/>"
         "</a:fgClr><a:bgClr><a:srgbClr val=\"FFFFFF\"/></a:bgClr></a:pattFill></a:ln>", "<a:p><a:r><a:t>x</a:t></a:r></a:p>"));
  ASSERT_EQ(patterned.shapes.size(), 2u);
  EXPECT_EQ(patterned.shapes[0].fill, std::optional<std::string>("#808080"));
  EXPECT_EQ(patterned.shapes[1].fill, std::nullopt);
  EXPECT_EQ(patterned.report,
            std::vector<std::string>{"a shape filled with a pattern (drawn in one colour mixed from the pattern's two)"});
}

TEST(SlideReader, ReportsWhatItCannotBringOver) {
  // The moveTo counts as the first point and the loop adds the rest, so the path has exactly the
  // number of points asked for. The remainder keeps x inside the path's box of 100.
  auto geometry = [](int points) {
    std::string path = "<a:custGeom><a:pathLst><a:path w=\"100\" h=\"100\"><a:moveTo><a:pt x=\"0\" y=\"0\"/></a:moveTo>";
    for (int k = 1; k < points; ++k) path += "<a:lnTo><a:pt x=\"" + std::to_string(k % 100) + "\" y=\"50\"/></a:lnTo>";
    return path + "</a:path></a:pathLst></a:custGeom>";
  };
  std::string shapes;
  // Six equal outlines of 3500 points make 21000 in all, and only five are converted, which is
  // 17500 points. A limit per shape would treat the six alike, so this shows a limit on the
  // slide's total that lies between those sums. The sixth gives the outline line in the report.
  for (int k = 0; k < 6; ++k) shapes += sp("<a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"100\" cy=\"100\"/></a:xfrm>" + geometry(3500));
  // The group has no members, yet its click action must still be reported.
  shapes += "<p:grpSp><p:nvGrpSpPr><p:cNvPr id=\"9\" name=\"G\"><a:hlinkClick r:id=\"rId1\"/></p:cNvPr><p:cNvGrpSpPr/>"
            "<p:nvPr/></p:nvGrpSpPr><p:grpSpPr/></p:grpSp>";
  // The spaces and capitals in " PACKAGE " show that the program id is trimmed and compared
  // without regard to case. Two objects in one frame are reported one by one, with different
  // wording for a package.
  shapes += "<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"3\" name=\"O\"/><p:cNvGraphicFramePr/><p:nvPr/>"
            "</p:nvGraphicFramePr><p:xfrm/><a:graphic><a:graphicData><p:oleObj progId=\" PACKAGE \" r:id=\"rId4\"/>"
            "<p:oleObj progId=\"Excel.Sheet.12\" r:id=\"rId5\"/></a:graphicData></a:graphic></p:graphicFrame>";
  shapes += "<c:chart xmlns:c=\"c\" r:id=\"rId7\"/>";
  const auto r = read(shapes);
  int converted = 0;
  // The comparison yields a bool, which is added as 0 or 1, so converted counts the shapes whose
  // outline was kept as custom geometry.
  for (const auto& s : r.shapes) converted += s.geom == std::optional<std::string>("custom");
  EXPECT_EQ(converted, 5);
  // The vectors are compared in order, so the lines must follow the order of the elements on the
  // slide. A change that collects the report by kind would fail here even with the same lines.
  EXPECT_EQ(r.report, (std::vector<std::string>{
                          std::string(kUndrawableOutline),
                          "a click action on a group of shapes",
                          "an embedded package object (not kept, for safety)",
                          "an embedded object (not shown here; kept in the PowerPoint original)",
                          "a chart",
                      }));
}

}  // namespace

// Fill resolution and the gradient stop texts.
#include <gtest/gtest.h>

#include "quor/pptx_import/fills.h"

using namespace quor::pptx_import;

namespace {

// Names and values as a theme lists them, with no '#', while resolved colours come back with one.
// A scheme name absent here, such as accent9 or nope, cannot be resolved, and several rows rely on
// that.
const ThemeMap kTheme = {{"accent1", "4472C4"}, {"accent2", "ED7D31"}};

// The position is in thousandths of a percent, so 30000 is 30 %. It is a signed int so that tests
// can also write stops outside 0..100000.
std::string stop(int pos, const char* colour) {
  return "<a:gs pos=\"" + std::to_string(pos) + "\"><a:srgbClr val=\"" + colour + "\"/></a:gs>";
}

// EXPECT is used because ASSERT returns without a value and so cannot stand in a function that
// returns a Gradient. The empty Gradient at the end keeps a failed parse from dereferencing an
// empty optional.
Gradient gradient_of(const std::string& xml) {
  const auto p = paint_of(xml, kTheme, std::nullopt);
  EXPECT_TRUE(p && p->gradient()) << xml;
  return p && p->gradient() ? *p->gradient() : Gradient{};
}

}  // namespace

// The first colour child that resolves wins: accent1 beats the green after it, while the unknown
// accent9 gives way to it. A modifier whose number cannot be read leaves the colour as it was, and
// names without the a: prefix are read too. A gradient with one usable stop turns into a solid
// fill, and one with no usable stop gives no paint. In the first row, half lightness takes 255 to
// 127.5, rounded to 128, or 0x80.
TEST(PaintOf, SolidAndDegenerateFills) {
  struct Case {
    std::string xml;
    std::optional<std::string> solid;  // none: no paint at all
  } cases[] = {
      {R"(<a:solidFill><a:srgbClr val="FF0000"><a:lumMod val="50000"/></a:srgbClr></a:solidFill>)", "#800000"},
      {R"(<a:solidFill><a:schemeClr val="accent1"/><a:srgbClr val="00FF00"/></a:solidFill>)", "#4472C4"},
      {R"(<a:solidFill><a:schemeClr val="accent9"/><a:srgbClr val="00FF00"/></a:solidFill>)", "#00FF00"},
      {R"(<solidFill><srgbClr val="000000"><alpha val="50000"/></srgbClr></solidFill>)", "rgba(0, 0, 0, 0.50)"},
      {R"(<a:solidFill><a:srgbClr val="FF0000"><a:lumMod val="inf"/><a:shade val="x"/></a:srgbClr></a:solidFill>)",
       "#FF0000"},
      {"<a:gradFill><a:gsLst>" + stop(30000, "112233") + "</a:gsLst></a:gradFill>", "#112233"},
      {R"(<a:gradFill><a:gsLst><a:gs pos="0"><a:schemeClr val="nope"/></a:gs></a:gsLst></a:gradFill>)", {}},
      {R"(<a:pattFill prst="pct5"><a:fgClr><a:srgbClr val="FF0000"/></a:fgClr></a:pattFill>)", {}},
      {R"(<a:blipFill><a:blip r:embed="rId1"/></a:blipFill>)", {}},
      {"<a:noFill/>", {}},
      {"<a:solidFill/>", {}},
      {R"(<a:solidFill><a:srgbClr val="FF0000"></a:solidFill>)", {}},  // malformed
      {"", {}},
  };
  for (const auto& c : cases) {
    const auto p = paint_of(c.xml, kTheme, std::nullopt);
    // Rows without a colour must yield no paint at all. The continue is needed because the lines
    // below dereference c.solid.
    if (!c.solid) {
      EXPECT_FALSE(p) << c.xml;
      continue;
    }
    // ASSERT, since the next line dereferences both p and its solid colour.
    ASSERT_TRUE(p && p->solid()) << c.xml;
    EXPECT_EQ(*p->solid(), *c.solid) << c.xml;
  }
  // phClr stands for the placeholder colour of a background reference.
  const auto ph = paint_of(R"(<a:solidFill><a:schemeClr val="phClr"><a:shade val="50000"/></a:schemeClr></a:solidFill>)",
                           kTheme, "#FF0000");
  EXPECT_EQ(*ph->solid(), "#800000");
}

// Channels are mixed by share: lgGrid takes red 0x34 over 0x00 to 0x0C, 12 of 52, so its lines
// cover a little under a quarter. In the pct25 row accent1 at half lightness is 203864, and its
// red gives 0.25 * 32 + 0.75 * 255 = 199, or 0xC7. Alpha is mixed as well: clear black and opaque
// black make half-opaque black. If either colour is absent or unresolved, there is no result.
TEST(PatternColour, MixesItsColoursInTheShareTheForegroundCovers) {
  // An empty prst leaves the attribute out altogether, which the row for the default preset needs.
  auto patt = [](const std::string& prst, const std::string& inside) {
    return "<a:pattFill" + (prst.empty() ? std::string() : " prst=\"" + prst + "\"") + ">" + inside + "</a:pattFill>";
  };
  // With black over white a channel is 255 * (1 - share), so the result shows the share directly:
  // pct5 gives 242, or 0xF2.
  const std::string black_white = R"(<a:fgClr><a:srgbClr val="000000"/></a:fgClr><a:bgClr><a:srgbClr val="FFFFFF"/></a:bgClr>)";
  struct Case {
    std::string xml;
    std::optional<std::string> colour;
  } cases[] = {
      {patt("pct50", black_white), "#808080"},
      {patt("pct90", black_white), "#191919"},
      {patt("lgGrid", R"(<a:fgClr><a:srgbClr val="3465A4"/></a:fgClr><a:bgClr><a:srgbClr val="009EDA"/></a:bgClr>)"), "#0C91CD"},
      // Theme colours and their modifiers; colours in either order.
      {patt("pct25", R"(<a:bgClr><a:srgbClr val="FFFFFF"/></a:bgClr><a:fgClr><a:schemeClr val="accent1"><a:lumMod val="50000"/></a:schemeClr></a:fgClr>)"),
       "#C7CDD8"},
      {patt("notAPreset", black_white), "#808080"},  // half
      {patt("", black_white), "#F2F2F2"},            // the schema's default preset, pct5
      {patt("pct50", R"(<a:fgClr><a:srgbClr val="000000"><a:alpha val="0"/></a:srgbClr></a:fgClr><a:bgClr><a:srgbClr val="000000"/></a:bgClr>)"),
       "rgba(0, 0, 0, 0.50)"},
      {patt("pct50", R"(<a:fgClr><a:srgbClr val="000000"/></a:fgClr>)"), std::nullopt},
      {patt("pct50", R"(<a:fgClr><a:schemeClr val="nope"/></a:fgClr><a:bgClr><a:srgbClr val="FFFFFF"/></a:bgClr>)"), std::nullopt},
      {R"(<a:solidFill><a:srgbClr val="FF0000"/></a:solidFill>)", std::nullopt},
      {"<a:pattFill prst=\"pct50\"><a:fgClr>", std::nullopt},  // malformed
  };
  // The optionals are compared whole, so the same check covers rows with a colour and rows without
  // one.
  for (const auto& c : cases) EXPECT_EQ(pattern_colour(c.xml, kTheme), c.colour) << c.xml;
}

TEST(PaintOf, GradientStopsAnglesAndPaths) {
  // The stops are written out of order on purpose, with two at 50000 to show that sorting is
  // stable. Angles are in 60000ths of a degree: -5400000 is -90, which is brought into the circle
  // as 270.
  Gradient g = gradient_of("<a:gradFill><a:gsLst>" + stop(100000, "0000FF") + stop(50000, "111111") +
                           stop(0, "FF0000") + stop(50000, "222222") +
                           R"(</a:gsLst><a:lin ang="-5400000" scaled="0"/></a:gradFill>)");
  ASSERT_EQ(g.stops.size(), 4u);
  EXPECT_EQ(g.stops[0].colour, "#FF0000");
  EXPECT_EQ(g.stops[1].colour, "#111111");  // equal positions keep document order
  EXPECT_EQ(g.stops[2].colour, "#222222");
  EXPECT_EQ(g.stops[3].colour, "#0000FF");
  EXPECT_DOUBLE_EQ(g.angle, 270);
  EXPECT_FALSE(g.radial);

  // 27000000 / 60000 is 450 degrees, one full turn more than 90.
  g = gradient_of("<a:gradFill><a:gsLst>" + stop(0, "FF0000") + stop(100000, "0000FF") +
                  R"(</a:gsLst><a:lin ang="27000000"/></a:gradFill>)");
  EXPECT_DOUBLE_EQ(g.angle, 90);

  // Insets of 50 % from all four sides shrink the rectangle to a single point in the middle, hence
  // the centre 0.5, 0.5.
  g = gradient_of("<a:gradFill><a:gsLst>" + stop(0, "FF0000") + stop(100000, "0000FF") +
                  R"(</a:gsLst><a:path path="circle"><a:fillToRect l="50000" t="50000" r="50000" b="50000"/></a:path></a:gradFill>)");
  EXPECT_EQ(g.radial, true);
  EXPECT_DOUBLE_EQ(g.centre.first, 0.5);
  EXPECT_DOUBLE_EQ(g.centre.second, 0.5);

  // A rect path is not radial, and without a fillToRect the centre's x stays at 0.
  g = gradient_of("<a:gradFill><a:gsLst>" + stop(-5, "FF0000") + stop(250000, "0000FF") +
                  R"(</a:gsLst><a:path path="rect"/></a:gradFill>)");
  EXPECT_EQ(g.radial, false);
  EXPECT_DOUBLE_EQ(g.centre.first, 0);
  EXPECT_DOUBLE_EQ(g.stops[0].pos, 0);  // positions are clamped to 0..1
  EXPECT_DOUBLE_EQ(g.stops[1].pos, 1);
}

TEST(PaintOf, StopsBeyondThe32ndAreDropped) {
  std::string xml = "<a:gradFill><a:gsLst>";
  // Stops 0 to 31 are black at 1000 to 32000; the 33rd is white at position 0. Were the list
  // sorted before it is cut, white would come first and survive, so the black result proves that
  // the cut goes by document order.
  for (int i = 0; i < 33; ++i) xml += stop(i == 32 ? 0 : 1000 * (i + 1), i == 32 ? "FFFFFF" : "000000");
  xml += "</a:gsLst></a:gradFill>";
  const Gradient g = gradient_of(xml);
  ASSERT_EQ(g.stops.size(), 32u);
  for (const auto& s : g.stops) EXPECT_EQ(s.colour, "#000000");
}

TEST(GradientTexts, SvgAndCssStops) {
  Gradient g;
  // These stops are set directly and do not pass through paint_of. The third colour holds a quote
  // and markup that would break out of an attribute, and both texts must leave that stop out.
  g.stops = {{0.25, "#112233"}, {1, "rgba(0, 0, 0, 0.50)"}, {1, "red\"/><script>"}};
  // The ~ in the raw string's delimiter is needed because the text itself contains )" after the
  // rgba colour, which would end a plain raw string early.
  EXPECT_EQ(g.svg(), R"~(<stop offset="0.250" stop-color="#112233"/><stop offset="1.000" stop-color="rgba(0, 0, 0, 0.50)"/>)~");
  EXPECT_EQ(g.css(), (std::vector<std::string>{"#112233 25.0%", "rgba(0, 0, 0, 0.50) 100.0%"}));
}

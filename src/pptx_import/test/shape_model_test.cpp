// The shared helpers: target resolution, attribute lookup, escaping, empty paragraphs, number texts.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "quor/pptx_import/anim_names.h"
#include "quor/pptx_import/numbers.h"
#include "quor/pptx_import/shape_model.h"

using namespace quor::pptx_import;

// Empty and "." segments drop out, and ".." stops at the package root, so four of them from a
// folder two deep still give x.xml. A target starting with ppt/ or docProps/ is taken from the
// root even without a slash, while a leading slash alone does not make it absolute: "//slide2.xml"
// is still joined to the folder.
TEST(Resolve, Table) {
  struct Case {
    const char* folder;
    const char* target;
    const char* want;
  } cases[] = {
      {"ppt/slides", "../media/image1.png", "ppt/media/image1.png"},
      {"ppt/slides", "/ppt/media/a.png", "ppt/media/a.png"},
      {"ppt", "slides/./slide1.xml", "ppt/slides/slide1.xml"},
      {"ppt/slides", "../../../../x.xml", "x.xml"},
      {"ppt/slides", "docProps/app.xml", "docProps/app.xml"},
      {"", "a//b/./c", "a/b/c"},
      {"ppt/slides/", "//slide2.xml", "ppt/slides/slide2.xml"},
  };
  for (const auto& c : cases) EXPECT_EQ(resolve(c.folder, c.target), c.want) << c.folder << " + " << c.target;
}

TEST(Attr, LocalNamesRawValuesAndMalformedAttributes) {
  const std::string tag = R"(<p:blip r:embed="rId2" bad noval x='1' name="a&amp;b" embed="second">)";
  // Two attributes have the local name embed; the first in the tag wins.
  EXPECT_EQ(attr(tag, "embed"), "rId2");
  // The value comes back with its entities undecoded, so a caller that needs the text must decode
  // it.
  EXPECT_EQ(attr(tag, "name"), "a&amp;b");
  EXPECT_EQ(attr(tag, "x"), "1");
  EXPECT_EQ(attr(tag, "bad"), std::nullopt);
  EXPECT_EQ(attr(tag, "r:embed"), std::nullopt);  // compared by local name only
  EXPECT_EQ(attr(R"(<a:off x="5" y="6"/>)", "y"), "6");
  // A ">" inside quotes does not end the tag, so the attribute after it is still found.
  EXPECT_EQ(attr(R"(<a val=">" w="2">)", "w"), "2");
  // A byte that is not valid UTF-8 is replaced by U+FFFD, the three bytes expected here.
  EXPECT_EQ(attr("<a val=\"\xff\">", "val"), "\xef\xbf\xbd");
  EXPECT_EQ(attr(R"(<a val="unclosed>)", "val"), std::nullopt);
}

// Since the apostrophe stays as it is, escaped text belongs in attributes delimited by double
// quotes.
TEST(Escape, FourCharactersApostropheKept) {
  EXPECT_EQ(escape(R"(<a href="x">)"), "&lt;a href=&quot;x&quot;&gt;");
  EXPECT_EQ(escape("it's & more"), "it's &amp; more");
}

TEST(ParaIsEmpty, WhiteSpaceBreaksAndEquations) {
  EXPECT_TRUE(Para::is_empty({quor::pptx_import::Run{.text = " "}, quor::pptx_import::Run{.text = "\n"}}));
  EXPECT_TRUE(Para::is_empty({quor::pptx_import::Run{.text = "\xc2\xa0\xe3\x80\x80"}}));  // no-break and ideographic spaces
  EXPECT_TRUE(Para::is_empty({}));
  EXPECT_FALSE(Para::is_empty({quor::pptx_import::Run{.text = "[equation]", .math = "<m:oMath/>"}}));
  EXPECT_FALSE(Para::is_empty({quor::pptx_import::Run{.text = " x "}}));
}

// The empty text gives the 64-bit offset basis itself, and "a" tells FNV-1a from FNV-1, which
// multiplies before it mixes in the byte. Gradient and recolour filter ids are built from this
// hash, so another variant would change them.
TEST(Fnv64, KnownValues) {
  EXPECT_EQ(fnv64(""), "cbf29ce484222325");
  EXPECT_EQ(fnv64("a"), "af63dc4c8601ec8c");
}

TEST(Numbers, Texts) {
  EXPECT_EQ(fixed(7.5, 2), "7.50");
  EXPECT_EQ(fixed(2.0 / 3 * 10, 2), "6.67");
  // Values that are not finite are written as zero, since "nan" or "inf" would make a CSS
  // declaration or an SVG attribute invalid.
  EXPECT_EQ(fixed(std::nan(""), 2), "0.00");
  EXPECT_EQ(fixed(std::numeric_limits<double>::infinity(), 3), "0.000");
  EXPECT_EQ(plain(1524000), "1524000");
  EXPECT_EQ(plain(2.5), "2.5");
  EXPECT_EQ(plain(1e20), "100000000000000000000");
  // The shortest digits that read back as the same double, so no precision is lost; large values
  // are written out without an exponent.
  EXPECT_EQ(plain(0.1 + 0.2), "0.30000000000000004");
  // A whole number keeps one decimal, and the exponent form starts at 1e16 upwards and below 1e-4:
  // 1e15 and 0.0001 are still written in full.
  struct Case {
    double v;
    const char* want;
  } debug[] = {{90, "90.0"},    {0.5, "0.5"},      {0, "0.0"},      {1e-5, "1e-5"},   {1.5e-7, "1.5e-7"},
               {1e16, "1e16"},  {1.5e16, "1.5e16"}, {1e15, "1000000000000000.0"}, {0.0001, "0.0001"},
               {-270, "-270.0"}};
  for (const auto& c : debug) EXPECT_EQ(debug_number(c.v), c.want) << c.v;
}

TEST(Numbers, ParseAcceptsOnlyPlainDecimals) {
  // Surrounding spaces and one sign are accepted, and a digit may be missing on one side of the
  // point but not on both. An empty optional means the text is no number; 1e-400 is a number too
  // small for a double and gives 0.
  struct Case {
    const char* text;
    std::optional<double> want;
  } cases[] = {
      {"12", 12},       {" -3.5 ", -3.5}, {"+7", 7},       {".5", 0.5},      {"5.", 5},
      {"1e3", 1000},    {"2E-2", 0.02},   {"inf", {}},     {"nan", {}},      {"infinity", {}},
      {"0x10", {}},     {"w", {}},        {"", {}},        {"1.2.3", {}},    {"1e", {}},
      {"--1", {}},      {"1,5", {}},      {"1e-400", 0},   {"+", {}},        {"e5", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_number(c.text), c.want) << c.text;
  // A well-formed number too large for a double gives a signed infinity, unlike the word "inf",
  // which is refused. Callers therefore have to expect values that are not finite.
  EXPECT_EQ(parse_number("1e400"), std::numeric_limits<double>::infinity());
  EXPECT_EQ(parse_number("-99999999999999999999e300"), -std::numeric_limits<double>::infinity());
}

// This exact text goes into the hash behind a gradient's id, so a change in spacing, number form
// or field order changes the ids written to the slides.
TEST(DebugText, GradientHashingKey) {
  Gradient g;
  g.angle = 90;
  g.centre = {0.5, 0};
  g.stops = {{0, "#FF0000"}, {1, "a\"b"}};
  EXPECT_EQ(debug_text(g),
            R"(Some(Gradient { angle: 90.0, radial: None, centre: (0.5, 0.0), stops: [(0.0, "#FF0000"), (1.0, "a\"b")] }))");
  g.radial = true;
  g.stops.clear();
  EXPECT_EQ(debug_text(g), "Some(Gradient { angle: 90.0, radial: Some(true), centre: (0.5, 0.0), stops: [] })");
  EXPECT_EQ(debug_text(std::nullopt), "None");
}

TEST(GroupXfrm, MapsThroughChildSpace) {
  // The child space is 100 wide and the group 200, so x scales by 2: 1000 + (10 - 0) x 2 = 1020,
  // and the width 50 becomes 100. The child height of 0 cannot be divided by, so y is just moved:
  // 2000 + 10 = 2010.
  GroupXfrm g{.off_x = 1000, .off_y = 2000, .ext_cx = 200, .ext_cy = 100, .ch_off_x = 0, .ch_off_y = 0,
              .ch_ext_cx = 100, .ch_ext_cy = 0};
  double x = 10, y = 10, cx = 50, cy = 50;
  g.apply(x, y, cx, cy);
  EXPECT_DOUBLE_EQ(x, 1020);
  EXPECT_DOUBLE_EQ(y, 2010);  // child extent 0: scale 1
  EXPECT_DOUBLE_EQ(cx, 100);
  EXPECT_DOUBLE_EQ(cy, 50);
}

// Names are trimmed and lowercased before the lookup, and "slide-in" is an alias for a library
// effect with another name.
TEST(ResolveEffect, LibraryNamesOnly) {
  EXPECT_EQ(resolve_effect(" Rise "), "rise");
  EXPECT_EQ(resolve_effect("slide-in"), "fly-in-left");
  EXPECT_EQ(resolve_effect("PULSE"), "pulse");
  EXPECT_EQ(resolve_effect("fade"), std::nullopt);  // a transition, not an element effect
  // An effect can be in the library without being an entrance: pulse resolves above, yet is not
  // one.
  EXPECT_TRUE(is_entrance_effect("stretch"));
  EXPECT_FALSE(is_entrance_effect("pulse"));
}

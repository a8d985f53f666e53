// Custom geometry: reading paths into box fractions, the limits, arcs, and path data texts.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "quor/pptx_import/custom_outlines.h"

using namespace quor::pptx_import;

namespace {

std::string geom(const std::string& paths) { return "<a:custGeom><a:avLst/><a:pathLst>" + paths + "</a:pathLst></a:custGeom>"; }

std::string pt(const std::string& x, const std::string& y) { return "<a:pt x=\"" + x + "\" y=\"" + y + "\"/>"; }

std::string move(const std::string& x, const std::string& y) { return "<a:moveTo>" + pt(x, y) + "</a:moveTo>"; }
std::string ln(const std::string& x, const std::string& y) { return "<a:lnTo>" + pt(x, y) + "</a:lnTo>"; }

const std::string kBox = "<a:path w=\"100\" h=\"50\">" + move("0", "0") + ln("100", "0") + ln("100", "50") +
                         "<a:close/></a:path>";

}  // namespace

TEST(CustGeomPath, DrawsFractionsAtAnySize) {
  const auto o = cust_geom_path(geom(kBox), 914400, 914400);
  ASSERT_TRUE(o) << o.error();
  EXPECT_EQ(o->d(200, 100), "M0.00 0.00 L200.00 0.00 L200.00 100.00 Z");
  EXPECT_TRUE(o->fill);
  EXPECT_TRUE(o->stroke);
  // Without w and h the path box is the shape's own size.
  const auto own = cust_geom_path(geom("<a:path>" + move("0", "0") + ln("50", "25") + "</a:path>"), 100, 50);
  ASSERT_TRUE(own);
  EXPECT_EQ(own->d(10, 10), "M0.00 0.00 L5.00 5.00");
  const auto flags =
      cust_geom_path(geom("<a:path w=\"10\" h=\"10\" fill=\"none\" stroke=\"0\">" + move("0", "0") + ln("10", "10") +
                          "</a:path><a:path w=\"10\" h=\"10\" fill=\"none\" stroke=\"false\">" + move("0", "0") +
                          ln("1", "1") + "</a:path>"),
                     1, 1);
  ASSERT_TRUE(flags);
  EXPECT_FALSE(flags->fill);
  EXPECT_FALSE(flags->stroke);
  const auto curves = cust_geom_path(
      geom("<a:path w=\"10\" h=\"10\">" + move("0", "0") + "<a:quadBezTo>" + pt("5", "10") + pt("10", "0") +
           "</a:quadBezTo><a:cubicBezTo>" + pt("1", "1") + pt("2", "2") + pt("3", "3") + "</a:cubicBezTo></a:path>"),
      1, 1);
  ASSERT_TRUE(curves);
  EXPECT_EQ(curves->d(10, 10), "M0.00 0.00 Q5.00 10.00 10.00 0.00 C1.00 1.00 2.00 2.00 3.00 3.00");
}

TEST(CustGeomPath, Refusals) {
  struct Case {
    std::string xml;
    std::string_view reason;
  } cases[] = {
      {geom("<a:path w=\"100\" h=\"50\">" + move("w", "0") + ln("1", "1") + "</a:path>"), kFormulaOutline},
      {geom("<a:path w=\"100\" h=\"50\">" + move("0", "0") + "<a:lnTo><a:pt x=\"1\"/></a:lnTo></a:path>"),
       kFormulaOutline},
      {geom("<a:path w=\"wd2\" h=\"50\">" + move("0", "0") + ln("1", "1") + "</a:path>"), kFormulaOutline},
      {geom("<a:path w=\"100\" h=\"50\">" + move("0", "0") + ln("inf", "1") + "</a:path>"), kFormulaOutline},
      {geom("<a:path w=\"100\" h=\"50\">" + move("0", "0") + ln("nan", "1") + "</a:path>"), kFormulaOutline},
      {geom("<a:path w=\"100\" h=\"50\">" + move("0", "0") + ln("1e20", "1") + "</a:path>"), kUndrawableOutline},
      {geom("<a:path w=\"100\" h=\"50\">" + move("0", "0") + ln("1200", "1") + "</a:path>"), kUndrawableOutline},
      {geom("<a:path w=\"100\" h=\"50\">" + move("0", "0") + "<a:lnTo>" + pt("1", "1") + pt("2", "2") +
            "</a:lnTo></a:path>"),
       kUndrawableOutline},
      {geom("<a:path w=\"100\" h=\"50\">" + move("0", "0") + "<a:close/></a:path>"), kUndrawableOutline},
      {geom("<a:path w=\"10\" h=\"10\" fill=\"none\">" + move("0", "0") + ln("1", "1") + "</a:path><a:path w=\"10\" h=\"10\">" +
            move("0", "0") + ln("1", "1") + "</a:path>"),
       kUndrawableOutline},
      {geom("<a:path w=\"-10\" h=\"10\">" + move("0", "0") + ln("1", "1") + "</a:path>"), kUndrawableOutline},
      {geom(""), kUndrawableOutline},
      {"<a:custGeom><a:pathLst><a:path>", kUndrawableOutline},
      {geom("<a:path w=\"100\" h=\"50\">" + move("0", "0") + ln("1", "1") + "</a:path>"), {}},  // shape size 0 is fine: w, h given
  };
  for (const auto& c : cases) {
    const auto o = cust_geom_path(c.xml, 0, 0);
    if (c.reason.empty()) {
      EXPECT_TRUE(o) << c.xml;
      continue;
    }
    ASSERT_FALSE(o) << c.xml;
    EXPECT_EQ(o.error(), c.reason) << c.xml;
  }
  // A point at exactly -10 widths is inside the limit; 12 widths is not.
  EXPECT_TRUE(cust_geom_path(geom("<a:path w=\"100\" h=\"50\">" + move("-1000", "0") + ln("1", "1") + "</a:path>"), 1, 1));
  // Without w the shape width is the box, so a shape of width 0 cannot be drawn.
  EXPECT_FALSE(cust_geom_path(geom("<a:path>" + move("0", "0") + ln("1", "1") + "</a:path>"), 0, 0));
}

TEST(CustGeomPath, FlatStrokes) {
  // A stroke drawn level (or upright) has a path box, and a shape, of no height (or width): its points lie
  // on that edge. A point off the flat side, or a box flat both ways, has nothing to be drawn in.
  struct Case {
    std::string path;
    double cx, cy;
    std::optional<std::string> d;  // at 10 x 10; none: refused
  } cases[] = {
      {"<a:path fill=\"none\" w=\"221\" h=\"0\">" + move("0", "0") + "<a:cubicBezTo>" + pt("74", "0") + pt("147", "0") +
           pt("221", "0") + "</a:cubicBezTo></a:path>",
       79560, 0, "M0.00 0.00 C3.35 0.00 6.65 0.00 10.00 0.00"},
      {"<a:path fill=\"none\" w=\"0\" h=\"220\">" + move("0", "0") + ln("0", "220") + "</a:path>", 0, 79200,
       "M0.00 0.00 L0.00 10.00"},
      {"<a:path w=\"100\" h=\"0\">" + move("0", "0") + ln("100", "0") + "</a:path>", 5000, 3000, "M0.00 0.00 L10.00 0.00"},
      {"<a:path w=\"221\" h=\"0\">" + move("0", "0") + ln("221", "3") + "</a:path>", 79560, 0, std::nullopt},
      {"<a:path w=\"0\" h=\"0\">" + move("0", "0") + ln("0", "0") + "</a:path>", 0, 0, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto o = cust_geom_path(geom(c.path), c.cx, c.cy);
    if (!c.d) {
      ASSERT_FALSE(o) << c.path;
      EXPECT_EQ(o.error(), kUndrawableOutline) << c.path;
      continue;
    }
    ASSERT_TRUE(o) << c.path << ": " << o.error();
    EXPECT_EQ(o->d(10, 10), *c.d) << c.path;
  }
}

TEST(CustGeomPath, CommandLimit) {
  auto many = [](int n) {
    std::string p = "<a:path w=\"10\" h=\"10\">" + move("0", "0");
    for (int i = 1; i < n; ++i) p += ln("1", "1");
    return geom(p + "</a:path>");
  };
  EXPECT_TRUE(cust_geom_path(many(4000), 1, 1));
  const auto o = cust_geom_path(many(4001), 1, 1);
  ASSERT_FALSE(o);
  EXPECT_EQ(o.error(), kUndrawableOutline);
}

TEST(CustGeomPath, ArcsBecomeCubics) {
  auto arc = [](const std::string& sw, const std::string& wr = "50") {
    return geom("<a:path w=\"100\" h=\"100\">" + move("100", "50") + "<a:arcTo wR=\"" + wr + "\" hR=\"50\" stAng=\"0\" swAng=\"" +
                sw + "\"/>" + ln("0", "0") + "</a:path>");
  };
  const auto quarter = cust_geom_path(arc("5400000"), 1, 1);
  ASSERT_TRUE(quarter);
  ASSERT_EQ(quarter->commands.size(), 3u);
  EXPECT_EQ(quarter->commands[1].letter, 'C');
  // The quarter circle from (100, 50) around (50, 50) ends at the bottom, (50, 100).
  EXPECT_EQ(quarter->d(100, 100), "M100.00 50.00 C100.00 77.61 77.61 100.00 50.00 100.00 L0.00 0.00");
  const auto full = cust_geom_path(arc("21600000"), 1, 1);
  ASSERT_TRUE(full);
  EXPECT_EQ(full->commands.size(), 6u);  // M, four C, L
  const auto none = cust_geom_path(arc("5400000", "0"), 1, 1);
  ASSERT_TRUE(none);
  EXPECT_EQ(none->d(100, 100), "M100.00 50.00 L0.00 0.00");
  const auto formula = cust_geom_path(arc("swAng"), 1, 1);
  EXPECT_EQ(formula.error(), kFormulaOutline);
}

TEST(ArcAsCubics, SweepDirectionAndDegenerateInput) {
  EXPECT_TRUE(arc_as_cubics(0, 0, 10, 10, 0, 0).empty());
  EXPECT_TRUE(arc_as_cubics(0, 0, -1, 10, 0, 90).empty());
  const auto back = arc_as_cubics(10, 0, 10, 10, 0, -90);
  ASSERT_EQ(back.size(), 1u);
  EXPECT_NEAR(back[0][4], 0, 1e-9);
  EXPECT_NEAR(back[0][5], -10, 1e-9);
  EXPECT_EQ(arc_as_cubics(10, 0, 10, 10, 0, 720).size(), 4u);
  EXPECT_EQ(arc_as_cubics(10, 0, 10, 10, 0, 180).size(), 2u);
}

TEST(PresetPath, ClosedPolygonText) {
  EXPECT_EQ(preset_path({{50, 0}, {100, 25}, {50, 50}, {0, 25}}), "M50.00 0.00 L100.00 25.00 L50.00 50.00 L0.00 25.00 Z");
}

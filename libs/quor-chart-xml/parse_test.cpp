// The chart part reader: chart types, series, points and their limits, look, axes, titles and layout.
#include <gtest/gtest.h>

#include "quor/chart-xml/chart.h"
#include "test_support/chart_xml.h"

namespace {

using chart_test::axes;
using chart_test::bar_chart;
using chart_test::chart_of;
using chart_test::num_cache;
using chart_test::part;
using chart_test::ser;
using quor::chart_xml::Chart;
using quor::chart_xml::Modifiers;
using quor::chart_xml::parse;

// The resolver echoes its input as "name:value" and drops the modifiers, so tests that don't look
// at colour need no theme. SeriesColourLineAndMarkers passes its own resolver because it checks
// the calls themselves.
std::optional<Chart> read(const std::string& xml) {
  return parse(xml, [](std::string_view name, std::string_view value, const Modifiers&) {
    return std::optional<std::string>(std::string(name) + ":" + std::string(value));
  });
}

// A series with one point per index 0..n-1 given as raw "v" texts.
std::string values_ser(const std::vector<std::optional<std::string>>& v) { return ser("S", {}, v); }

// Each plot is wrapped into a whole part and read. An empty kind means that parse gives no chart
// at all, as for a radar chart, which is not a kind the reader takes, or a line chart without
// series.
TEST(Parse, ChartKinds) {
  struct Case {
    std::string plot;
    std::optional<std::string> kind;  // none: no chart
  } cases[] = {
      {bar_chart(values_ser({"1"})), "column"},
      {bar_chart(values_ser({"1"}), "bar"), "bar"},
      {"<c:bar3DChart><c:barDir val=\"bar\"/>" + values_ser({"1"}) + "</c:bar3DChart>", "bar"},
      {chart_of("lineChart", values_ser({"1"})), "line"},
      {chart_of("area3DChart", values_ser({"1"})), "area"},
      {chart_of("pie3DChart", values_ser({"1"})), "pie"},
      {chart_of("doughnutChart", values_ser({"1"})), "donut"},
      {chart_of("scatterChart", values_ser({"1"})), "scatter"},
      // A combination chart: the first type wins, and a later horizontal bar group changes nothing.
      {chart_of("lineChart", values_ser({"1"})) + bar_chart(values_ser({"2"}), "bar"), "line"},
      {bar_chart(values_ser({"1"})) + "<c:barChart><c:barDir val=\"bar\"/>" + values_ser({"2"}) + "</c:barChart>",
       "column"},
      {chart_of("radarChart", values_ser({"1"})), std::nullopt},
      {chart_of("lineChart", ""), std::nullopt},
      // No number at all: kept only when the values come from a formula.
      {chart_of("lineChart", values_ser({"x", ""})), "line"},
      {chart_of("lineChart", "<c:ser><c:val><c:numLit><c:pt idx=\"0\"><c:v>x</c:v></c:pt></c:numLit></c:val></c:ser>"),
       std::nullopt},
  };
  for (const auto& c : cases) {
    auto chart = read(part(c.plot));
    // This has to be a fatal check: past it, a chart that was read implies an expected kind, so
    // dereferencing c.kind below is valid.
    ASSERT_EQ(chart.has_value(), c.kind.has_value()) << c.plot;
    if (chart) {
      EXPECT_EQ(chart->kind, *c.kind);
    }
  }
}

// A default number is the series' place among the kept ones, named ones included. The first
// unnamed series follows two named ones and becomes "Series 3"; the discarded one uses up no
// number, so the next is "Series 4" and not "Series 5".
TEST(Parse, SeriesNamesAndDefaultNumbers) {
  const std::string literal =
      "<c:ser><c:tx><c:v>  Literal name </c:v></c:tx><c:val>" + num_cache({"1"}) + "</c:val></c:ser>";
  // Its only value is no number and no formula stands beside it, so the whole series is dropped.
  const std::string discarded = "<c:ser><c:val>" + num_cache({"x"}) + "</c:val></c:ser>";
  const std::string unnamed = "<c:ser><c:val>" + num_cache({"2"}) + "</c:val></c:ser>";
  // A formula without any cached value is enough to keep a series; its value list is then empty,
  // which the last check of this test confirms.
  const std::string formula_only =
      "<c:ser><c:val><c:numRef><c:f>Sheet1!$C$2</c:f></c:numRef></c:val></c:ser>";
  auto chart = read(part(chart_of("lineChart", ser(" Cached ", {}, {"1"}) + literal + unnamed + discarded +
                                                   unnamed + formula_only)));
  ASSERT_TRUE(chart);
  std::vector<std::string> names;
  for (const auto& s : chart->series) names.push_back(s.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Cached", "Literal name", "Series 3", "Series 4", "Series 5"}));
  EXPECT_TRUE(chart->series.back().values.empty());
}

// The index decides a point's slot, not its place in the XML: 3 comes before 0 here. A leading
// plus is accepted, while a negative, non-numeric or absent index drops the point. The list is as
// long as the highest index plus one, so "+5" gives six slots, with 1, 2 and 4 left empty.
TEST(Parse, PointsByIndexWithGaps) {
  const std::string pts =
      "<c:ser><c:val><c:numLit><c:pt idx=\"3\"><c:v>4</c:v></c:pt><c:pt idx=\"0\"><c:v> 1.5 </c:v></c:pt>"
      "<c:pt idx=\"+5\"><c:v>1e2</c:v></c:pt><c:pt idx=\"-1\"><c:v>9</c:v></c:pt>"
      "<c:pt idx=\"x\"><c:v>9</c:v></c:pt><c:pt><c:v>9</c:v></c:pt></c:numLit></c:val></c:ser>";
  auto chart = read(part(chart_of("lineChart", pts)));
  ASSERT_TRUE(chart);
  const auto& v = chart->series[0].values;
  // The size must hold before the slots are read, since indexing past the end of the vector is
  // undefined.
  ASSERT_EQ(v.size(), 6u);
  EXPECT_EQ(v[0], 1.5);
  EXPECT_FALSE(v[1]);
  EXPECT_FALSE(v[2]);
  EXPECT_EQ(v[3], 4.0);
  EXPECT_FALSE(v[4]);
  EXPECT_EQ(v[5], 100.0);
}

// The text under test is always the second point, after a plain 1. Surrounding forms such as "5.",
// ".5" and "+2" are numbers, but a thousands separator, a hex prefix, a percent sign or an
// unfinished exponent makes the whole text a gap, not a shorter number.
TEST(Parse, NumbersThatAreGaps) {
  // Only whole decimal numbers count; non-finite ones are gaps as well, so that they never reach the value
  // range, the CSV or a coordinate.
  struct Case {
    const char* text;
    std::optional<double> want;
  } cases[] = {
      {"12", 12},       {"-3.5", -3.5},    {"+2", 2},       {"5.", 5},       {".5", 0.5},
      {"1E3", 1000},    {"2e-2", 0.02},    {"1,234", {}},   {"", {}},        {" ", {}},
      {"1 000", {}},    {"0x10", {}},      {"1e", {}},      {"e5", {}},      {"--1", {}},
      {"inf", {}},      {"-Infinity", {}}, {"NaN", {}},     {"1e999", {}},   {"-1e400", {}},
      {"12%", {}},
  };
  for (const auto& c : cases) {
    auto chart = read(part(chart_of("lineChart", values_ser({"1", std::string(c.text)}))));
    ASSERT_TRUE(chart) << c.text;
    // A gap still takes up its slot: a bad text must not shorten the list, or later points would
    // move to the wrong category.
    ASSERT_EQ(chart->series[0].values.size(), 2u) << c.text;
    // Both sides are optionals, so an empty one matches only a gap; a wrongly read 0 would fail.
    EXPECT_EQ(chart->series[0].values[1], c.want) << c.text;
  }
}

// One list may have at most 1048576 slots, so 1048575 is the last index accepted. The limit goes
// by index and not by the number of points, because a single point at a high index already needs
// every slot before it.
TEST(Parse, PointLimits) {
  auto pt_series = [](const std::string& idx) {
    return "<c:ser><c:val><c:numLit><c:pt idx=\"" + idx + "\"><c:v>1</c:v></c:pt></c:numLit></c:val></c:ser>";
  };
  EXPECT_FALSE(read(part(chart_of("lineChart", pt_series("1048576")))));
  // This index does not fit in 64 bits either; it must not wrap round to a small, acceptable one.
  EXPECT_FALSE(read(part(chart_of("lineChart", pt_series("99999999999999999999999")))));
  auto last = read(part(chart_of("lineChart", pt_series("1048575"))));
  ASSERT_TRUE(last);
  EXPECT_EQ(last->series[0].values.size(), 1048576u);

  // Four full-length lists use exactly the slot budget; a fifth passes it.
  std::string four;
  // Four lists of 1048576 slots make 4194304, which is still accepted. One more series with a
  // single point is refused as a whole; the four that fit are not returned on their own.
  for (int i = 0; i < 4; ++i) four += pt_series("1048575");
  EXPECT_TRUE(read(part(chart_of("lineChart", four))));
  EXPECT_FALSE(read(part(chart_of("lineChart", four + "<c:ser><c:val><c:numLit><c:pt idx=\"0\"><c:v>1</c:v>"
                                                      "</c:pt></c:numLit></c:val></c:ser>"))));
  // Category lists count too.
  std::string cats = "<c:ser><c:cat><c:strLit><c:pt idx=\"1048575\"><c:v>a</c:v></c:pt></c:strLit></c:cat>"
                     "<c:val><c:numLit><c:pt idx=\"0\"><c:v>1</c:v></c:pt></c:numLit></c:val></c:ser>";
  EXPECT_FALSE(read(part(chart_of("lineChart", four + cats))));
}

TEST(Parse, TableOfManyShortSeriesOverOneLongIsRefused) {
  // Few slots, but the CSV and series JSON would hold rows × series cells.
  std::string s = "<c:ser><c:val><c:numLit><c:pt idx=\"1048575\"><c:v>1</c:v></c:pt></c:numLit></c:val></c:ser>";
  // One long list and sixteen single points need only 1048592 slots, well inside what PointLimits
  // accepts. As a table, though, they make 1048576 rows by 17 series, or 17825792 cells, so the
  // limit has to look at the product too.
  for (int i = 0; i < 16; ++i) s += values_ser({"1"});
  EXPECT_FALSE(read(part(chart_of("lineChart", s))));
}

// A number cache gives three things: the raw texts, the parsed numbers and the format code. The
// texts stay as stored, "45292" and not a date, so applying the format is left to whoever draws
// the labels.
TEST(Parse, CategoriesFromNumberAndStringCaches) {
  const std::string dates = "<c:ser><c:cat><c:numRef><c:f>A</c:f>" + num_cache({"45292", "45323"}, "m/d/yyyy") +
                            "</c:numRef></c:cat><c:val>" + num_cache({"1", "2"}) + "</c:val></c:ser>";
  auto chart = read(part(chart_of("lineChart", dates + ser("T", {"North", "12"}, {"3", "4", "5"}))));
  ASSERT_TRUE(chart);
  const auto& d = chart->series[0];
  EXPECT_EQ(d.categories, (std::vector<std::string>{"45292", "45323"}));
  EXPECT_EQ(d.category_numbers, (std::vector<std::optional<double>>{45292, 45323}));
  EXPECT_EQ(d.category_format, "m/d/yyyy");
  const auto& t = chart->series[1];
  EXPECT_EQ(t.categories, (std::vector<std::string>{"North", "12"}));
  // The entry "12" looks like a number but comes from a string list, so it gets no number. Both
  // slots exist all the same, which keeps this list in step with the categories.
  EXPECT_EQ(t.category_numbers, (std::vector<std::optional<double>>{std::nullopt, std::nullopt}));
  EXPECT_FALSE(t.category_format);
  // Three values stand over two categories; the value list is not cut to the shorter one.
  EXPECT_EQ(t.values.size(), 3u);
}

TEST(Parse, TruncatedPartKeepsFinishedSeries) {
  const std::string xml = part(chart_of("lineChart", ser("A", {}, {"1"}) + ser("B", {}, {"2"}) + ser("C", {}, {"3"})));
  // The search for the formula starts at C's name, so the cut lands inside the third series and
  // not in an earlier one. C has no end tag then and is left out, while A and B stay.
  auto cut = xml.substr(0, xml.find("Sheet1!$B$2", xml.find(">C<")));
  auto chart = read(cut);
  ASSERT_TRUE(chart);
  ASSERT_EQ(chart->series.size(), 2u);
  EXPECT_EQ(chart->series[1].name, "B");
  // Garbage after the second series ends the reading the same way.
  auto broken = read(xml.substr(0, xml.find(">C<")) + "<<<");
  ASSERT_TRUE(broken);
  EXPECT_EQ(broken->series.size(), 2u);
}

// Several colours, widths and empty fills are nested in one series, and only those that belong to
// the series itself may count. The resolver records each call, so a lookup for the line, the
// marker or the single point would show up as an extra entry.
TEST(Parse, SeriesColourLineAndMarkers) {
  std::vector<std::pair<std::string, Modifiers>> calls;
  auto resolver = [&](std::string_view name, std::string_view value, const Modifiers& mods) {
    calls.emplace_back(std::string(name) + ":" + std::string(value), mods);
    return std::optional<std::string>("#123456");
  };
  const std::string look =
      "<c:spPr><a:solidFill><a:schemeClr val=\"accent2\"><a:lumMod val=\"75000\"/><a:satMod val=\"1\"/>"
      "<a:lumOff val=\"x\"/><a:lumOff val=\"25000\"/></a:schemeClr></a:solidFill>"
      "<a:ln w=\"38100\"><a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill></a:ln></c:spPr>"
      "<c:marker><c:symbol val=\"none\"/><c:spPr><a:solidFill><a:srgbClr val=\"00FF00\"/></a:solidFill>"
      "<a:ln w=\"1\"><a:noFill/></a:ln></c:spPr></c:marker>"
      "<c:dPt><c:idx val=\"0\"/><c:spPr><a:solidFill><a:srgbClr val=\"0000FF\"/></a:solidFill>"
      "<a:ln><a:noFill/></a:ln></c:spPr></c:dPt>";
  auto chart = parse(part(chart_of("lineChart", ser("A", {}, {"1"}, look))), resolver);
  ASSERT_TRUE(chart);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].first, "schemeClr:accent2");
  // Modifier values are in thousandths of a percent, so 75000 becomes 0.75. The satMod entry and
  // the lumOff with an unreadable value are left out, and the valid lumOff after it still counts.
  EXPECT_EQ(calls[0].second, (Modifiers{{"lumMod", 0.75}, {"lumOff", 0.25}}));
  const auto& s = chart->series[0];
  EXPECT_EQ(s.colour, "#123456");
  // Line widths are stored in EMU, 12700 to the point: 38100 / 12700 = 3. The marker's own width
  // of 1 must not replace it.
  EXPECT_EQ(s.line_width, 3.0);
  // The marker and the single point both have a line without fill; neither may switch off the line
  // of the series.
  EXPECT_FALSE(s.no_line);
  EXPECT_TRUE(s.no_markers);

  // The resolver holds this vector by reference, so the calls of the first parse have to go before
  // the second one is counted.
  calls.clear();
  const std::string sys = "<c:spPr><a:solidFill><a:sysClr val=\"windowText\" lastClr=\"000000\"/></a:solidFill>"
                          "<a:ln w=\"bad\"><a:noFill/></a:ln></c:spPr>";
  chart = parse(part(chart_of("lineChart", ser("A", {}, {"1"}, sys))), resolver);
  ASSERT_TRUE(chart);
  ASSERT_EQ(calls.size(), 1u);
  // For a system colour the resolver gets the stored lastClr value, not the name "windowText", so
  // it needs no table of system colours.
  EXPECT_EQ(calls[0].first, "sysClr:000000");
  EXPECT_FALSE(chart->series[0].line_width);
  EXPECT_TRUE(chart->series[0].no_line);
}

TEST(Parse, AxesTitlesAndSizes) {
  // Text runs are joined after their references are decoded, and paragraphs are joined with
  // nothing between them: "Sales ", "& costs" and "AB" give "Sales & costsAB". Sizes are in
  // hundredths of a point, so 1800 becomes 18.
  const std::string title =
      "<c:title><c:tx><c:rich><a:bodyPr/><a:p><a:pPr><a:defRPr sz=\"1800\"/></a:pPr><a:r><a:t>Sales </a:t></a:r>"
      "<a:r><a:t>&amp; costs</a:t></a:r></a:p><a:p><a:r><a:t>&#x41;&#66;</a:t></a:r></a:p></c:rich></c:tx></c:title>";
  // The title has a text size of its own, 2400, ahead of the axis' 900. Only the latter is the
  // label size, hence the expected 9 and not 24.
  const std::string cat_title = "<c:title><c:tx><c:rich><a:p><a:r><a:t>Month</a:t></a:r></a:p></c:rich></c:tx>"
                                "<c:txPr><a:p><a:pPr><a:defRPr sz=\"2400\"/></a:pPr></a:p></c:txPr></c:title>"
                                "<c:numFmt formatCode=\"mmm\" sourceLinked=\"1\"/>"
                                "<c:txPr><a:p><a:pPr><a:defRPr sz=\"900\"/></a:pPr></a:p></c:txPr>";
  const std::string val_scaling =
      "<c:catAx><c:axId val=\"1\"/><c:scaling><c:min val=\"2\"/></c:scaling><c:axPos val=\"b\"/>" + cat_title +
      "</c:catAx><c:valAx><c:axId val=\"2\"/><c:scaling><c:max val=\"50\"/><c:min val=\"-5\"/></c:scaling>"
      "<c:axPos val=\"l\"/><c:title><c:tx><c:rich><a:p><a:r><a:t>Euro</a:t></a:r></a:p></c:rich></c:tx></c:title>"
      "<c:numFmt formatCode=\"0%\"/></c:valAx>"
      // The secondary axis of a combination chart changes nothing.
      "<c:valAx><c:axId val=\"9\"/><c:scaling><c:max val=\"7\"/></c:scaling><c:axPos val=\"r\"/>"
      "<c:title><c:tx><c:rich><a:p><a:r><a:t>Other</a:t></a:r></a:p></c:rich></c:tx></c:title></c:valAx>";
  // This second group shares the category axis but names axis 9 for its values. That is the
  // secondary axis whose maximum of 7 and title "Other" must not reach the chart.
  const std::string line =
      "<c:lineChart>" + ser("B", {}, {"2"}) + "<c:axId val=\"1\"/><c:axId val=\"9\"/></c:lineChart>";
  auto chart = read(part(bar_chart(ser("A", {"x"}, {"1"})) + line + val_scaling, title));
  ASSERT_TRUE(chart);
  EXPECT_EQ(chart->kind, "column");
  EXPECT_EQ(chart->title, "Sales & costsAB");
  EXPECT_EQ(chart->title_size, 18.0);
  EXPECT_EQ(chart->axis_label_size, 9.0);
  EXPECT_EQ(chart->category_title, "Month");
  EXPECT_EQ(chart->category_min, 2.0);
  // The category axis gives a minimum only; the value axis' maximum of 50 must not leak into it.
  EXPECT_FALSE(chart->category_max);
  EXPECT_EQ(chart->category_format, "mmm");
  EXPECT_EQ(chart->value_title, "Euro");
  EXPECT_EQ(chart->value_min, -5.0);
  EXPECT_EQ(chart->value_max, 50.0);
}

// With horizontal bars the category axis stands on the left and the value axis at the bottom. The
// title and the limit must follow the role of each axis and not its position.
TEST(Parse, HorizontalBarsCarryCategoriesOnTheVerticalAxis) {
  const std::string ax =
      "<c:catAx><c:axId val=\"1\"/><c:axPos val=\"l\"/><c:title><c:tx><c:rich><a:p><a:r><a:t>Region</a:t>"
      "</a:r></a:p></c:rich></c:tx></c:title></c:catAx><c:valAx><c:axId val=\"2\"/><c:scaling><c:max val=\"9\"/>"
      "</c:scaling><c:axPos val=\"b\"/></c:valAx>";
  auto chart = read(part(bar_chart(ser("A", {"x"}, {"1"}), "bar") + ax));
  ASSERT_TRUE(chart);
  EXPECT_EQ(chart->kind, "bar");
  EXPECT_EQ(chart->category_title, "Region");
  EXPECT_EQ(chart->value_max, 9.0);
}

TEST(Parse, PlotAreaManualLayout) {
  // Only the width varies; the other three fractions stay valid, so a dropped layout below can be
  // put down to the width alone.
  auto layout_of = [](const std::string& w) {
    return "<c:layout><c:manualLayout><c:layoutTarget val=\"inner\"/><c:xMode val=\"edge\"/>"
           "<c:x val=\"0.1\"/><c:y val=\"0.2\"/><c:w val=\"" + w + "\"/><c:h val=\"0.5\"/></c:manualLayout></c:layout>";
  };
  // A data label's own manual layout inside the series leaves the plot area's alone.
  const std::string dlbl = "<c:dLbls><c:dLbl><c:idx val=\"0\"/><c:layout><c:manualLayout><c:x val=\"-0.3\"/>"
                           "<c:y val=\"0.4\"/></c:manualLayout></c:layout></c:dLbl></c:dLbls>";
  auto chart = read(part(layout_of("0.6") + chart_of("lineChart", ser("A", {}, {"1"}, dlbl)) + axes()));
  ASSERT_TRUE(chart);
  ASSERT_TRUE(chart->layout);
  EXPECT_EQ(chart->layout->x, 0.1);
  EXPECT_EQ(chart->layout->y, 0.2);
  EXPECT_EQ(chart->layout->w, 0.6);
  EXPECT_EQ(chart->layout->h, 0.5);
  // One unusable width drops the whole layout, but the chart itself is still read and can be
  // placed automatically.
  for (const char* w : {"0", "-1", "inf"}) {
    auto dropped = read(part(layout_of(w) + chart_of("lineChart", ser("A", {}, {"1"})) + axes()));
    ASSERT_TRUE(dropped);
    EXPECT_FALSE(dropped->layout) << w;
  }
}

// Scatter charts have no categories: the X values go into the category fields, with their format
// code, and the Y values into the usual value list.
TEST(Parse, ScatterStyleAndXValues) {
  const std::string s = "<c:ser><c:xVal><c:numLit><c:formatCode>0.0</c:formatCode><c:pt idx=\"0\"><c:v>1.5</c:v>"
                        "</c:pt></c:numLit></c:xVal><c:yVal>" + num_cache({"3"}) + "</c:yVal></c:ser>";
  auto chart = read(part("<c:scatterChart><c:scatterStyle val=\"lineMarker\"/>" + s + "</c:scatterChart>"));
  ASSERT_TRUE(chart);
  EXPECT_EQ(chart->scatter_style, "lineMarker");
  EXPECT_EQ(chart->series[0].category_numbers, (std::vector<std::optional<double>>{1.5}));
  EXPECT_EQ(chart->series[0].category_format, "0.0");
  EXPECT_EQ(chart->series[0].values, (std::vector<std::optional<double>>{3}));
}

TEST(Parse, NestingBeyondTheReaderLimitEndsReading) {
  std::string deep;
  // The tags are opened and not closed, so the depth grows with each one. The series before them
  // is already complete and must survive the stop.
  for (int i = 0; i < 5000; ++i) deep += "<a:x>";
  auto chart = read(part(chart_of("lineChart", ser("A", {}, {"1"})) + deep));
  ASSERT_TRUE(chart);
  EXPECT_EQ(chart->series.size(), 1u);
}

// The result follows the accent number and not the order of the input. The absent accent3 leaves
// no hole, so accent4 comes third, and names outside the accents, such as dk1 and accent7, are
// passed over.
TEST(Accents, PresentEntriesInOrder) {
  EXPECT_EQ(quor::chart_xml::accents({{"accent4", "#444444"}, {"accent1", "#111111"}, {"accent2", "#222222"},
                                     {"dk1", "#000000"}, {"accent7", "#777777"}}),
            (std::vector<std::string>{"#111111", "#222222", "#444444"}));
}

}  // namespace

// The SVG drawing: value ranges and ticks, layout numbers, pies, line runs, scatter looks, legend, and
// drawings that stay well-formed with finite coordinates whatever the part says.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>

#include "quor/chart-xml/svg.h"
#include "test_support/svg_probe.h"

namespace {

using namespace quor::chart_xml;
using chart_test::read_svg;
using Values = std::vector<std::optional<double>>;

Series series(const std::string& name, Values values, std::vector<std::string> categories = {}) {
  Series s;
  s.name = name;
  s.values = std::move(values);
  s.categories = std::move(categories);
  s.category_numbers.resize(s.categories.size());
  return s;
}

Chart chart(const std::string& kind, std::vector<Series> list) {
  Chart c;
  c.kind = kind;
  c.series = std::move(list);
  return c;
}

chart_test::Svg draw(const Chart& c, double w = 400, double h = 300, const std::vector<std::string>& accents = {}) {
  std::string text = svg(c, accents, w, h);
  EXPECT_EQ(text.find('\n'), std::string::npos);
  auto out = read_svg(text);
  EXPECT_EQ(out.error, "") << text;
  // Every number written is finite.
  EXPECT_FALSE(std::regex_search(text, std::regex("nan|inf", std::regex::icase))) << text;
  return out;
}

TEST(Svg, ValueTicks) {
  struct Case {
    Values values;
    std::optional<double> min, max;
    std::vector<std::string> ticks;
  } cases[] = {
      // As office programs draw an axis the part leaves open: from zero, a twentieth of the span past the data,
      // the finest step of 1, 2 or 5 that cuts it into ten parts at most.
      {{25, 15, 40, 20}, {}, {}, {"0", "5", "10", "15", "20", "25", "30", "35", "40", "45"}},
      {{3, 7, 12}, {}, {}, {"0", "2", "4", "6", "8", "10", "12", "14"}},
      {{10, 100}, {}, {}, {"0", "20", "40", "60", "80", "100", "120"}},
      {{5, 9}, {}, {}, {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}},
      {{0.1, 0.2, 0.3}, {}, {}, {"0", "0.05", "0.1", "0.15", "0.2", "0.25", "0.3", "0.35"}},
      // Equal values get an axis one step past them; zeros an axis up to 1.
      {{4, 4}, {}, {}, {"0", "0.5", "1", "1.5", "2", "2.5", "3", "3.5", "4", "4.5"}},
      {{0, 0}, {}, {}, {"0", "0.1", "0.2", "0.3", "0.4", "0.5", "0.6", "0.7", "0.8", "0.9", "1"}},
      // Below zero the same, mirrored; across zero both ends are padded.
      {{-5, -2}, {}, {}, {"-6", "-5", "-4", "-3", "-2", "-1", "0"}},
      {{-10, 20}, {}, {}, {"-15", "-10", "-5", "0", "5", "10", "15", "20", "25"}},
      // Values within the top sixth of the range from zero: the axis starts half their span below them.
      {{40, 43}, {}, {}, {"38.5", "39", "39.5", "40", "40.5", "41", "41.5", "42", "42.5", "43", "43.5"}},
      {{12, 15}, 10, 20, {"10", "11", "12", "13", "14", "15", "16", "17", "18", "19", "20"}},
      // Bounds given the wrong way round are swapped, not clamped into.
      {{12, 15}, 20, 10, {"10", "11", "12", "13", "14", "15", "16", "17", "18", "19", "20"}},
      // A single bound that excludes the data gives way to it.
      {{3, 7, 12}, 50, {}, {"0", "2", "4", "6", "8", "10", "12", "14"}},
      {{3, 7, 12}, {}, -5, {"0", "2", "4", "6", "8", "10", "12", "14"}},
  };
  for (const auto& c : cases) {
    Chart ch = chart("column", {series("S", c.values)});
    ch.value_min = c.min;
    ch.value_max = c.max;
    auto out = draw(ch);
    EXPECT_EQ(out.texts("end"), c.ticks);
    // Every bar stays inside the plot (the baseline is the last gridline's y).
    for (const auto* r : out.all("rect", true)) {
      EXPECT_GE(std::stod(r->at("height")), 0);
      EXPECT_LE(std::stod(r->at("y")) + std::stod(r->at("height")), 280.01);
    }
  }
}

TEST(Svg, TickCountIsBounded) {
  // A range too narrow for its step to move a value that far from zero: the loop stops at 50 ticks.
  Chart ch = chart("line", {series("S", {1e20, 1e20})});
  ch.value_min = 1e20;
  ch.value_max = std::nextafter(1e20, INFINITY);
  EXPECT_EQ(draw(ch).texts("end").size(), 50u);
  Chart huge = chart("column", {series("S", {1.7e308, -1.7e308, 3})});
  auto out = draw(huge);
  EXPECT_EQ(out.all("rect", true).size(), 3u);
}

TEST(Svg, NonFiniteNumbersAreGaps) {
  // The reader never gives them; a chart put together by other code must still draw finite coordinates.
  const double inf = INFINITY;
  for (const char* kind : {"column", "bar", "line", "area", "scatter", "pie"}) {
    Chart ch = chart(kind, {series("S", {1, inf, NAN, -inf, 4}), series("T", {2, 3})});
    ch.series[0].category_numbers = {1, 2, NAN, 4, 5};
    ch.series[0].categories = {"a", "b", "c", "d", "e"};
    ch.series[0].line_width = NAN;
    ch.value_min = -inf;
    ch.value_max = NAN;
    ch.axis_label_size = inf;
    ch.title_size = NAN;
    ch.title = "t";
    auto out = draw(ch);
    if (std::string(kind) == "column") {
      EXPECT_EQ(out.all("rect", true).size(), 4u);
    }
  }
}

TEST(Svg, ExactFormsOfAColumnChart) {
  Chart ch = chart("column", {series("S", {3, 7, 12}, {"a", "b", "c"})});
  const std::string text = svg(ch, {}, 400, 300);
  EXPECT_EQ(text.rfind("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 400.00 300.00\" width=\"100%\" "
                       "height=\"100%\" preserveAspectRatio=\"xMidYMid meet\" font-family=\"inherit\" "
                       "fill=\"currentColor\">",
                       0),
            0u);
  EXPECT_NE(text.find("<line x1=\"22.00\" y1=\"280.00\" x2=\"390.00\" y2=\"280.00\" stroke=\"currentColor\" "
                      "stroke-opacity=\"0.15\" stroke-width=\"0.75\"/><text x=\"17.00\" y=\"283.50\" "
                      "font-size=\"10.00\" text-anchor=\"end\" fill-opacity=\"0.75\">0</text>"),
            std::string::npos);
  EXPECT_NE(text.find("<rect x=\"40.40\" y=\"221.71\" width=\"85.87\" height=\"58.29\" fill=\"#4472C4\"/>"),
            std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 10), "</g></svg>");  // one series: no legend
}

TEST(Svg, SeriesColours) {
  Chart ch = chart("column", {series("A", {1}), series("B", {2}), series("C", {3})});
  ch.series[1].colour = "#010203";
  auto fills = [](const chart_test::Svg& out) {
    std::vector<std::string> f;
    for (const auto* r : out.all("rect", true)) f.push_back(r->at("fill"));
    return f;
  };
  EXPECT_EQ(fills(draw(ch)), (std::vector<std::string>{"#4472C4", "#010203", "#A5A5A5"}));
  EXPECT_EQ(fills(draw(ch, 400, 300, {"#AAAAAA", "#BBBBBB"})), (std::vector<std::string>{"#AAAAAA", "#010203", "#AAAAAA"}));
}

TEST(Svg, PieSlicesAndLegend) {
  Chart ch = chart("pie", {series("S", {1, 0, 3}, {"a", "b", "c"})});
  auto out = draw(ch);
  auto paths = out.all("path");
  ASSERT_EQ(paths.size(), 2u);
  EXPECT_EQ(paths[0]->at("fill"), "#4472C4");
  EXPECT_EQ(paths[1]->at("fill"), "#A5A5A5");
  EXPECT_EQ(out.all("rect").size(), 3u);  // legend swatches, even for a pie of few rows
  EXPECT_TRUE(out.all("clipPath").empty());
  // The 3/4 slice sweeps more than half a turn.
  EXPECT_NE(paths[1]->at("d").find(" 0 1 1 "), std::string::npos);
  EXPECT_NE(paths[0]->at("d").find(" 0 0 1 "), std::string::npos);
  EXPECT_TRUE(draw(chart("pie", {series("S", {0, -2, std::nullopt})}), 100, 100).all("path").empty());
}

TEST(Svg, PieOfOneValueDrawsTheFullCircle) {
  // Small enough that one arc ending 0.0001 radians short of its start would write both ends alike.
  for (const char* kind : {"pie", "donut"}) {
    auto out = draw(chart(kind, {series("S", {5})}), 60, 60);
    auto paths = out.all("path");
    ASSERT_EQ(paths.size(), 1u) << kind;
    const std::string d = paths[0]->at("d");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(d, m, std::regex("M([-0-9.]+),([-0-9.]+) A[^ ]+ 0 1 1 ([-0-9.]+),([-0-9.]+) "
                                                  "A[^ ]+ 0 1 1 ([-0-9.]+),([-0-9.]+) Z.*")))
        << d;
    EXPECT_EQ(m[1], m[5]);
    EXPECT_EQ(m[2], m[6]);
    EXPECT_NE(m[2], m[4]);  // through the opposite point
  }
}

TEST(Svg, DonutHole) {
  auto out = draw(chart("donut", {series("S", {1, 1})}), 400, 300);
  auto paths = out.all("path");
  ASSERT_EQ(paths.size(), 2u);
  std::smatch m;
  const std::string d = paths[0]->at("d");
  ASSERT_TRUE(std::regex_search(d, m, std::regex("A([0-9.]+),[0-9.]+ 0 0 1 .* A([0-9.]+),[0-9.]+ 0 0 0 "))) << d;
  EXPECT_NEAR(std::stod(m[2]), 0.55 * std::stod(m[1]), 0.01);
}

TEST(Svg, CategoryLabelsThinOnANarrowPlot) {
  std::vector<std::string> months = {"January", "February", "March",     "April",   "May",      "June",
                                     "July",    "August",   "September", "October", "November", "December"};
  Values v(12, 1.0);
  auto column = draw(chart("column", {series("S", v, months)}), 200, 150);
  auto labels = column.texts("middle");
  EXPECT_LT(labels.size(), 12u);
  EXPECT_GT(labels.size(), 0u);
  EXPECT_EQ(labels[0], "January");
  auto bar = draw(chart("bar", {series("S", v, months)}), 200, 150);
  EXPECT_EQ(bar.texts("end").size(), 12u);
}

TEST(Svg, LineRunsAndGaps) {
  auto out = draw(chart("line", {series("S", {1, 2, std::nullopt, 3, 4, std::nullopt, 5})}));
  EXPECT_EQ(out.all("polyline", true).size(), 2u);
  auto dots = out.all("circle", true);
  ASSERT_EQ(dots.size(), 1u);
  EXPECT_EQ(dots[0]->at("r"), "3.38");  // 1.5 × the default width 2.25
  EXPECT_EQ(out.marks(), 5u);

  auto area = draw(chart("area", {series("S", {1, 2, 3})}));
  auto shapes = area.all("path", true);
  ASSERT_EQ(shapes.size(), 1u);
  EXPECT_EQ(shapes[0]->at("fill-opacity"), "0.6");
  EXPECT_EQ(area.all("polyline", true).size(), 1u);
}

TEST(Svg, ScatterLooks) {
  auto scatter = [](std::optional<std::string> style, bool no_line, bool no_markers) {
    Series s;
    s.name = "S";
    s.values = {1, 2, 3};
    s.category_numbers = {1, 2, 4};
    s.categories = {"1", "2", "4"};
    s.no_line = no_line;
    s.no_markers = no_markers;
    Chart c = chart("scatter", {s});
    c.scatter_style = style;
    return draw(c);
  };
  struct Case {
    std::optional<std::string> style;
    bool no_line, no_markers;
    std::size_t polylines, markers;
  } cases[] = {
      {std::nullopt, false, false, 1, 3},
      {"lineMarker", true, false, 0, 3},
      {"marker", false, false, 0, 3},
      {"none", false, true, 0, 0},
      {"lineMarker", false, true, 1, 0},
  };
  for (const auto& c : cases) {
    auto out = scatter(c.style, c.no_line, c.no_markers);
    EXPECT_EQ(out.all("polyline", true).size(), c.polylines) << c.style.value_or("-");
    EXPECT_EQ(out.all("circle", true).size(), c.markers) << c.style.value_or("-");
  }
  // Numeric X: labels come from the X ticks, placed by number.
  auto out = scatter(std::nullopt, false, false);
  EXPECT_EQ(out.texts("middle").front(), "1");
}

TEST(Svg, ClipIdentifiersCountUp) {
  Chart c = chart("line", {series("S", {1, 2})});
  auto id = [&] { return draw(c).all("clipPath").at(0)->at("id"); };
  std::string first = id(), second = id();
  ASSERT_EQ(first.rfind("qv-plot-", 0), 0u);
  EXPECT_EQ(std::stoull(second.substr(8)), std::stoull(first.substr(8)) + 1);
}

TEST(Svg, LegendAndEscaping) {
  Chart c = chart("line", {series("A <&> \"B\"", {1, 2}), series("C", {2, 3})});
  c.title = "  Title & co  ";
  c.value_title = "Value";
  c.category_title = "Category";
  std::string text = svg(c, {}, 400, 300);
  EXPECT_NE(text.find("A &lt;&amp;&gt; &quot;B&quot;"), std::string::npos);
  auto out = draw(c);
  std::vector<std::string> names;
  for (const auto& e : out.elements)
    if (e.name == "text" && !e.attrs.count("text-anchor")) names.push_back(e.text);
  EXPECT_EQ(names, (std::vector<std::string>{"A <&> \"B\"", "C"}));
  auto middle = out.texts("middle");
  EXPECT_EQ(middle.front(), "Title & co");
  bool rotated = false;
  for (const auto& e : out.elements) rotated = rotated || (e.text == "Value" && e.at("transform").rfind("rotate(-90 ", 0) == 0);
  EXPECT_TRUE(rotated);
}

TEST(Svg, OddFramesAndLayouts) {
  Chart c = chart("column", {series("S", {1, 2})});
  for (auto [w, h] : std::vector<std::pair<double, double>>{{0, 0}, {-5, 10}, {1e-3, 1e-3}, {NAN, INFINITY}})
    EXPECT_EQ(draw(c, w, h).all("rect", true).size(), 2u);
  c.layout = Layout{0.1, 0.1, 1e308, 1e308};
  EXPECT_EQ(draw(c).all("rect", true).size(), 2u);
  c.layout = Layout{0.25, 0.1, 0.5, 0.5};
  auto out = draw(c);
  auto clip = out.all("rect").at(0);  // the clip rectangle comes first
  EXPECT_EQ(clip->at("x"), "96.00");
  EXPECT_EQ(clip->at("width"), "208.00");
}

TEST(Svg, ControlCharactersNeverReachTheMarkup) {
  Chart c = chart("line", {series(std::string("a\x01" "b\tc", 5), {1}), series("d", {2})});
  auto out = draw(c);
  EXPECT_EQ(esc(std::string("x\0y\x1Fz\n", 6)), "xyz\n");
}

}  // namespace

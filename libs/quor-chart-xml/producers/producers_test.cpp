// Chart parts written by programs that are not ours: a PptxGenJS package made by a node script and a
// LibreOffice Impress conversion of charts.fodp. Each chart must read, draw as well-formed SVG with one
// mark per data point, and give the CSV a person would expect.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "quor/chart-xml/chart.h"
#include "quor/chart-xml/data.h"
#include "quor/chart-xml/svg.h"
#include "../test_support/svg_probe.h"

namespace {

namespace fs = std::filesystem;
using quor::chart_xml::Chart;

// The name goes into the shell command unquoted, so pass only plain literals, as the tests here
// do.
bool have(const std::string& tool) { return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0; }

// mkdtemp replaces the six X in place, which is why it gets the string's own writable buffer. On
// failure the path is empty, and callers must check that before building paths on it. The caller
// also removes the directory.
fs::path make_temp_dir() {
  std::string pattern = (fs::temp_directory_path() / "quor-chart-producers-XXXXXX").string();
  if (!mkdtemp(pattern.data())) return {};
  return pattern;
}

std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// chart{N}.xml parts of `package`, by N.
std::map<int, std::string> chart_parts(const fs::path& package, const fs::path& dir) {
  std::map<int, std::string> parts;
  // The pattern is quoted so that unzip matches it against the package's entries and the shell
  // does not expand it. With -o an existing file is overwritten without a prompt, which would
  // stall the test.
  const std::string cmd = "unzip -o -q '" + package.string() + "' 'ppt/charts/chart*.xml' -d '" + dir.string() + "'";
  // A failed unzip gives an empty map, which the size check in check_charts then reports.
  if (std::system(cmd.c_str()) != 0) return parts;
  for (const auto& e : fs::directory_iterator(dir / "ppt" / "charts")) {
    const std::string name = e.path().filename().string();
    if (name.rfind("chart", 0) != 0 || e.path().extension() != ".xml") continue;
    // The number starts after the five letters of "chart", and stoi stops at the dot:
    // "chart12.xml" gives 12. A name without a digit there would make stoi throw.
    parts[std::stoi(name.substr(5))] = read_all(e.path());
  }
  return parts;
}

// Theme colours stay unresolved, so those series are drawn in the accents that check_charts passes
// to svg; other colours become a hex string directly.
std::optional<std::string> resolve(std::string_view name, std::string_view value, const quor::chart_xml::Modifiers&) {
  if (name == "schemeClr") return std::nullopt;
  return "#" + std::string(value);
}

// The data points a drawing should mark, and the marks it holds.
std::size_t points(const Chart& c) {
  std::size_t n = 0;
  for (const auto& s : c.series) {
    // Gaps count nowhere, and a pie or donut draws no slice for zero or less. The values 3, gap, 0
    // are two points in a line chart but one in a pie.
    for (const auto& v : s.values) n += v && (!(c.kind == "pie" || c.kind == "donut") || *v > 0);
    // The drawing shows only the first series of a pie or donut, so the count has to end there as
    // well.
    if (c.kind == "pie" || c.kind == "donut") break;
  }
  return n;
}

std::size_t marks(const Chart& c, const chart_test::Svg& svg) {
  if (c.kind == "scatter" && !svg.all("circle", true).empty()) {
    // Markers are drawn for every point; the joining lines mark them a second time.
    return svg.all("circle", true).size();
  }
  return svg.marks();
}

// What one chart part must give. The part number is the key in the map from chart_parts, and the
// series count is checked against both the parsed chart and its series JSON.
struct Expect {
  int part;
  std::string kind;
  std::size_t series;
  std::string csv_header;  // first CSV line; empty: not checked
};

// The sizes are compared first, so a chart too many fails as well as one too few. The fatal checks
// leave this function only, so the calling test still gets to delete its directory.
void check_charts(const std::map<int, std::string>& parts, const std::vector<Expect>& want) {
  ASSERT_EQ(parts.size(), want.size());
  for (const auto& w : want) {
    SCOPED_TRACE("chart" + std::to_string(w.part) + ".xml");
    auto it = parts.find(w.part);
    ASSERT_NE(it, parts.end());
    auto chart = quor::chart_xml::parse(it->second, resolve);
    ASSERT_TRUE(chart);
    EXPECT_EQ(chart->kind, w.kind);
    EXPECT_EQ(chart->series.size(), w.series);
    const std::string text = quor::chart_xml::svg(*chart, {"#5B9BD5", "#ED7D31"}, 480, 270);
    auto drawn = chart_test::read_svg(text);
    ASSERT_EQ(drawn.error, "") << text;
    // Without this, a chart read with no points and drawn with no marks would pass the comparison
    // below as 0 equals 0.
    EXPECT_GT(points(*chart), 0u);
    EXPECT_EQ(marks(*chart, drawn), points(*chart)) << text;
    const std::string csv = quor::chart_xml::csv(*chart);
    if (!w.csv_header.empty()) {
      EXPECT_EQ(csv.substr(0, csv.find('\n')), w.csv_header);
    }
    auto binding = quor::chart_xml::binding(*chart, "data/pptx-chart-1.csv");
    EXPECT_EQ(binding["source"], "data/pptx-chart-1.csv");
    EXPECT_EQ(quor::chart_xml::series_json(*chart).size(), w.series);
  }
}

// Run by node with the source directory as argv[2] and the output path as argv[3]. Each call of
// add makes one slide with one chart, and the test expects chart parts numbered in that order, so
// a new chart belongs at the end or the table must be renumbered.
constexpr const char* kPptxScript = R"JS(
const PptxGenJS = require(process.argv[2] + '/node_modules/pptxgenjs');
const fs = require('fs');
const pptx = new PptxGenJS();
const labels = ['Q1', 'Q2', 'Q3', 'Q4'];
const two = [{name: 'North', labels, values: [3, 7, 12, 5]}, {name: 'South', labels, values: [4, 2, 9, 6]}];
const box = {x: 0.5, y: 0.5, w: 6, h: 4};
const add = (type, data, opts) => pptx.addSlide().addChart(type, data, Object.assign({}, box, opts || {}));
add(pptx.ChartType.bar, two, {barDir: 'col', showTitle: true, title: 'Sales'});
add(pptx.ChartType.line, two);
add(pptx.ChartType.pie, [{name: 'Share', labels: ['A', 'B', 'C'], values: [1, 2, 3]}]);
add(pptx.ChartType.doughnut, [{name: 'Vote', labels: ['Yes', 'No'], values: [7, 3]}]);
add(pptx.ChartType.area, [two[0]]);
add(pptx.ChartType.scatter, [{name: 'X', values: [1, 2, 4, 8]}, {name: 'Y', values: [3, 5, 4, 9]}]);
add(pptx.ChartType.bar, two, {barDir: 'bar'});
pptx.write({outputType: 'nodebuffer'}).then(buf => fs.writeFileSync(process.argv[3], buf));
)JS";

TEST(Producers, PptxGenJsCharts) {
  // A missing tool skips the test, while a tool that is there but fails makes it fail.
  if (!have("node") || !have("unzip")) GTEST_SKIP() << "node or unzip is not installed";
  const fs::path pptxgenjs = fs::path(QUOR_SOURCE_DIR) / "node_modules" / "pptxgenjs";
  if (!fs::exists(pptxgenjs)) GTEST_SKIP() << "pptxgenjs is not installed in " << pptxgenjs;
  const fs::path dir = make_temp_dir();
  ASSERT_FALSE(dir.empty());
  // The stream is a temporary, so the script is flushed and closed at the end of this statement,
  // before node reads it.
  std::ofstream(dir / "make.js") << kPptxScript;
  const std::string cmd = "node '" + (dir / "make.js").string() + "' '" + QUOR_SOURCE_DIR + "' '" +
                          (dir / "charts.pptx").string() + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  // The scatter data has two entries, but the first holds the X values, so one series is expected.
  // Its CSV header is left unchecked.
  check_charts(chart_parts(dir / "charts.pptx", dir / "parts"),
               {{1, "column", 2, "Category,North,South"},
                {2, "line", 2, "Category,North,South"},
                {3, "pie", 1, "Category,Share"},
                {4, "donut", 1, "Category,Vote"},
                {5, "area", 1, "Category,North"},
                {6, "scatter", 1, ""},
                {7, "bar", 2, "Category,North,South"}});
  fs::remove_all(dir);
}

TEST(Producers, LibreOfficeImpressCharts) {
  if (!have("soffice") || !have("unzip")) GTEST_SKIP() << "soffice (LibreOffice Impress) or unzip is not installed";
  const fs::path dir = make_temp_dir();
  ASSERT_FALSE(dir.empty());
  // A profile of its own, so that a running LibreOffice or a parallel test does not take the conversion.
  const std::string cmd = "soffice -env:UserInstallation=file://" + (dir / "profile").string() +
                          " --headless --convert-to pptx '" + std::string(QUOR_TEST_DIR) + "/charts.fodp' --outdir '" +
                          (dir / "out").string() + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  // The output keeps the base name of charts.fodp. Here the area chart is part 4 and the donut
  // part 5, unlike in the PptxGenJS list.
  check_charts(chart_parts(dir / "out" / "charts.pptx", dir / "parts"),
               {{1, "column", 2, "Category,North,South"},
                {2, "line", 2, "Category,North,South"},
                {3, "pie", 1, "Category,Share"},
                {4, "area", 1, "Category,Rain"},
                {5, "donut", 1, "Category,Vote"}});
  fs::remove_all(dir);
}

}  // namespace

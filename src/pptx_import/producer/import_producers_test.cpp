// Decks made at test time by programs that are not ours, imported whole: PptxGenJS (make_deck.js, which
// also writes down what it was told) and LibreOffice Impress (fixtures/deck.fodp converted to PowerPoint).
// Each imports without a report line, and per slide the title, the texts, the box of each shape in pixels,
// fills and colours, table cells and chart series are the ones the producer was asked for.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include <nlohmann/json.hpp>

#include "quor/container/zip_reader.h"
#include "quor/pptx_import/import.h"

namespace {

namespace fs = std::filesystem;
using quor::pptx_import::ImportedDeck;

// Each test runs an outside program to make a deck, imports the package bytes and compares the
// result with known values. The slide HTML is cut by shape_lines into one record per drawn shape,
// in paint order, so shapes are matched by index. Boxes in it are percentages, and expect_box
// turns them into pixels with the slide size that slide_px reads from the same package. Expected
// positions start as inches in the first test and as centimetres in the second. A test is skipped
// when its program is not installed.
constexpr double kPxPerInch = 96;
// With 96 pixels to the inch this makes 9525 EMU per pixel, so 9144000 EMU are 10 inches or 960
// pixels.
constexpr double kEmuPerInch = 914400;
constexpr double kCmPerInch = 2.54;
// Boxes are written as percentages with two decimals: at most 0.005 % of the slide off.
constexpr double kPxTolerance = 0.1;

// The exit status of the shell's own lookup decides. The name goes into the command as it stands,
// so pass a bare command name.
bool have(const std::string& tool) { return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0; }

// Inside single quotes the shell takes every character literally except the quote itself. That one
// closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string quote(const std::string& s) {
  std::string out = "'";
  for (const char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Owns a fresh directory for the length of a test and removes it with its contents, also when an
// ASSERT returns early. The path stays empty when the directory could not be made, so a test
// checks it before use.
struct TempDir {
  fs::path path;
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "quor-import-producers-XXXXXX").string();
    // mkdtemp writes the final name over the X characters, so it needs a buffer it may change.
    if (mkdtemp(pattern.data())) path = pattern;
  }
  ~TempDir() {
    // With an error code remove_all reports a failure there instead of throwing out of the
    // destructor.
    std::error_code ec;
    if (!path.empty()) fs::remove_all(path, ec);
  }
};

// Reads in binary so that package bytes arrive unchanged. A file that cannot be opened gives an
// empty string.
std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// One drawn shape of a slide document: its origin key, its box in percent and its whole line.
struct Line {
  std::string key;
  // Width and height stay 0 when the markup does not state them.
  double left = 0, top = 0, width = 0, height = 0;
  std::string text;
};

// Relies on the layout of the slide HTML: a shape starts a line with exactly two spaces, and
// data-pptx is the first attribute of its tag. Deeper indented lines and lines without such a key
// are passed over. Width and height count only when they directly follow top in the style, and the
// offsets are matched without a minus sign.
std::vector<Line> shape_lines(const std::string& html) {
  static const std::regex box(R"re(^  <\w+ data-pptx="([^"]+)".*?left: ([0-9.]+)%; top: ([0-9.]+)%;(?: width: ([0-9.]+)%;)?(?: height: ([0-9.]+)%;)?)re");
  std::vector<Line> out;
  std::istringstream in(html);
  std::string line;
  while (std::getline(in, line)) {
    std::smatch m;
    if (!std::regex_search(line, m, box)) continue;
    Line l{m[1], std::stod(m[2]), std::stod(m[3]), m[4].matched ? std::stod(m[4]) : 0, m[5].matched ? std::stod(m[5]) : 0, line};
    // Keys ending in /bg are left out, so that the counts and indexes in the tests refer to the
    // shapes alone.
    if (l.key.ends_with("/bg")) continue;
    out.push_back(std::move(l));
  }
  return out;
}

// The box in pixels of a slide `w` x `h` pixels.
void expect_box(const Line& l, double w, double h, double x, double y, double bw, double bh, const std::string& what) {
  // A left of 5.00 % on a slide 960 pixels wide is 48 pixels. Only this first check prints the
  // start of the markup, which is enough to find the shape.
  EXPECT_NEAR(l.left / 100 * w, x, kPxTolerance) << what << ": " << l.text.substr(0, 200);
  EXPECT_NEAR(l.top / 100 * h, y, kPxTolerance) << what;
  EXPECT_NEAR(l.width / 100 * w, bw, kPxTolerance) << what;
  EXPECT_NEAR(l.height / 100 * h, bh, kPxTolerance) << what;
}

// The slide's size in pixels from the EMU of the package's sldSz.
std::pair<double, double> slide_px(const std::string& package) {
  // Any failure on the way gives a size of 0 x 0, which then shows up as a failed size check in
  // the test.
  auto zip = quor::container::ZipArchive::open(package);
  if (!zip) return {0, 0};
  const auto index = zip->find("ppt/presentation.xml");
  if (!index) return {0, 0};
  const auto bytes = zip->read(*index, 1 << 20);
  if (!bytes) return {0, 0};
  // The matches point into the searched string, so it has to be a named copy that outlives them.
  const std::string text = *bytes;
  std::smatch m;
  if (!std::regex_search(text, m, std::regex(R"re(<p:sldSz cx="(\d+)" cy="(\d+)")re"))) return {0, 0};
  return {std::stod(m[1]) / kEmuPerInch * kPxPerInch, std::stod(m[2]) / kEmuPerInch * kPxPerInch};
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string upper(std::string s) {
  // toupper is undefined for negative values, which a plain char can hold, hence the cast to
  // unsigned char first.
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The chart's series as its slide line stores them: name -> values.
std::map<std::string, std::vector<double>> chart_series(const std::string& line) {
  std::smatch m;
  static const std::regex attr(R"re(data-qv-chart-series="([^"]*)")re");
  std::map<std::string, std::vector<double>> out;
  // A line without the attribute gives an empty map, and the at() calls in the tests then throw,
  // which fails the test.
  if (!std::regex_search(line, m, attr)) return out;
  std::string json = m[1];
  // The ampersand has to be decoded last. A stored &amp;quot; stands for the text &quot;, and in
  // the other order it would turn into a bare quote and break the JSON.
  json = std::regex_replace(json, std::regex("&quot;"), "\"");
  json = std::regex_replace(json, std::regex("&amp;"), "&");
  for (const auto& s : nlohmann::json::parse(json)) out[s.at("name").get<std::string>()] = s.at("values").get<std::vector<double>>();
  return out;
}

std::vector<std::string> cells(const std::string& line) {
  // Takes cells that hold plain text only, since the content may not contain a tag. Entities are
  // left encoded, and the rows follow each other in one flat list.
  static const std::regex cell(R"re(<t[hd][^>]*>([^<]*)</t[hd]>)re");
  std::vector<std::string> out;
  for (auto it = std::sregex_iterator(line.begin(), line.end(), cell); it != std::sregex_iterator(); ++it)
    out.push_back((*it)[1]);
  return out;
}

TEST(ImportProducers, PptxGenJsDeck) {
  if (!have("node")) GTEST_SKIP() << "node is not installed";
  TempDir dir;
  ASSERT_FALSE(dir.path.empty());
  const std::string script = std::string(QUOR_TEST_DIR) + "/make_deck.js";
  const fs::path pptx = dir.path / "deck.pptx", told_path = dir.path / "deck.json";
  const std::string command = "node " + quote(script) + " " + quote(QUOR_SOURCE_DIR) + " " + quote(pptx.string()) + " " +
                              quote(told_path.string()) + " 3";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  // What the script wrote down is the expectation for everything below, so a change to the deck
  // needs no change to the numbers here.
  const auto told = nlohmann::json::parse(read_all(told_path));
  const std::string package = read_all(pptx);
  const auto r = quor::pptx_import::import(package);
  ASSERT_TRUE(r) << r.error();
  // The streamed message is evaluated only when the check fails, so front() is not called on an
  // empty list.
  EXPECT_TRUE(r->skipped.empty()) << r->skipped.front();

  const auto [w, h] = slide_px(package);
  EXPECT_NEAR(w, told["width"].get<double>() * kPxPerInch, kPxTolerance);
  EXPECT_NEAR(h, told["height"].get<double>() * kPxPerInch, kPxTolerance);
  // The loop indexes both lists with the same n, so a different count has to stop the test here.
  ASSERT_EQ(r->slides.size(), told["slides"].size());
  for (std::size_t n = 0; n < r->slides.size(); ++n) {
    const auto& t = told["slides"][n];
    const auto& slide = r->slides[n];
    const std::string where = "slide " + std::to_string(n + 1);
    EXPECT_EQ(slide.title, t["title"].get<std::string>()) << where;
    EXPECT_EQ(slide.notes, std::optional<std::string>(t["notes"].get<std::string>())) << where;
    const auto lines = shape_lines(slide.html);
    // The title placeholder first, at the box the master gave it, then the shapes in the order added.
    ASSERT_EQ(lines.size(), t["shapes"].size() + 1) << where << "\n" << slide.html;
    // That is 48, 19.2, 864 and 76.8 pixels.
    expect_box(lines[0], w, h, 0.5 * kPxPerInch, 0.2 * kPxPerInch, 9 * kPxPerInch, 0.8 * kPxPerInch, where + " title");
    EXPECT_TRUE(has(lines[0].text, "data-qv-role=\"title\"")) << where;
    for (std::size_t k = 0; k < t["shapes"].size(); ++k) {
      const auto& s = t["shapes"][k];
      const Line& l = lines[k + 1];
      const std::string kind = s["kind"];
      const std::string what = where + " " + kind;
      expect_box(l, w, h, s["x"].get<double>() * kPxPerInch, s["y"].get<double>() * kPxPerInch,
                 s["w"].get<double>() * kPxPerInch, s["h"].get<double>() * kPxPerInch, what);
      // The script's word for the kind is also the role expected in the markup.
      EXPECT_TRUE(has(l.text, "data-qv-role=\"" + kind + "\"")) << what;
      if (kind == "body") {
        // The angle brackets on both sides make the text the whole content of an element, not just
        // a part of a longer one.
        for (const auto& text : s["texts"]) EXPECT_TRUE(has(l.text, ">" + text.get<std::string>() + "<")) << what;
        EXPECT_TRUE(has(l.text, "color: " + s["colour"].get<std::string>() + ";")) << what;
        EXPECT_TRUE(has(l.text, "<li")) << what;
      } else if (kind == "shape") {
        // The import writes the hex digits in upper case, so the told value is raised to match.
        EXPECT_TRUE(has(l.text, "background: " + upper(s["fill"].get<std::string>()) + ";")) << what;
      } else if (kind == "image") {
        std::smatch m;
        ASSERT_TRUE(std::regex_search(l.text, m, std::regex(R"re(<img src="([^"]+)")re"))) << what;
        // The src must name one of the images the import returned, or the slide would point to
        // nothing.
        const bool written = std::any_of(r->images.begin(), r->images.end(), [&](const auto& i) { return i.first == m[1]; });
        EXPECT_TRUE(written) << what;
      } else if (kind == "chart") {
        const auto series = chart_series(l.text);
        // Values are compared exactly, without a tolerance. A missing series throws in at(), while
        // a series beyond the told ones goes unnoticed.
        for (const auto& [name, values] : s["series"].items()) EXPECT_EQ(series.at(name), values.get<std::vector<double>>()) << what;
      } else if (kind == "table") {
        std::vector<std::string> want;
        // Flattened row by row, the order in which cells() finds them.
        for (const auto& row : s["rows"])
          for (const auto& c : row) want.push_back(c);
        EXPECT_EQ(cells(l.text), want) << what;
      }
    }
  }
  EXPECT_EQ(r->data.size(), 3u);
  EXPECT_FALSE(r->kept.parts.empty());
}

TEST(ImportProducers, LibreOfficeDeck) {
  if (!have("soffice")) GTEST_SKIP() << "LibreOffice is not installed";
  TempDir dir;
  ASSERT_FALSE(dir.path.empty());
  const std::string fixture = std::string(QUOR_TEST_DIR) + "/fixtures/deck.fodp";
  // The private profile in the temporary directory keeps this run apart from a LibreOffice that is
  // already open.
  const std::string convert = "soffice -env:UserInstallation=file://" + (dir.path / "profile").string() +
                              " --headless --convert-to pptx " + quote(fixture) + " --outdir " +
                              quote((dir.path / "out").string()) + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(convert.c_str()), 0);
  // The converter keeps the base name of its input and changes the extension, so deck.fodp becomes
  // deck.pptx.
  const std::string package = read_all(dir.path / "out" / "deck.pptx");
  const auto r = quor::pptx_import::import(package);
  ASSERT_TRUE(r) << r.error();
  EXPECT_TRUE(r->skipped.empty()) << r->skipped.front();
  ASSERT_EQ(r->slides.size(), 2u);
  // LibreOffice writes its 28 cm x 15.75 cm page a little larger (10080625 EMU wide), its shapes exactly.
  const auto [w, h] = slide_px(package);
  // 28 cm are 1058.27 pixels and 10080625 EMU are 1058.33, so a whole pixel of tolerance is ample.
  EXPECT_NEAR(w, 28 / kCmPerInch * kPxPerInch, 1);
  // For example 1.4 cm gives 52.91 pixels.
  auto px = [](double cm) { return cm / kCmPerInch * kPxPerInch; };

  const auto& one = r->slides[0];
  EXPECT_EQ(one.title, "Quarterly results");
  // The two paragraphs of the notes arrive joined by a line break.
  EXPECT_EQ(one.notes, std::optional<std::string>("Say hello first\nThen the numbers"));
  ASSERT_EQ(one.comments.size(), 1u);
  EXPECT_EQ(one.comments[0].author, "Ann Author");
  EXPECT_EQ(one.comments[0].text, "Check the numbers");
  const auto first = shape_lines(one.html);
  // Checked with ASSERT because the lines are indexed right after.
  ASSERT_EQ(first.size(), 2u) << one.html;
  expect_box(first[0], w, h, px(1.4), px(0.6), px(25.2), px(2.6), "title");
  EXPECT_TRUE(has(first[0].text, "<h1")) << first[0].text;
  EXPECT_TRUE(has(first[0].text, "color: #1F3864;"));
  expect_box(first[1], w, h, px(1.4), px(3.7), px(25.2), px(10.4), "outline");
  for (const char* text : {">Revenue grew<", ">every<", ">Costs fell<"}) EXPECT_TRUE(has(first[1].text, text)) << text;
  EXPECT_TRUE(has(first[1].text, "data-qv-level=\"1\""));  // the nested bullet
  // accent1 darker by a quarter (lumMod 75000) is Office's #376092.
  EXPECT_TRUE(has(first[1].text, "color: #376092;\">every<")) << first[1].text;

  const auto& two = r->slides[1];
  const auto second = shape_lines(two.html);
  ASSERT_EQ(second.size(), 5u) << two.html;
  expect_box(second[0], w, h, px(1), px(1), px(10), px(3), "table");
  EXPECT_EQ(cells(second[0].text), (std::vector<std::string>{"Region", "Sales", "North", "12"}));
  EXPECT_TRUE(has(second[0].text, "background: #DAE3F3;"));
  expect_box(second[1], w, h, px(12), px(1), px(14), px(8), "chart");
  const auto series = chart_series(second[1].text);
  EXPECT_EQ(series.at("North"), (std::vector<double>{3, 7.5}));
  EXPECT_EQ(series.at("South"), (std::vector<double>{4, 2}));
  ASSERT_EQ(r->data.size(), 1u);
  // The chart's data has one row per category, so the series values above appear here as columns:
  // North's 3 and 7.5 stand below each other.
  EXPECT_EQ(r->data[0].second, "Category,North,South\nQ1,3,4\nQ2,7.5,2\n");
  // The freeform's arc comes out as cubic segments of its outline.
  expect_box(second[2], w, h, px(1), px(6), px(6), px(4), "freeform");
  EXPECT_TRUE(has(second[2].text, "data-qv-shape=\"custom\""));
  // The C must stand in the same path data as the M, so straight segments alone would not pass.
  EXPECT_TRUE(std::regex_search(second[2].text, std::regex(R"re(<path d="M[^"]* C[^"]*")re"))) << second[2].text;
  EXPECT_TRUE(has(second[2].text, "fill=\"#70AD47\" stroke=\"#375623\""));
  expect_box(second[3], w, h, px(8), px(10), px(6), px(3), "gradient");
  EXPECT_TRUE(has(second[3].text, "#FF0000 0.0%, #FFFF00 100.0%")) << second[3].text;
  // accent1 lighter by 40 % (lumMod 60000, lumOff 40000) is Office's #95B3D7.
  EXPECT_TRUE(has(second[4].text, "background: #95B3D7;")) << second[4].text;
  EXPECT_TRUE(has(second[4].text, ">Lighter accent<"));
}

}  // namespace

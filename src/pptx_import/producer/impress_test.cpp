// Shapes that LibreOffice Impress writes into a PowerPoint slide all render: every shape gives one HTML
// line that reads as well-formed markup, and the slide background resolves. The slide is made at test
// time from the committed fixtures/shapes.fodp.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "quor/pptx_import/backgrounds.h"
#include "quor/pptx_import/bullet_rules.h"
#include "quor/pptx_import/shape_writer.h"
#include "quor/xml/reader.h"
#include "slide_reader.h"

using namespace quor::pptx_import;
namespace fs = std::filesystem;

namespace {

// LibreOffice's 16:9 page of the fixture: 33.867 cm x 19.05 cm.
constexpr double kSlideW = 12192120;
constexpr double kSlideH = 6858000;

std::string shell_quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

bool have_soffice() { return std::system("command -v soffice >/dev/null 2>&1") == 0; }

// The fixture converted once for the whole suite; empty when the conversion did not work.
const std::string& slide_xml() {
  static const std::string xml = [] {
    char pattern[] = "/tmp/quor-impress-XXXXXX";
    const char* dir = mkdtemp(pattern);
    if (!dir) return std::string();
    const fs::path work(dir);
    const std::string fixture = std::string(QUOR_TEST_DIR) + "/fixtures/shapes.fodp";
    // A profile of its own, so that parallel runs and a person's LibreOffice do not meet.
    const std::string convert = "soffice -env:UserInstallation=file://" + (work / "profile").string() +
                                " --headless --convert-to pptx " + shell_quote(fixture) + " --outdir " +
                                shell_quote((work / "out").string()) + " >/dev/null 2>&1";
    const std::string extract = "unzip -p " + shell_quote((work / "out" / "shapes.pptx").string()) +
                                " ppt/slides/slide1.xml > " + shell_quote((work / "slide1.xml").string());
    std::string text;
    if (std::system(convert.c_str()) == 0 && std::system(extract.c_str()) == 0) {
      std::ifstream in(work / "slide1.xml", std::ios::binary);
      std::ostringstream s;
      s << in.rdbuf();
      text = s.str();
    }
    std::error_code ec;
    fs::remove_all(work, ec);
    return text;
  }();
  return xml;
}

// HTML void elements and the valueless marker attributes written the XML way, so the tokenizer can check
// the whole line, SVG included.
std::string as_xml(const std::string& html) {
  std::string s = std::regex_replace(html, std::regex(R"(<(img|col)(\s[^>]*)?>)"), "<$1$2/>");
  s = std::regex_replace(s, std::regex("<br>"), "<br/>");
  return std::regex_replace(s, std::regex(" (data-qv-geom|data-pptx-style)([ >])"), " $1=\"\"$2");
}

quor::Status well_formed(const std::string& markup) {
  quor::xml::Options options;
  options.fragment = true;
  quor::xml::Reader reader(markup, options);
  while (true) {
    auto ev = reader.next();
    if (!ev) return std::move(ev).take_error();
    if (ev->kind == quor::xml::EventKind::End) return {};
  }
}

class ImpressSlide : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!have_soffice()) GTEST_SKIP() << "soffice is not installed";
    if (slide_xml().empty()) GTEST_SKIP() << "LibreOffice did not convert the fixture";
  }
};

bool has(const std::string& s, const std::string& what) { return s.find(what) != std::string::npos; }

}  // namespace

TEST_F(ImpressSlide, EveryShapeRendersAsWellFormedMarkup) {
  auto shapes = producer_test::read_slide_shapes(slide_xml());
  ASSERT_TRUE(shapes) << shapes.error();
  ASSERT_EQ(shapes->size(), 7u);
  std::vector<std::string> lines;
  for (const Shape& s : *shapes) {
    const std::string line = render_shape_body(s, {}, kSlideW, kSlideH);
    ASSERT_FALSE(line.empty()) << "shape " << s.id.value_or("?") << " drew nothing";
    EXPECT_TRUE(line.starts_with("  <div ") || line.starts_with("  <svg ")) << line;
    EXPECT_TRUE(line.ends_with("\n"));
    EXPECT_EQ(line.find('\n'), line.size() - 1) << "one line per shape";
    const auto ok = well_formed(as_xml(line));
    EXPECT_TRUE(ok) << ok.error() << "\n" << line;
    lines.push_back(line);
  }
  // Rectangle with its text escaped, ellipse with its gradient, the freeform, the arrow, the list, the
  // star and the table, in paint order.
  EXPECT_TRUE(has(lines[0], "background: #FF0000;") && has(lines[0], "Rectangle &amp; &lt;text&gt;")) << lines[0];
  EXPECT_TRUE(has(lines[1], "border-radius: 50%;") && has(lines[1], "background-image: linear-gradient(0.0deg, ")) << lines[1];
  EXPECT_TRUE(has(lines[2], R"(data-qv-shape="custom")") && has(lines[2], R"(<path d="M0.00 113.41 L70.89 0.00 C)")) << lines[2];
  EXPECT_TRUE(has(lines[3], R"(data-qv-shape="line" data-qv-tail="triangle")") && has(lines[3], "marker-end=")) << lines[3];
  EXPECT_TRUE(has(lines[4], R"(<ul data-qv-role="bullets")") && has(lines[4], R"(<li class="pptx-bu-1")") &&
              has(lines[4], R"(<li class="pptx-bu-2" data-qv-level="1" style="margin: 0; margin-left: 2.5vmin;)") &&
              has(lines[4], R"(li.pptx-bu-1::marker { color: #FF0000;font-size: 80%; })") &&
              has(lines[4], "Nested &quot;point&quot;"))
      << lines[4];
  EXPECT_TRUE(has(lines[5], R"(data-qv-shape="star5")") && has(lines[5], "<svg data-qv-geom")) << lines[5];
  EXPECT_TRUE(has(lines[6], R"(<div data-qv-role="table")") && has(lines[6], "<th ") && has(lines[6], ">2 &lt; 3</td>"))
      << lines[6];

  // As the import assembles the slide: origin keys after each tag name. Tidying keeps the live bullet
  // rules and drops those whose list items are gone.
  std::string slide;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    const std::size_t space = lines[k].find(' ', 3);
    slide += lines[k].substr(0, space) + " data-pptx=\"" + *(*shapes)[k].origin_key + "\"" + lines[k].substr(space);
  }
  EXPECT_EQ(tidy_bullet_styles(slide), slide);
  const std::string without_second = std::regex_replace(slide, std::regex(R"(<li class="pptx-bu-2"[^>]*>.*?</li>)"), "");
  const std::string tidied = tidy_bullet_styles(without_second);
  EXPECT_TRUE(has(tidied, "li.pptx-bu-1::marker"));
  EXPECT_FALSE(has(tidied, "li.pptx-bu-2::marker"));
}

TEST_F(ImpressSlide, BackgroundResolves) {
  const Background b = background_of(slide_xml(), {}, {});
  ASSERT_EQ(b.kind, Background::Kind::paint);
  ASSERT_TRUE(b.paint->solid());
  EXPECT_EQ(*b.paint->solid(), "#FFF2CC");
}

// The shared fixtures of tests/fixtures/slide_blocks, which the page's tests read too: one expected text
// for the back end's helpers and for the page's copy of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "quor/json/reader.h"
#include "quor/slides/slide_doc.h"
#include "quor/slides/theme.h"

namespace {

namespace fs = std::filesystem;
using namespace quor::slides;
using quor::json::Value;

const fs::path kFixtures = fs::path(QUOR_SOURCE_DIR) / "tests" / "fixtures" / "slide_blocks";

// Long texts are stored as lists of lines.
std::string text(const Value& v) {
  // A list is joined with line feeds between its items and none after the last: ["a", "b"] gives
  // "a\nb", and a text ending in a line feed needs an empty last item.
  if (v.is_string()) return v.get<std::string>();
  std::string out;
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (i) out += '\n';
    out += v[i].get<std::string>();
  }
  return out;
}

BlockMarkers kind(const std::string& name) {
  static const std::vector<std::pair<std::string, BlockMarkers>> kinds{
      {"GLOBAL CSS", kGlobalCssBlock}, {"THEME", kThemeBlock},          {"EFFECTS", kEffectsBlock},
      {"SIZE", kSizeBlock},            {"MODEL VIEWER", kModelViewerBlock}, {"FIELDS", kFieldsBlock}};
  for (const auto& [n, k] : kinds) {
    if (n == name) return k;
  }
  // An unknown name is recorded as a failure without stopping the test; the empty markers only let
  // the remaining cases run.
  ADD_FAILURE() << "unknown kind " << name;
  return {};
}

std::optional<quor::deck::Theme> theme_of(const Value& c) {
  // A missing theme and a null one both mean no theme. The theme_css case dereferences the result,
  // so its fixtures must carry a valid theme.
  if (!c.contains("theme") || c["theme"].is_null()) return std::nullopt;
  auto t = quor::deck::Theme::from_json_object(c["theme"]);
  EXPECT_TRUE(t) << (t ? "" : t.error());
  return t ? std::optional(*t) : std::nullopt;
}

std::optional<std::string> given(const Value& c, const char* key) {
  // A key that is present with an empty text stays distinct from a missing key, so fixtures can
  // state both cases to apply_slide_css.
  if (!c.contains(key)) return std::nullopt;
  return text(c[key]);
}

// The answer as the fixture states it: a text, or for parse_hex the bytes (null for none).
Value run(const Value& c) {
  const std::string op = c["op"].get<std::string>();
  if (op == "theme_css") return theme_css(*theme_of(c));
  if (op == "get_theme_css") return get_theme_css(theme_of(c));
  if (op == "parse_hex") {
    const auto rgb = parse_hex(text(c["text"]));
    if (!rgb) return nullptr;
    // Channels are compared as whole numbers, so floating-point error does not matter: 0.2 times
    // 255 gives 51 even when the product falls slightly short, where truncation would give 50.
    return Value::array({std::lround(rgb->r * 255), std::lround(rgb->g * 255), std::lround(rgb->b * 255)});
  }
  if (op == "escape_html") return escape_html(text(c["text"]));
  if (op == "inject") return inject_marked_block(text(c["html"]), text(c["content"]), kind(c["kind"]));
  if (op == "strip") return strip_marked_block(text(c["html"]), kind(c["kind"]));
  if (op == "append") return append_marked_block(text(c["html"]), text(c["content"]));
  if (op == "strip_generated") return strip_generated_blocks(text(c["html"]));
  if (op == "apply") {
    // Held in locals because the views passed below point into these strings.
    const auto effects = given(c, "effects");
    const auto size = given(c, "size");
    return apply_slide_css(text(c["html"]), text(c["global_css"]), theme_of(c),
                           effects ? std::optional<std::string_view>(*effects) : std::nullopt,
                           size ? std::optional<std::string_view>(*size) : std::nullopt);
  }
  ADD_FAILURE() << "unknown op " << op;
  return nullptr;
}

std::vector<fs::path> fixture_files() {
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(kFixtures)) {
    if (e.path().extension() == ".json") files.push_back(e.path());
  }
  // Directory iteration has no fixed order; sorting makes failures appear in the same order on
  // each run.
  std::sort(files.begin(), files.end());
  return files;
}

TEST(SharedFixtures, EveryCaseGivesItsExpectedText) {
  const auto files = fixture_files();
  // Without a lower bound, an empty or half-filled folder would pass with few or no cases checked.
  ASSERT_GE(files.size(), 9u) << kFixtures;
  for (const fs::path& file : files) {
    // Binary mode keeps the bytes as stored, with no line-ending translation on platforms that do
    // it.
    std::ifstream in(file, std::ios::binary);
    std::stringstream body;
    body << in.rdbuf();
    auto doc = quor::json::parse(body.str());
    // A file that does not parse ends the whole test here, while a mismatch further down is only
    // recorded and the remaining cases still run.
    ASSERT_TRUE(doc) << file << ": " << doc.error();
    const Value& cases = (*doc)["cases"];
    for (std::size_t i = 0; i < cases.size(); ++i) {
      const Value& c = cases[i];
      // The parse_hex answer is an array or null and is compared as it stands. Other expectations
      // pass through text, so a list of lines can match the single string that run returns.
      const Value expected = c["op"] == "parse_hex" ? c["expected"] : Value(text(c["expected"]));
      EXPECT_EQ(run(c), expected) << file.filename().string() << " #" << i << " "
                                  << c.value("name", std::string()) << "\n";
    }
  }
}

}  // namespace

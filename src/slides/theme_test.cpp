// The theme CSS beyond the shared fixtures: whatever text a manifest holds, every line of the CSS is one
// declaration with a colour or a table value, so stored text cannot reach the slide's style element.
#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "quor/slides/theme.h"

namespace {

using namespace quor::slides;

TEST(ThemeCss, StoredTextNeverLeavesItsDeclaration) {
  const std::vector<std::string> junk{"red", ";", "}", "{", "</style>", "<script>", "#", "fff", "*/", "/*",
                                      "\"", "'", "\n", " ", "url(", "c23049", "\\", "\x00"};
  std::mt19937 rng(11);
  const auto word = [&] {
    std::string w;
    for (int n = 1 + static_cast<int>(rng() % 5); n > 0; --n) w += junk[rng() % junk.size()];
    return w;
  };
  const std::regex line("  --qv-[a-z-]+: (#[0-9a-fA-F]{3}|#[0-9a-fA-F]{6});");
  for (int n = 0; n < 2000; ++n) {
    quor::deck::Theme t;
    t.background = word();
    t.foreground = word();
    t.accent = word();
    t.secondary = word();
    for (const char* key : {"font_heading", "font_body", "radius", "shadow"}) t.extra[key] = word();
    std::istringstream css(theme_css(t));
    std::string l;
    std::vector<std::string> lines;
    while (std::getline(css, l)) lines.push_back(l);
    ASSERT_EQ(lines.size(), 10u) << theme_css(t);
    EXPECT_EQ(lines.front(), ":root {");
    EXPECT_EQ(lines.back(), "}");
    for (std::size_t i = 1; i + 1 < lines.size(); ++i) EXPECT_TRUE(std::regex_match(lines[i], line)) << lines[i];
  }
}

TEST(ThemeCss, DefaultThemeHasTheFourColoursAndNothingElse) {
  const quor::deck::Theme t = default_theme();
  EXPECT_EQ(t.to_json_text(),
            R"({"background":"#ffffff","foreground":"#16181d","accent":"#c23049","secondary":"#5b3fa8"})");
  EXPECT_EQ(get_theme_css(static_cast<const quor::deck::Manifest*>(nullptr)), theme_css(t));
}

TEST(Contrast, WcagRatiosOfKnownPairs) {
  EXPECT_DOUBLE_EQ(contrast({0, 0, 0}, {1, 1, 1}), 21.0);
  EXPECT_DOUBLE_EQ(contrast({1, 1, 1}, {0, 0, 0}), 21.0);
  EXPECT_DOUBLE_EQ(contrast({0.5, 0.5, 0.5}, {0.5, 0.5, 0.5}), 1.0);
  // Clamped to 0..1 first; 127.5 rounds away from zero.
  EXPECT_EQ(format_hex({-1, 2, 0.5}), "#00ff80");
}

}  // namespace

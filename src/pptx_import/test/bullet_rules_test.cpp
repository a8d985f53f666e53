// Bullet-marker rules: the canonical text, reading it back, and tidying the rule blocks of a slide.
#include <gtest/gtest.h>

#include "quor/pptx_import/bullet_rules.h"

using namespace quor::pptx_import;

namespace {

std::string rule(const std::string& key, int n, const std::string& decls) {
  return "[data-pptx=\"" + key + "\"] li.pptx-bu-" + std::to_string(n) + "::marker { " + decls + " }";
}

}  // namespace

TEST(BulletMarkRule, Table) {
  struct Case {
    BulletMark mark;
    std::optional<std::string> want;
  } cases[] = {
      {{"s/3", 2, "#FF0000", 80}, rule("s/3", 2, "color: #FF0000;font-size: 80%;")},
      {{"k", 1, "rgba(0, 0, 0, 0.50)", std::nullopt}, std::nullopt},
      {{"k", 1, "rgba(0, 0, 0, 0.50)", 80}, rule("k", 1, "font-size: 80%;")},
      {{"k", 1, "#ff0000", 1001}, rule("k", 1, "color: #ff0000;")},
      {{"k", 0, "#FF0000", 80}, std::nullopt},
      {{"", 1, "#FF0000", 80}, std::nullopt},
      {{"a\"]{}", 1, "#FF0000", 80}, std::nullopt},
      {{std::string(201, 'k'), 1, "#FF0000", 80}, std::nullopt},
      {{std::string(200, 'k'), 1, "#FF0000", 80}, rule(std::string(200, 'k'), 1, "color: #FF0000;font-size: 80%;")},
      {{"k", 1, std::nullopt, 0}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(c.mark.rule(), c.want) << c.mark.key;
}

TEST(BulletMarkOf, SizeOnlyWhenItDiffers) {
  Para p;
  p.bu_colour = "#00FF00";
  p.bu_size = 1.004;
  EXPECT_EQ(BulletMark::of("k", 3, p).size, std::nullopt);
  p.bu_size = 0.8;
  EXPECT_EQ(BulletMark::of("k", 3, p).size, 80u);
  p.bu_size = -2;
  EXPECT_EQ(BulletMark::of("k", 3, p).size, 0u);
  p.bu_size = 1e12;
  EXPECT_EQ(BulletMark::of("k", 3, p).size, 4294967295u);
}

TEST(BulletMarkParse, OnlyTheCanonicalTextIsAccepted) {
  const std::string good = rule("k", 12, "color: #ff0000;font-size: 80%;");
  const auto m = BulletMark::parse("  " + good + "\n");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->key, "k");
  EXPECT_EQ(m->number, 12u);
  EXPECT_EQ(m->colour, "#ff0000");
  EXPECT_EQ(m->size, 80u);
  for (const std::string& bad : std::vector<std::string>{
           rule("k", 1, "color: red;"),
           rule("k", 1, "font-size: 1001%;"),
           rule("k", 1, "font-size: 080%;"),
           rule("k", 1, "color: #FF0000; font-size: 80%;"),
           rule("k k", 1, "color: #FF0000;"),
           rule("k", 0, "color: #FF0000;"),
           rule("k", 1234567, "color: #FF0000;"),
           "[data-pptx=\"k\"] li.pptx-bu-+1::marker { color: #FF0000; }",
           rule("k", 1, ""),
           rule("k", 1, "color: #FF0000;x"),
           "[data-pptx=\"k\"] li.pptx-bu-1::marker { color: #FF0000;",
           "[data-pptx=\"k\"",
       })
    EXPECT_FALSE(BulletMark::parse(bad)) << bad;
}

TEST(TidyBulletStyles, KeepsLiveRulesBlockByBlock) {
  const std::string a1 = rule("a", 1, "color: #FF0000;");
  const std::string a2 = rule("a", 2, "font-size: 80%;");
  const std::string b1 = rule("b", 1, "color: #00FF00;");
  struct Case {
    std::string html;
    std::string want;
  } cases[] = {
      {"<p>no rules</p>\n", "<p>no rules</p>\n"},
      // The rule of a deleted list item goes, and its block with it.
      {"<div data-pptx=\"a\"><li>x</li></div><style data-pptx-style>" + a1 + "</style>!",
       "<div data-pptx=\"a\"><li>x</li></div>!"},
      // Two blocks stay two blocks; white space between rules goes; unparsable rules go.
      {"<div data-pptx=\"a\"><li class=\"pptx-bu-1\">x</li><li class=\"pptx-bu-2\">y</li></div><style data-pptx-style>\n" +
           a1 + "\n  " + a2 + "\n" + rule("a", 1, "color: red;") + "</style><div data-pptx=\"b\"></div>"
           "<style data-pptx-style>" + b1 + "</style>",
       "<div data-pptx=\"a\"><li class=\"pptx-bu-1\">x</li><li class=\"pptx-bu-2\">y</li></div><style data-pptx-style>" +
           a1 + a2 + "</style><div data-pptx=\"b\"></div><style data-pptx-style>" + b1 + "</style>"},
      // An unclosed block and everything after it stay as they are.
      {"<li class=\"pptx-bu-1\"></li><style data-pptx-style>" + a1 + "</style><style data-pptx-style>junk",
       "<li class=\"pptx-bu-1\"></li><style data-pptx-style>" + a1 + "</style><style data-pptx-style>junk"},
      // class="pptx-bu-10" does not keep rule 1.
      {"<li class=\"pptx-bu-10\"></li><style data-pptx-style>" + a1 + "</style>", "<li class=\"pptx-bu-10\"></li>"},
  };
  for (const auto& c : cases) EXPECT_EQ(tidy_bullet_styles(c.html), c.want) << c.html;
}

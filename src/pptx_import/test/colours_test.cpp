// Colour rules: modifiers, base colours, colour maps, per-slide themes, theme fonts, colour text readers.
#include <gtest/gtest.h>

#include <limits>

#include "quor/pptx_import/colours.h"

using namespace quor::pptx_import;

TEST(ModifiedColour, Table) {
  struct Case {
    const char* colour;
    Modifiers mods;
    const char* want;
  } cases[] = {
      {"#4472C4", {{"lumMod", 0.75}}, "#2F5597"},
      {"#4472C4", {{"lumMod", 0.2}, {"lumOff", 0.8}}, "#DAE3F3"},
      {"#4472C4", {{"lumOff", 0.8}, {"lumMod", 0.2}}, "#DAE3F3"},  // luminance always acts last
      {"#FF0000", {{"shade", 0.5}}, "#800000"},
      {"#FF0000", {{"tint", 0.5}}, "#FF8080"},
      {"#000000", {{"alpha", 0.5}}, "rgba(0, 0, 0, 0.50)"},
      {"#000000", {{"alpha", 0.9995}}, "#000000"},
      {"#000000", {{"alpha", -0.2}}, "rgba(0, 0, 0, 0.00)"},
      {"#000000", {{"alpha", 0.3}, {"alpha", 1}}, "#000000"},
      {"4472c4", {}, "#4472C4"},
      {"#12345", {{"shade", 0.5}}, "#12345"},
      {"#808080", {{"lumMod", 0.5}}, "#404040"},
      {"#GG0000", {}, "#000000"},
      {"##FF0000", {{"foo", 0.1}}, "#FF0000"},
      {"#FF0000", {{"shade", std::numeric_limits<double>::quiet_NaN()}}, "#FF0000"},
  };
  for (const auto& c : cases) EXPECT_EQ(modified_colour(c.colour, c.mods), c.want) << c.colour;
  // Tint then shade differs from shade then tint.
  EXPECT_NE(modified_colour("#336699", {{"tint", 0.5}, {"shade", 0.5}}),
            modified_colour("#336699", {{"shade", 0.5}, {"tint", 0.5}}));
}

TEST(ColourBase, Table) {
  const ThemeMap theme = {{"accent1", "4472C4"}, {"bg1", "#ffffff"}, {"bad", "12"}};
  struct Case {
    const char* element;
    const char* tag;
    std::optional<std::string_view> ph;
    std::optional<std::string> want;
  } cases[] = {
      {"srgbClr", R"(<a:srgbClr val=" #ff0000 ">)", {}, "#FF0000"},
      {"srgbClr", R"(<a:srgbClr val="ff00">)", {}, std::nullopt},
      {"sysClr", R"(<a:sysClr val="window" lastClr="FFFFFF"/>)", {}, "#FFFFFF"},
      {"sysClr", R"(<a:sysClr val="FFFFFF"/>)", {}, std::nullopt},
      {"prstClr", R"(<a:prstClr val="dkGray"/>)", {}, "#A9A9A9"},
      {"prstClr", R"(<a:prstClr val="Red"/>)", {}, std::nullopt},
      {"schemeClr", R"(<a:schemeClr val="accent1"/>)", {}, "#4472C4"},
      {"schemeClr", R"(<a:schemeClr val="bg1"/>)", {}, "#FFFFFF"},
      {"schemeClr", R"(<a:schemeClr val="accent2"/>)", {}, std::nullopt},
      {"schemeClr", R"(<a:schemeClr val="bad"/>)", {}, std::nullopt},
      {"schemeClr", R"(<a:schemeClr val="phClr"/>)", {}, std::nullopt},
      {"schemeClr", R"(<a:schemeClr val="phClr"/>)", "#00ff00", "#00FF00"},
      {"hslClr", R"(<a:hslClr hue="0"/>)", {}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(colour_base(c.element, c.tag, theme, c.ph), c.want) << c.tag;
}

TEST(ColourMap, PairsInFixedOrder) {
  const auto m = colour_map(R"(<p:sldMaster><p:clrMap tx2="dk2" bg1="lt1" tx1="dk1" bg2="lt2" accent1="accent1"/>)",
                            "<p:clrMap");
  ASSERT_TRUE(m);
  EXPECT_EQ(*m, (ColourMap{{"bg1", "lt1"}, {"tx1", "dk1"}, {"bg2", "lt2"}, {"tx2", "dk2"}}));
  const auto partial = colour_map(R"(<a:overrideClrMapping bg1="accent1" tx1="dk1">)", "<a:overrideClrMapping ");
  EXPECT_EQ(*partial, (ColourMap{{"tx1", "dk1"}}));
  EXPECT_FALSE(colour_map("<p:sld/>", "<a:overrideClrMapping "));
  EXPECT_FALSE(colour_map("<p:clrMap bg1=\"lt1\"", "<p:clrMap"));  // no closing ">"
}

TEST(RemapColours, CopiesSlotsPresentInTheMap) {
  ThemeMap t = {{"lt1", "FFFFFF"}, {"dk1", "000000"}, {"bg1", "old"}};
  remap_colours(t, {{"bg1", "dk1"}, {"tx1", "lt1"}, {"bg2", "lt2"}});
  EXPECT_EQ(t["bg1"], "000000");
  EXPECT_EQ(t["tx1"], "FFFFFF");
  EXPECT_FALSE(t.contains("bg2"));
}

TEST(SlideTheme, OverrideResolvesTextFillsAndPlaceholders) {
  const ThemeMap theme = {{"lt1", "FFFFFF"},
                          {"dk1", "000000"},
                          {"tx1", "000000"},
                          {"fill:title", R"(<a:solidFill><a:schemeClr val="tx1"/></a:solidFill>)"},
                          {"colour:title", "#000000"}};
  PhDefs defs;
  defs.fills = {{"body", R"(<a:solidFill><a:schemeClr val="tx1"><a:lumMod val="50000"/></a:schemeClr></a:solidFill>)"}};
  const std::string slide = R"(<p:sld><p:clrMapOvr><a:overrideClrMapping bg1="dk1" tx1="lt1"/></p:clrMapOvr></p:sld>)";
  const ThemeMap t = slide_theme(theme, slide, defs);
  EXPECT_EQ(t.at("tx1"), "FFFFFF");
  EXPECT_EQ(t.at("colour:title"), "#FFFFFF");
  EXPECT_EQ(t.at("colour:ph:body"), "#808080");
  EXPECT_EQ(theme.at("tx1"), "000000");  // the shared map is untouched
  // Without an override of its own the slide takes the layout's; without either only placeholders change.
  defs.override_map = ColourMap{{"tx1", "lt1"}};
  EXPECT_EQ(slide_theme(theme, "<p:sld/>", defs).at("colour:title"), "#FFFFFF");
  defs.override_map.reset();
  const ThemeMap plain_theme = slide_theme(theme, "<p:sld/>", defs);
  EXPECT_EQ(plain_theme.at("colour:title"), "#000000");
  EXPECT_EQ(plain_theme.at("colour:ph:body"), "#000000");
}

TEST(ThemeFont, Table) {
  const ThemeMap theme = {{"+mn-lt", "Calibri"}};
  EXPECT_EQ(theme_font("  Segoe UI  ", theme), "Segoe UI");
  EXPECT_EQ(theme_font("+mn-lt", theme), "Calibri");
  EXPECT_EQ(theme_font("+mj-lt", theme), std::nullopt);
  EXPECT_EQ(theme_font("   ", theme), std::nullopt);
  EXPECT_EQ(theme_font(std::string(65, 'a'), theme), std::nullopt);
  EXPECT_EQ(theme_font(std::string(64, 'a'), theme), std::string(64, 'a'));
}

TEST(RgbaOf, Table) {
  auto v = rgba_of("#FF0080");
  ASSERT_TRUE(v);
  EXPECT_DOUBLE_EQ(v->r, 1);
  EXPECT_NEAR(v->b, 128 / 255.0, 1e-12);
  EXPECT_DOUBLE_EQ(v->a, 1);
  v = rgba_of("rgba(10, x, 20, 30, 0.5)");
  ASSERT_TRUE(v);
  EXPECT_NEAR(v->r, 10 / 255.0, 1e-12);
  EXPECT_DOUBLE_EQ(v->a, 0.5);
  v = rgba_of("rgba(300, -5, 0, 7)");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->r, 1);
  EXPECT_EQ(v->g, 0);
  EXPECT_EQ(v->a, 1);
  for (const char* bad : {"rgb(1,2,3)", "#FFF", " #FFFFFF", "#GGGGGG", "rgba(1,2,3)", "red", "rgba(inf,0,0,1)"})
    EXPECT_FALSE(rgba_of(bad)) << bad;
}

TEST(SeenLuminance, Table) {
  EXPECT_NEAR(*seen_luminance("#4472C4"), 0.4319, 0.0001);
  EXPECT_DOUBLE_EQ(*seen_luminance("rgba(0, 0, 0, 0.5)"), 0.5);
  EXPECT_DOUBLE_EQ(*seen_luminance("rgba(0, 0, 0, 7)"), 0);
  EXPECT_DOUBLE_EQ(*seen_luminance(" rgb(255,255,255) "), 1);
  EXPECT_DOUBLE_EQ(*seen_luminance("rgba(0, 0, 0, nan)"), 0);  // an unreadable alpha counts as 1
  for (const char* bad : {"#12345", "rgb(1,2)", "rgb(1,x,3)", "hsl(0,0,0)", "rgb(1e999,0,0)"})
    EXPECT_FALSE(seen_luminance(bad)) << bad;
}

TEST(CssColour, OnlyColourTextPasses) {
  for (const char* ok : {"#2F5597", "#abcdef", "rgba(0, 0, 0, 0.50)"}) EXPECT_TRUE(is_css_colour(ok)) << ok;
  for (const char* bad : {"red", "#FF0000; background: url(x)", "rgba(0,0,0,1);x", "rgba(1,2,3)", "#FF00001",
                          "var(--qv-accent)", "\"#FF0000\"", ""})
    EXPECT_FALSE(is_css_colour(bad)) << bad;
  EXPECT_TRUE(is_hex_colour("#ff0000"));
  EXPECT_FALSE(is_hex_colour("ff0000"));
}

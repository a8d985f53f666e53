// The package-level reads of the import: theme map, fill style lists, text defaults, layout entries and
// table styles, and the per-slide steps that apply them.
#include <gtest/gtest.h>

#include "deck_fixture.h"
#include "quor/pptx_import/theme.h"

namespace {

using namespace quor::pptx_import;

// Wraps colour and font markup in the elements theme_map reads, so a test writes out just the
// entries it is about.
std::string theme_with(const std::string& scheme, const std::string& fonts = "") {
  return "<a:theme xmlns:a=\"a\"><a:themeElements><a:clrScheme name=\"x\">" + scheme +
         "</a:clrScheme><a:fontScheme name=\"f\">" + fonts + "</a:fontScheme></a:themeElements></a:theme>";
}

// Returns a marker for a missing key, so that a failed comparison shows whether the entry is
// absent or holds a different value.
std::string value(const ThemeMap& m, const std::string& key) {
  const auto it = m.find(key);
  return it == m.end() ? "(absent)" : it->second;
}

// Theme colours are stored under their own names and under the text and background aliases: dk1
// also answers to tx1, and lt1 to bg1. A master's colour map can then turn the aliases round.
TEST(ThemeMap, ColoursAliasesAndTheMastersColourMap) {
  // The cases in order: a system colour is read from lastClr, a preset colour isn't read and
  // leaves dk2 absent, and the first of two colours wins. The letter case of the hex digits is
  // kept.
  const std::string scheme =
      "<a:dk1><a:sysClr val=\"windowText\" lastClr=\"000000\"/></a:dk1><a:lt1><a:srgbClr val=\"ffffff\"/></a:lt1>"
      "<a:dk2><a:prstClr val=\"black\"/></a:dk2><a:lt2><a:srgbClr val=\"EEEEEE\"/><a:srgbClr val=\"111111\"/></a:lt2>"
      "<a:accent1><a:srgbClr val=\"4472c4\"/></a:accent1>";
  const ThemeMap plain = theme_map(theme_with(scheme), "");
  EXPECT_EQ(value(plain, "dk1"), "#000000");
  EXPECT_EQ(value(plain, "tx1"), "#000000");
  EXPECT_EQ(value(plain, "bg1"), "#ffffff");
  EXPECT_EQ(value(plain, "accent1"), "#4472c4");
  EXPECT_EQ(value(plain, "dk2"), "(absent)");
  EXPECT_EQ(value(plain, "tx2"), "(absent)");
  EXPECT_EQ(value(plain, "lt2"), "#EEEEEE");

  // Exchanges dark and light for bg1 and tx1, so the aliases change while dk1 and lt1 stay as the
  // theme gave them.
  const ThemeMap swapped =
      theme_map(theme_with(scheme), "<p:sldMaster xmlns:p=\"p\"><p:clrMap bg1=\"dk1\" tx1=\"lt1\" bg2=\"lt2\" "
                                    "tx2=\"accent1\"/></p:sldMaster>");
  EXPECT_EQ(value(swapped, "bg1"), "#000000");
  EXPECT_EQ(value(swapped, "tx1"), "#ffffff");
  EXPECT_EQ(value(swapped, "tx2"), "(absent)");  // mapped to an accent: stays what dk2 gave, here nothing
}

// Fonts for titles, body and other text come from the theme unless the master's text styles name
// one.
TEST(ThemeMap, FontsFromTheThemeAndTheMastersTextStyles) {
  // The major font is itself a reference to a theme font, so it isn't taken and titles get no
  // font. Of two latin entries in the minor font the first counts.
  const std::string fonts = "<a:majorFont><a:latin typeface=\"+mn-lt\"/></a:majorFont><a:minorFont><a:latin "
                            "typeface=\"Calibri\"/><a:latin typeface=\"Later\"/></a:minorFont>";
  const ThemeMap m = theme_map(theme_with("", fonts), "");
  EXPECT_EQ(value(m, "+mj-lt"), "(absent)");
  EXPECT_EQ(value(m, "+mn-lt"), "Calibri");
  EXPECT_EQ(value(m, "font:title"), "(absent)");
  EXPECT_EQ(value(m, "font:body"), "Calibri");
  EXPECT_EQ(value(m, "font:other"), "Calibri");

  // The title style points back into the theme twice: "+mj-lt" must resolve to the major font, and
  // tx1 is mapped to lt1, so it must give the light colour. The second level's font must not
  // replace the first's.
  const std::string master =
      "<p:sldMaster xmlns:p=\"p\" xmlns:a=\"a\"><p:clrMap bg1=\"lt1\" tx1=\"lt1\"/><p:txStyles><p:titleStyle>"
      "<a:lvl1pPr><a:defRPr sz=\"4400\"><a:solidFill><a:schemeClr val=\"tx1\"/></a:solidFill><a:latin "
      "typeface=\"+mj-lt\"/></a:defRPr></a:lvl1pPr><a:lvl2pPr><a:defRPr><a:latin typeface=\"Level Two\"/></a:defRPr>"
      "</a:lvl2pPr></p:titleStyle><p:bodyStyle><a:lvl1pPr><a:defRPr/></a:lvl1pPr></p:bodyStyle></p:txStyles>"
      "</p:sldMaster>";
  const ThemeMap styled = theme_map(theme_with("<a:lt1><a:srgbClr val=\"FAFAFA\"/></a:lt1>",
                                               "<a:majorFont><a:latin typeface=\"Calibri Light\"/></a:majorFont>"),
                                    master);
  EXPECT_EQ(value(styled, "font:title"), "Calibri Light");
  EXPECT_EQ(value(styled, "colour:title"), "#FAFAFA");  // tx1 after the master's colour map
  EXPECT_EQ(value(styled, "colour:body"), "(absent)");   // an empty defRPr has no fill
}

// Fills are kept as their markup text, in document order, up to eight in the list checked here.
// Ten go in, so the last one kept is the one numbered 7.
TEST(ThemeMap, FillStyleListsKeepTheirFirstEight) {
  std::string fills;
  for (int k = 0; k < 10; ++k) fills += "<a:solidFill><a:srgbClr val=\"00000" + std::to_string(k) + "\"/></a:solidFill>";
  const FillStyles styles = fill_style_lists("<a:theme xmlns:a=\"a\"><a:fmtScheme><a:fillStyleLst>" + fills +
                                             "</a:fillStyleLst><a:bgFillStyleLst><a:noFill/><a:gradFill><a:gsLst/>"
                                             "</a:gradFill></a:bgFillStyleLst></a:fmtScheme></a:theme>");
  ASSERT_EQ(styles.fills.size(), 8u);
  EXPECT_EQ(styles.fills[7], "<a:solidFill><a:srgbClr val=\"000007\"/></a:solidFill>");
  // A noFill entry must keep its place, or the entries after it would move up by one index.
  EXPECT_EQ(styles.bg_fills, (std::vector<std::string>{"<a:noFill/>", "<a:gradFill><a:gsLst/></a:gradFill>"}));
}

// Reads the slide size, default text size and level indents, then applies the last two to shapes.
TEST(TextDefaults, FromThePresentation) {
  auto pres = [](const std::string& style) {
    return "<p:presentation xmlns:p=\"p\" xmlns:a=\"a\"><p:sldSz cx=\"9144000\"/><p:defaultTextStyle>" + style +
           "</p:defaultTextStyle></p:presentation>";
  };
  // The height is missing here and falls back alone to 6858000, while the width that is given
  // stays. In the next case the width isn't a number, so just that side takes its default.
  EXPECT_EQ(slide_size(pres("")), (std::pair<double, double>{9144000, 6858000}));
  EXPECT_EQ(slide_size("<p:presentation xmlns:p=\"p\"><p:sldSz cx=\"wide\" cy=\"100\"/></p:presentation>"),
            (std::pair<double, double>{12192000, 100}));
  // Sizes are in hundredths of a point, so 2400 is 24. The value must stand at the first level;
  // otherwise 18 is used.
  EXPECT_EQ(default_text_size(pres("<a:lvl1pPr><a:defRPr sz=\"2400\"/></a:lvl1pPr>")), 24);
  EXPECT_EQ(default_text_size(pres("<a:lvl2pPr><a:defRPr sz=\"2400\"/></a:lvl2pPr>")), 18);
  // Level n is stored at index n - 1. Level 10 has no place among the nine and is ignored, and
  // "03" is read as 3. Levels not given keep multiples of 457200, so the ninth has 8 x 457200 =
  // 3657600.
  const LevelIndents indents =
      level_indents(pres("<a:lvl2pPr marL=\"342900\"/><a:lvl10pPr marL=\"1\"/><a:lvl03pPr marL=\"5\"/>"));
  EXPECT_EQ(indents[0], 0);
  EXPECT_EQ(indents[1], 342900);
  EXPECT_EQ(indents[2], 5);
  EXPECT_EQ(indents[8], 3657600);

  Shape box;
  box.paras.resize(3);
  box.paras[0].runs.resize(1);
  box.paras[1].level = 1;
  box.paras[1].runs.resize(1);
  // Lies beyond the last level and is expected to get the ninth level's indent.
  box.paras[2].level = 12;
  // The shape's own size for the first level goes before the default of 18; the second level has
  // none and takes the 18.
  box.level_sizes[0] = 20;
  Shape title = box;
  title.ph_type = "title";
  title.level_sizes[0].reset();
  // Shows that an equation run is left without a size even where the level offers one.
  Shape math = box;
  math.paras[0].runs[0].math = "<m:oMath/>";
  std::vector<Shape> shapes{box, title, math};
  apply_text_defaults(shapes, 18, indents);
  EXPECT_EQ(shapes[0].paras[0].runs[0].size, std::optional<double>(20));
  EXPECT_EQ(shapes[0].paras[1].runs[0].size, std::optional<double>(18));
  EXPECT_EQ(shapes[0].paras[0].list_mar_l, std::nullopt);
  EXPECT_EQ(shapes[0].paras[1].list_mar_l, std::optional<double>(342900));
  EXPECT_EQ(shapes[0].paras[2].list_mar_l, std::optional<double>(3657600));
  EXPECT_EQ(shapes[1].paras[0].runs[0].size, std::nullopt);  // placeholders wait for inheritance
  EXPECT_EQ(shapes[1].paras[1].list_mar_l, std::nullopt);
  EXPECT_EQ(shapes[2].paras[0].runs[0].size, std::nullopt);
}

// Follows a layout's colour override and placeholder fills from its XML into the theme of a slide.
TEST(LayoutEntry, OverrideAndPlaceholderFills) {
  auto placeholder = [](const std::string& ph, const std::string& colour) {
    return "<p:sp><p:nvSpPr><p:nvPr>" + ph + "</p:nvPr></p:nvSpPr><p:txBody><a:lstStyle><a:lvl1pPr><a:defRPr>"
           "<a:solidFill><a:srgbClr val=\"" + colour + "\"/></a:solidFill></a:defRPr></a:lvl1pPr></a:lstStyle>"
           "</p:txBody></p:sp>";
  };
  // The override's bg2 points to an accent and is dropped. The second title fill loses to the
  // first, a placeholder with just an index is filed as "body", and the shape without a
  // placeholder adds nothing.
  std::string layout = "<p:sldLayout><p:clrMapOvr><a:overrideClrMapping bg1=\"dk1\" tx1=\"lt1\" bg2=\"accent1\"/>"
                       "</p:clrMapOvr>" + placeholder("<p:ph type=\"title\"/>", "FF0000") +
                       placeholder("<p:ph type=\"title\"/>", "00FF00") + placeholder("<p:ph idx=\"1\"/>", "0000FF") +
                       "<p:sp><p:nvSpPr><p:nvPr/></p:nvSpPr></p:sp>";
  const PhDefs entry = layout_entry(layout);
  ASSERT_TRUE(entry.override_map);
  EXPECT_EQ(*entry.override_map, (ColourMap{{"bg1", "dk1"}, {"tx1", "lt1"}}));
  ASSERT_EQ(entry.fills.size(), 2u);
  EXPECT_EQ(entry.fills[0].first, "title");
  EXPECT_NE(entry.fills[0].second.find("FF0000"), std::string::npos);
  EXPECT_EQ(entry.fills[1].first, "body");

  // Forty distinct types go in and 32 come out, so the number of fills per layout is bounded.
  std::string many = "<p:sldLayout>";
  for (int k = 0; k < 40; ++k) many += placeholder("<p:ph type=\"t" + std::to_string(k) + "\"/>", "123456");
  EXPECT_EQ(layout_entry(many + "</p:sldLayout>").fills.size(), 32u);

  // The slide's own override, else the layout's; layout fills become placeholder colours.
  const ThemeMap theme{{"dk1", "#000000"}, {"lt1", "#FFFFFF"}, {"bg1", "#FFFFFF"}, {"tx1", "#000000"}};
  // The slide's masterClrMapping is no override, so the layout's applies and bg1 becomes dk1,
  // which is black.
  const ThemeMap by_layout = slide_theme(theme, "<p:sld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sld>", entry);
  EXPECT_EQ(value(by_layout, "bg1"), "#000000");
  EXPECT_EQ(value(by_layout, "colour:ph:title"), "#FF0000");
  // Here the slide has an override of its own, which replaces the layout's: bg1 goes back to lt1.
  const ThemeMap by_slide =
      slide_theme(theme, "<a:overrideClrMapping bg1=\"lt1\" tx1=\"dk1\"/>", entry);
  EXPECT_EQ(value(by_slide, "bg1"), "#FFFFFF");
}

// Applies bold from a table style to the cells. A part such as firstRow takes effect when the
// table has the flag of that name, while wholeTbl needs no flag.
TEST(TableStyles, BoldFromTheStyleWhereTheCellSaysNothing) {
  // B and C differ in the order of their parts. In both, the later part decides for the first row:
  // "off" in B and "def" in C undo the bold set before.
  const std::string styles =
      "<a:tblStyleLst xmlns:a=\"a\"><a:tblStyle styleId=\"A\"><a:firstRow><a:tcTxStyle b=\"on\"/></a:firstRow>"
      "<a:band1H><a:tcTxStyle b=\"on\"/></a:band1H></a:tblStyle><a:tblStyle styleId=\"B\"><a:wholeTbl><a:tcTxStyle "
      "b=\"on\"/></a:wholeTbl><a:firstRow><a:tcTxStyle b=\"off\"/></a:firstRow></a:tblStyle><a:tblStyle styleId=\"C\">"
      "<a:firstRow><a:tcTxStyle b=\"on\"/></a:firstRow><a:wholeTbl><a:tcTxStyle b=\"def\"/></a:wholeTbl></a:tblStyle>"
      "<a:tblStyle styleId=\"D\"><a:lastCol><a:tcTxStyle b=\"on\"/></a:lastCol></a:tblStyle></a:tblStyleLst>";
  const TableStyles read = read_table_styles(styles);
  ASSERT_EQ(read.size(), 4u);
  EXPECT_EQ(read.at("A").parts.size(), 1u);  // banding is not read

  auto table = [](const std::string& style, std::vector<std::string> flags, std::vector<std::size_t> cells) {
    Shape t;
    t.kind = ShapeKind::frame;
    t.table_style = style;
    t.table_flags = std::move(flags);
    // Adds a row of n default cell styles, so tables may have rows of unequal length.
    for (const auto n : cells) t.cell_styles.emplace_back(n);
    return t;
  };
  // Writes the table as text, B for bold and a dot for not, with a bar after each row: "BB|..|" is
  // a bold first row of two.
  auto bold_map = [](const Shape& t) {
    std::string out;
    for (const auto& row : t.cell_styles) {
      for (const auto& c : row) out += c.bold ? 'B' : '.';
      out += '|';
    }
    return out;
  };
  struct Case {
    const char* what;
    Shape table;
    std::string want;
  } cases[] = {
      {"first row on", table("A", {"firstRow"}, {2, 2}), "BB|..|"},
      {"first row off", table("A", {}, {2, 2}), "..|..|"},
      {"whole table then first row off", table("B", {"firstRow"}, {2, 2}), "..|BB|"},
      {"first row then whole table def", table("C", {"firstRow"}, {2, 2}), "..|..|"},
      {"last column of a short row", table("D", {"lastCol"}, {3, 2}), "..B|.B|"},
  };
  for (auto& c : cases) {
    std::vector<Shape> shapes{c.table};
    apply_table_styles(shapes, read);
    EXPECT_EQ(bold_map(shapes[0]), c.want) << c.what;
    EXPECT_TRUE(shapes[0].table_style) << c.what;
  }

  // A cell that says it isn't bold keeps that against the style.
  Shape own = table("A", {"firstRow"}, {2});
  own.cell_styles[0][0].not_bold = true;
  // The style id isn't in the list, so the reference is removed, while the cell's own bold stays.
  Shape unknown = table("Z", {"firstRow"}, {1});
  unknown.cell_styles[0][0].bold = true;
  std::vector<Shape> shapes{own, unknown};
  apply_table_styles(shapes, read);
  EXPECT_EQ(bold_map(shapes[0]), ".B|");
  EXPECT_EQ(shapes[1].table_style, std::nullopt);
  EXPECT_EQ(bold_map(shapes[1]), "B|");
  // With no styles known at all, the id kept a moment ago is removed as well.
  apply_table_styles(shapes, {});
  EXPECT_EQ(shapes[0].table_style, std::nullopt);
}

}  // namespace

// What the import reads once per package before the first slide: the theme map (theme colours, the
// master's colour map, theme and text-style fonts, title and body text colours), the theme's fill style
// lists, the presentation's default text size and list indents, the layouts' colour overrides and
// placeholder text fills, and table styles; and the per-slide steps that apply the text defaults and the
// table styles' bold to a slide's shapes.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quor/pptx_import/backgrounds.h"
#include "quor/pptx_import/colours.h"
#include "quor/pptx_import/package.h"
#include "quor/pptx_import/shape_model.h"

namespace quor::pptx_import {

inline constexpr double kDefaultSlideWidth = 12'192'000;
inline constexpr double kDefaultSlideHeight = 6'858'000;
inline constexpr double kDefaultTextSize = 18;
// PowerPoint's own step between list levels when the presentation says nothing: half an inch.
inline constexpr double kLevelIndentStep = 457'200;
// A theme keeps this many fill styles of each list; a layout this many placeholder fills.
inline constexpr std::size_t kMaxFillStyles = 8;
inline constexpr std::size_t kMaxLayoutFills = 32;

using LevelIndents = std::array<double, 9>;

// The presentation's sldSz, each side falling back on its own.
std::pair<double, double> slide_size(std::string_view presentation);
// The first sized defRPr of defaultTextStyle's lvl1pPr, in points; 18 without one.
double default_text_size(std::string_view presentation);
// The marL of defaultTextStyle's lvl1pPr .. lvl9pPr, later ones winning; 457200 x (level - 1) otherwise.
LevelIndents level_indents(std::string_view presentation);

// The theme part the first master names ("ppt/theme/theme1.xml" when it names none).
std::string theme_part_name(const Rels& master_rels);

// The theme map of the package from its theme and its first master, built in the import's order: theme
// colours, aliases, theme fonts, master text-style fonts, the master's colour map, title and body text
// fills and colours, font fallbacks.
ThemeMap theme_map(std::string_view theme, std::string_view master);

// The steps of theme_map, for tests.
void read_colour_scheme(std::string_view theme, ThemeMap& map);
void add_aliases(ThemeMap& map);
void read_font_scheme(std::string_view theme, ThemeMap& map);
void read_master_fonts(std::string_view master, ThemeMap& map);
void apply_master_colour_map(std::string_view master, ThemeMap& map);
void read_text_fills(std::string_view master, ThemeMap& map);
void add_font_fallbacks(ThemeMap& map);

// The theme's fillStyleLst and bgFillStyleLst children, the first 8 of each.
FillStyles fill_style_lists(std::string_view theme);

// A layout's colour-map override and its placeholders' first-level text fills (at most 32, one per type).
PhDefs layout_entry(std::string_view layout);

// List-level sizes for every text shape, then for shapes that are not placeholders the default text size
// and the level indents as `list_mar_l`.
void apply_text_defaults(std::vector<Shape>& shapes, double default_size, const LevelIndents& indents);

// One table style: the (part name, bold) pairs of its tcTxStyle elements in document order, and for each of
// the parts "wholeTbl", "firstRow", "lastRow", "firstCol", "lastCol" its last pair's place and bold, which
// is all a cell's bold depends on.
struct TableStyle {
  std::vector<std::pair<std::string, bool>> parts;
  std::array<std::optional<std::pair<std::size_t, bool>>, 5> last;
};

// Style id -> its style.
using TableStyles = std::map<std::string, TableStyle, std::less<>>;

TableStyles read_table_styles(std::string_view text);

// Keeps `table_style` only for styles the package defines, and lets them decide the bold of every cell
// whose own first run does not.
void apply_table_styles(std::vector<Shape>& shapes, const TableStyles& styles);

}  // namespace quor::pptx_import

// DrawingML colours as CSS colour text: base colours, modifiers, the reader of colour elements, theme maps
// and their colour-map overrides, theme fonts, and reading colour text back into numbers.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quor::pptx_import {

// Theme values by key: scheme colour names ("dk1", "accent1", "bg1" once mapped) to six hexadecimal
// digits (with or without "#"), "+mj-lt"-style font references to typefaces, "fill:title"/"fill:body"
// to fill XML, and "colour:title", "colour:body", "colour:ph:{key}" to resolved colours.
using ThemeMap = std::map<std::string, std::string, std::less<>>;

// (modifier name, val / 100000) in document order; only tint, shade, alpha, lumMod and lumOff matter.
using Modifiers = std::vector<std::pair<std::string, double>>;

// Reads one colour element (srgbClr, sysClr, prstClr, schemeClr) at a time, and the modifiers inside it, off
// a fill's pull-reader events: a colour is finished at its end tag (at once when it closes itself) and
// answered then, so the reader of the fill decides where it goes. `placeholder` stands for schemeClr
// "phClr"; `theme` must outlive the reader.
class ColourReader {
 public:
  ColourReader(const ThemeMap& theme, std::optional<std::string_view> placeholder)
      : theme_(theme), placeholder_(placeholder) {}

  static bool is_colour(std::string_view local);

  // A start tag: a colour element opens, a modifier joins the open one. Answers a colour closing itself.
  std::optional<std::string> start(std::string_view local, std::string_view tag, bool self_closing);

  // An end tag: a colour element's end answers its colour, when its base is usable.
  std::optional<std::string> end(std::string_view local);

 private:
  std::optional<std::string> finish();

  const ThemeMap& theme_;
  std::optional<std::string_view> placeholder_;
  bool open_ = false;
  std::optional<std::string> base_;
  Modifiers modifiers_;
};

// (alias, slot) pairs such as ("bg1", "lt1"), in the order bg1, tx1, bg2, tx2.
using ColourMap = std::vector<std::pair<std::string, std::string>>;

// A layout's placeholder definitions as the per-slide theme reads them.
struct PhDefs {
  std::optional<ColourMap> override_map;                     // the layout's a:overrideClrMapping
  std::vector<std::pair<std::string, std::string>> fills;    // (placeholder key, fill XML)
};

struct Rgba {
  double r = 0, g = 0, b = 0, a = 1;  // fractions 0..1
};

// "#" and six upper-case digits for one of the twelve preset names (case-sensitive), else none.
std::optional<std::string> preset_colour(std::string_view name);

// The base colour of one colour element (local name "srgbClr", "sysClr", "prstClr" or "schemeClr" and
// its start tag), before modifiers. `placeholder` stands for schemeClr "phClr".
std::optional<std::string> colour_base(std::string_view element, std::string_view tag, const ThemeMap& theme,
                                       std::optional<std::string_view> placeholder);

// `colour` ("#" and six digits) with its modifiers applied; malformed input comes back unchanged.
std::string modified_colour(std::string_view colour, const Modifiers& modifiers);

// The colour map of the first tag that starts with `tag_prefix` ("<p:clrMap" or "<a:overrideClrMapping ").
std::optional<ColourMap> colour_map(std::string_view xml, std::string_view tag_prefix);

// Sets each alias to a copy of its slot's entry, where the theme holds the slot.
void remap_colours(ThemeMap& theme, const ColourMap& map);

// The theme map of one slide: the slide's (else the layout's) colour-map override applied, the title and
// body text colours resolved again under it, and the layout placeholder colours added.
ThemeMap slide_theme(const ThemeMap& theme, std::string_view slide_xml, const PhDefs& defs);

// A typeface, or the theme's typeface for a "+" reference; none when empty, over 64 characters or unknown.
std::optional<std::string> theme_font(std::string_view typeface, const ThemeMap& theme);

// "#RRGGBB" or "rgba(r, g, b, a)" as fractions; anything else gives none.
std::optional<Rgba> rgba_of(std::string_view colour);

// Exactly "#" and six hexadecimal digits of either case.
bool is_hex_colour(std::string_view text);

// How light the colour looks over a white page, 0..1.
std::optional<double> seen_luminance(std::string_view colour);

// True for the two forms of CSS colour text the colour rules write ("#" and six hexadecimal digits, or
// rgba() of numbers). The writers put nothing else into a style or a paint attribute.
bool is_css_colour(std::string_view text);

// `colour` when it is CSS colour text, else none: how the writers read every colour field.
std::optional<std::string> css_colour(const std::optional<std::string>& colour);

}  // namespace quor::pptx_import

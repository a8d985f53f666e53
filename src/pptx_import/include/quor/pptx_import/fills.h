// DrawingML solid and gradient fills resolved into a Paint, and the SVG and CSS stop texts of gradients.
#pragma once

#include <optional>
#include <string_view>

#include "quor/pptx_import/colours.h"
#include "quor/pptx_import/shape_model.h"

namespace quor::pptx_import {

// Gradients hold at most this many stops; further ones are dropped.
inline constexpr std::size_t kMaxGradientStops = 32;

// Resolves one fill element (its XML from start tag to end tag, any prefix): a:solidFill gives its first
// usable colour, a:gradFill its sorted stops (one stop: that colour as a solid paint). Other fill kinds,
// fills without a usable colour and malformed XML give none. `placeholder` stands for schemeClr "phClr".
std::optional<Paint> paint_of(std::string_view fill_xml, const ThemeMap& theme,
                              std::optional<std::string_view> placeholder);

// One a:pattFill element (its XML from start tag to end tag) as the single colour it looks from a little way
// off: its foreground and background colours mixed in the share of the pattern's cells the foreground
// covers (an unknown preset: half). None without both colours, or for malformed XML.
std::optional<std::string> pattern_colour(std::string_view patt_xml, const ThemeMap& theme);

}  // namespace quor::pptx_import

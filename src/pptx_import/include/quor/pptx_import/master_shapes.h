// What a slide shows of its layout and master besides their placeholders: the shapes such a part draws on
// every slide under it, whether a part lets the shapes of the parts above it show, and the report lines
// that say what of a master or layout could not be drawn.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "quor/pptx_import/colours.h"
#include "quor/pptx_import/shape_model.h"
#include "quor/pptx_import/theme.h"

namespace quor::pptx_import {

// The slide attribute on a shape the slide's master ("master") or layout ("layout") draws: drawn with the
// slide everywhere, but no shape of the slide's own, so it is not picked on the canvas, carries no origin
// key, and a kept original's master or layout draws it instead of the slide.
inline constexpr std::string_view kInheritedAttribute = "data-qv-inherited";

enum class DrawnBy { master, layout };

// False when the part's root element (a slide's p:sld, a layout's p:sldLayout) has showMasterSp "0" or
// "false": the shapes of the parts above it (the layout's and the master's, for a slide) are not drawn.
bool shows_master_shapes(std::string_view part);

struct PartShapes {
  std::vector<Shape> shapes;  // in document order
  std::vector<std::string> report;
};

// The shapes a layout or master draws besides its placeholders and its background, read with the slide's
// theme map, with table-style bold, the presentation's text defaults and the text size fix-ups applied as a
// slide's own shapes get them. A chart is not drawn from such a part: it is a report line.
PartShapes part_shapes(std::string_view part, const ThemeMap& theme, const TableStyles& table_styles,
                       double default_size, const LevelIndents& indents);

// A report line of a master's or layout's shape, saying where it stands ("a chart, on a slide master").
std::string placed_line(std::string_view line, DrawnBy by);

// The attribute text put on each line of such a part's shapes: ` data-qv-inherited="master"`.
std::string inherited_attribute(DrawnBy by);

}  // namespace quor::pptx_import

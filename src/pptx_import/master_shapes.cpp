// The shapes of layouts and masters that their slides draw, and showMasterSp.
#include "quor/pptx_import/master_shapes.h"

#include <algorithm>

#include "quor/pptx_import/placeholders.h"
#include "quor/pptx_import/slide_reader.h"
#include "quor/xml/reader.h"

namespace quor::pptx_import {

namespace {

// Reads the shapes that a layout or master lends to its slides. part_shapes parses the part,
// leaves out placeholders and slide-filling shapes, turns a chart into a report line, and then
// puts the remaining shapes through table styles, text defaults and size fixing.
// shows_master_shapes is a separate check on the same kind of part text, and the last two
// functions build text from the DrawnBy value.
constexpr std::string_view kUndrawnChart = "a chart";
}  // namespace

bool shows_master_shapes(std::string_view part) {
  quor::xml::Reader reader(part);
  while (true) {
    auto ev = reader.next();
    if (!ev || ev->kind == quor::xml::EventKind::End) return true;
    if (!ev->is_start()) continue;
    const auto v = ev->attr_local("showMasterSp");
    // The answer comes from the first start tag, the root; without the attribute the shapes are
    // shown.
    return !(v && (*v == "0" || *v == "false"));
  }
}

PartShapes part_shapes(std::string_view part, const ThemeMap& theme, const TableStyles& table_styles,
                       double default_size, const LevelIndents& indents) {
  SlideShapes read = parse_slide_themed(part, theme);
  PartShapes out;
  out.report = std::move(read.report);
  for (auto& s : read.shapes) {
    // Placeholders are the boxes and text defaults of the slides' own; the background is the slide's.
    if (s.ph_type || s.fills_slide) continue;
    if (s.chart_rel) {
      out.report.emplace_back(kUndrawnChart);
      continue;
    }
    out.shapes.push_back(std::move(s));
  }
  apply_table_styles(out.shapes, table_styles);
  apply_text_defaults(out.shapes, default_size, indents);
  // Follows the defaults step because it needs run sizes, both to scale them and to turn exact
  // line spacing into a ratio.
  fix_text_sizes(out.shapes);
  return out;
}

std::string placed_line(std::string_view line, DrawnBy by) {
  return std::string(line) + (by == DrawnBy::master ? ", on a slide master" : ", on a slide layout");
}

std::string inherited_attribute(DrawnBy by) {
  return " " + std::string(kInheritedAttribute) + "=\"" + (by == DrawnBy::master ? "master" : "layout") + "\"";
}

}  // namespace quor::pptx_import

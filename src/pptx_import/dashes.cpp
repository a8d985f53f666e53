// Dash arrays and arrow-head markers for outlines and lines.
#include "quor/pptx_import/dashes.h"

#include "quor/pptx_import/numbers.h"

namespace quor::pptx_import {

// Turns preset dash names and line-end descriptions into SVG attribute text and marker
// definitions. The table holds dash and gap lengths in multiples of the line width, and both the
// name check and the attribute writer search it, so a new entry reaches both. Markers are built
// separately, with their size also in stroke widths.
const std::vector<DashPattern>& dash_table() {
  static const std::vector<DashPattern> table = {
      {"dash", {4, 3}},
      {"dot", {1, 3}},
      {"lgDash", {8, 3}},
      {"dashDot", {4, 3, 1, 3}},
      {"lgDashDot", {8, 3, 1, 3}},
      {"lgDashDotDot", {8, 3, 1, 3, 1, 3}},
      {"sysDash", {3, 1}},
      {"sysDot", {1, 1}},
      {"sysDashDot", {3, 1, 1, 1}},
      {"sysDashDotDot", {3, 1, 1, 1, 1, 1}},
  };
  return table;
}

bool is_dash_name(std::string_view name) {
  for (const auto& d : dash_table())
    if (d.name == name) return true;
  return false;
}

// Multiplies the pattern by the line width, so sysDash at width 2 gives a dash of 6 and a gap of
// 2. No dash or an unknown name gives empty text, which leaves the line solid.
std::string dash_attr(const std::optional<std::string>& dash, double width) {
  if (!dash) return {};
  for (const auto& d : dash_table()) {
    if (d.name != *dash) continue;
    std::string values;
    for (std::size_t k = 0; k < d.pattern.size(); ++k) {
      if (k) values += ' ';
      values += fixed(d.pattern[k] * width, 2);
    }
    return " stroke-dasharray=\"" + values + "\"";
  }
  return {};
}

// Any other text, including an empty one, counts as medium.
int arrow_size_class(std::string_view size) {
  if (size == "sm") return 2;
  if (size == "lg") return 5;
  return 3;
}

// The id joins name and id_base, so that pair has to be unique within a document. Without an end
// the marker is left empty.
ArrowMarker render_arrow(const std::optional<ArrowEnd>& end, std::string_view name, std::string_view id_base,
                         std::string_view colour) {
  if (!end) return {};
  ArrowMarker m;
  m.id = "qv-" + std::string(name) + "-" + std::string(id_base);
  const std::string c(colour);
  std::string drawing;
  // Pointed heads attach just short of their tip at 10; the oval and the diamond use 5 and sit
  // centred on the line's end.
  int ref_x = 9;
  if (end->type == "oval") {
    drawing = "<ellipse cx=\"5\" cy=\"5\" rx=\"5\" ry=\"5\" fill=\"" + c + "\"/>";
    ref_x = 5;
  } else if (end->type == "diamond") {
    drawing = "<path d=\"M0,5 L5,0 L10,5 L5,10 z\" fill=\"" + c + "\"/>";
    ref_x = 5;
  } else if (end->type == "arrow") {
    drawing = "<path d=\"M0,0 L10,5 L0,10\" fill=\"none\" stroke=\"" + c + "\" stroke-width=\"1.5\"/>";
  } else if (end->type == "stealth") {
    drawing = "<path d=\"M0,0 L10,5 L0,10 L3,5 z\" fill=\"" + c + "\"/>";
  } else {
    drawing = "<path d=\"M0,0 L10,5 L0,10 z\" fill=\"" + c + "\"/>";
  }
  m.definition = "<marker id=\"" + m.id + "\" viewBox=\"0 0 10 10\" refX=\"" + std::to_string(ref_x) +
                 "\" refY=\"5\" markerUnits=\"strokeWidth\" markerWidth=\"" +
                 std::to_string(arrow_size_class(end->len)) + "\" markerHeight=\"" +
                 std::to_string(arrow_size_class(end->w)) +
                 "\" orient=\"auto-start-reverse\" preserveAspectRatio=\"none\">" + drawing + "</marker>";
  return m;
}

// A null pointer and an empty optional are both passed over.
std::string end_type_attrs(const std::vector<std::pair<std::string_view, const std::optional<ArrowEnd>*>>& ends) {
  std::string out;
  for (const auto& [name, end] : ends)
    if (end && *end) out += " data-qv-" + std::string(name) + "=\"" + escape((*end)->type) + "\"";
  return out;
}

}  // namespace quor::pptx_import

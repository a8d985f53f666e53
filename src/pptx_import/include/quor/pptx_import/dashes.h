// Outline dash patterns as SVG stroke-dasharray attributes, and line ends as SVG marker definitions.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quor/pptx_import/shape_model.h"

namespace quor::pptx_import {

struct DashPattern {
  std::string_view name;
  std::vector<double> pattern;  // multiples of the stroke width
};

// The ten preset dash names the writers draw (a:prstDash values, matched exactly).
const std::vector<DashPattern>& dash_table();
bool is_dash_name(std::string_view name);

// ` stroke-dasharray="6.00 2.00"` for a known dash at `width`, else the empty text.
std::string dash_attr(const std::optional<std::string>& dash, double width);

struct ArrowMarker {
  std::string definition;  // <marker ...>...</marker>
  std::string id;          // "qv-head-{base}" / "qv-tail-{base}"
};

// Size class of an end's w or len: "sm" 2, "lg" 5, anything else 3.
int arrow_size_class(std::string_view size);

// The marker of one line end; `name` is "head" or "tail", `colour` goes into the drawing unchanged.
ArrowMarker render_arrow(const std::optional<ArrowEnd>& end, std::string_view name, std::string_view id_base,
                         std::string_view colour);

// ` data-qv-head="triangle"` and ` data-qv-tail="..."` for the ends that are present, in the given order.
std::string end_type_attrs(const std::vector<std::pair<std::string_view, const std::optional<ArrowEnd>*>>& ends);

}  // namespace quor::pptx_import

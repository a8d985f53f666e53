// Fixed-proportion polygons for the preset shapes that are not plain boxes, in points from the top-left.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "quor/pptx_import/custom_outlines.h"

namespace quor::pptx_import {

// The outline of preset `name` in a box of w x h points, or none for presets drawn by CSS or not known
// ("rect", "ellipse", "roundRect", "cloud", ...). Adjustment values are not read.
std::optional<std::vector<Point>> preset_points(std::string_view name, double w, double h);

}  // namespace quor::pptx_import

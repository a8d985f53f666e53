// Straight lines and connectors as inline SVG lines, with dash patterns and arrow-head markers.
#pragma once

#include <string>

#include "quor/pptx_import/shape_model.h"

namespace quor::pptx_import {

// The line of a kind-3 shape. `style` is the box, timing and rotation style the shape writer built;
// with arrow heads the line gets its own padded box instead. Slide size in EMU.
std::string render_line(const Shape& shape, std::string style, double slide_width, double slide_height);

}  // namespace quor::pptx_import

// One imported shape as one line of slide HTML: its box in percentages of the slide, other lengths in
// vmin of the slide height, its role, paint, geometry, shadow and content.
#pragma once

#include <string>

#include "quor/pptx_import/shape_model.h"

namespace quor::pptx_import {

// The shape's line (ending in "\n"), or the empty text when it draws nothing. `pictures` maps picture
// relationship ids to deck paths; the slide size is in EMU. Never fails.
std::string render_shape_body(const Shape& shape, const PictureMap& pictures, double slide_width,
                              double slide_height);

// The id of a shape's SVG gradient: "g" and the hash of the gradient's text and the shape's box.
std::string gradient_id(const Shape& shape);

}  // namespace quor::pptx_import

// Imported pictures: cropping, opacity, brightness and contrast, grey scale, and the SVG recolour filter
// for colour change, black-and-white and duotone, with the data-qv-recolour record the export reads back.
#pragma once

#include <string>
#include <string_view>

#include "quor/pptx_import/shape_model.h"

namespace quor::pptx_import {

struct PictureParts {
  std::string style;     // appended to the shape's style
  std::string content;   // the img (and its filter element); empty when the picture is not in the map
  std::string recolour;  // ` data-qv-recolour="..."`, or empty
};

PictureParts render_picture(const Shape& shape, const PictureMap& pictures);

// The layer of a shape filled with a picture (`a:blipFill` in its properties): the picture placed in the
// shape's box as `a:stretch`/`a:fillRect` say, cropped by `a:srcRect`, under the shape's text and outline.
// `outline` is the shape's outline path in a `w` x `h` point box (empty for a rectangle or an ellipse,
// which the layer takes from the shape's rounded corners), `transform` its flips in that box. Empty when
// the picture is not in the map.
std::string picture_fill(const Shape& shape, const PictureMap& pictures, std::string_view outline,
                         std::string_view transform, double w, double h);

// The recolour filter chain of a shape's adjustments (empty when there is none).
std::string recolour_chain(const Shape& shape);

}  // namespace quor::pptx_import

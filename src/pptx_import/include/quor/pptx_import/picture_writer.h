// Imported pictures: cropping, opacity, brightness and contrast, grey scale, and the SVG recolour filter
// for colour change, black-and-white and duotone, with the data-qv-recolour record the export reads back.
#pragma once

#include <string>

#include "quor/pptx_import/shape_model.h"

namespace quor::pptx_import {

struct PictureParts {
  std::string style;     // appended to the shape's style
  std::string content;   // the img (and its filter element); empty when the picture is not in the map
  std::string recolour;  // ` data-qv-recolour="..."`, or empty
};

PictureParts render_picture(const Shape& shape, const PictureMap& pictures);

// The recolour filter chain of a shape's adjustments (empty when there is none).
std::string recolour_chain(const Shape& shape);

}  // namespace quor::pptx_import

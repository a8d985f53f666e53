// Imported PowerPoint tables as HTML tables filling the shape's box.
#pragma once

#include <string>

#include "quor/pptx_import/shape_model.h"

namespace quor::pptx_import {

// The table element of a graphic frame holding a table; `short_side` is the slide's shorter side in EMU,
// which the lengths' vmin measure.
std::string render_table(const Shape& shape, double short_side);

}  // namespace quor::pptx_import

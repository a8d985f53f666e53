// Imported PowerPoint tables as HTML tables filling the shape's box.
#pragma once

#include <string>

#include "quor/pptx_import/shape_model.h"

namespace quor::pptx_import {

// The table element of a graphic frame holding a table; `slide_height` in EMU.
std::string render_table(const Shape& shape, double slide_height);

}  // namespace quor::pptx_import

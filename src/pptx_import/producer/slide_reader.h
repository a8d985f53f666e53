// A deliberately small reader of one slide part into Shape records, for tests only: enough of spTree to
// feed the writers what LibreOffice writes (boxes, geometry, fills, lines, text, tables). The real slide
// parser of the import is a different, complete piece.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "quor/base/result.h"
#include "quor/pptx_import/shape_model.h"

namespace producer_test {

// The shapes of the slide's spTree in paint order; each gets the origin key "s1/{id}".
quor::Result<std::vector<quor::pptx_import::Shape>> read_slide_shapes(std::string_view slide_xml);

}  // namespace producer_test

// The title and the speaker notes of an imported slide.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quor/pptx_import/shape_model.h"

namespace quor::pptx_import {

// Titles chosen from the largest text are cut from this many characters on, to this many and "...".
inline constexpr std::size_t kLongestTitle = 80;
inline constexpr std::size_t kCutTitle = 77;

// The runs of a shape's first paragraph that is not empty, joined and trimmed.
std::optional<std::string> title_text(const Shape& shape);

// The title placeholder's text; else the largest text on the slide (higher, then earlier, winning ties),
// cut when long; else "Slide {n}".
std::string slide_title(const std::vector<Shape>& shapes, std::size_t slide_number);

// The notes of a notes slide part: its body placeholders' paragraphs, or every text when it has no
// placeholder at all; none when that is blank.
std::optional<std::string> notes_text(std::string_view notes_part);

}  // namespace quor::pptx_import

// Text bodies of imported shapes: the frame's CSS, paragraphs as h1/p or list items, spacers, runs as
// styled spans with links and equations, and the per-shape bullet-marker rules.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "quor/pptx_import/shape_model.h"

namespace quor::pptx_import {

struct TextFrame {
  std::string style;    // declarations appended to the shape's style, each with a leading space
  std::string content;  // paragraphs, lists and the shape's bullet-rule block
};

// The text frame of a shape of role "title" (`title` true: paragraphs are h1), "body" or "shape".
// Lengths are written in vmin of the slide's frame: `short_side` is the slide's shorter side in EMU (its
// height on a landscape page), which the frame's vmin measures.
TextFrame render_text_frame(const Shape& shape, bool title, double short_side);

// CSS declarations of one run, without separators; may be empty.
std::string run_style(const Run& run, double short_side);

// A CSS font stack for a typeface: "'Calibri', 'Carlito', sans-serif".
std::string css_font(std::string_view family);

// The HTML of a paragraph's runs.
std::string render_runs(const std::vector<Run>& runs, double short_side);

}  // namespace quor::pptx_import

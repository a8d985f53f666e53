// The slide reader: one forward pass over a slide part's XML that turns its shapes, text, tables,
// pictures, groups and background into the shape model, with the lines of what it could not bring over.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "quor/pptx_import/colours.h"
#include "quor/pptx_import/shape_model.h"
#include "quor/pptx_import/show.h"

namespace quor::pptx_import {

// Custom-geometry path commands one slide may convert in all, so that a hostile slide cannot cost more.
inline constexpr std::size_t kSlideOutlineCommands = 20'000;

// The default width of a cell border given without one: one point.
inline constexpr double kCellBorderWidth = 12'700;
// The width PowerPoint draws an outline with when it names none: three quarters of a point.
inline constexpr double kDefaultLineWidth = 9'525;

struct SlideShapes {
  std::vector<Shape> shapes;  // the background (when any) first, then the shapes in document order
  std::vector<std::string> report;
  SlideShow show;             // the slide's transitions and show flag, read in the same pass
};

// Reads the slide's text with its per-slide theme map. Never fails: an XML error ends the reading with
// what was finished before it.
SlideShapes parse_slide_themed(std::string_view slide, const ThemeMap& theme);

}  // namespace quor::pptx_import

// Hyperlinks and click actions of imported slides turned into the deck's action values ("next",
// "previous", "first", "last", "slide:#{n}" for the n-th slide of the package, "url:{address}").
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "quor/pptx_import/colours.h"
#include "quor/pptx_import/package.h"
#include "quor/pptx_import/shape_model.h"

namespace quor::pptx_import {

inline constexpr std::string_view kUnsafeWordLink =
    "a link on words that runs a program or opens a file (not kept, for safety)";
inline constexpr std::string_view kOtherWordLink = "a link on words Quorvine has no equivalent for (the words are kept)";
inline constexpr std::string_view kUnsafeAction = "an action that runs a program or opens a file (not kept, for safety)";
inline constexpr std::string_view kOtherAction =
    "a click action Quorvine has no equivalent for (not shown here; kept in the PowerPoint original)";

// Slide part name -> its 1-based position in the presentation's slide list (the first, for a name listed
// twice): one lookup per link however many slides there are.
using SlidePositions = std::unordered_map<std::string, std::size_t>;
SlidePositions slide_positions(const std::vector<std::string>& slide_parts);

// The deck action of a link on a slide whose folder is `folder`, or none.
std::optional<std::string> click_action(const RunLink& link, const Rels& rels, std::string_view folder,
                                        const SlidePositions& slides);

// True for an action that runs a program, a macro or an embedded object, or opens a file.
bool runs_program(std::string_view action);

// Links on words: each linked run gets its action, underlined and in the theme's link colour (unless its
// link keeps the text colour); a link without an equivalent adds a report line.
void link_words(std::vector<Shape>& shapes, const ThemeMap& theme, const Rels& rels, std::string_view folder,
                const SlidePositions& slides, std::vector<std::string>& report);

// Click actions of whole shapes, with a report line for each that has no equivalent.
void link_shapes(std::vector<Shape>& shapes, const Rels& rels, std::string_view folder,
                 const SlidePositions& slides, std::vector<std::string>& report);

}  // namespace quor::pptx_import

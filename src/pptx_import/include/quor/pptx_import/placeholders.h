// Placeholder inheritance: the placeholder definitions of a layout or master, the definition a slide
// placeholder refers to, and what a slide shape takes from the two (box, text size, bold, alignment);
// then the text-size fix-ups of autofit and exact line spacing.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "quor/pptx_import/shape_model.h"

namespace quor::pptx_import {

// One placeholder of a layout or master (the colour side of a layout is `PhDefs` of colours.h).
struct PhDef {
  std::optional<std::array<double, 4>> rect;  // x, y, w, h in EMU
  std::optional<double> size;                 // points, the first level of its own list style
  std::string ph_type;                        // "body" when the ph names none
  std::optional<std::string> idx;
  std::optional<std::string> align;
  std::optional<bool> bold;
};

struct PlaceholderDefs {
  std::optional<double> title_size, body_size;  // points, from a master's title and body text styles
  std::vector<PhDef> defs;                      // in document order
  bool title_bold = false;

  // The first definition of each idx, type and normalised type, so that matching costs one lookup.
  std::unordered_map<std::string, std::size_t> first_idx, first_type, first_group;
};

PlaceholderDefs placeholder_defs(std::string_view part);

// With `by_idx` and an idx: the first definition of that idx; else the first of the same type; else the
// first of the same normalised type ("obj", "body", "subTitle" are bodies; "title", "ctrTitle" titles).
const PhDef* matching_def(const std::vector<PhDef>& defs, std::string_view type, const std::optional<std::string>& idx,
                          bool by_idx);

// The same over a part's definitions through their lookup tables.
const PhDef* matching_def(const PlaceholderDefs& defs, std::string_view type, const std::optional<std::string>& idx,
                          bool by_idx);

// Every placeholder shape takes the box, text size, bold and level-0 alignment its layout (else master)
// gives it, where it says nothing itself.
void inherit_placeholders(std::vector<Shape>& shapes, const PlaceholderDefs& layout, const PlaceholderDefs& master);

// A run's pending autofit scale is applied to its size; a paragraph's exact line spacing becomes a
// multiple of its first sized run (kept only within (0.2, 4]).
void fix_text_sizes(std::vector<Shape>& shapes);

}  // namespace quor::pptx_import

// The rewrite of an exported PDF through qpdf's object model: full screen, and each page's transition
// dictionary and display duration. Kept apart from the deck types, so that it builds as C++17 too.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quor/base/result.h"

namespace quor::exporter::pdf_features {

// One row of the transition table: S, Di, Dm and M of a page transition dictionary.
struct Transition {
  std::string_view style;
  std::optional<int> direction;
  std::optional<std::string_view> dimension;
  std::optional<std::string_view> motion;
};

inline bool operator==(const Transition& a, const Transition& b) {
  return a.style == b.style && a.direction == b.direction && a.dimension == b.dimension && a.motion == b.motion;
}

struct PageSetup {
  std::optional<Transition> transition;
  std::optional<float> duration;
};

// The document with the setups applied, page k taking setups[k] (extra pages and extra setups are left
// alone) and, with `full_screen`, the catalog's PageMode set to FullScreen. Errors: "Not a readable PDF:
// {}", "PDF has no catalog: {}", "Failed to write PDF: {}".
Result<std::string> apply(std::string_view pdf, const std::vector<PageSetup>& setups, double transition_seconds,
                          bool full_screen);

}  // namespace quor::exporter::pdf_features

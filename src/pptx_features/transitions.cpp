// Reading PowerPoint transition elements back into deck transition names.
#include "quor/pptx_features/transitions.h"

namespace quor::pptx_features {

// Finds the transition name whose table entry matches the element, direction and orientation
// together, after filling in what the element left out; a split without attributes is looked up as
// out and horz.
std::optional<std::string_view> name_for_element(std::string_view element, std::optional<std::string_view> dir,
                                                 std::optional<std::string_view> orient) {
  if (!dir) {
    if (element == "blinds") dir = "horz";
    else if (element == "cover" || element == "push" || element == "wipe") dir = "l";
    else if (element == "split" || element == "zoom") dir = "out";
  }
  if (!orient && element == "split") orient = "horz";
  for (const auto& form : kTransitionForms) {
    // These three names are passed over even where their element and attributes match.
    if (form.name == "dissolve" || form.name == "box" || form.name == "flip") continue;
    if (form.element == element && form.dir == dir && form.orient == orient) return form.name;
  }
  return std::nullopt;
}

}  // namespace quor::pptx_features

// Transition elements of imported slides read back into deck names.
#include <gtest/gtest.h>

#include "quor/pptx_features/transitions.h"

namespace {

using quor::pptx_features::name_for_element;
using O = std::optional<std::string_view>;

// Feeds element names with optional dir and orient values to name_for_element and compares the
// deck name, with an empty result where none fits.
TEST(NameForElement, ReadsTheTableWithPowerPointsDefaults) {
  struct Row {
    std::string_view element;
    O dir, orient, want;
  };
  // Absent attributes take defaults: a bare "cover" reads as "l", hence "cover-left", and a bare
  // "split" as "out" and "horz". A value outside the table gives no name, even a direction on
  // "fade".
  const Row rows[] = {
      {"fade", {}, {}, "fade"},
      {"wipe", "r", {}, "wipe-left"},
      {"wipe", "l", {}, "wipe-right"},
      {"cover", {}, {}, "cover-left"},
      {"push", "d", {}, "push-top"},
      {"push", "u", {}, "push-bottom"},
      {"blinds", "vert", {}, "blinds-v"},
      {"blinds", {}, {}, "blinds-h"},
      {"zoom", {}, {}, "zoom-out"},
      {"zoom", "in", {}, "zoom-in"},
      {"split", {}, {}, "split-h"},
      {"split", "out", "vert", "split-v"},
      {"split", "in", {}, {}},
      {"wheel", {}, {}, {}},
      {"push", "x", {}, {}},
      {"fade", "l", {}, {}},
  };
  for (const auto& r : rows)
    EXPECT_EQ(name_for_element(r.element, r.dir, r.orient), r.want)
        << r.element << " " << r.dir.value_or("-") << " " << r.orient.value_or("-");
}

}  // namespace

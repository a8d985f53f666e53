/*
 * Runs the render node probe on scratch directories of plain files, which are enough because the
 * probe compares only entry names.
 */
#include "acceleration.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

namespace fs = std::filesystem;

TEST(Acceleration, OnlyARenderNodeCountsAsAGpu) {
  struct Case {
    const char* what;
    std::vector<const char*> entries;
    bool gpu;
  };
  const std::vector<Case> cases = {
      {"no devices", {}, false},
      {"a display-only device", {"card0"}, false},
      {"a GPU", {"card0", "renderD128"}, true},
      {"a render node alone", {"renderD129"}, true},
      {"a name that only contains it", {"by-path-renderD128"}, false},
  };
  for (const Case& c : cases) {
    // The reference points into the vector, so the subtraction gives the row's index: "a GPU" gets
    // dri-2.
    const fs::path dir = fs::path(testing::TempDir()) / ("dri-" + std::to_string(&c - cases.data()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (const char* e : c.entries) std::ofstream(dir / e).put('\0');
    EXPECT_EQ(quor::shell::has_gpu_render_node(dir.string()), c.gpu) << c.what;
    fs::remove_all(dir);
  }
  // A missing directory sets the error code, so the probe's loop never starts and it returns
  // false.
  EXPECT_FALSE(quor::shell::has_gpu_render_node((fs::path(testing::TempDir()) / "no-such-dri").string()));
}

// Preset shape polygons.
#include "quor/pptx_import/preset_outlines.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quor::pptx_import {

// Turns a preset shape name into the corner points of its polygon, scaled to a box W wide and H
// high with y growing downwards. The points run in order around the outline, and the first one is
// not repeated at the end. Corner cuts and arrow heads are sized from the shorter side, so they
// keep their proportions when the box is stretched. As q is at most a quarter and hs at most half
// of either side, opposite cuts can meet but never cross. A name without a polygon here gives
// nullopt.
std::optional<std::vector<Point>> preset_points(std::string_view name, double W, double H) {
  const double s = std::min(W, H);
  const double q = s * 0.25;
  const double hs = s / 2;
  if (name == "plus")
    return std::vector<Point>{{q, 0},     {W - q, 0}, {W - q, q}, {W, q}, {W, H - q}, {W - q, H - q},
                              {W - q, H}, {q, H},     {q, H - q}, {0, H - q}, {0, q}, {q, q}};
  if (name == "star5") {
    std::vector<Point> pts;
    for (int i = 0; i < 10; ++i) {
      // Even i gives an outer tip, odd i an inner corner, starting at the top. In a 100 x 100 box
      // i = 1 has the angle -54 degrees and lands at about (61.2, 37.6).
      const double r = i % 2 == 0 ? 1 : 0.38197;
      const double a = i * std::numbers::pi / 5 - std::numbers::pi / 2;
      // The inner points move down a little so the star sits like PowerPoint's.
      pts.push_back({W / 2 + (W / 2) * r * std::cos(a), H / 2 + (H / 2) * r * std::sin(a) + (1 - r) * 0.05 * H});
    }
    return pts;
  }
  if (name == "diamond") return std::vector<Point>{{W / 2, 0}, {W, H / 2}, {W / 2, H}, {0, H / 2}};
  if (name == "hexagon") return std::vector<Point>{{q, 0}, {W - q, 0}, {W, H / 2}, {W - q, H}, {q, H}, {0, H / 2}};
  if (name == "octagon") {
    // 1 - 1/sqrt(2): the cut of a regular octagon's corner.
    const double o = s * 0.29289;
    // On a 100 x 100 box the cut is 29.289, which leaves straight edges of 41.42, as long as the
    // slanted ones.
    return std::vector<Point>{{o, 0}, {W - o, 0}, {W, o}, {W, H - o}, {W - o, H}, {o, H}, {0, H - o}, {0, o}};
  }
  if (name == "chevron") return std::vector<Point>{{0, 0}, {W - hs, 0}, {W, H / 2}, {W - hs, H}, {0, H}, {hs, H / 2}};
  if (name == "upArrow")
    return std::vector<Point>{{W / 4, H}, {W / 4, hs}, {0, hs}, {W / 2, 0}, {W, hs}, {0.75 * W, hs}, {0.75 * W, H}};
  if (name == "triangle") return std::vector<Point>{{W / 2, 0}, {W, H}, {0, H}};
  if (name == "pentagon")
    return std::vector<Point>{{W / 2, 0}, {W, 0.382 * H}, {0.809 * W, H}, {0.191 * W, H}, {0, 0.382 * H}};
  if (name == "trapezoid") return std::vector<Point>{{0, H}, {q, 0}, {W - q, 0}, {W, H}};
  if (name == "homePlate") return std::vector<Point>{{0, 0}, {W - hs, 0}, {W, H / 2}, {W - hs, H}, {0, H}};
  if (name == "leftArrow")
    return std::vector<Point>{{W, H / 4}, {hs, H / 4}, {hs, 0}, {0, H / 2}, {hs, H}, {hs, 0.75 * H}, {W, 0.75 * H}};
  if (name == "downArrow")
    return std::vector<Point>{{W / 4, 0},     {W / 4, H - hs},       {0, H - hs},    {W / 2, H},
                              {W, H - hs},    {0.75 * W, H - hs},    {0.75 * W, 0}};
  if (name == "rtTriangle") return std::vector<Point>{{0, 0}, {W, H}, {0, H}};
  if (name == "rightArrow")
    return std::vector<Point>{{0, H / 4},      {W - hs, H / 4}, {W - hs, 0},     {W, H / 2},
                              {W - hs, H},     {W - hs, 0.75 * H}, {0, 0.75 * H}};
  if (name == "parallelogram") return std::vector<Point>{{q, 0}, {W, 0}, {W - q, H}, {0, H}};
  if (name == "leftRightArrow")
    return std::vector<Point>{{0, H / 2},      {hs, 0},           {hs, H / 4},       {W - hs, H / 4}, {W - hs, 0},
                              {W, H / 2},      {W - hs, H},       {W - hs, 0.75 * H}, {hs, 0.75 * H}, {hs, H}};
  // Names are compared exactly, case included.
  return std::nullopt;
}

}  // namespace quor::pptx_import

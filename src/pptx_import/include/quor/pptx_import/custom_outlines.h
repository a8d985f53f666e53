// Freeform outlines from DrawingML custom geometry, held as fractions of the shape's box, and the SVG
// path data written from them and from preset point lists.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "quor/base/result.h"

namespace quor::pptx_import {

// One drawing command: 'M' and 'L' take 2 numbers, 'Q' 4, 'C' 6, 'Z' none; x and y alternate.
struct PathCommand {
  char letter = 'M';
  std::vector<double> numbers;
};

struct CustOutline {
  std::vector<PathCommand> commands;  // every number a finite fraction of the box within -10 .. 11
  bool fill = true;                   // no path says fill="none"
  bool stroke = true;                 // no path says stroke="false" or "0"

  // Path data at `width` x `height` points: "M0.00 0.00 L200.00 0.00 Z".
  std::string d(double width, double height) const;
};

// The two reasons a custom outline is drawn as a plain rectangle instead.
inline constexpr std::string_view kFormulaOutline =
    "a hand-drawn shape whose outline is worked out from formulas (drawn as a rectangle)";
inline constexpr std::string_view kUndrawableOutline =
    "a hand-drawn shape that cannot be drawn here, such as one with points far outside its box or too many "
    "of them (drawn as a rectangle)";

// Largest magnitude of a DrawingML coordinate (ST_Coordinate), which also bounds path boxes.
inline constexpr double kMaxCoordinate = 27273042316900.0;
// Commands allowed in one outline, so that a hostile path cannot blow up the slide.
inline constexpr std::size_t kMaxOutlineCommands = 4000;

// Reads one a:custGeom element (its XML text) for a shape of `width` x `height` EMU. The error is one of
// the two reason texts above.
quor::Result<CustOutline> cust_geom_path(std::string_view xml, double width, double height);

// A DrawingML arc from the current point (x, y) on the ellipse of radii wr, hr at the visual angle
// `start_deg`, sweeping `sweep_deg`, as cubic segments (c1x, c1y, c2x, c2y, x, y).
std::vector<std::vector<double>> arc_as_cubics(double x, double y, double wr, double hr, double start_deg,
                                               double sweep_deg);

struct Point {
  double x = 0;
  double y = 0;
};

// Path data of the closed polygon through `points` (in points): "M50.00 0.00 L100.00 25.00 Z".
std::string preset_path(const std::vector<Point>& points);

}  // namespace quor::pptx_import

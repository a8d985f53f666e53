// Lines: a stretched 100 x 100 view box without heads, a padded box in points with them.
#include "quor/pptx_import/line_writer.h"

#include <algorithm>
#include <cmath>

#include "quor/pptx_import/colours.h"
#include "quor/pptx_import/dashes.h"
#include "quor/pptx_import/numbers.h"

namespace quor::pptx_import {

namespace {

constexpr double kEmuPerPoint = 12700;
// Outlines thinner than 0.75 point are drawn 0.75 point wide, as PowerPoint shows them.
constexpr double kMinLineEmu = 9525;
constexpr double kPxPerPoint = 1.333;

// A total that is not positive gives 0, so a slide without a size cannot put an infinite or NaN
// percentage into the style.
double percent(double v, double total) { return total > 0 ? v / total * 100 : 0; }

}  // namespace

// `style` is the box of a line without heads only. With a head or tail it is ignored and a larger
// box is computed from the shape, so a declaration added to `style` by the caller does not reach
// those lines. W and H must be in EMU like the shape's own lengths.
std::string render_line(const Shape& shape, std::string style, double W, double H) {
  const std::string colour = escape(css_colour(shape.line).value_or("var(--qv-foreground)"));
  if (!shape.head && !shape.tail) {
    // A horizontal or vertical line has one zero extent, and an SVG with zero width or height is
    // not rendered at all; one pixel keeps it visible. The declaration comes last so that it
    // overrides the size already in `style`.
    if (shape.cx <= 0) style += " width: 1px;";
    if (shape.cy <= 0) style += " height: 1px;";
    // Width in CSS pixels: 25400 EMU is 2 points, so 2.67 px, while a width of 0 becomes 0.75
    // point and is then raised to 1 px.
    const double px = std::max(std::max(shape.line_width, kMinLineEmu) / kEmuPerPoint * kPxPerPoint, 1.0);
    // Flips pick the diagonal: with only flip_h set the line runs from (100, 0) to (0, 100).
    const int x1 = shape.flip_h ? 100 : 0, y1 = shape.flip_v ? 100 : 0;
    // The square view box is stretched to the shape's proportions, which would distort the stroke
    // too; non-scaling-stroke keeps its width in pixels.
    return "  <svg data-qv-role=\"shape\" data-qv-shape=\"line\" viewBox=\"0 0 100 100\" preserveAspectRatio=\"none\" "
           "style=\"" + style + " overflow: visible;\"><line x1=\"" + std::to_string(x1) + "\" y1=\"" +
           std::to_string(y1) + "\" x2=\"" + std::to_string(100 - x1) + "\" y2=\"" + std::to_string(100 - y1) +
           "\" stroke=\"" + colour + "\" stroke-width=\"" + fixed(px, 2) + "\"" + dash_attr(shape.dash, px) +
           " vector-effect=\"non-scaling-stroke\"/></svg>\n";
  }
  const double w = std::max(std::max(shape.line_width, kMinLineEmu) / kEmuPerPoint, 0.5);
  // The largest size class of either end, in width or length, decides the padding on all four
  // sides.
  int d = 0;
  for (const auto* end : {&shape.head, &shape.tail})
    if (*end) d = std::max({d, arrow_size_class((*end)->w), arrow_size_class((*end)->len)});
  // Padding in points: a 2 point line with d = 3 gets 7 points, or 88900 EMU.
  const double p = w * d + 1;
  const double P = p * kEmuPerPoint;
  const double cx = std::max(shape.cx, 0.0), cy = std::max(shape.cy, 0.0);
  // The box moves out by the padding and grows by twice as much, which leaves the line itself
  // where it was. The view box below must use the same padding, or the line would shift.
  std::string box = "position: absolute; left: " + fixed(percent(shape.x - P, W), 3) +
                    "%; top: " + fixed(percent(shape.y - P, H), 3) + "%; width: " + fixed(percent(cx + 2 * P, W), 3) +
                    "%; height: " + fixed(percent(cy + 2 * P, H), 3) + "%; overflow: visible;";
  // The padding is equal on opposite sides, so the box keeps its centre and the rotation turns
  // about the same point as without it.
  if (std::fabs(shape.rot) > 0.01) box += " transform: rotate(" + fixed(shape.rot, 2) + "deg);";
  const double wp = cx / kEmuPerPoint, hp = cy / kEmuPerPoint;
  // With wp = 100 and p = 7 the line runs from 7 to 107, or from 107 to 7 when flipped, inside a
  // view box 114 wide.
  const double x1 = shape.flip_h ? wp + p : p, x2 = shape.flip_h ? p : wp + p;
  const double y1 = shape.flip_v ? hp + p : p, y2 = shape.flip_v ? p : hp + p;
  const std::string base = std::to_string(saturate_i64(shape.x)) + "-" + std::to_string(saturate_i64(shape.y)) + "-" +
                           std::to_string(saturate_i64(shape.cx)) + "-" + std::to_string(saturate_i64(shape.cy));
  const ArrowMarker head = render_arrow(shape.head, "head", base, colour);
  const ArrowMarker tail = render_arrow(shape.tail, "tail", base, colour);
  std::string markers;
  // The head belongs to the start point (x1, y1) and the tail to the end point; since flips swap
  // the coordinates, the markers follow without extra handling.
  if (shape.head) markers += " marker-start=\"url(#" + head.id + ")\"";
  if (shape.tail) markers += " marker-end=\"url(#" + tail.id + ")\"";
  return "  <svg data-qv-role=\"shape\" data-qv-shape=\"line\"" +
         end_type_attrs({{"head", &shape.head}, {"tail", &shape.tail}}) + " viewBox=\"0 0 " + fixed(wp + 2 * p, 3) +
         " " + fixed(hp + 2 * p, 3) + "\" preserveAspectRatio=\"none\" style=\"" + box + "\"><defs>" +
         head.definition + tail.definition + "</defs><line x1=\"" + fixed(x1, 3) + "\" y1=\"" + fixed(y1, 3) +
         "\" x2=\"" + fixed(x2, 3) + "\" y2=\"" + fixed(y2, 3) + "\" stroke=\"" + colour + "\" stroke-width=\"" +
         fixed(w, 3) + "\"" + dash_attr(shape.dash, w) + markers + "/></svg>\n";
}

}  // namespace quor::pptx_import

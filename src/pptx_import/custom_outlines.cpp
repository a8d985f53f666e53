// Custom geometry paths read into box fractions, DrawingML arcs as cubic Béziers, and path data texts.
#include "quor/pptx_import/custom_outlines.h"

#include <cmath>
#include <numbers>
#include <optional>

#include "quor/pptx_import/numbers.h"
#include "quor/pptx_import/shape_model.h"
#include "quor/xml/reader.h"

namespace quor::pptx_import {

namespace {

// Fractions of the path box are kept within this range; points further out are refused.
constexpr double kMinFraction = -10;
// With a box side of 200, coordinates from -2000 to 2200 pass, which is ten box lengths of
// overshoot on either side.
constexpr double kMaxFraction = 11;

// Holds either a value with an empty reason, or no value with the refusal text that the caller
// returns unchanged as its error.
struct NumberRead {
  std::optional<double> value;
  std::string_view reason;  // set when value is none
};

// A coordinate, radius or angle attribute. A missing one or one that is not a plain number names a guide
// formula; a number out of the coordinate range cannot be drawn.
NumberRead read_number(std::string_view tag, std::string_view name) {
  const auto raw = attr(tag, name);
  if (!raw) return {std::nullopt, kFormulaOutline};
  const auto v = parse_number(*raw);
  if (!v) return {std::nullopt, kFormulaOutline};
  // The finite test is needed for NaN, which the magnitude comparison alone would let through.
  if (!std::isfinite(*v) || std::fabs(*v) > kMaxCoordinate) return {std::nullopt, kUndrawableOutline};
  return {v, {}};
}

// NaN fails the first comparison, so a side that passes can be divided by.
bool box_ok(double v) { return v > 0 && v <= kMaxCoordinate; }
bool fraction_ok(double v) { return std::isfinite(v) && v >= kMinFraction && v <= kMaxFraction; }

// A coordinate as a fraction of its side of the path box. A side of zero holds only coordinates of zero: a
// level or upright stroke (a freehand line drawn straight across), which lies on that edge of the box.
std::optional<double> fraction_of(double v, double side) {
  if (box_ok(side)) {
    const double f = v / side;
    return fraction_ok(f) ? std::optional<double>(f) : std::nullopt;
  }
  // A negative or oversized side ends up here as well and gives none, whatever the coordinate.
  if (side == 0 && v == 0) return 0.0;
  return std::nullopt;
}

quor::Error reason(std::string_view text) { return quor::err(std::string(text)); }

}  // namespace

// Approximates an elliptical arc starting at (x, y) by one cubic for each quarter turn or less.
// Each inner list holds two control points and the end point as x, y pairs in the unit of the
// input; the start is implied by the previous end. A radius of zero or less, or a zero sweep,
// gives an empty list.
std::vector<std::vector<double>> arc_as_cubics(double x, double y, double wr, double hr, double start_deg,
                                               double sweep_deg) {
  std::vector<std::vector<double>> out;
  if (wr <= 0 || hr <= 0 || sweep_deg == 0) return out;
  constexpr double pi = std::numbers::pi;
  const double st = start_deg * pi / 180;
  const double en = (start_deg + sweep_deg) * pi / 180;
  // The given angles are those of the ray from the centre, while the formulas below need the
  // ellipse parameter. With radii 2 and 1, a ray at 45 degrees becomes a parameter of about 63.4
  // degrees, whose point (0.894, 0.894) lies on that ray.
  const double a1 = std::atan2(wr * std::sin(st), hr * std::cos(st));
  const double a2 = std::atan2(wr * std::sin(en), hr * std::cos(en));
  double d;
  // The atan2 results cannot tell a full turn from no turn, so a sweep of 360 degrees or more is
  // set to exactly one turn in its direction.
  if (std::fabs(sweep_deg) >= 360) {
    d = sweep_deg > 0 ? 2 * pi : -2 * pi;
  } else {
    d = a2 - a1;
    // atan2 wraps at half a turn, so the difference can have the wrong sign. On a circle, start 90
    // and sweep 180 give a1 = 90 and a2 = -90 degrees; the difference of -180 plus 360 restores
    // 180.
    if (sweep_deg > 0 && d <= 0) d += 2 * pi;
    if (sweep_deg < 0 && d >= 0) d -= 2 * pi;
  }
  // The pen already stands on the ellipse at a1, so stepping back from it gives the centre.
  const double cx = x - wr * std::cos(a1);
  const double cy = y - hr * std::sin(a1);
  // A sweep of 200 degrees becomes three pieces of about 66.7 degrees. At least one piece is kept
  // so that the division below is defined.
  const int n = std::max(1, static_cast<int>(std::ceil(std::fabs(d) / (pi / 2))));
  const double s = d / n;
  // Length of the control handles relative to the radius, about 0.5523 for a quarter turn. It
  // carries the sign of s, so a backward sweep needs no separate case.
  const double k = 4.0 / 3.0 * std::tan(s / 4);
  for (int i = 0; i < n; ++i) {
    const double t1 = a1 + i * s, t2 = a1 + (i + 1) * s;
    const double p1x = cx + wr * std::cos(t1), p1y = cy + hr * std::sin(t1);
    const double p2x = cx + wr * std::cos(t2), p2y = cy + hr * std::sin(t2);
    out.push_back({p1x + k * (-wr * std::sin(t1)), p1y + k * (hr * std::cos(t1)), p2x - k * (-wr * std::sin(t2)),
                   p2y - k * (hr * std::cos(t2)), p2x, p2y});
  }
  return out;
}

// Walks the XML events once. Commands with points open at their start tag, gather their pt values
// and are checked and stored at their end tag, while close and arcTo act at their start tag.
// Stored numbers are fractions of the path box. The first problem refuses the whole outline, so a
// partial one is not returned.
quor::Result<CustOutline> cust_geom_path(std::string_view xml, double width, double height) {
  quor::xml::Reader reader(xml);
  CustOutline outline;
  bool seen_path = false;
  double pw = 0, ph = 0;
  char open = 0;  // the letter of the path command being read, 0 between commands
  std::vector<double> collected;
  // The pen and the start of the current subpath stay in path units, because arcs are computed in
  // those units before being divided by the box.
  double cur_x = 0, cur_y = 0, start_x = 0, start_y = 0;

  while (true) {
    auto ev = reader.next();
    if (!ev) return reason(kUndrawableOutline);
    if (ev->kind == quor::xml::EventKind::End) break;
    if (ev->is_start()) {
      const std::string_view local = ev->local();
      const std::string_view tag = ev->raw;
      if (local == "path") {
        const bool fill = attr(tag, "fill") != std::optional<std::string>("none");
        const auto stroke_attr = attr(tag, "stroke");
        const bool stroke = !(stroke_attr && (*stroke_attr == "false" || *stroke_attr == "0"));
        // The outline has a single fill flag and a single stroke flag for all its paths, so paths
        // that disagree cannot be merged into it.
        if (seen_path && (fill != outline.fill || stroke != outline.stroke)) return reason(kUndrawableOutline);
        seen_path = true;
        outline.fill = fill;
        outline.stroke = stroke;
        // Every path starts again from the size passed in, and its own w and h replace that only
        // when present and not zero. The box of one path therefore does not carry over to the
        // next.
        pw = width;
        ph = height;
        if (attr(tag, "w")) {
          const auto w = read_number(tag, "w");
          if (!w.value) return reason(w.reason);
          if (*w.value != 0) pw = *w.value;
        }
        if (attr(tag, "h")) {
          const auto h = read_number(tag, "h");
          if (!h.value) return reason(h.reason);
          if (*h.value != 0) ph = *h.value;
        }
      } else if (local == "moveTo" || local == "lnTo" || local == "quadBezTo" || local == "cubicBezTo") {
        // A self-closing command has no points, so it is passed over instead of failing the point
        // count.
        if (!ev->self_closing) {
          open = local == "moveTo" ? 'M' : local == "lnTo" ? 'L' : local == "quadBezTo" ? 'Q' : 'C';
          collected.clear();
        }
      } else if (local == "pt") {
        if (open) {
          const auto px = read_number(tag, "x");
          if (!px.value) return reason(px.reason);
          const auto py = read_number(tag, "y");
          if (!py.value) return reason(py.reason);
          // Four points is more than any command takes: refusing early keeps the list small.
          if (collected.size() >= 6) return reason(kUndrawableOutline);
          collected.push_back(*px.value);
          collected.push_back(*py.value);
        }
      } else if (local == "close") {
        outline.commands.push_back({'Z', {}});
        // Closing returns the pen to the start of the subpath, and an arc that follows directly
        // begins there.
        cur_x = start_x;
        cur_y = start_y;
      } else if (local == "arcTo") {
        const auto wr = read_number(tag, "wR");
        if (!wr.value) return reason(wr.reason);
        const auto hr = read_number(tag, "hR");
        if (!hr.value) return reason(hr.reason);
        const auto st = read_number(tag, "stAng");
        if (!st.value) return reason(st.reason);
        const auto sw = read_number(tag, "swAng");
        if (!sw.value) return reason(sw.reason);
        // An arc needs both box sides positive, unlike the commands with points, which accept one
        // flat side. A zero radius passes this test but yields no pieces, so the arc adds nothing
        // and the pen stays put.
        if (!box_ok(pw) || !box_ok(ph) || !fraction_ok(*wr.value / pw) || !fraction_ok(*hr.value / ph))
          return reason(kUndrawableOutline);
        // Angles are stored in 60000ths of a degree: 5400000 becomes 90.
        for (auto& seg : arc_as_cubics(cur_x, cur_y, *wr.value, *hr.value, *st.value / 60000, *sw.value / 60000)) {
          std::vector<double> numbers(6);
          for (int k = 0; k < 6; ++k) {
            numbers[k] = seg[k] / (k % 2 == 0 ? pw : ph);
            if (!fraction_ok(numbers[k])) return reason(kUndrawableOutline);
          }
          outline.commands.push_back({'C', std::move(numbers)});
          cur_x = seg[4];
          cur_y = seg[5];
        }
      }
    } else if (ev->is_end()) {
      const std::string_view local = ev->local();
      if (open && (local == "moveTo" || local == "lnTo" || local == "quadBezTo" || local == "cubicBezTo")) {
        const char letter = open;
        open = 0;
        // Counts numbers, not points: a quadratic curve has one control point and an end point,
        // hence 4.
        const std::size_t want = letter == 'Q' ? 4 : letter == 'C' ? 6 : 2;
        // A box flat in one direction draws a stroke; flat in both, nothing.
        if ((!box_ok(pw) && !box_ok(ph)) || collected.size() != want) return reason(kUndrawableOutline);
        std::vector<double> numbers(want);
        for (std::size_t k = 0; k < want; ++k) {
          const auto f = fraction_of(collected[k], k % 2 == 0 ? pw : ph);
          if (!f) return reason(kUndrawableOutline);
          numbers[k] = *f;
        }
        outline.commands.push_back({letter, std::move(numbers)});
        // The pen takes the last point as read, not its fraction, to stay in path units.
        cur_x = collected[want - 2];
        cur_y = collected[want - 1];
        if (letter == 'M') {
          start_x = cur_x;
          start_y = cur_y;
        }
      }
    }
    // Checked after each event so that a very long path stops early; a single arc can add at most
    // four commands before this test.
    if (outline.commands.size() > kMaxOutlineCommands) return reason(kUndrawableOutline);
  }
  if (!seen_path || outline.commands.empty()) return reason(kUndrawableOutline);
  // Moves and closes alone put nothing on the slide, so an outline made only of them is refused.
  bool drawn = false;
  for (const auto& c : outline.commands)
    if (c.letter != 'M' && c.letter != 'Z') drawn = true;
  if (!drawn) return reason(kUndrawableOutline);
  return outline;
}

// Scales the fractions to a target size, even places by width and odd ones by height. A move to
// 0.5, 0.25 in a 200 by 100 box lands at 100, 25. A close has no numbers and is written as its
// bare letter.
std::string CustOutline::d(double width, double height) const {
  std::string out;
  for (const auto& c : commands) {
    out += c.letter;
    for (std::size_t k = 0; k < c.numbers.size(); ++k) {
      out += fixed(c.numbers[k] * (k % 2 == 0 ? width : height), 2);
      out += ' ';
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// Writes the points as one closed polygon: a move to the first, lines to the others, then a close.
// An empty list still gives the closing letter alone.
std::string preset_path(const std::vector<Point>& points) {
  std::string out;
  for (std::size_t k = 0; k < points.size(); ++k) {
    out += k == 0 ? 'M' : 'L';
    out += fixed(points[k].x, 2) + " " + fixed(points[k].y, 2) + " ";
  }
  out += 'Z';
  return out;
}

}  // namespace quor::pptx_import

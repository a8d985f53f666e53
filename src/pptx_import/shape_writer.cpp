// The shape writer: box, transform, geometry, paint, shadow, role and the outer element.
#include "quor/pptx_import/shape_writer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "quor/pptx_import/colours.h"
#include "quor/pptx_import/dashes.h"
#include "quor/pptx_import/line_writer.h"
#include "quor/pptx_import/numbers.h"
#include "quor/pptx_import/picture_writer.h"
#include "quor/pptx_import/preset_outlines.h"
#include "quor/pptx_import/table_writer.h"
#include "quor/pptx_import/text_frame.h"

namespace quor::pptx_import {

namespace {

constexpr double kEmuPerPoint = 12700;
constexpr double kMinLineEmu = 9525;
constexpr double kPxPerPoint = 1.333;
// Custom outlines are drawn only within the 32-bit range of points, as the browser's path parser copes.
constexpr double kMaxOutlinePoints = 2147483647;

// A slide side of zero or less gives 0 instead of a division by zero.
double percent(double v, double total) { return total > 0 ? v / total * 100 : 0; }
double outline_px(double line_width) {
  return std::max(std::max(line_width, kMinLineEmu) / kEmuPerPoint * kPxPerPoint, 1.0);
}
double radians(double deg) { return deg * std::numbers::pi / 180; }

// A linear gradient runs through the middle of the box, in fractions of its size. Angle 0 goes
// from (0, 0.5) to (1, 0.5), left to right; angle 90 goes from (0.5, 0) to (0.5, 1), downwards.
std::string gradient_definition(const Gradient& g, const std::string& id) {
  if (!g.radial) {
    const double a = radians(g.angle);
    return "<linearGradient id=\"" + id + "\" x1=\"" + fixed(0.5 - std::cos(a) / 2, 3) + "\" y1=\"" +
           fixed(0.5 - std::sin(a) / 2, 3) + "\" x2=\"" + fixed(0.5 + std::cos(a) / 2, 3) + "\" y2=\"" +
           fixed(0.5 + std::sin(a) / 2, 3) + "\">" + g.svg() + "</linearGradient>";
  }
  const auto [cx, cy] = g.centre;
  // The radius reaches the corner farthest from the centre, to agree with the farthest-corner form
  // in css_gradient. A centre of (0.5, 0.5) gives 0.707.
  double r = 0;
  for (const double x : {0.0, 1.0})
    for (const double y : {0.0, 1.0}) r = std::max(r, std::hypot(x - cx, y - cy));
  return "<radialGradient id=\"" + id + "\"" + (*g.radial ? " data-circle=\"1\"" : "") + " cx=\"" + fixed(cx, 3) +
         "\" cy=\"" + fixed(cy, 3) + "\" fx=\"" + fixed(cx, 3) + "\" fy=\"" + fixed(cy, 3) + "\" r=\"" + fixed(r, 3) +
         "\">" + g.svg() + "</radialGradient>";
}

// The same gradient for boxes painted by CSS instead of SVG. CSS counts its angle from upwards and
// the model from rightwards, hence the 90 degrees added: 0 becomes 90deg and 300 becomes 30deg.
std::string css_gradient(const Gradient& g) {
  std::string stops;
  const auto css = g.css();
  for (std::size_t k = 0; k < css.size(); ++k) stops += (k ? ", " : "") + css[k];
  if (!g.radial) {
    double a = std::fmod(g.angle + 90, 360.0);
    // fmod keeps the sign of its first operand: -180 + 90 stays -90, and this turns it into 270.
    if (a < 0) a += 360;
    return "linear-gradient(" + fixed(a, 1) + "deg, " + stops + ")";
  }
  return "radial-gradient(" + std::string(*g.radial ? "circle " : "") + "farthest-corner at " +
         fixed(g.centre.first * 100, 1) + "% " + fixed(g.centre.second * 100, 1) + "%, " + stops + ")";
}

// A stop whose colour cannot be read counts as opaque.
bool see_through(const Gradient& g) {
  return std::any_of(g.stops.begin(), g.stops.end(), [](const GradientStop& stop) {
    const auto c = rgba_of(stop.colour);
    return c && c->a < 1;
  });
}

}  // namespace

// The id is made from the gradient and the box, so it is the same on each run. Two shapes equal in
// both share an id, and their definitions are then equal too.
std::string gradient_id(const Shape& shape) {
  return "g" + fnv64(debug_text(shape.gradient) + plain(shape.x) + plain(shape.y) + plain(shape.cx) + plain(shape.cy));
}

// Builds the style text step by step while choosing between two ways to paint: an SVG outline
// where the geometry has one, else CSS background and border. W and H are the slide's size in the
// same EMU as the shape's box. The result is empty when there is nothing to show.
std::string render_shape_body(const Shape& shape, const PictureMap& pictures, double W, double H) {
  std::string style = "position: absolute; left: " + fixed(percent(shape.x, W), 2) + "%; top: " +
                      fixed(percent(shape.y, H), 2) + "%;";
  // A size of zero or less is left out of the style instead of being written as 0%.
  if (shape.cx > 0) style += " width: " + fixed(percent(shape.cx, W), 2) + "%;";
  if (shape.cy > 0) style += " height: " + fixed(percent(shape.cy, H), 2) + "%;";
  if (shape.anim)
    style += " animation-delay: " + fixed(shape.anim->delay_ms / 1000.0, 2) +
             "s; animation-duration: " + fixed(shape.anim->duration_ms / 1000.0, 2) + "s;";
  std::vector<std::string> transforms;
  if (std::fabs(shape.rot) > 0.01) transforms.push_back("rotate(" + fixed(shape.rot, 2) + "deg)");
  // Pictures are mirrored by CSS. A text shape is mirrored on its SVG path further down, because a
  // mirrored element would show its text backwards.
  if (shape.kind == ShapeKind::picture && (shape.flip_h || shape.flip_v))
    transforms.push_back(std::string("scale(") + (shape.flip_h ? "-1" : "1") + ", " + (shape.flip_v ? "-1" : "1") + ")");
  if (!transforms.empty()) {
    std::string joined;
    // CSS applies the rightmost transform first, so a picture is mirrored in its own box and then
    // rotated.
    for (std::size_t k = 0; k < transforms.size(); ++k) joined += (k ? " " : "") + transforms[k];
    style += " transform: " + joined + ";";
  }

  // Lines leave here with position, timing and rotation in the style; the fill, shadow and role
  // steps below do not concern them.
  if (shape.kind == ShapeKind::line) return render_line(shape, std::move(style), W, H);

  // Colours that are not colour text are treated as absent: nothing else may reach a style or a paint.
  const auto fill = css_colour(shape.fill);
  const auto line = css_colour(shape.line);

  // A shape filled with a picture: the picture is its fill, under its text and outline.
  const bool picture_filled = shape.kind == ShapeKind::text && !shape.chart && shape.embed;
  std::string geometry, outline, flip_transform;
  // Outlines are computed in points, and the viewBox below uses the same unit.
  const double wp = shape.cx / kEmuPerPoint, hp = shape.cy / kEmuPerPoint;
  if (shape.kind == ShapeKind::text && !shape.chart && shape.geom) {
    bool fill_ok = true, stroke_ok = true;
    if (*shape.geom == "custom") {
      // A custom outline that is absent or too large leaves the outline empty, and the shape is
      // then painted as a CSS box.
      if (shape.cust && wp <= kMaxOutlinePoints && hp <= kMaxOutlinePoints) {
        outline = shape.cust->d(wp, hp);
        fill_ok = shape.cust->fill;
        stroke_ok = shape.cust->stroke;
      }
    } else if (const auto points = preset_points(*shape.geom, wp, hp)) {
      outline = preset_path(*points);
    }
    std::vector<std::string> flips;
    // Mirrors inside the box: with a width of 100, x = 30 goes to 100 - 30 = 70. Without the
    // translation the path would land to the left of the box.
    if (shape.flip_h) flips.push_back("translate(" + fixed(wp, 2) + " 0) scale(-1 1)");
    if (shape.flip_v) flips.push_back("translate(0 " + fixed(hp, 2) + ") scale(1 -1)");
    if (!flips.empty()) flip_transform = flips[0] + (flips.size() > 1 ? " " + flips[1] : "");
    if (!outline.empty()) {
      std::string paint = "none", defs;
      if (picture_filled) {
        // The picture layer is the fill.
      } else if (fill && fill_ok && shape.gradient) {
        // The gradient is painted just when the shape also has a fill colour; the slide reader
        // sets that colour from the first stop.
        const std::string id = gradient_id(shape);
        paint = "url(#" + id + ")";
        defs = "<defs>" + gradient_definition(*shape.gradient, id) + "</defs>";
      } else if (fill && fill_ok) {
        paint = escape(*fill);
      }
      std::string stroke;
      if (line && stroke_ok) {
        const double px = outline_px(shape.line_width);
        // The viewBox is stretched to the box without keeping its proportions, so a scaling stroke
        // would be thicker in one direction than in the other. The non-scaling effect keeps the
        // width in pixels.
        stroke = " stroke=\"" + escape(*line) + "\" stroke-width=\"" + fixed(px, 2) + "\"" + dash_attr(shape.dash, px) +
                 " vector-effect=\"non-scaling-stroke\" stroke-linejoin=\"miter\"";
      }
      const std::string transform = flip_transform.empty() ? "" : " transform=\"" + flip_transform + "\"";
      // An outline flat in one direction (a level or upright stroke) is drawn in a box one point across, on
      // its edge: a drawing box of no size draws nothing.
      const bool across = wp >= 0.01, down = hp >= 0.01;
      const std::string view_w = across ? fixed(wp, 2) : "1", view_h = down ? fixed(hp, 2) : "1";
      const char* css_w = across ? "100%" : "1pt";
      const char* css_h = down ? "100%" : "1pt";
      geometry = "<svg data-qv-geom aria-hidden=\"true\" viewBox=\"0 0 " + view_w + " " + view_h +
                 "\" preserveAspectRatio=\"none\" style=\"position: absolute; left: 0; top: 0; width: " + css_w +
                 "; height: " + css_h + "; overflow: visible; z-index: -1; pointer-events: none;\">" + defs +
                 "<path d=\"" + outline +
                 "\" fill=\"" + paint + "\"" + stroke + transform + "/></svg>";
    }
  }
  const std::string picture_layer =
      picture_filled ? picture_fill(shape, pictures, outline, flip_transform, wp, hp) : std::string();
  const bool has_geometry = !geometry.empty();

  std::string box_shadow;
  // A shadow needs something that casts it: a fill, a line or a picture.
  if (shape.kind == ShapeKind::text && shape.shadow && (fill || line || !picture_layer.empty())) {
    const Shadow& sh = *shape.shadow;
    // One hundredth of the slide's shorter side, which is what the vmin lengths below stand for.
    // On a slide 6858000 EMU high s is 68580, so a distance of 38100 straight to the right becomes
    // 0.56vmin.
    const double s = std::min(W, H) / 100;
    const double a = radians(sh.direction);
    const double dx = std::cos(a) * sh.distance / s, dy = std::sin(a) * sh.distance / s, b = sh.blur / s;
    const std::string colour = escape(css_colour(sh.colour).value_or("#000000"));
    // A filter shadow follows the drawn outline, where a box shadow would follow the rectangle.
    // Its blur is halved because drop-shadow takes a standard deviation, while box-shadow takes a
    // radius of twice that.
    if (has_geometry) {
      // This text must match the style written into the geometry above, letter for letter. If it
      // is not found, replace is called with npos and throws.
      constexpr std::string_view kHook = "pointer-events: none;";
      const auto at = geometry.find(kHook);
      geometry.replace(at, kHook.size(),
                       "pointer-events: none; filter: drop-shadow(" + fixed(dx, 2) + "vmin " + fixed(dy, 2) + "vmin " +
                           fixed(b * 0.5, 2) + "vmin " + colour + ");");
    } else {
      box_shadow = " box-shadow: " + fixed(dx, 2) + "vmin " + fixed(dy, 2) + "vmin " + fixed(b, 2) + "vmin " + colour + ";";
    }
  }

  // The drawing has z-index -1 to lie under the text. Isolation gives the shape a stacking context
  // of its own, without which the drawing could slip behind what lies under the shape.
  if (has_geometry || !picture_layer.empty()) style += " isolation: isolate;";
  if (!has_geometry) {
    style += box_shadow;
    if (fill && picture_layer.empty()) {
      // A colour under a gradient would show through the gradient's see-through stops.
      style += " background: " + (shape.gradient && see_through(*shape.gradient) ? "transparent" : *fill) + ";";
      if (shape.gradient) style += " background-image: " + css_gradient(*shape.gradient) + ";";
    }
    // The two dot patterns become a dotted border and the other dash names a dashed one, as CSS
    // has no finer choice. The border-box sizing keeps the border inside the width and height set
    // above.
    if (line) {
      const std::string kind = !shape.dash                                  ? "solid"
                               : (*shape.dash == "dot" || *shape.dash == "sysDot") ? "dotted"
                                                                                   : "dashed";
      style += " border: " + fixed(outline_px(shape.line_width), 2) + "px " + kind + " " + escape(*line) +
               "; box-sizing: border-box;";
    }
  }
  if (shape.geom == std::optional<std::string>("ellipse")) style += " border-radius: 50%;";
  else if (shape.geom == std::optional<std::string>("roundRect")) style += " border-radius: 1.5vmin;";
  // The flowchart's alternate process is a box whose corners are rounded by a sixth of its shorter side.
  else if (shape.geom == std::optional<std::string>("flowChartAlternateProcess") && std::min(W, H) > 0)
    style += " border-radius: " +
             fixed(std::max(std::min(shape.cx, shape.cy), 0.0) / 6 / std::min(W, H) * 100, 2) + "vmin;";

  // Geometry and picture layer are empty for a chart, since the conditions above exclude it, so
  // the chart's own drawing is the whole content.
  if (shape.chart)
    return "  <div data-qv-role=\"chart\" data-qv-chart=\"" + escape(shape.chart->binding) +
           "\" data-qv-chart-series=\"" + escape(shape.chart->series) + "\" style=\"" + style + "\">" +
           shape.chart->svg + "</div>\n";

  std::string role, content, recolour;
  switch (shape.kind) {
    case ShapeKind::text: {
      const bool title = shape.ph_type == std::optional<std::string>("title") ||
                         shape.ph_type == std::optional<std::string>("ctrTitle");
      // The role follows the content: a title placeholder stays a title even when empty, other
      // text makes a body, and a box without text is a shape.
      bool any_text = false;
      for (const auto& p : shape.paras) any_text = any_text || !p.is_empty();
      role = title ? "title" : any_text ? "body" : "shape";
      TextFrame frame = render_text_frame(shape, title, std::min(W, H));
      style += frame.style;
      content = std::move(frame.content);
      break;
    }
    case ShapeKind::picture: {
      role = "image";
      PictureParts parts = render_picture(shape, pictures);
      style += parts.style;
      content = std::move(parts.content);
      recolour = std::move(parts.recolour);
      break;
    }
    case ShapeKind::frame:
    case ShapeKind::line:
      role = "table";
      content = render_table(shape, std::min(W, H));
      break;
  }

  std::string shape_attr;
  // A shape without a geometry name is marked as "rect". Flips are noted just where an outline
  // carries them.
  if (has_geometry || role == "shape") {
    shape_attr = " data-qv-shape=\"" + escape(shape.geom.value_or("rect")) + "\"";
    if (has_geometry && (shape.flip_h || shape.flip_v))
      shape_attr += std::string(" data-qv-flip=\"") + (shape.flip_h ? "h" : "") + (shape.flip_v ? "v" : "") + "\"";
  }
  std::string fit;
  // The factors go back to 100000ths: a font scale of 0.9 with a line reduction of 0.1 is written
  // as "90000 10000".
  if (shape.autofit && !shape.paras.empty())
    fit = " data-qv-fit=\"" + std::to_string(saturate_i64(std::round(shape.autofit->font_scale * 100000))) + " " +
          std::to_string(saturate_i64(std::round(shape.autofit->line_reduction * 100000))) + "\"";

  // A text shape without content is still worth writing for its fill or line. A picture or table
  // without content gives an empty string.
  if (content.empty() && picture_layer.empty() && (shape.kind != ShapeKind::text || (!fill && !line))) return {};
  return "  <div data-qv-role=\"" + role + "\"" + shape_attr + recolour + fit + " style=\"" + style + "\">" +
         picture_layer + geometry + content + "</div>\n";
}

}  // namespace quor::pptx_import

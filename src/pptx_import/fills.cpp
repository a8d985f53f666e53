// Fill resolution over the XML pull reader, and the gradient stop writers.
#include "quor/pptx_import/fills.h"

#include <algorithm>
#include <cmath>

#include "quor/pptx_import/numbers.h"
#include "quor/xml/reader.h"

namespace quor::pptx_import {

namespace {

// An attribute read as a finite number, or none.
std::optional<double> number_attr(std::string_view tag, std::string_view name) {
  const auto raw = attr(tag, name);
  if (!raw) return std::nullopt;
  const auto v = parse_number(*raw);
  // Refusing NaN and infinities here keeps the clamping and remainder arithmetic of the callers
  // well defined.
  if (!v || !std::isfinite(*v)) return std::nullopt;
  return v;
}

// The share of an 8 x 8 preset pattern's cells drawn in its foreground colour.
double pattern_ink(std::string_view preset) {
  struct Share {
    std::string_view name;
    double ink;
  };
  static constexpr Share kShares[] = {
      {"pct5", 0.05},       {"pct10", 0.10},      {"pct20", 0.20},      {"pct25", 0.25},    {"pct30", 0.30},
      {"pct40", 0.40},      {"pct50", 0.50},      {"pct60", 0.60},      {"pct70", 0.70},    {"pct75", 0.75},
      {"pct80", 0.80},      {"pct90", 0.90},      {"horz", 0.125},      {"vert", 0.125},    {"ltHorz", 0.25},
      {"ltVert", 0.25},     {"dkHorz", 0.5},      {"dkVert", 0.5},      {"narHorz", 0.5},   {"narVert", 0.5},
      {"dashHorz", 0.125},  {"dashVert", 0.125},  {"cross", 0.234},     {"dnDiag", 0.25},   {"upDiag", 0.25},
      {"ltDnDiag", 0.25},   {"ltUpDiag", 0.25},   {"dkDnDiag", 0.5},    {"dkUpDiag", 0.5},  {"wdDnDiag", 0.375},
      {"wdUpDiag", 0.375},  {"dashDnDiag", 0.125}, {"dashUpDiag", 0.125}, {"diagCross", 0.25}, {"smCheck", 0.5},
      {"lgCheck", 0.5},     {"smGrid", 0.4375},   {"lgGrid", 0.234},    {"dotGrid", 0.125}, {"smConfetti", 0.125},
      {"lgConfetti", 0.25}, {"horzBrick", 0.25},  {"diagBrick", 0.25},  {"solidDmnd", 0.5}, {"openDmnd", 0.25},
      {"dotDmnd", 0.125},   {"plaid", 0.5},       {"sphere", 0.5},      {"weave", 0.375},   {"divot", 0.125},
      {"shingle", 0.25},    {"wave", 0.25},       {"trellis", 0.5},     {"zigZag", 0.25},
  };
  for (const auto& s : kShares)
    if (s.name == preset) return s.ink;
  // An unknown preset counts as half foreground, half background.
  return 0.5;
}

}  // namespace

// Reduces a two-colour pattern to one flat colour, mixing foreground and background by the
// pattern's share of ink. Both colours must be present and readable; otherwise, as with broken XML
// or another root element, the result is none.
std::optional<std::string> pattern_colour(std::string_view patt_xml, const ThemeMap& theme) {
  quor::xml::Reader reader(patt_xml);
  bool root = false;
  std::string preset;
  // 0: outside the two colour parts, 1: in fgClr, 2: in bgClr.
  int part = 0;
  // Indexed by part, so the entry at 0 stays empty.
  std::optional<std::string> colours[3];
  ColourReader colour_reader(theme, std::nullopt);
  // Keeps the first colour delivered within each part and drops later ones.
  auto take = [&](std::optional<std::string> colour) {
    if (colour && part && !colours[part]) colours[part] = std::move(colour);
  };
  while (true) {
    auto ev = reader.next();
    if (!ev) return std::nullopt;
    if (ev->kind == quor::xml::EventKind::End) break;
    const std::string_view local = ev->local();
    if (ev->is_start()) {
      const std::string_view tag = ev->raw;
      if (!root) {
        if (local != "pattFill") return std::nullopt;
        root = true;
        preset = attr(tag, "prst").value_or("pct5");
        continue;
      }
      if (local == "fgClr" || local == "bgClr") {
        part = local == "fgClr" ? 1 : 2;
      } else if (part || !ColourReader::is_colour(local)) {  // a colour outside both parts is no part's
        take(colour_reader.start(local, tag, ev->self_closing));
      }
    } else if (ev->is_end()) {
      // A colour can be delivered at a start tag or at an end tag, so both results go through
      // take. This call must come before part is cleared, or the colour would have no place to go.
      take(colour_reader.end(local));
      if (local == "fgClr" || local == "bgClr") part = 0;
    }
  }
  if (!colours[1] || !colours[2]) return std::nullopt;
  const auto fg = rgba_of(*colours[1]), bg = rgba_of(*colours[2]);
  if (!fg || !bg) return std::nullopt;
  const double ink = pattern_ink(preset);
  // Black on white with pct25 gives 0 x 0.25 + 1 x 0.75 = 0.75 for each channel, which rounds to
  // 191 and is written as #BFBFBF.
  auto mix = [&](double f, double b) { return f * ink + b * (1 - ink); };
  auto byte = [](double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
  const int r = byte(mix(fg->r, bg->r)), g = byte(mix(fg->g, bg->g)), b = byte(mix(fg->b, bg->b));
  const double a = std::clamp(mix(fg->a, bg->a), 0.0, 1.0);
  // A mix that is opaque to within a thousandth is written as plain hex instead.
  if (a < 0.999)
    return "rgba(" + std::to_string(r) + ", " + std::to_string(g) + ", " + std::to_string(b) + ", " + fixed(a, 2) + ")";
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "#";
  for (const int v : {r, g, b}) {
    out += kHex[v >> 4];
    out += kHex[v & 15];
  }
  return out;
}

// Reads a solid or gradient fill in one pass; any other root, broken XML or a fill without a
// usable colour gives none. Colours met inside a gs element become gradient stops, and outside one
// the first colour becomes the solid fill.
std::optional<Paint> paint_of(std::string_view fill_xml, const ThemeMap& theme,
                              std::optional<std::string_view> placeholder) {
  quor::xml::Reader reader(fill_xml);
  std::string root;
  bool stop_mode = false;
  double stop_pos = 0;
  Gradient gradient;
  std::optional<std::string> solid;
  ColourReader colour_reader(theme, placeholder);
  auto take = [&](std::optional<std::string> colour) {
    if (!colour) return;
    if (stop_mode) {
      // Stops beyond the limit are dropped without failing the fill.
      if (gradient.stops.size() < kMaxGradientStops) gradient.stops.push_back({stop_pos, std::move(*colour)});
    } else if (!solid) {
      solid = std::move(colour);
    }
  };

  while (true) {
    auto ev = reader.next();
    if (!ev) return std::nullopt;
    if (ev->kind == quor::xml::EventKind::End) break;
    if (ev->is_start()) {
      const std::string_view local = ev->local();
      if (root.empty()) {
        if (local != "gradFill" && local != "solidFill") return std::nullopt;
        root = std::string(local);
        continue;
      }
      const std::string_view tag = ev->raw;
      if (local == "gs") {
        stop_mode = true;
        // Positions are in 100000ths, so 50000 becomes 0.5; a missing or unreadable one counts as
        // 0.
        stop_pos = std::clamp(number_attr(tag, "pos").value_or(0) / 100000, 0.0, 1.0);
      } else if (local == "lin") {
        // Angles are in 60000ths of a degree and are brought into the range from 0 up to but not
        // including 360: -5400000 is -90 and becomes 270.
        double a = std::fmod(number_attr(tag, "ang").value_or(0) / 60000, 360.0);
        if (a < 0) a += 360;
        // Adding 360 to a tiny negative angle can round to exactly 360, which has to become 0.
        if (a >= 360) a = 0;
        gradient.angle = a;
      } else if (local == "path") {
        // Any path kind other than circle leaves the gradient linear.
        gradient.radial = attr(tag, "path") == std::optional<std::string>("circle");
      } else if (local == "fillToRect") {
        auto side = [&](std::string_view n) { return std::clamp(number_attr(tag, n).value_or(0) / 100000, -1.0, 2.0); };
        const double l = side("l"), r = side("r"), t = side("t"), b = side("b");
        // The four values are insets from the edges, and the centre is the middle of what they
        // leave. Insets of 0.5 on both sides give 0.5, while a left inset of 1 with a right one of
        // 0 gives 1, the right edge.
        gradient.centre = {std::clamp((l + 1 - r) / 2, 0.0, 1.0), std::clamp((t + 1 - b) / 2, 0.0, 1.0)};
      } else {
        take(colour_reader.start(local, tag, ev->self_closing));
      }
    } else if (ev->is_end()) {
      const std::string_view local = ev->local();
      if (local == "gs") stop_mode = false;
      else take(colour_reader.end(local));
    }
  }
  if (root == "solidFill") {
    if (!solid) return std::nullopt;
    return Paint{std::move(*solid)};
  }
  if (root != "gradFill" || gradient.stops.empty()) return std::nullopt;
  // The stable sort keeps stops at the same position in document order, which decides the colours
  // on either side of a hard edge.
  std::stable_sort(gradient.stops.begin(), gradient.stops.end(),
                   [](const GradientStop& a, const GradientStop& b) { return a.pos < b.pos; });
  // A single stop has nothing to blend with and becomes a solid fill.
  if (gradient.stops.size() == 1) return Paint{std::move(gradient.stops.front().colour)};
  return Paint{std::move(gradient)};
}

// Writes offsets as fractions from 0 to 1. A stop whose colour is not CSS colour text is left out,
// so there can be fewer elements than stops.
std::string Gradient::svg() const {
  std::string out;
  for (const auto& s : stops) {
    if (!is_css_colour(s.colour)) continue;
    out += "<stop offset=\"" + fixed(s.pos, 3) + "\" stop-color=\"" + escape(s.colour) + "\"/>";
  }
  return out;
}

// Gives one colour and percentage for each accepted stop, so a position of 0.25 becomes 25
// percent; the surrounding gradient function is not included.
std::vector<std::string> Gradient::css() const {
  std::vector<std::string> out;
  for (const auto& s : stops) {
    // These land unescaped inside a style attribute: anything but colour text stays out.
    if (!is_css_colour(s.colour)) continue;
    out.push_back(s.colour + " " + fixed(s.pos * 100, 1) + "%");
  }
  return out;
}

}  // namespace quor::pptx_import

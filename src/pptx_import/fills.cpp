// Fill resolution over the XML pull reader, and the gradient stop writers.
#include "quor/pptx_import/fills.h"

#include <algorithm>
#include <cmath>

#include "quor/pptx_import/numbers.h"
#include "quor/xml/reader.h"

namespace quor::pptx_import {

namespace {

bool is_colour_element(std::string_view local) {
  return local == "srgbClr" || local == "sysClr" || local == "prstClr" || local == "schemeClr";
}

bool is_modifier(std::string_view local) {
  return local == "tint" || local == "alpha" || local == "shade" || local == "lumOff" || local == "lumMod";
}

// An attribute read as a finite number, or none.
std::optional<double> number_attr(std::string_view tag, std::string_view name) {
  const auto raw = attr(tag, name);
  if (!raw) return std::nullopt;
  const auto v = parse_number(*raw);
  if (!v || !std::isfinite(*v)) return std::nullopt;
  return v;
}

}  // namespace

std::optional<Paint> paint_of(std::string_view fill_xml, const ThemeMap& theme,
                              std::optional<std::string_view> placeholder) {
  quor::xml::Reader reader(fill_xml);
  std::string root;
  bool stop_mode = false;
  double stop_pos = 0;
  Gradient gradient;
  std::optional<std::string> solid;
  bool colour_open = false;
  std::optional<std::string> base;
  Modifiers modifiers;

  auto finish_colour = [&] {
    if (!colour_open) return;
    colour_open = false;
    if (!base) return;
    std::string colour = modified_colour(*base, modifiers);
    if (stop_mode) {
      if (gradient.stops.size() < kMaxGradientStops) gradient.stops.push_back({stop_pos, std::move(colour)});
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
        stop_pos = std::clamp(number_attr(tag, "pos").value_or(0) / 100000, 0.0, 1.0);
      } else if (local == "lin") {
        double a = std::fmod(number_attr(tag, "ang").value_or(0) / 60000, 360.0);
        if (a < 0) a += 360;
        if (a >= 360) a = 0;
        gradient.angle = a;
      } else if (local == "path") {
        gradient.radial = attr(tag, "path") == std::optional<std::string>("circle");
      } else if (local == "fillToRect") {
        auto side = [&](std::string_view n) { return std::clamp(number_attr(tag, n).value_or(0) / 100000, -1.0, 2.0); };
        const double l = side("l"), r = side("r"), t = side("t"), b = side("b");
        gradient.centre = {std::clamp((l + 1 - r) / 2, 0.0, 1.0), std::clamp((t + 1 - b) / 2, 0.0, 1.0)};
      } else if (is_colour_element(local)) {
        colour_open = true;
        base = colour_base(local, tag, theme, placeholder);
        modifiers.clear();
        if (ev->self_closing) finish_colour();
      } else if (is_modifier(local) && colour_open) {
        if (const auto v = number_attr(tag, "val")) modifiers.emplace_back(std::string(local), *v / 100000);
      }
    } else if (ev->is_end()) {
      const std::string_view local = ev->local();
      if (local == "gs") stop_mode = false;
      else if (is_colour_element(local)) finish_colour();
    }
  }
  if (root == "solidFill") {
    if (!solid) return std::nullopt;
    return Paint{std::move(*solid)};
  }
  if (root != "gradFill" || gradient.stops.empty()) return std::nullopt;
  std::stable_sort(gradient.stops.begin(), gradient.stops.end(),
                   [](const GradientStop& a, const GradientStop& b) { return a.pos < b.pos; });
  if (gradient.stops.size() == 1) return Paint{std::move(gradient.stops.front().colour)};
  return Paint{std::move(gradient)};
}

std::string Gradient::svg() const {
  std::string out;
  for (const auto& s : stops) {
    if (!is_css_colour(s.colour)) continue;
    out += "<stop offset=\"" + fixed(s.pos, 3) + "\" stop-color=\"" + escape(s.colour) + "\"/>";
  }
  return out;
}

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

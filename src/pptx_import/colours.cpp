// DrawingML colour rules: base colours, modifiers in HSL, colour elements read off a fill's events, colour
// maps, per-slide theme maps, theme fonts and colour text read back into numbers.
#include "quor/pptx_import/colours.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "quor/pptx_import/fills.h"
#include "quor/pptx_import/numbers.h"
#include "quor/pptx_import/shape_model.h"
#include "text_util.h"

namespace quor::pptx_import {

namespace {

// Turns DrawingML colour elements into "#RRGGBB" or rgba text, and such text back into numbers.
// ColourReader is fed a fill's start and end events: colour_base finds the starting colour, the
// modifiers are collected in order, and modified_colour applies them once the element closes.
// Theme colours, fonts and fill XML share one map under string keys. slide_theme copies that map
// for a slide, and must remap the aliases before it resolves the fills that refer to them.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<int> hex_pair(std::string_view s) {
  // Reads two characters without a length check, so callers make sure beforehand that they exist.
  const int hi = hex_digit(s[0]), lo = hex_digit(s[1]);
  if (hi < 0 || lo < 0) return std::nullopt;
  return hi * 16 + lo;
}

// Trim, drop every leading "#", require six hexadecimal digits; "#" and upper case.
std::optional<std::string> normalise_hex(std::string_view value) {
  // For example " ##1a2b3c " gives "#1A2B3C", while three-digit and eight-digit forms are refused.
  value = detail::trim(value);
  while (!value.empty() && value.front() == '#') value.remove_prefix(1);
  if (value.size() != 6) return std::nullopt;
  std::string out = "#";
  for (const char c : value) {
    if (hex_digit(c) < 0) return std::nullopt;
    out += static_cast<char>(c >= 'a' && c <= 'f' ? c - 'a' + 'A' : c);
  }
  return out;
}

std::string hex_text(int r, int g, int b) {
  // Room for the "#", six digits and the terminator, which is enough as long as each channel lies
  // in 0 to 255; channel_byte sees to that.
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02X%02X%02X", r, g, b);
  return buf;
}

// Channel fraction to 0..255, rounded half away from zero.
int channel_byte(double c) { return static_cast<int>(std::round(std::clamp(c, 0.0, 1.0) * 255.0)); }

// Matched exactly, case included; a preset name not listed here yields no colour.
constexpr std::array<std::pair<std::string_view, std::string_view>, 12> kPresetColours = {{
    {"black", "#000000"},
    {"white", "#FFFFFF"},
    {"gray", "#808080"},
    {"grey", "#808080"},
    {"silver", "#C0C0C0"},
    {"dkGray", "#A9A9A9"},
    {"ltGray", "#D3D3D3"},
    {"red", "#FF0000"},
    {"green", "#008000"},
    {"blue", "#0000FF"},
    {"yellow", "#FFFF00"},
    {"navy", "#000080"},
}};

std::vector<std::string_view> split_commas(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (true) {
    const auto comma = s.find(',', start);
    // Empty pieces are kept: "1,,2" gives three and an empty text gives one, so callers can rely
    // on positions.
    out.push_back(s.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return out;
}

}  // namespace

std::optional<std::string> preset_colour(std::string_view name) {
  for (const auto& [n, c] : kPresetColours)
    if (n == name) return std::string(c);
  return std::nullopt;
}

std::optional<std::string> colour_base(std::string_view element, std::string_view tag, const ThemeMap& theme,
                                       std::optional<std::string_view> placeholder) {
  if (element == "srgbClr") {
    const auto v = attr(tag, "val");
    return v ? normalise_hex(*v) : std::nullopt;
  }
  if (element == "sysClr") {
    // The RGB value of a system colour is in lastClr; val holds the name of the system colour.
    const auto v = attr(tag, "lastClr");
    return v ? normalise_hex(*v) : std::nullopt;
  }
  if (element == "prstClr") {
    const auto v = attr(tag, "val");
    return v ? preset_colour(*v) : std::nullopt;
  }
  if (element == "schemeClr") {
    const auto v = attr(tag, "val");
    if (!v) return std::nullopt;
    // phClr stands for the colour of whoever refers to the fill. Without a placeholder it has no
    // value, and the theme is not asked.
    if (*v == "phClr") return placeholder ? normalise_hex(*placeholder) : std::nullopt;
    const auto it = theme.find(*v);
    return it == theme.end() ? std::nullopt : normalise_hex(it->second);
  }
  return std::nullopt;
}

// Applies shade and tint to the channels as they come, then the luminance change in HSL, then
// alpha. Text that is not six digits after the "#" is returned as it came.
std::string modified_colour(std::string_view colour, const Modifiers& modifiers) {
  std::string_view hex = colour;
  while (!hex.empty() && hex.front() == '#') hex.remove_prefix(1);
  if (hex.size() != 6) return std::string(colour);
  double rgb[3];
  for (int k = 0; k < 3; ++k) rgb[k] = hex_pair(hex.substr(2 * k, 2)).value_or(0) / 255.0;
  // The last value of each of these wins, and they take effect after the loop, wherever they stood
  // among the shades and tints.
  double alpha = 1, lum_mod = 1, lum_off = 0;
  for (const auto& [name, value] : modifiers) {
    if (!std::isfinite(value)) continue;
    if (name == "shade") {
      // Scales towards black: a channel of 0.8 with shade 0.5 becomes 0.4.
      for (auto& c : rgb) c *= value;
    } else if (name == "tint") {
      // Moves towards white by the part that value leaves over: 0.5 with tint 0.4 becomes 0.5 +
      // 0.6 * 0.5 = 0.8. Order matters, as a shade after a tint differs from the reverse.
      for (auto& c : rgb) c += (1 - value) * (1 - c);
    } else if (name == "alpha") {
      alpha = value;
    } else if (name == "lumMod") {
      lum_mod = value;
    } else if (name == "lumOff") {
      lum_off = value;
    }
  }
  // Skipped when luminance is unchanged, so that such colours avoid the rounding of a trip through
  // HSL.
  if (std::fabs(lum_mod - 1) > 0.000001 || std::fabs(lum_off) > 0.000001) {
    const double r = rgb[0], g = rgb[1], b = rgb[2];
    const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
    const double d = mx - mn;
    const double l = (mx + mn) / 2;
    double s = 0, h = 0;
    // A grey has no spread between channels; saturation and hue stay 0 and the divisions by d are
    // avoided.
    if (d != 0) {
      s = d / (1 - std::fabs(2 * l - 1));
      if (mx == r) {
        h = std::fmod((g - b) / d, 6.0);
        // fmod keeps the sign of its first operand, so reds leaning to blue come out negative: (1,
        // 0, 0.5) gives -0.5, which becomes 5.5.
        if (h < 0) h += 6;
      } else if (mx == g) {
        h = (b - r) / d + 2;
      } else {
        h = (r - g) / d + 4;
      }
    }
    // Black with lumMod 50000 and lumOff 50000 gets 0 * 0.5 + 0.5 = 0.5 and ends as #808080.
    const double l2 = std::clamp(l * lum_mod + lum_off, 0.0, 1.0);
    const double c = (1 - std::fabs(2 * l2 - 1)) * s;
    const double x = c * (1 - std::fabs(std::fmod(h, 2.0) - 1));
    double r1 = 0, g1 = 0, b1 = 0;
    // Each sixth of the hue circle has its own order of largest, middle and zero channel; the
    // default takes the last sixth.
    switch (static_cast<int>(std::floor(h))) {
      case 0: r1 = c, g1 = x, b1 = 0; break;
      case 1: r1 = x, g1 = c, b1 = 0; break;
      case 2: r1 = 0, g1 = c, b1 = x; break;
      case 3: r1 = 0, g1 = x, b1 = c; break;
      case 4: r1 = x, g1 = 0, b1 = c; break;
      default: r1 = c, g1 = 0, b1 = x; break;
    }
    // Lifts the three channels equally so that their lightness becomes l2.
    const double m = l2 - c / 2;
    rgb[0] = r1 + m, rgb[1] = g1 + m, rgb[2] = b1 + m;
  }
  const int r = channel_byte(rgb[0]), g = channel_byte(rgb[1]), b = channel_byte(rgb[2]);
  // From 0.999 up the colour counts as opaque and is written as hex; a negative alpha is written
  // as 0.
  if (alpha < 0.999)
    return "rgba(" + std::to_string(r) + ", " + std::to_string(g) + ", " + std::to_string(b) + ", " +
           fixed(std::max(alpha, 0.0), 2) + ")";
  return hex_text(r, g, b);
}

bool ColourReader::is_colour(std::string_view local) {
  return local == "srgbClr" || local == "sysClr" || local == "prstClr" || local == "schemeClr";
}

// A colour element starts afresh, discarding an unfinished one. Modifiers are taken only while a
// colour is open, and a result comes from here only for a self-closing element.
std::optional<std::string> ColourReader::start(std::string_view local, std::string_view tag, bool self_closing) {
  if (is_colour(local)) {
    open_ = true;
    base_ = colour_base(local, tag, theme_, placeholder_);
    modifiers_.clear();
    if (self_closing) return finish();
  } else if (open_ && (local == "tint" || local == "alpha" || local == "shade" || local == "lumOff" || local == "lumMod")) {
    if (const auto raw = attr(tag, "val")) {
      const auto v = parse_number(*raw);
      // Values are in thousandths of a percent, so 75000 is stored as 0.75. Missing, unreadable
      // and non-finite ones are skipped, and modifiers outside the five names above have no
      // effect.
      if (v && std::isfinite(*v)) modifiers_.emplace_back(std::string(local), *v / 100000);
    }
  }
  return std::nullopt;
}

std::optional<std::string> ColourReader::end(std::string_view local) {
  if (!is_colour(local)) return std::nullopt;
  return finish();
}

std::optional<std::string> ColourReader::finish() {
  if (!open_) return std::nullopt;
  // Cleared first, so that a further end event without a new start yields nothing.
  open_ = false;
  if (!base_) return std::nullopt;
  return modified_colour(*base_, modifiers_);
}

// Nothing means that the tag is absent or unclosed, while an empty map means that it is there
// without a usable entry. slide_theme depends on the difference.
std::optional<ColourMap> colour_map(std::string_view xml, std::string_view tag_prefix) {
  const auto start = xml.find(tag_prefix);
  if (start == std::string_view::npos) return std::nullopt;
  const auto end = xml.find('>', start);
  if (end == std::string_view::npos) return std::nullopt;
  const auto pieces = detail::split_white(xml.substr(start, end - start));
  ColourMap out;
  for (const std::string_view key : {"bg1", "tx1", "bg2", "tx2"}) {
    for (const auto piece : pieces) {
      if (!piece.starts_with(key) || piece.substr(key.size()).substr(0, 2) != "=\"") continue;
      std::string_view value = piece.substr(key.size() + 2);
      const auto quote = value.find('"');
      // Cuts at the closing quote because the last attribute may have the slash of a self-closing
      // tag attached.
      if (quote != std::string_view::npos) value = value.substr(0, quote);
      if (value == "dk1" || value == "lt1" || value == "dk2" || value == "lt2")
        out.emplace_back(std::string(key), std::string(value));
      // The first attribute found for a key settles it, even if its value was not one of the four
      // slots.
      break;
    }
  }
  return out;
}

void remap_colours(ThemeMap& theme, const ColourMap& map) {
  for (const auto& [alias, slot] : map) {
    const auto it = theme.find(slot);
    if (it == theme.end()) continue;
    // Copied out before the write, as theme[alias] may insert a new entry.
    std::string value = it->second;
    theme[alias] = std::move(value);
  }
}

ThemeMap slide_theme(const ThemeMap& theme, std::string_view slide_xml, const PhDefs& defs) {
  ThemeMap copy = theme;
  std::optional<ColourMap> override_map = colour_map(slide_xml, "<a:overrideClrMapping ");
  // The slide's own mapping takes precedence; the one from defs is used only if the slide has no
  // such tag.
  if (!override_map) override_map = defs.override_map;
  if (override_map) {
    remap_colours(copy, *override_map);
    for (const std::string_view which : {"title", "body"}) {
      // Title and body fills are resolved again with the remapped copy, so that their scheme
      // colours follow the new mapping. A fill without a solid colour leaves the existing entry
      // alone.
      const auto fill = theme.find("fill:" + std::string(which));
      if (fill == theme.end()) continue;
      const auto paint = paint_of(fill->second, copy, std::nullopt);
      if (paint && paint->solid()) copy["colour:" + std::string(which)] = *paint->solid();
    }
  }
  // Runs after the remapping, since these fills may name the aliases as well.
  for (const auto& [key, fill_xml] : defs.fills) {
    const auto paint = paint_of(fill_xml, copy, std::nullopt);
    if (paint && paint->solid()) copy["colour:ph:" + key] = *paint->solid();
  }
  return copy;
}

std::optional<std::string> theme_font(std::string_view typeface, const ThemeMap& theme) {
  const std::string_view t = detail::trim(typeface);
  if (t.empty()) return std::nullopt;
  std::size_t chars = 0;
  for (std::size_t i = 0; i < t.size();) {
    detail::next_code_point(t, i);
    // The limit counts code points rather than bytes, so names in other scripts get the same 64
    // characters.
    if (++chars > 64) return std::nullopt;
  }
  // A leading "+" marks a reference such as "+mj-lt", looked up whole as a theme key; other names
  // are returned trimmed.
  if (t.front() != '+') return std::string(t);
  const auto it = theme.find(t);
  if (it == theme.end()) return std::nullopt;
  return it->second;
}

std::optional<Rgba> rgba_of(std::string_view colour) {
  if (colour.size() == 7 && colour.front() == '#') {
    double c[3];
    for (int k = 0; k < 3; ++k) {
      const auto v = hex_pair(colour.substr(1 + 2 * k, 2));
      if (!v) return std::nullopt;
      c[k] = *v / 255.0;
    }
    return Rgba{c[0], c[1], c[2], 1};
  }
  if (colour.size() >= 6 && colour.starts_with("rgba(") && colour.ends_with(")")) {
    std::vector<double> numbers;
    for (const auto piece : split_commas(colour.substr(5, colour.size() - 6))) {
      const auto v = parse_number(detail::trim(piece));
      if (v && !std::isnan(*v)) numbers.push_back(*v);
    }
    if (numbers.size() != 4) return std::nullopt;
    // Channels are given on a scale of 0 to 255 and alpha already as a fraction, so only the
    // channels are divided.
    return Rgba{std::clamp(numbers[0] / 255, 0.0, 1.0), std::clamp(numbers[1] / 255, 0.0, 1.0),
                std::clamp(numbers[2] / 255, 0.0, 1.0), std::clamp(numbers[3], 0.0, 1.0)};
  }
  return std::nullopt;
}

bool is_hex_colour(std::string_view text) {
  if (text.size() != 7 || text.front() != '#') return false;
  for (std::size_t k = 1; k < 7; ++k)
    if (hex_digit(text[k]) < 0) return false;
  return true;
}

// Lightness as seen on a white page, in which a translucent colour is mixed with white. Takes hex,
// rgb and rgba text.
std::optional<double> seen_luminance(std::string_view colour) {
  const std::string_view t = detail::trim(colour);
  double c[3];
  double alpha = 1;
  if (t.size() == 7 && t.front() == '#') {
    for (int k = 0; k < 3; ++k) {
      const auto v = hex_pair(t.substr(1 + 2 * k, 2));
      if (!v) return std::nullopt;
      c[k] = *v / 255.0;
    }
  } else if ((t.starts_with("rgba(") || t.starts_with("rgb(")) && t.ends_with(")")) {
    const std::size_t open = t.find('(') + 1;
    const auto pieces = split_commas(t.substr(open, t.size() - 1 - open));
    if (pieces.size() < 3) return std::nullopt;
    for (int k = 0; k < 3; ++k) {
      const auto v = parse_number(detail::trim(pieces[k]));
      // A channel beyond the double range would make the lightness infinite.
      if (!v || !std::isfinite(*v)) return std::nullopt;
      c[k] = *v / 255.0;
    }
    if (t.starts_with("rgba(") && pieces.size() >= 4) {
      const auto a = parse_number(detail::trim(pieces[3]));
      // An alpha that cannot be read leaves the colour opaque.
      if (a && std::isfinite(*a)) alpha = std::clamp(*a, 0.0, 1.0);
    }
  } else {
    return std::nullopt;
  }
  // The weights are the Rec. 709 luma ones, applied to the channel values as stored, without
  // linearising them.
  const double l = 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2];
  // Black at alpha 0.5 gives 0.5 + 0 * 0.5 = 0.5.
  return (1 - alpha) + l * alpha;
}

bool is_css_colour(std::string_view text) {
  if (is_hex_colour(text)) return true;
  if (!text.starts_with("rgba(") || !text.ends_with(")")) return false;
  // Checked apart from the parse so that letters, quotes and semicolons cannot pass; a number like
  // 1e2 is refused whatever parse_number makes of it.
  for (const char c : text.substr(5, text.size() - 6))
    if (!((c >= '0' && c <= '9') || c == '.' || c == ',' || c == ' ' || c == '-')) return false;
  return rgba_of(text).has_value();
}

std::optional<std::string> css_colour(const std::optional<std::string>& colour) {
  if (colour && is_css_colour(*colour)) return colour;
  return std::nullopt;
}

}  // namespace quor::pptx_import

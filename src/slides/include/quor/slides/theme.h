// The deck's theme as CSS custom properties: the default theme, the colour reader, the contrast rules that
// derive muted, on-accent, surface and border, the tables of named choices, and the THEME block's text.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "quor/deck/manifest.h"
#include "quor/deck/records.h"

namespace quor::slides {

// Three channels, each 0 to 1 (byte / 255).
struct Rgb {
  double r = 0;
  double g = 0;
  double b = 0;
  bool operator==(const Rgb&) const = default;
};

struct NamedChoice {
  std::string_view name;
  std::string_view value;
};

// Names are matched case-sensitively; only the value ever reaches a slide's CSS.
inline constexpr std::array<NamedChoice, 7> kFontStacks{{
    {"system", "'Segoe UI', system-ui, sans-serif"},
    {"inter", "Inter, system-ui, sans-serif"},
    {"georgia", "Georgia, 'Times New Roman', serif"},
    {"times", "'Times New Roman', Times, serif"},
    {"arial", "Arial, Helvetica, sans-serif"},
    {"courier", "'Courier New', ui-monospace, monospace"},
    {"mono", "ui-monospace, 'JetBrains Mono', monospace"},
}};
inline constexpr std::array<NamedChoice, 3> kRadiusScales{{{"square", "0"}, {"soft", "1"}, {"round", "1.8"}}};
inline constexpr std::array<NamedChoice, 3> kShadows{{
    {"none", "none"},
    {"soft", "0 0.4vmin 1.2vmin rgba(0, 0, 0, 0.14)"},
    {"lift", "0 1vmin 3vmin rgba(0, 0, 0, 0.24)"},
}};

// The table's value for `name`, or none.
template <std::size_t N>
std::optional<std::string_view> choice_value(const std::array<NamedChoice, N>& table, std::string_view name) {
  for (const NamedChoice& c : table) {
    if (c.name == name) return c.value;
  }
  return std::nullopt;
}

// Background #ffffff, foreground #16181d, accent #c23049, secondary #5b3fa8, nothing else.
quor::deck::Theme default_theme();

// White space trimmed, every leading "#" dropped, then 3 digits (each doubled) or 6; else none.
std::optional<Rgb> parse_hex(std::string_view text);

// WCAG 2.x relative luminance and contrast ratio (1 to 21).
double luminance(const Rgb& c);
double contrast(const Rgb& a, const Rgb& b);
Rgb mix(const Rgb& a, const Rgb& b, double t);
// "#rrggbb" in lower case, each channel clamped and rounded.
std::string format_hex(const Rgb& c);

// What a stored colour text may put into a slide's CSS: the text itself when it is "#" and 3 or 6
// hexadecimal digits; the colour written as "#rrggbb" when the reader takes it in another form; `fallback`
// when it is no colour, so stored text can never end the declaration or the style element.
std::string colour_text(std::string_view stored, std::string_view fallback);

// The THEME block's content: ":root { ... }" with the four chosen colours, the four derived ones and the
// named choices the theme holds, no line feed after the closing brace.
std::string theme_css(const quor::deck::Theme& theme);

// The answer of get_theme_css: the theme's CSS, or the default theme's when there is none (no deck open,
// or a deck without a theme).
std::string get_theme_css(const std::optional<quor::deck::Theme>& theme);
std::string get_theme_css(const quor::deck::Manifest* open_deck);

}  // namespace quor::slides

// The theme CSS: colours read and derived by the WCAG contrast rules, named choices looked up in tables.
#include "quor/slides/theme.h"

#include <algorithm>
#include <cmath>

#include "quor/slides/slide_doc.h"

namespace quor::slides {

namespace {

constexpr std::string_view kDefaultBackground = "#ffffff";
constexpr std::string_view kDefaultForeground = "#16181d";
constexpr std::string_view kDefaultAccent = "#c23049";
constexpr std::string_view kDefaultSecondary = "#5b3fa8";

// What the derivations use for a colour that does not read.
constexpr Rgb kFallbackBackground{1, 1, 1};
constexpr Rgb kSoftBlack{0.086, 0.094, 0.114};
constexpr Rgb kFallbackAccent{0.76, 0.19, 0.29};
constexpr Rgb kWhite{1, 1, 1};
constexpr Rgb kBlack{0, 0, 0};

// WCAG AA for body text, and a hairline that still shows against the surface.
constexpr double kTextContrast = 4.5;
constexpr double kBorderContrast = 1.3;
// The muted text goes at most three quarters of the way to the background.
constexpr double kMutedStep = 0.05;
constexpr double kMutedLimit = 0.75;
constexpr double kSurfaceShare = 0.06;
constexpr double kBorderStart = 0.16;
constexpr double kBorderStep = 0.04;
constexpr double kBorderLimit = 0.6;

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

double linear(double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }

bool is_css_hex(std::string_view text) {
  if (text.size() != 4 && text.size() != 7) return false;
  if (text[0] != '#') return false;
  return std::all_of(text.begin() + 1, text.end(), [](char c) { return hex_digit(c) >= 0; });
}

// A stored colour: its text for the CSS, and the channels the derivations use.
struct Colour {
  std::string text;
  Rgb rgb;
};

Colour read_colour(const std::optional<std::string>& stored, std::string_view default_text, const Rgb& fallback) {
  const std::string_view text = stored ? std::string_view(*stored) : default_text;
  const std::optional<Rgb> rgb = parse_hex(text);
  return Colour{colour_text(text, default_text), rgb ? *rgb : fallback};
}

void add_line(std::string& css, std::string_view property, std::string_view value) {
  css += "  ";
  css += property;
  css += ": ";
  css += value;
  css += ";\n";
}

// Only a name of the table counts; the table's value is what the slide gets, never the stored text.
template <std::size_t N>
void add_choice(std::string& css, const quor::deck::Theme& theme, std::string_view key,
                const std::array<NamedChoice, N>& table, std::string_view property) {
  const auto it = theme.extra.find(std::string(key));
  if (it == theme.extra.end() || !it->second.is_string()) return;
  if (const auto value = choice_value(table, it->second.get_ref<const std::string&>())) {
    add_line(css, property, *value);
  }
}

}  // namespace

quor::deck::Theme default_theme() {
  quor::deck::Theme t;
  t.background = std::string(kDefaultBackground);
  t.foreground = std::string(kDefaultForeground);
  t.accent = std::string(kDefaultAccent);
  t.secondary = std::string(kDefaultSecondary);
  return t;
}

std::optional<Rgb> parse_hex(std::string_view text) {
  std::string_view s = trim(text);
  while (!s.empty() && s.front() == '#') s.remove_prefix(1);
  if (s.size() != 3 && s.size() != 6) return std::nullopt;
  // Three digits stand for three doubled ones: c23 reads as cc2233.
  const std::size_t width = s.size() / 3;
  int bytes[3];
  for (std::size_t i = 0; i < 3; ++i) {
    const int hi = hex_digit(s[i * width]);
    const int lo = hex_digit(s[i * width + width - 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    bytes[i] = hi * 16 + lo;
  }
  return Rgb{bytes[0] / 255.0, bytes[1] / 255.0, bytes[2] / 255.0};
}

double luminance(const Rgb& c) { return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b); }

double contrast(const Rgb& a, const Rgb& b) {
  const double la = luminance(a);
  const double lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

Rgb mix(const Rgb& a, const Rgb& b, double t) {
  return Rgb{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

std::string format_hex(const Rgb& c) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out = "#";
  for (const double v : {c.r, c.g, c.b}) {
    const double byte = std::clamp(std::round(std::clamp(v, 0.0, 1.0) * 255.0), 0.0, 255.0);
    const int n = static_cast<int>(byte);
    out += kDigits[n >> 4];
    out += kDigits[n & 15];
  }
  return out;
}

std::string colour_text(std::string_view stored, std::string_view fallback) {
  if (is_css_hex(stored)) return std::string(stored);
  if (const auto rgb = parse_hex(stored)) return format_hex(*rgb);
  return std::string(fallback);
}

std::string theme_css(const quor::deck::Theme& theme) {
  const Colour bg = read_colour(theme.background, kDefaultBackground, kFallbackBackground);
  const Colour fg = read_colour(theme.foreground, kDefaultForeground, kSoftBlack);
  const Colour accent = read_colour(theme.accent, kDefaultAccent, kFallbackAccent);
  // Only checked, never derived from.
  const std::string secondary =
      colour_text(theme.secondary ? std::string_view(*theme.secondary) : kDefaultSecondary, kDefaultSecondary);

  // Soften the text toward the background while it still reads; a text colour that already fails is
  // used as it is.
  Rgb muted = fg.rgb;
  for (double t = 0; t <= kMutedLimit; t += kMutedStep) {
    const Rgb candidate = mix(fg.rgb, bg.rgb, t);
    if (contrast(candidate, bg.rgb) < kTextContrast) break;
    muted = candidate;
  }

  std::string on_accent;
  const Rgb& picked = contrast(accent.rgb, kSoftBlack) >= contrast(accent.rgb, kWhite) ? kSoftBlack : kWhite;
  if (contrast(accent.rgb, picked) >= kTextContrast) {
    on_accent = format_hex(picked);
  } else {
    on_accent = contrast(accent.rgb, kBlack) >= contrast(accent.rgb, kWhite) ? "#000000" : "#ffffff";
  }

  const Rgb surface = mix(bg.rgb, fg.rgb, kSurfaceShare);
  double t = kBorderStart;
  Rgb border = mix(bg.rgb, fg.rgb, t);
  while (contrast(border, surface) < kBorderContrast && t <= kBorderLimit) {
    t += kBorderStep;
    border = mix(bg.rgb, fg.rgb, t);
  }

  std::string css = ":root {\n";
  add_line(css, "--qv-background", bg.text);
  add_line(css, "--qv-foreground", fg.text);
  add_line(css, "--qv-accent", accent.text);
  add_line(css, "--qv-secondary", secondary);
  add_line(css, "--qv-muted", format_hex(muted));
  add_line(css, "--qv-on-accent", on_accent);
  add_line(css, "--qv-surface", format_hex(surface));
  add_line(css, "--qv-border", format_hex(border));
  add_choice(css, theme, "font_heading", kFontStacks, "--qv-font-heading");
  add_choice(css, theme, "font_body", kFontStacks, "--qv-font-body");
  add_choice(css, theme, "radius", kRadiusScales, "--qv-radius-scale");
  add_choice(css, theme, "shadow", kShadows, "--qv-shadow");
  css += "}";
  return css;
}

std::string get_theme_css(const std::optional<quor::deck::Theme>& theme) {
  return theme_css(theme ? *theme : default_theme());
}

std::string get_theme_css(const quor::deck::Manifest* open_deck) {
  return get_theme_css(open_deck ? open_deck->theme : std::nullopt);
}

}  // namespace quor::slides

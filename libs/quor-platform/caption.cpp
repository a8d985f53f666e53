// The caption rules that need no display: the corner radius, KWin's button order, the appearance from its
// sources, the rounded shape's rectangles and the resize edge under a press.
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "quor/base/utf8.h"
#include "quor/platform/caption.h"

namespace quor::platform::caption {

namespace {

// Derives a caption's look and its resize behaviour from plain values, reaching outside only for
// one environment variable and the kwinrc file. The layout is built in layers, each replacing the
// one before: this default, GTK's setting, KWin's configuration on KDE, and finally an empty
// layout on the suite's own desktop. Changing that order changes which source wins. The shape and
// edge rules are pure arithmetic on window sizes, and no state is kept between calls.
constexpr std::string_view kDefaultLayout = ":minimize,maximize,close";
// KWin's own defaults for a side its configuration does not name: the window menu left, the three
// buttons right.
constexpr std::string_view kKwinDefaultLeft = "M";
constexpr std::string_view kKwinDefaultRight = "IAX";
constexpr std::string_view kDecorationSection = "[org.kde.kdecoration2]";

// A press this close to an edge resizes; within the corner zone of two edges it resizes both.
constexpr double kEdgeBand = 6;
constexpr double kCornerZone = 14;

// Splits at every colon and keeps empty pieces, so "KDE::GNOME" gives three and an empty text
// gives one empty piece. The views point into the caller's text, which must outlive them.
std::vector<std::string_view> pieces(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(':', start);
    out.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return out;
    start = end + 1;
  }
}

std::string ascii_upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string_view trim(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

std::string joined(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) {
    if (!out.empty()) out += ',';
    out += n;
  }
  return out;
}

std::optional<std::string> read_text_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return std::nullopt;
  std::string s = std::move(text).str();
  // Read as text: a file that is not UTF-8 is not a configuration KWin wrote.
  if (!quor::is_utf8(s)) return std::nullopt;
  return s;
}

}  // namespace

std::uint8_t corner_radius_for(std::string_view desktop) {
  for (std::string_view piece : pieces(desktop)) {
    const std::string up = ascii_upper(piece);
    if (up == "GNOME" || up == "UNITY" || up == "PANTHEON") return 12;
  }
  return 8;
}

std::uint8_t corner_radius() {
  const char* v = std::getenv("XDG_CURRENT_DESKTOP");
  std::string desktop = v ? v : "";
  if (!quor::is_utf8(desktop)) desktop.clear();
  return corner_radius_for(desktop);
}

namespace kwin_layout {

// Letters other than these three are skipped, so KWin's left default "M" yields no buttons and
// that side of the layout stays empty.
std::vector<std::string> buttons(std::string_view letters) {
  std::vector<std::string> out;
  for (char c : letters) {
    if (c == 'I') out.emplace_back("minimize");
    else if (c == 'A') out.emplace_back("maximize");
    else if (c == 'X') out.emplace_back("close");
  }
  return out;
}

// Returns nullopt when the section names neither side, which leaves the caller's layout alone.
// With only ButtonsOnLeft=XIA the result is "close,minimize,maximize:minimize,maximize,close". A
// side named with no value stays empty instead of taking the default, and a repeated key's last
// value wins.
std::optional<std::string> from_kwinrc(std::string_view text) {
  std::optional<std::string> left, right;
  bool inside = false;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = trim(line);
    if (line.empty()) continue;
    if (line.front() == '[') {
      // Any other section header switches this off again, so the same keys elsewhere in the file
      // are ignored.
      inside = line == kDecorationSection;
      continue;
    }
    if (!inside) continue;
    if (line.starts_with("ButtonsOnLeft=")) left = std::string(line.substr(14));
    else if (line.starts_with("ButtonsOnRight=")) right = std::string(line.substr(15));
  }
  if (!left && !right) return std::nullopt;
  return joined(buttons(left ? *left : kKwinDefaultLeft)) + ":" + joined(buttons(right ? *right : kKwinDefaultRight));
}

}  // namespace kwin_layout

Appearance appearance_from(const Sources& sources) {
  Appearance a;
  bool kde = false;
  for (std::string_view piece : pieces(sources.desktop))
    if (ascii_lower(piece) == "kde") kde = true;
  a.style = kde ? "breeze" : "adwaita";
  a.layout = std::string(kDefaultLayout);
  a.corner_radius = corner_radius_for(sources.desktop);
  if (sources.gtk_layout) a.layout = *sources.gtk_layout;
  a.icons = sources.icons;

  // A HOME is needed even when XDG_CONFIG_HOME names the folder: KWin reads it the same way.
  if (kde && sources.home) {
    const std::string folder = sources.config_home ? *sources.config_home : *sources.home + "/.config";
    if (auto text = read_text_file(folder + "/kwinrc"))
      if (auto layout = kwin_layout::from_kwinrc(*text)) a.layout = *layout;
  }

  // The suite's own desktop draws the window buttons itself.
  for (std::string_view piece : pieces(sources.desktop))
    if (ascii_lower(piece).find("quor") != std::string::npos) a.layout.clear();
  return a;
}

namespace round_window {

// Gives, for each row from the top, how many pixels to leave out at either side. A pixel is kept
// when its centre lies on or inside the arc, hence the two halves. For radius 8 the first row has
// across 7.5 and a gap of about 5.22, giving 5; the whole list is 5, 3, 2, 1, 1, 0, 0, 0.
std::vector<int> insets(int radius) {
  std::vector<int> out;
  const double r = radius;
  for (int i = 0; i < radius; ++i) {
    const double across = r - i - 0.5;
    const int d = static_cast<int>(std::ceil(r - std::sqrt(r * r - across * across) - 0.5));
    out.push_back(d < 0 ? 0 : d);
  }
  return out;
}

std::vector<Rect> rectangles(int width, int height, int radius) {
  // Capping at half of each side keeps the top and bottom rows from overlapping and the middle
  // height from going negative.
  int r = radius;
  if (width / 2 < r) r = width / 2;
  if (height / 2 < r) r = height / 2;
  if (r <= 0) return {};
  // One block covers the full-width middle, then each corner row adds a strip at the top and its
  // mirror at the bottom. At 100 by 50 with radius 8 that is {0, 8, 100, 34}, then {5, 0, 90, 1}
  // and {5, 49, 90, 1} for the first row.
  std::vector<Rect> out{{0, r, width, height - 2 * r}};
  const std::vector<int> d = insets(r);
  for (int i = 0; i < r; ++i) {
    out.push_back({d[i], i, width - 2 * d[i], 1});
    out.push_back({d[i], height - 1 - i, width - 2 * d[i], 1});
  }
  return out;
}

}  // namespace round_window

// The narrow band decides whether a press resizes at all, the wider zone which edges it takes. At
// 800 by 600, (10, 3) is in the top band and the left zone, so it gives north-west, while (10, 10)
// misses the band and gives nothing.
std::optional<Edge> resize_edge(double x, double y, int width, int height) {
  const double w = width, h = height;
  if (!(x < kEdgeBand || y < kEdgeBand || x >= w - kEdgeBand || y >= h - kEdgeBand)) return std::nullopt;
  const bool left = x < kCornerZone, right = x >= w - kCornerZone;
  const bool top = y < kCornerZone, bottom = y >= h - kCornerZone;
  // Left is tested before right and top before bottom, which settles the answer when a tiny
  // window's zones overlap.
  if (left) return top ? Edge::kNorthWest : bottom ? Edge::kSouthWest : Edge::kWest;
  if (right) return top ? Edge::kNorthEast : bottom ? Edge::kSouthEast : Edge::kEast;
  if (top) return Edge::kNorth;
  if (bottom) return Edge::kSouth;
  return std::nullopt;
}

}  // namespace quor::platform::caption

// The window caption when the page draws it: how it should look on this desktop (button style, order,
// the icon theme's glyphs, the corner radius), and the native side of it on the application window (no
// desktop frame, rounded corners on X11, resize drags from the window's edges).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The window is handed in as GTK's own type; this header includes no GTK.
typedef struct _GtkWindow GtkWindow;

namespace quor::platform::caption {

struct Appearance {
  std::string platform = "linux";
  // "breeze" on KDE, "adwaita" everywhere else.
  std::string style = "adwaita";
  // In the syntax of gtk-decoration-layout: names before the ":" stand at the left.
  std::string layout = ":minimize,maximize,close";
  // "minimise", "maximise", "restore", "close" -> "data:image/png;base64,..." (32 by 32 pixels).
  std::map<std::string, std::string> icons;
  std::uint8_t corner_radius = 8;
};

// 12 on GNOME, Unity and Pantheon (a ":"-separated piece, untrimmed, any letter case), else 8.
std::uint8_t corner_radius_for(std::string_view desktop);
// corner_radius_for of XDG_CURRENT_DESKTOP as it is now (absent or not UTF-8: the empty text).
std::uint8_t corner_radius();

namespace kwin_layout {
// KDE's button letters as layout names, in their order: I minimize, A maximize, X close; the rest dropped.
std::vector<std::string> buttons(std::string_view letters);
// The layout that KWin's configuration text gives, or none when its decoration section names neither side.
std::optional<std::string> from_kwinrc(std::string_view text);
}  // namespace kwin_layout

// What the appearance is built from, so that it can be built without a display.
struct Sources {
  std::string desktop;                      // XDG_CURRENT_DESKTOP, or empty
  std::optional<std::string> gtk_layout;    // gtk-decoration-layout, when GTK could be asked
  std::map<std::string, std::string> icons;
  std::optional<std::string> home;          // HOME
  std::optional<std::string> config_home;   // XDG_CONFIG_HOME
};
// Reads "kwinrc" from the configuration folder on KDE; every missing source leaves its default.
Appearance appearance_from(const Sources& sources);
// The appearance for this process now. GTK is asked only on the thread that initialised it.
Appearance appearance();

// Takes the desktop's caption away from the window, rounds it on X11, connects its shadow and installs
// the native resize handles. Main thread only.
void install_controls(GtkWindow* window);

namespace round_window {
struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Rect&) const = default;
};
// How far in each row of a corner is cut, from the outermost row inwards.
std::vector<int> insets(int radius);
// The window's shape for a W x H window: the band between the corners, then one-pixel rows for the top
// and bottom corners. Empty when the radius used (held to half of each side) is not above 0.
std::vector<Rect> rectangles(int width, int height, int radius);
// Sets the shape for the window's state: cut corners, or none while maximised or fullscreen.
void apply(GtkWindow* window);
}  // namespace round_window

// Which edge a press at (x, y) in a W x H window would resize from, if any.
enum class Edge { kNorthWest, kNorth, kNorthEast, kWest, kEast, kSouthWest, kSouth, kSouthEast };
std::optional<Edge> resize_edge(double x, double y, int width, int height);

// The capture-phase press gesture that starts the window manager's resize drag near an edge.
void native_resize_handles(GtkWindow* window);

}  // namespace quor::platform::caption

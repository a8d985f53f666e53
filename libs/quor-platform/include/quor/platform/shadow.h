// The main window's shadow on X11 while the page draws the caption: the GTK theme's window decoration
// rendered into an image, cut into eight tiles, uploaded as pixmaps and named in _KDE_NET_WM_SHADOW for a
// compositor that draws KDE's shadows. libX11 is loaded at run time; without it there is no shadow.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

typedef struct _GtkWindow GtkWindow;

namespace quor::platform::shadow {

// The image is laid out in logical pixels: the window stands as a 129-square box at 64, 64 of a
// 257-square image, so that the shadow may reach 64 pixels beyond every side.
inline constexpr int kImageSide = 257;
inline constexpr int kReach = 64;

struct Tile {
  int x, y, width, height;
};
// In the order the property names them: top, top-right, right, bottom-right, bottom, bottom-left, left,
// top-left.
inline constexpr std::array<Tile, 8> kTiles = {{{128, 0, 1, 80},
                                                {177, 0, 80, 80},
                                                {177, 128, 80, 1},
                                                {177, 177, 80, 80},
                                                {128, 177, 1, 80},
                                                {0, 177, 80, 80},
                                                {0, 128, 80, 1},
                                                {0, 0, 80, 80}}};

// GTK's scale factor held between 1 and 4.
unsigned held_scale(int scale_factor);

// The synthetic shadow: black under a Gaussian fall-off from a rounded box 3 pixels below the rendered
// one, as premultiplied ARGB32 words, row by row, (257 * scale) squared.
std::vector<std::uint32_t> fallback(unsigned scale, bool active, double radius);

// Whether a rendered image shows a shadow: alpha 2 or more somewhere within 63 logical pixels of the top,
// left or bottom edge along the centre lines.
bool visibly_drawn(const std::vector<std::uint32_t>& image, unsigned scale);

// A tile's pixels, 4 bytes each in the machine's order, reversed when the server wants the most
// significant byte first.
std::string tile_bytes(const std::vector<std::uint32_t>& image, unsigned scale, const Tile& tile, bool msb_first);

// The PutImage requests for a tile: {first row, rows}, each carrying at most 60,000 bytes of pixels unless
// one row alone is longer.
struct Upload {
  int first_row, rows;
};
std::vector<Upload> upload_runs(int row_bytes, int rows);

// The twelve CARDINALs of _KDE_NET_WM_SHADOW: the eight pixmaps, then the reach beyond the top, right,
// bottom and left edges in device pixels.
std::array<std::uint32_t, 12> property_values(const std::array<std::uint32_t, 8>& pixmaps, unsigned scale);

// Connects the shadow to the window and its hooks, or does nothing (no X11, no compositor support, no
// 32-bit depth, no libX11). Main thread only; called once by the caption's install.
void install(GtkWindow* window);

}  // namespace quor::platform::shadow

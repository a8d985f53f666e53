// The caption and the shadow on a real GTK window under Xvfb. With no window manager running, the test
// plays its part: it lists _KDE_NET_WM_SHADOW among the root's supported hints and sets the window's
// maximised state itself. GTK reads its settings.ini from a folder made here, before it starts.
// Run as `quor_platform_windowed_tests` and, for the scale cases, with GDK_SCALE=2.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <thread>

#include "quor/platform/caption.h"
#include "quor/platform/shadow.h"

// Last: Xlib's macros (None, Bool, Status) would otherwise reach into the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/shape.h>
#include <gdk/gdkx.h>

namespace {

namespace fs = std::filesystem;
using namespace quor::platform;

fs::path g_config;
const int kScale = std::getenv("GDK_SCALE") ? std::atoi(std::getenv("GDK_SCALE")) : 1;

bool turn_until(const std::function<bool()>& done, int timeout_ms = 5000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

Display* xdisplay() { return gdk_x11_display_get_xdisplay(gdk_display_get_default()); }
Atom atom(const char* name) { return XInternAtom(xdisplay(), name, False); }

// What a compositor drawing KDE's shadows announces on the root window.
void announce_shadow_support(bool on) {
  Display* d = xdisplay();
  const long supported[] = {static_cast<long>(atom("_KDE_NET_WM_SHADOW"))};
  if (on)
    XChangeProperty(d, DefaultRootWindow(d), atom("_NET_SUPPORTED"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(supported), 1);
  else
    XDeleteProperty(d, DefaultRootWindow(d), atom("_NET_SUPPORTED"));
  XSync(d, False);
}

std::optional<std::vector<long>> cardinals(::Window w, const char* name) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(xdisplay(), w, atom(name), 0, 64, False, AnyPropertyType, &type, &format, &count, &after,
                         &data) != Success || type == None) {
    if (data) XFree(data);
    return std::nullopt;
  }
  std::vector<long> out(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + count);
  XFree(data);
  if (type != XA_CARDINAL && std::string(name) == "_KDE_NET_WM_SHADOW") return std::nullopt;
  EXPECT_EQ(format, 32);
  return out;
}

// The window's bounding shape as the covered span of each row, from the server's rectangles.
std::map<int, std::pair<int, int>> shape_rows(::Window w) {
  int count = 0, ordering = 0;
  XRectangle* rects = XShapeGetRectangles(xdisplay(), w, ShapeBounding, &count, &ordering);
  std::map<int, std::pair<int, int>> rows;
  for (int i = 0; i < count; ++i)
    for (int y = rects[i].y; y < rects[i].y + rects[i].height; ++y) {
      auto [it, fresh] = rows.try_emplace(y, rects[i].x, rects[i].x + rects[i].width);
      if (!fresh) it->second = {std::min(it->second.first, int(rects[i].x)), std::max(it->second.second, rects[i].x + rects[i].width)};
    }
  if (rects) XFree(rects);
  return rows;
}

bool bounding_shaped(::Window w) {
  Bool shaped = False, clip = False;
  int x, y, cx, cy;
  unsigned wi, he, cw, ch;
  XShapeQueryExtents(xdisplay(), w, &shaped, &x, &y, &wi, &he, &clip, &cx, &cy, &cw, &ch);
  return shaped;
}

// Sets the window's _NET_WM_STATE as a window manager would after a maximise request.
void set_maximised(::Window w, bool on) {
  Display* d = xdisplay();
  if (on) {
    const long states[] = {static_cast<long>(atom("_NET_WM_STATE_MAXIMIZED_VERT")),
                           static_cast<long>(atom("_NET_WM_STATE_MAXIMIZED_HORZ"))};
    XChangeProperty(d, w, atom("_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(states), 2);
  } else {
    XChangeProperty(d, w, atom("_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace, nullptr, 0);
  }
  XSync(d, False);
}

struct Shown {
  GtkWidget* widget;
  ::Window xid;
};

Shown show_window(int width, int height) {
  GtkWidget* w = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(w), width, height);
  gtk_widget_show_all(w);
  EXPECT_TRUE(turn_until([&] { return gtk_widget_get_mapped(w); }));
  turn_until([] { return false; }, 100);
  return {w, gdk_x11_window_get_xid(gtk_widget_get_window(w))};
}

class Windowed : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("XDG_CURRENT_DESKTOP");
    announce_shadow_support(true);
  }
  void TearDown() override {
    announce_shadow_support(false);
    unsetenv("XDG_CURRENT_DESKTOP");
  }
};

TEST_F(Windowed, AppearanceTakesTheLayoutFromSettingsIniAndTheThemesIcons) {
  if (kScale != 1) GTEST_SKIP() << "runs at scale 1";
  setenv("XDG_CURRENT_DESKTOP", "ubuntu:GNOME", 1);
  caption::Appearance a = caption::appearance();
  EXPECT_EQ(a.layout, "appmenu:close");
  EXPECT_EQ(a.style, "adwaita");
  EXPECT_EQ(a.corner_radius, 12);
  // The Adwaita theme (which GTK brings) has all four caption glyphs.
  EXPECT_EQ(a.icons.size(), 4u);
  for (const auto& [key, url] : a.icons) {
    ASSERT_TRUE(std::set<std::string>({"minimise", "maximise", "restore", "close"}).count(key)) << key;
    const std::string prefix = "data:image/png;base64,";
    ASSERT_EQ(url.rfind(prefix, 0), 0u);
    gsize size = 0;
    guchar* png = g_base64_decode(url.c_str() + prefix.size(), &size);
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
    ASSERT_TRUE(gdk_pixbuf_loader_write(loader, png, size, nullptr));
    ASSERT_TRUE(gdk_pixbuf_loader_close(loader, nullptr));
    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
    EXPECT_EQ(gdk_pixbuf_get_width(pixbuf), 32) << key;
    EXPECT_EQ(gdk_pixbuf_get_height(pixbuf), 32) << key;
    g_object_unref(loader);
    g_free(png);
  }

  // KDE: kwinrc, where it names a side, wins over the GTK setting.
  setenv("XDG_CURRENT_DESKTOP", "KDE", 1);
  std::ofstream(g_config / "kwinrc") << "[org.kde.kdecoration2]\nButtonsOnLeft=XIA\n";
  a = caption::appearance();
  EXPECT_EQ(a.style, "breeze");
  EXPECT_EQ(a.layout, "close,minimize,maximize:minimize,maximize,close");
  fs::remove(g_config / "kwinrc");
  EXPECT_EQ(caption::appearance().layout, "appmenu:close");

  // The empty setting is a value: no buttons.
  GtkSettings* settings = gtk_settings_get_default();
  g_object_set(settings, "gtk-decoration-layout", "", nullptr);
  EXPECT_EQ(caption::appearance().layout, "");
  g_object_set(settings, "gtk-decoration-layout", "appmenu:close", nullptr);

  // Off GTK's thread GTK is not asked: the default layout, no icons.
  caption::Appearance elsewhere;
  std::thread([&] { elsewhere = caption::appearance(); }).join();
  EXPECT_EQ(elsewhere.layout, ":minimize,maximize,close");
  EXPECT_TRUE(elsewhere.icons.empty());
}

TEST_F(Windowed, InstallTakesTheFrameAwayRoundsTheCornersAndPublishesTheShadow) {
  const int w = 400, h = 300;
  Shown win = show_window(w, h);
  caption::install_controls(GTK_WINDOW(win.widget));
  turn_until([] { return false; }, 100);

  // No decorations asked of the window manager: the Motif hints' decorations field is 0.
  const std::optional<std::vector<long>> motif = cardinals(win.xid, "_MOTIF_WM_HINTS");
  ASSERT_TRUE(motif && motif->size() >= 3);
  EXPECT_TRUE((*motif)[0] & 2) << "decorations flag";
  EXPECT_EQ((*motif)[2], 0);

  // Radius 8 (no desktop named): the rows of each corner are cut by 5, 3, 2, 1, 1, 0, 0, 0.
  const int W = w * kScale, H = h * kScale;
  const std::map<int, std::pair<int, int>> rows = shape_rows(win.xid);
  ASSERT_EQ(rows.size(), static_cast<std::size_t>(H));
  const int inset[] = {5, 3, 2, 1, 1, 0, 0, 0};
  for (int i = 0; i < 8; ++i) {
    // GDK scales the logical region to device pixels.
    const int d = inset[i] * kScale;
    for (int k = 0; k < kScale; ++k) {
      EXPECT_EQ(rows.at(i * kScale + k), std::make_pair(d, W - d)) << "top row " << i;
      EXPECT_EQ(rows.at(H - 1 - i * kScale - k), std::make_pair(d, W - d)) << "bottom row " << i;
    }
  }
  EXPECT_EQ(rows.at(H / 2), std::make_pair(0, W));

  // Twelve CARDINALs: eight pixmaps of the tiles' sizes, depth 32, then the reach.
  const std::optional<std::vector<long>> shadow = cardinals(win.xid, "_KDE_NET_WM_SHADOW");
  ASSERT_TRUE(shadow);
  ASSERT_EQ(shadow->size(), 12u);
  for (int i = 8; i < 12; ++i) EXPECT_EQ((*shadow)[i], 64 * kScale);
  for (std::size_t i = 0; i < 8; ++i) {
    ::Window root;
    int x, y;
    unsigned pw = 0, ph = 0, border, depth = 0;
    ASSERT_TRUE(XGetGeometry(xdisplay(), (*shadow)[i], &root, &x, &y, &pw, &ph, &border, &depth)) << i;
    EXPECT_EQ(pw, static_cast<unsigned>(shadow::kTiles[i].width * kScale)) << i;
    EXPECT_EQ(ph, static_cast<unsigned>(shadow::kTiles[i].height * kScale)) << i;
    EXPECT_EQ(depth, 32u);
  }

  // Maximised: no shadow and no shape. Restored: both again, on new pixmaps.
  set_maximised(win.xid, true);
  ASSERT_TRUE(turn_until([&] { return gtk_window_is_maximized(GTK_WINDOW(win.widget)); })) << "GDK saw the state";
  EXPECT_TRUE(turn_until([&] { return !cardinals(win.xid, "_KDE_NET_WM_SHADOW"); })) << "property removed";
  EXPECT_FALSE(bounding_shaped(win.xid));
  set_maximised(win.xid, false);
  ASSERT_TRUE(turn_until([&] { return !gtk_window_is_maximized(GTK_WINDOW(win.widget)); }));
  EXPECT_TRUE(turn_until([&] { return cardinals(win.xid, "_KDE_NET_WM_SHADOW").has_value(); }));
  const std::optional<std::vector<long>> again = cardinals(win.xid, "_KDE_NET_WM_SHADOW");
  ASSERT_TRUE(again && again->size() == 12u);
  EXPECT_NE((*again)[0], (*shadow)[0]);
  EXPECT_TRUE(bounding_shaped(win.xid));
  gtk_widget_destroy(win.widget);
  turn_until([] { return false; }, 50);
}

TEST_F(Windowed, WithoutTheCompositorsSupportThereIsNoShadow) {
  announce_shadow_support(false);
  Shown win = show_window(300, 200);
  caption::install_controls(GTK_WINDOW(win.widget));
  turn_until([] { return false; }, 100);
  EXPECT_FALSE(cardinals(win.xid, "_KDE_NET_WM_SHADOW"));
  EXPECT_TRUE(bounding_shaped(win.xid)) << "the shape does not depend on the shadow";
  gtk_widget_destroy(win.widget);
  turn_until([] { return false; }, 50);
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // GTK reads settings.ini when it starts: put one where it will look.
  g_config = fs::temp_directory_path() / ("quor-platform-windowed-" + std::to_string(::getpid()));
  fs::create_directories(g_config / "gtk-3.0");
  std::ofstream(g_config / "gtk-3.0" / "settings.ini") << "[Settings]\ngtk-decoration-layout=appmenu:close\n";
  setenv("XDG_CONFIG_HOME", g_config.c_str(), 1);
  setenv("GDK_BACKEND", "x11", 1);
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "no display: run under xvfb-run\n");
    return 1;
  }
  const int status = RUN_ALL_TESTS();
  fs::remove_all(g_config);
  return status;
}

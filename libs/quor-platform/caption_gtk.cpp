// The caption's GTK side: the desktop's layout setting and caption icons, the window without the
// desktop's frame, its rounded shape on X11 and the press gesture that starts native resize drags.
#include <dlfcn.h>
#include <gtk/gtk.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <cstdlib>

#include "quor/base/utf8.h"
#include "quor/platform/caption.h"
#include "quor/platform/shadow.h"

// Last: Xlib's macros would otherwise reach into the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/shape.h>
#include <gdk/gdkx.h>

namespace quor::platform::caption {

namespace {

constexpr int kIconSize = 32;

struct IconRow {
  const char* key;
  const char* symbolic;
  const char* plain;
};
constexpr std::array<IconRow, 4> kIcons = {{{"minimise", "window-minimize-symbolic", "window-minimize"},
                                             {"maximise", "window-maximize-symbolic", "window-maximize"},
                                             {"restore", "window-restore-symbolic", "window-restore"},
                                             {"close", "window-close-symbolic", "window-close"}}};

std::optional<std::string> env_text(const char* name) {
  const char* v = std::getenv(name);
  if (!v) return std::nullopt;
  return std::string(v);
}

// GTK is initialised by the program's start-up on the process's main thread, and may be touched only there.
bool on_gtk_thread() { return static_cast<pid_t>(::syscall(SYS_gettid)) == ::getpid() && gdk_screen_get_default(); }

std::optional<std::string> icon_url(GtkIconTheme* theme, const char* name) {
  GError* error = nullptr;
  GdkPixbuf* pixbuf = gtk_icon_theme_load_icon(theme, name, kIconSize, GTK_ICON_LOOKUP_FORCE_SIZE, &error);
  if (error) g_error_free(error);
  if (!pixbuf) return std::nullopt;
  gchar* png = nullptr;
  gsize size = 0;
  error = nullptr;
  const gboolean saved = gdk_pixbuf_save_to_buffer(pixbuf, &png, &size, "png", &error, nullptr);
  g_object_unref(pixbuf);
  if (error) g_error_free(error);
  if (!saved || !png) {
    g_free(png);
    return std::nullopt;
  }
  gchar* base64 = g_base64_encode(reinterpret_cast<const guchar*>(png), size);
  g_free(png);
  std::string url = std::string("data:image/png;base64,") + base64;
  g_free(base64);
  return url;
}

// The SHAPE extension's two calls, from libXext loaded at run time. GDK keeps a toplevel's shape to itself
// (it never reaches the server), so the shape is set on the window directly.
struct Shape {
  void (*combine_rectangles)(Display*, ::Window, int, int, int, XRectangle*, int, int, int);
  void (*combine_mask)(Display*, ::Window, int, int, int, Pixmap, int);

  static const Shape* get() {
    static const Shape* loaded = [] () -> const Shape* {
      void* lib = dlopen("libXext.so.6", RTLD_NOW | RTLD_LOCAL);
      if (!lib) return nullptr;
      auto* s = new Shape{};
      s->combine_rectangles = reinterpret_cast<decltype(s->combine_rectangles)>(dlsym(lib, "XShapeCombineRectangles"));
      s->combine_mask = reinterpret_cast<decltype(s->combine_mask)>(dlsym(lib, "XShapeCombineMask"));
      if (!s->combine_rectangles || !s->combine_mask) {
        delete s;
        return nullptr;
      }
      return s;
    }();
    return loaded;
  }
};

// An X11 display may also hold windows that are no X windows at all (a hidden job's offscreen window).
bool is_x11(GdkWindow* gdk) {
  return gdk && std::string_view(G_OBJECT_TYPE_NAME(gdk_window_get_display(gdk))).find("X11") != std::string_view::npos &&
         gdk_window_get_window_type(gdk) != GDK_WINDOW_OFFSCREEN;
}

gboolean on_shape_event(GtkWidget* widget, GdkEvent*, gpointer) {
  round_window::apply(GTK_WINDOW(widget));
  return FALSE;
}

GdkWindowEdge gdk_edge(Edge e) {
  switch (e) {
    case Edge::kNorthWest: return GDK_WINDOW_EDGE_NORTH_WEST;
    case Edge::kNorth: return GDK_WINDOW_EDGE_NORTH;
    case Edge::kNorthEast: return GDK_WINDOW_EDGE_NORTH_EAST;
    case Edge::kWest: return GDK_WINDOW_EDGE_WEST;
    case Edge::kEast: return GDK_WINDOW_EDGE_EAST;
    case Edge::kSouthWest: return GDK_WINDOW_EDGE_SOUTH_WEST;
    case Edge::kSouth: return GDK_WINDOW_EDGE_SOUTH;
    case Edge::kSouthEast: return GDK_WINDOW_EDGE_SOUTH_EAST;
  }
  return GDK_WINDOW_EDGE_SOUTH_EAST;
}

void on_resize_press(GtkGestureMultiPress* gesture, gint, gdouble x, gdouble y, gpointer data) {
  auto* ref = static_cast<GWeakRef*>(data);
  GtkWidget* widget = static_cast<GtkWidget*>(g_weak_ref_get(ref));
  if (!widget) return;
  GtkWindow* window = GTK_WINDOW(widget);
  GdkWindow* gdk = gtk_widget_get_window(widget);
  const bool can = gtk_window_get_resizable(window) && !gtk_window_is_maximized(window) && gdk &&
                   !(gdk_window_get_state(gdk) & GDK_WINDOW_STATE_FULLSCREEN);
  const std::optional<Edge> edge =
      can ? resize_edge(x, y, gtk_widget_get_allocated_width(widget), gtk_widget_get_allocated_height(widget))
          : std::nullopt;
  if (edge) {
    GtkGesture* g = GTK_GESTURE(gesture);
    GdkEventSequence* sequence = gtk_gesture_single_get_current_sequence(GTK_GESTURE_SINGLE(gesture));
    if (const GdkEvent* last = gtk_gesture_get_last_event(g, sequence)) {
      GdkEvent* event = gdk_event_copy(last);
      gdouble root_x = 0, root_y = 0;
      if (gdk_event_get_root_coords(event, &root_x, &root_y)) {
        gtk_gesture_set_sequence_state(g, sequence, GTK_EVENT_SEQUENCE_CLAIMED);
        gtk_window_begin_resize_drag(window, gdk_edge(*edge), 1, static_cast<gint>(root_x), static_cast<gint>(root_y),
                                     gdk_event_get_time(event));
      }
      gdk_event_free(event);
    }
  }
  g_object_unref(widget);
}

void free_weak_ref(gpointer data, GClosure*) {
  auto* ref = static_cast<GWeakRef*>(data);
  g_weak_ref_clear(ref);
  delete ref;
}

void on_window_destroy_deny(GtkWidget*, gpointer data) {
  gtk_gesture_set_state(GTK_GESTURE(data), GTK_EVENT_SEQUENCE_DENIED);
}

void unref_gesture(gpointer data, GClosure*) { g_object_unref(data); }

}  // namespace

Appearance appearance() {
  Sources s;
  s.desktop = env_text("XDG_CURRENT_DESKTOP").value_or("");
  if (!quor::is_utf8(s.desktop)) s.desktop.clear();
  s.home = env_text("HOME");
  s.config_home = env_text("XDG_CONFIG_HOME");
  if (on_gtk_thread()) {
    if (GtkSettings* settings = gtk_settings_get_default()) {
      gchar* layout = nullptr;
      g_object_get(settings, "gtk-decoration-layout", &layout, nullptr);
      if (layout) s.gtk_layout = std::string(layout);
      g_free(layout);
    }
    if (GtkIconTheme* theme = gtk_icon_theme_get_default()) {
      for (const IconRow& row : kIcons) {
        std::optional<std::string> url = icon_url(theme, row.symbolic);
        if (!url) url = icon_url(theme, row.plain);
        if (url) s.icons[row.key] = std::move(*url);
      }
    }
  }
  return appearance_from(s);
}

namespace round_window {

void apply(GtkWindow* window) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  // Wayland windows have no shape: the compositor rounds them or not.
  if (!is_x11(gdk)) return;
  const Shape* shape = Shape::get();
  if (!shape) return;
  Display* display = gdk_x11_display_get_xdisplay(gdk_window_get_display(gdk));
  const ::Window xid = gdk_x11_window_get_xid(gdk);
  // The GDK window's state, not GTK's maximised flag: the state event reaches this handler before GTK's own
  // handler has brought its flag up to date.
  if (gdk_window_get_state(gdk) & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN)) {
    shape->combine_mask(display, xid, ShapeBounding, 0, 0, None, ShapeSet);
    return;
  }
  const std::vector<Rect> rects = rectangles(gdk_window_get_width(gdk), gdk_window_get_height(gdk), corner_radius());
  if (rects.empty()) return;
  // The rules work in the window's logical pixels; the server counts device pixels.
  const int scale = gdk_window_get_scale_factor(gdk);
  std::vector<XRectangle> device;
  for (const Rect& r : rects)
    device.push_back({static_cast<short>(r.x * scale), static_cast<short>(r.y * scale),
                      static_cast<unsigned short>(r.width * scale), static_cast<unsigned short>(r.height * scale)});
  shape->combine_rectangles(display, xid, ShapeBounding, 0, 0, device.data(), static_cast<int>(device.size()), ShapeSet,
                            Unsorted);
}

}  // namespace round_window

void native_resize_handles(GtkWindow* window) {
  GtkGesture* gesture = gtk_gesture_multi_press_new(GTK_WIDGET(window));
  gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(gesture), 1);
  // Capture: the window sees the press before the webview inside it does.
  gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(gesture), GTK_PHASE_CAPTURE);
  auto* ref = new GWeakRef;
  g_weak_ref_init(ref, window);
  g_signal_connect_data(gesture, "pressed", G_CALLBACK(on_resize_press), ref, free_weak_ref, GConnectFlags(0));
  // The destroy handler owns the gesture, so the gesture lives as long as the window.
  g_signal_connect_data(window, "destroy", G_CALLBACK(on_window_destroy_deny), gesture, unref_gesture,
                        GConnectFlags(0));
}

void install_controls(GtkWindow* window) {
  if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window))) {
    // On X11 GTK keeps its window decorated (it draws no frame of its own there) and the window manager is
    // asked for none; elsewhere GTK would draw a header bar unless told not to.
    if (is_x11(gdk)) gdk_window_set_decorations(gdk, static_cast<GdkWMDecoration>(0));
    else if (gdk_window_get_window_type(gdk) != GDK_WINDOW_OFFSCREEN) gtk_window_set_decorated(window, FALSE);
  }
  round_window::apply(window);
  g_signal_connect(window, "configure-event", G_CALLBACK(on_shape_event), nullptr);
  g_signal_connect(window, "window-state-event", G_CALLBACK(on_shape_event), nullptr);
  quor::platform::shadow::install(window);
  native_resize_handles(window);
}

}  // namespace quor::platform::caption

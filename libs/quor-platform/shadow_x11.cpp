// The shadow on the X server: a connection of the shadow's own (libX11, loaded at run time), the theme's
// decoration rendered by GTK, eight pixmaps and the _KDE_NET_WM_SHADOW property, refreshed with the
// window's focus, state, scale and theme. Every failure leaves the window without (or with its previous)
// shadow and says nothing.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
// Xlib's own type names that would shadow ours; the X ones are not used below.
#undef Status
#undef Bool

#include <cstring>
#include <memory>

#include "quor/base/result.h"
#include "quor/platform/caption.h"
#include "quor/platform/shadow.h"

namespace quor::platform::shadow {

namespace {

// GTK's application priority, so that the radius wins over the theme's own.
constexpr guint kProviderPriority = 600;
// Counted in 32-bit units, as XGetWindowProperty expects, so up to 4096 atoms of the root window's
// list are read.
constexpr long kSupportedLength = 4096;

// The few libX11 calls the shadow makes, looked up once. The program itself never links libX11: a
// desktop without it simply gets no shadow.
struct Xlib {
  // Where Xlib's prototypes say Bool or Status these pointers say int, which is what those macros
  // stood for before they were undefined above.
  Display* (*open_display)(const char*);
  int (*close_display)(Display*);
  Atom (*intern_atom)(Display*, const char*, int);
  int (*get_window_property)(Display*, ::Window, Atom, long, long, int, Atom, Atom*, int*, unsigned long*,
                             unsigned long*, unsigned char**);
  int (*free)(void*);
  int* (*list_depths)(Display*, int, int*);
  int (*default_screen)(Display*);
  ::Window (*root_window)(Display*, int);
  int (*image_byte_order)(Display*);
  Pixmap (*create_pixmap)(Display*, Drawable, unsigned, unsigned, unsigned);
  int (*free_pixmap)(Display*, Pixmap);
  GC (*create_gc)(Display*, Drawable, unsigned long, XGCValues*);
  int (*free_gc)(Display*, GC);
  XImage* (*create_image)(Display*, Visual*, unsigned, int, int, char*, unsigned, unsigned, int, int);
  int (*put_image)(Display*, Drawable, GC, XImage*, int, int, int, int, unsigned, unsigned);
  int (*change_property)(Display*, ::Window, Atom, Atom, int, int, const unsigned char*, int);
  int (*delete_property)(Display*, ::Window, Atom);
  int (*sync)(Display*, int);
  int (*flush)(Display*);
  XErrorHandler (*set_error_handler)(XErrorHandler);

  // The static local runs load() once, and a null result is remembered too, so a failed load is
  // not tried again.
  static const Xlib* get() {
    static const Xlib* loaded = load();
    return loaded;
  }

 private:
  // Stores the symbol in the typed pointer and reports whether it was found, so that load() can
  // chain the lookups with && and stop at the first one missing.
  template <class F>
  static bool find(void* lib, const char* name, F& out) {
    out = reinterpret_cast<F>(dlsym(lib, name));
    return out != nullptr;
  }
  static const Xlib* load() {
    void* lib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!lib) return nullptr;
    auto* x = new Xlib{};
    const bool all = find(lib, "XOpenDisplay", x->open_display) && find(lib, "XCloseDisplay", x->close_display) &&
                     find(lib, "XInternAtom", x->intern_atom) &&
                     find(lib, "XGetWindowProperty", x->get_window_property) && find(lib, "XFree", x->free) &&
                     find(lib, "XListDepths", x->list_depths) && find(lib, "XDefaultScreen", x->default_screen) &&
                     find(lib, "XRootWindow", x->root_window) && find(lib, "XImageByteOrder", x->image_byte_order) &&
                     find(lib, "XCreatePixmap", x->create_pixmap) && find(lib, "XFreePixmap", x->free_pixmap) &&
                     find(lib, "XCreateGC", x->create_gc) && find(lib, "XFreeGC", x->free_gc) &&
                     find(lib, "XCreateImage", x->create_image) && find(lib, "XPutImage", x->put_image) &&
                     find(lib, "XChangeProperty", x->change_property) &&
                     find(lib, "XDeleteProperty", x->delete_property) && find(lib, "XSync", x->sync) &&
                     find(lib, "XFlush", x->flush) && find(lib, "XSetErrorHandler", x->set_error_handler);
    // The library stays loaded for the life of the process: its functions may be called until the end.
    if (!all) {
      delete x;
      return nullptr;
    }
    return x;
  }
};

// Errors of the shadow's own connection while one of its requests is being waited for. Error handlers
// are process-wide in Xlib: errors of any other connection go on to the handler that was there before.
Display* g_waiting = nullptr;
int g_error = 0;
XErrorHandler g_previous = nullptr;

// Keeps the first error code, since later ones are often just consequences of it. Returning
// matters: Xlib's default handler would end the process.
int on_x_error(Display* display, XErrorEvent* e) {
  if (display == g_waiting) {
    if (!g_error) g_error = e->error_code;
    return 0;
  }
  return g_previous ? g_previous(display, e) : 0;
}

// Waits for the outcome of every request sent so far, with our handler in place only meanwhile.
class Waiter {
 public:
  // The display, the error code and the previous handler are globals, so two Waiters must not
  // overlap: the inner one would save on_x_error as the previous handler, and its destructor would
  // clear g_waiting for the outer one.
  Waiter(const Xlib& x, Display* d) : x_(x), d_(d) {
    g_waiting = d;
    g_error = 0;
    g_previous = x.set_error_handler(on_x_error);
  }
  // Does not touch the display, so the connection may already be closed when this runs, as happens
  // in install() when interning fails.
  ~Waiter() {
    x_.set_error_handler(g_previous);
    g_waiting = nullptr;
  }
  Waiter(const Waiter&) = delete;
  Waiter& operator=(const Waiter&) = delete;

  // XSync returns after the server has handled the requests sent so far, so their errors have
  // reached on_x_error by then. The code is cleared after it is read, so the next wait reports new
  // failures only; fail() in publish() relies on that when it waits again during cleanup.
  quor::Status wait(const char* what) {
    x_.sync(d_, False);
    if (!g_error) return {};
    const int code = g_error;
    g_error = 0;
    return quor::err(std::string(what) + " failed with X error " + std::to_string(code));
  }

 private:
  const Xlib& x_;
  Display* d_;
};

// Owns the connection and the pixmaps behind one window's shadow. refresh() picks the scale,
// render() draws the theme's decoration into an image, and publish() cuts that image into tiles,
// uploads them and points the window property at them.
class Shadow {
 public:
  Shadow(const Xlib& x, Display* d, unsigned scale, ::Window window, Atom atom)
      : x_(x), display_(d), scale_(scale), window_(window), atom_(atom) {}
  // Closing the connection frees every pixmap made on it.
  ~Shadow() { x_.close_display(display_); }
  Shadow(const Shadow&) = delete;
  Shadow& operator=(const Shadow&) = delete;

  quor::Status refresh(GtkWindow* window);

 private:
  quor::Result<std::vector<std::uint32_t>> render(GtkWindow* window);
  quor::Status publish(const std::vector<std::uint32_t>& image);

  const Xlib& x_;
  Display* display_;
  // The tiles of the last successful publish(). They must stay alive while the property names
  // them, and they are kept while the window is maximized or fullscreen, until the next publish()
  // replaces them.
  std::vector<Pixmap> pixmaps_;
  unsigned scale_;
  ::Window window_;
  Atom atom_;
};

// Draws the decoration through a style context built by hand, with no widget behind it, and
// returns n * n ARGB words without row padding. At scale 2, n is 257 * 2 = 514.
quor::Result<std::vector<std::uint32_t>> Shadow::render(GtkWindow* window) {
  const int n = kImageSide * static_cast<int>(scale_);
  GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(window));
  if (!screen) return quor::err("Window has no screen");

  GtkWidgetPath* path = gtk_widget_path_new();
  gtk_widget_path_append_type(path, GTK_TYPE_WINDOW);
  // The indices 0 and 1 follow the order of the appends: the path reads as a window with class csd
  // holding a decoration node, which is what theme rules for client-side decorations match.
  gtk_widget_path_iter_add_class(path, 0, "csd");
  gtk_widget_path_append_type(path, GTK_TYPE_WIDGET);
  gtk_widget_path_iter_set_object_name(path, 1, "decoration");
  GtkStyleContext* style = gtk_style_context_new();
  gtk_style_context_set_screen(style, screen);
  gtk_style_context_set_path(style, path);
  gtk_widget_path_unref(path);

  const std::string css =
      "decoration { border-radius: " + std::to_string(quor::platform::caption::corner_radius()) + "px; }";
  GtkCssProvider* provider = gtk_css_provider_new();
  GError* error = nullptr;
  if (!gtk_css_provider_load_from_data(provider, css.c_str(), -1, &error)) {
    std::string message = error ? error->message : "the style sheet was refused";
    if (error) g_error_free(error);
    g_object_unref(provider);
    g_object_unref(style);
    return quor::err(message);
  }
  gtk_style_context_add_provider(style, GTK_STYLE_PROVIDER(provider), kProviderPriority);
  // The style context took its own reference when the provider was added, so this one can go.
  g_object_unref(provider);
  gtk_style_context_set_state(style, gtk_window_is_active(window) ? GTK_STATE_FLAG_NORMAL : GTK_STATE_FLAG_BACKDROP);

  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, n, n);
  if (cairo_status_t st = cairo_surface_status(surface); st != CAIRO_STATUS_SUCCESS) {
    // On failure cairo returns an error surface and not null, so it can still be destroyed.
    cairo_surface_destroy(surface);
    g_object_unref(style);
    return quor::err(cairo_status_to_string(st));
  }
  cairo_t* cr = cairo_create(surface);
  // With this scale the drawing below stays in logical pixels. The box starts at 64 and is 257 - 2
  // * 64 = 129 wide, which leaves a 64-pixel margin on each side for the shadow.
  cairo_scale(cr, scale_, scale_);
  gtk_render_background(style, cr, kReach, kReach, kImageSide - 2 * kReach, kImageSide - 2 * kReach);
  cairo_destroy(cr);
  g_object_unref(style);
  // Pending drawing must be finished before the pixel memory is read directly.
  cairo_surface_flush(surface);

  std::vector<std::uint32_t> image(static_cast<std::size_t>(n) * n);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  // Cairo chooses the stride and may pad rows, so the copy goes row by row and not as one block.
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < n; ++y)
    std::memcpy(&image[static_cast<std::size_t>(y) * n], data + static_cast<std::size_t>(y) * stride,
                static_cast<std::size_t>(n) * 4);
  cairo_surface_destroy(surface);
  return image;
}

// Builds a complete new set of tiles before touching the property. On an error up to and including
// the property write, the new pixmaps are freed and pixmaps_ is left alone, so the previous
// shadow's tiles survive.
quor::Status Shadow::publish(const std::vector<std::uint32_t>& image) {
  Waiter waiter(x_, display_);
  const bool msb = x_.image_byte_order(display_) == MSBFirst;
  std::vector<Pixmap> made;
  // Waits for the frees as well, so that an error from them arrives while the Waiter is still in
  // place. If freeing fails, that error is returned instead of the first one.
  const auto fail = [&](quor::Status first) -> quor::Status {
    for (Pixmap p : made) x_.free_pixmap(display_, p);
    if (quor::Status last = waiter.wait("freeing the new pixmaps"); !last) return last;
    return first;
  };
  for (const Tile& tile : kTiles) {
    const unsigned w = tile.width * scale_, h = tile.height * scale_;
    const Pixmap pixmap = x_.create_pixmap(display_, window_, w, h, 32);
    if (quor::Status s = waiter.wait("creating a shadow pixmap"); !s) return fail(s);
    // Added after the wait succeeds, so fail() does not free an id the server refused.
    made.push_back(pixmap);
    GC gc = x_.create_gc(display_, pixmap, 0, nullptr);
    if (quor::Status s = waiter.wait("creating a graphics context"); !s) return fail(s);
    // Must outlive the loop below, because the XImage parts point into this buffer instead of
    // copying it.
    std::string bytes = tile_bytes(image, scale_, tile, msb);
    const int row_bytes = static_cast<int>(4 * w);
    quor::Status uploaded;
    // A corner tile at scale 4 has rows of 4 * 320 = 1280 bytes, so 60000 / 1280 = 46 rows fit in
    // a run. Its 320 rows take seven runs, and the second starts at byte 46 * 1280 = 58880.
    for (const Upload& run : upload_runs(row_bytes, static_cast<int>(h))) {
      // The image is described in the server's own byte order, so Xlib sends the bytes as they are.
      XImage* part = x_.create_image(display_, nullptr, 32, ZPixmap, 0,
                                     bytes.data() + static_cast<std::size_t>(run.first_row) * row_bytes, w,
                                     static_cast<unsigned>(run.rows), 32, row_bytes);
      if (!part) {
        uploaded = quor::err("the shadow image could not be described");
        break;
      }
      part->byte_order = msb ? MSBFirst : LSBFirst;
      x_.put_image(display_, pixmap, gc, part, 0, 0, 0, run.first_row, w, static_cast<unsigned>(run.rows));
      // The bytes belong to `bytes`, not to the image.
      part->data = nullptr;
      x_.free(part);
      if (uploaded = waiter.wait("uploading the shadow"); !uploaded) break;
    }
    // Reached after a failed upload too, since the loop breaks instead of returning; the context
    // is freed on both paths.
    x_.free_gc(display_, gc);
    if (!uploaded) return fail(uploaded);
  }

  std::array<std::uint32_t, 8> ids{};
  for (std::size_t i = 0; i < ids.size(); ++i) ids[i] = static_cast<std::uint32_t>(made[i]);
  const std::array<std::uint32_t, 12> values = property_values(ids, scale_);
  // Format 32 properties are handed to Xlib as longs.
  long longs[12];
  for (std::size_t i = 0; i < values.size(); ++i) longs[i] = static_cast<long>(values[i]);
  // The 12 counts elements, not bytes, whatever the size of a long.
  x_.change_property(display_, window_, atom_, XA_CARDINAL, 32, PropModeReplace,
                     reinterpret_cast<const unsigned char*>(longs), 12);
  if (quor::Status s = waiter.wait("writing the shadow property"); !s) return fail(s);

  // The old tiles go only once the property names the new ones, so the shadow never blinks.
  for (Pixmap p : pixmaps_) x_.free_pixmap(display_, p);
  pixmaps_ = std::move(made);
  // No round trip follows the frees, so without a flush they could sit in Xlib's buffer until the
  // next refresh.
  x_.flush(display_);
  return {};
}

// A maximized or fullscreen window gets its property removed instead of a new image. Otherwise the
// scale is read again each time, and it must be set before render() and publish(), which both size
// their work by scale_.
quor::Status Shadow::refresh(GtkWindow* window) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  if (gtk_window_is_maximized(window) || (gdk && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_FULLSCREEN))) {
    Waiter waiter(x_, display_);
    x_.delete_property(display_, window_, atom_);
    quor::Status s = waiter.wait("removing the shadow property");
    x_.flush(display_);
    return s;
  }
  scale_ = held_scale(gtk_widget_get_scale_factor(GTK_WIDGET(window)));
  quor::Result<std::vector<std::uint32_t>> image = render(window);
  if (!image) return quor::err(image.error());
  // The replacement has the same side and pixel format as the rendered image, so publish() treats
  // both alike.
  if (!visibly_drawn(*image, scale_))
    *image = fallback(scale_, gtk_window_is_active(window), quor::platform::caption::corner_radius());
  return publish(*image);
}

// The window's handlers and idle callbacks share the Shadow here; it is emptied when the window goes.
struct Slot {
  std::unique_ptr<Shadow> shadow;
  // Borrowed from GTK without a reference; used in on_destroy() to disconnect the theme handler.
  GtkSettings* settings = nullptr;
  gulong theme_handler = 0;
};
using SlotRef = std::shared_ptr<Slot>;

// Does nothing once on_destroy() has emptied the slot, so a callback that arrives late is
// harmless. The status is dropped on purpose.
void refresh_slot(const SlotRef& slot, GtkWindow* window) {
  if (slot->shadow) (void)slot->shadow->refresh(window);
}

void delete_slot_ref(gpointer data, GClosure*) { delete static_cast<SlotRef*>(data); }

// Serves both notify::is-active and notify::scale-factor, because refresh() reads the focus and
// the scale afresh.
void on_active(GObject* object, GParamSpec*, gpointer data) {
  refresh_slot(*static_cast<SlotRef*>(data), GTK_WINDOW(object));
}

// Carries a refresh from the event to the idle callback. The window is held weakly, so a queued
// refresh does not keep it alive.
struct Pending {
  SlotRef slot;
  GWeakRef window;
};

gboolean on_idle_refresh(gpointer data) {
  auto* pending = static_cast<Pending*>(data);
  // g_weak_ref_get returns a strong reference or null, so the window cannot vanish during the
  // refresh; the unref below gives that reference back.
  if (auto* widget = static_cast<GtkWidget*>(g_weak_ref_get(&pending->window))) {
    refresh_slot(pending->slot, GTK_WINDOW(widget));
    g_object_unref(widget);
  }
  return G_SOURCE_REMOVE;
}

// Called by GLib when the idle source is removed. The weak reference is registered by its address,
// so it must be cleared before the memory is freed.
void free_pending(gpointer data) {
  auto* pending = static_cast<Pending*>(data);
  g_weak_ref_clear(&pending->window);
  delete pending;
}

// The state is settled only after GTK has handled the event: look at it once the loop is idle.
gboolean on_state(GtkWidget* widget, GdkEvent*, gpointer data) {
  auto* pending = new Pending{*static_cast<SlotRef*>(data), {}};
  g_weak_ref_init(&pending->window, widget);
  g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, on_idle_refresh, pending, free_pending);
  // FALSE lets the event go on to the other handlers.
  return FALSE;
}

// The signal comes from the GtkSettings object, not from the window, so the hook has to bring the
// window along.
struct ThemeHook {
  SlotRef slot;
  GWeakRef window;
};

void on_theme(GObject*, GParamSpec*, gpointer data) {
  auto* hook = static_cast<ThemeHook*>(data);
  if (auto* widget = static_cast<GtkWidget*>(g_weak_ref_get(&hook->window))) {
    refresh_slot(hook->slot, GTK_WINDOW(widget));
    g_object_unref(widget);
  }
}

void free_theme_hook(gpointer data, GClosure*) {
  auto* hook = static_cast<ThemeHook*>(data);
  g_weak_ref_clear(&hook->window);
  delete hook;
}

// Disconnecting frees the ThemeHook and its share of the slot; resetting the Shadow closes the
// connection, which frees the pixmaps. The closure's own SlotRef keeps the slot alive meanwhile,
// and the zeroed handler id lets a second run skip the disconnect.
void on_destroy(GtkWidget*, gpointer data) {
  const SlotRef& slot = *static_cast<SlotRef*>(data);
  if (slot->settings && slot->theme_handler) g_signal_handler_disconnect(slot->settings, slot->theme_handler);
  slot->theme_handler = 0;
  slot->shadow.reset();
}

// Gives each handler its own heap copy of the SlotRef, which delete_slot_ref() frees when GLib
// drops the closure. The slot therefore lives as long as its last handler or pending callback.
template <class F>
void connect(gpointer instance, const char* signal, F handler, const SlotRef& slot) {
  g_signal_connect_data(instance, signal, G_CALLBACK(handler), new SlotRef(slot), delete_slot_ref, GConnectFlags(0));
}

bool supports_shadows(const Xlib& x, Display* d, ::Window root, Atom shadow, Atom supported) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (x.get_window_property(d, root, supported, 0, kSupportedLength, False, XA_ATOM, &type, &format, &count, &after,
                            &data) != Success)
    return false;
  bool found = false;
  if (format == 32 && data) {
    // Xlib returns format 32 items as longs, even where a long has 64 bits.
    const auto* atoms = reinterpret_cast<const long*>(data);
    for (unsigned long i = 0; i < count && !found; ++i) found = static_cast<Atom>(atoms[i]) == shadow;
  }
  if (data) x.free(data);
  return found;
}

// The tiles are created with depth 32 to carry alpha, so a screen that does not list that depth
// cannot hold them.
bool has_depth_32(const Xlib& x, Display* d) {
  int count = 0;
  int* depths = x.list_depths(d, x.default_screen(d), &count);
  bool found = false;
  for (int i = 0; depths && i < count; ++i) found = found || depths[i] == 32;
  if (depths) x.free(depths);
  return found;
}

}  // namespace

// Expects a realized window: before that there is no GdkWindow and the call returns without
// effect. It opens the connection, checks that the window manager and screen can show the shadow,
// publishes the first one and then connects the handlers that refresh it.
void install(GtkWindow* window) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  // A hidden job's offscreen window lives on the X display but is no X window.
  if (!gdk || !GDK_IS_X11_WINDOW(gdk) || gdk_window_get_window_type(gdk) == GDK_WINDOW_OFFSCREEN) return;
  const Xlib* x = Xlib::get();
  if (!x) return;
  // The same display name as GTK's leads to the same server, so the window's id is valid on this
  // second connection.
  Display* d = x->open_display(gdk_display_get_name(gdk_window_get_display(gdk)));
  if (!d) return;
  const ::Window root = x->root_window(d, x->default_screen(d));
  Atom shadow_atom = 0, supported = 0;
  {
    Waiter waiter(*x, d);
    shadow_atom = x->intern_atom(d, "_KDE_NET_WM_SHADOW", False);
    supported = x->intern_atom(d, "_NET_SUPPORTED", False);
    if (!waiter.wait("interning atoms") || !shadow_atom || !supported) {
      x->close_display(d);
      return;
    }
  }
  if (!supports_shadows(*x, d, root, shadow_atom, supported) || !has_depth_32(*x, d)) {
    x->close_display(d);
    return;
  }
  // From here the Shadow owns the connection, so the later paths must not close it by hand.
  auto made = std::make_unique<Shadow>(*x, d, held_scale(gtk_widget_get_scale_factor(GTK_WIDGET(window))),
                                       gdk_x11_window_get_xid(gdk), shadow_atom);
  if (!made->refresh(window)) return;  // dropping it closes the connection

  auto slot = std::make_shared<Slot>();
  slot->shadow = std::move(made);
  connect(window, "notify::is-active", on_active, slot);
  connect(window, "window-state-event", on_state, slot);
  connect(window, "notify::scale-factor", on_active, slot);
  // The settings object can outlive the window, so its handler id is kept in the slot for
  // on_destroy() to disconnect.
  if (GtkSettings* settings = gtk_settings_get_default()) {
    auto* hook = new ThemeHook{slot, {}};
    g_weak_ref_init(&hook->window, window);
    slot->settings = settings;
    slot->theme_handler = g_signal_connect_data(settings, "notify::gtk-theme-name", G_CALLBACK(on_theme), hook,
                                                free_theme_hook, GConnectFlags(0));
  }
  connect(window, "destroy", on_destroy, slot);
}

}  // namespace quor::platform::shadow

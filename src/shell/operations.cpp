// The shell's own operations, reached only after the capability table has allowed the calling window:
// windows and webviews, events, the application's identity, paths, the process and the URL-scheme module.
// Operations of modules this shell does not carry answer so in words.
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <map>

#include "op_args.h"
#include "quor/base/warn.h"
#include "quor/json/writer.h"
#include "shell_impl.h"

namespace quor::shell {

namespace {

namespace fs = std::filesystem;
using quor::app::Answer;
using quor::json::Value;

Answer json(const Value& v) { return Answer::json(quor::json::to_compact(v)); }
Answer null_answer() { return Answer::null(); }

// X11 addresses windows with 16-bit coordinates and sizes: nothing outside fits.
constexpr std::int64_t kMinCoordinate = -32768;
constexpr std::int64_t kMaxCoordinate = 32767;
constexpr std::int64_t kMaxSide = 32767;
// A listener id is a page number that must stay exact.
constexpr std::int64_t kMaxId = std::int64_t{1} << 53;

// The window an operation acts on: `label` when given, else the caller's own.
Window* target_of(Shell::Impl& s, OpCall& call, OpArgs& a) {
  // A label of the wrong type is read as none and so finds the caller's own window, with the
  // refusal kept in `a`. Callers must therefore check a.ok() before they touch the window answered
  // here.
  const std::string label = a.text("label").value_or(call.caller->label);
  return s.find(label);
}

std::string where(const OpCall& call) { return call.module + "." + call.name; }

// GDK measures in logical pixels and the page is told device pixels, hence the factor: a monitor
// 1920 wide at scale 2 is reported as 3840. No monitor gives a JSON null.
Value monitor_record(GdkMonitor* m) {
  if (!m) return nullptr;
  GdkRectangle geo{}, work{};
  gdk_monitor_get_geometry(m, &geo);
  gdk_monitor_get_workarea(m, &work);
  const int scale = gdk_monitor_get_scale_factor(m);
  const char* model = gdk_monitor_get_model(m);
  // GDK may know no model for a monitor; the name is then null, not an empty text.
  return Value{{"name", model ? Value(model) : Value(nullptr)},
               {"position", {{"x", geo.x * scale}, {"y", geo.y * scale}}},
               {"size", {{"width", geo.width * scale}, {"height", geo.height * scale}}},
               {"workArea",
                {{"position", {{"x", work.x * scale}, {"y", work.y * scale}}},
                 {"size", {{"width", work.width * scale}, {"height", work.height * scale}}}}},
               {"scaleFactor", scale}};
}

// ---- window ----

Answer window_query(Shell::Impl& s, Window& w, const std::string& op, OpArgs& a) {
  GtkWindow* gw = GTK_WINDOW(w.widget);
  // Null until the widget is realized, which is why the frame and position queries below test it
  // before use.
  GdkWindow* gdk = gtk_widget_get_window(w.widget);
  const int scale = gtk_widget_get_scale_factor(w.widget);
  GdkDisplay* display = gtk_widget_get_display(w.widget);
  if (op == "scale_factor") return json(scale);
  if (op == "inner_position" || op == "outer_position") {
    int x = 0, y = 0;
    // A window without a place on the display answers 0, 0.
    if (gdk && !w.offscreen) {
      if (op == "inner_position") {
        gdk_window_get_origin(gdk, &x, &y);
      } else {
        // The frame extents include the window manager's title bar and borders; the origin used
        // above is that of the content alone.
        GdkRectangle r{};
        gdk_window_get_frame_extents(gdk, &r);
        x = r.x;
        y = r.y;
      }
    }
    return json(Value::array({x * scale, y * scale}));
  }
  if (op == "inner_size") {
    // The inner size is the webview's own allocation, not the window's. This `a` hides the
    // argument reader of the same name inside the block.
    GtkAllocation a{};
    gtk_widget_get_allocation(GTK_WIDGET(w.view), &a);
    return json(Value::array({a.width * scale, a.height * scale}));
  }
  if (op == "outer_size") {
    int width = 0, height = 0;
    if (gdk && !w.offscreen) {
      GdkRectangle r{};
      gdk_window_get_frame_extents(gdk, &r);
      width = r.width;
      height = r.height;
    } else {
      // There is no frame to measure here, so GTK's own size stands in for it.
      gtk_window_get_size(gw, &width, &height);
    }
    return json(Value::array({width * scale, height * scale}));
  }
  // Answered from the window's own field, which set_fullscreen writes at once, so the answer can
  // run ahead of the display.
  if (op == "is_fullscreen") return json(w.fullscreen);
  if (op == "is_minimized") return json(w.minimized);
  if (op == "is_maximized") return json(static_cast<bool>(gtk_window_is_maximized(gw)));
  if (op == "is_focused") return json(static_cast<bool>(gtk_window_is_active(gw)));
  if (op == "is_decorated") return json(static_cast<bool>(gtk_window_get_decorated(gw)));
  if (op == "is_resizable") return json(static_cast<bool>(gtk_window_get_resizable(gw)));
  // The same two conditions under which toggle_maximize acts, so a page that asks first is not
  // told yes for a toggle that does nothing.
  if (op == "is_maximizable") return json(w.record.maximizable && gtk_window_get_resizable(gw));
  if (op == "is_minimizable") return json(w.record.minimizable);
  if (op == "is_closable") return json(static_cast<bool>(gtk_window_get_deletable(gw)));
  // GTK may count a window drawn off screen as visible; the page is told that it is not.
  if (op == "is_visible") return json(!w.offscreen && gtk_widget_get_visible(w.widget));
  if (op == "is_enabled") return json(static_cast<bool>(gtk_widget_get_sensitive(w.widget)));
  if (op == "is_always_on_top") return json(w.always_on_top);
  // GTK answers a null pointer when no title is set, and a std::string must not be built from
  // that.
  if (op == "title") return json(std::string(gtk_window_get_title(gw) ? gtk_window_get_title(gw) : ""));
  if (op == "theme") {
    gboolean dark = FALSE;
    gchar* theme = nullptr;
    // g_object_get hands over a copy of the theme name, which has to be freed here.
    g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, "gtk-theme-name", &theme, nullptr);
    // Either sign is enough: the preference for dark variants, or a theme name such as
    // "Adwaita-dark". Without a theme name only the preference counts.
    const bool is_dark = dark || (theme && g_str_has_suffix(theme, "-dark"));
    g_free(theme);
    return json(is_dark ? "dark" : "light");
  }
  // A window that is not on the display is on no monitor: the primary one answers for it, or null
  // when there is none.
  if (op == "current_monitor")
    return json(gdk && !w.offscreen ? monitor_record(gdk_display_get_monitor_at_window(display, gdk))
                                    : monitor_record(gdk_display_get_primary_monitor(display)));
  if (op == "primary_monitor") return json(monitor_record(gdk_display_get_primary_monitor(display)));
  if (op == "monitor_from_point") {
    // The page speaks device pixels, so the bounds grow with the scale and the values are divided
    // by it before GDK sees them: at scale 2, 65534 is accepted and becomes 32767. An absent
    // coordinate counts as 0.
    const auto x = a.whole("x", kMinCoordinate * scale, kMaxCoordinate * scale);
    const auto y = a.whole("y", kMinCoordinate * scale, kMaxCoordinate * scale);
    if (!a.ok()) return Answer::error(a.error());
    return json(monitor_record(gdk_display_get_monitor_at_point(display, static_cast<int>(x.value_or(0) / scale),
                                                                 static_cast<int>(y.value_or(0) / scale))));
  }
  if (op == "available_monitors") {
    Value list = Value::array();
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i)
      list.push_back(monitor_record(gdk_display_get_monitor(display, i)));
    return json(list);
  }
  if (op == "cursor_position") {
    int x = 0, y = 0;
    // Without a seat or a pointer device the answer stays 0, 0.
    if (GdkSeat* seat = gdk_display_get_default_seat(display))
      if (GdkDevice* pointer = gdk_seat_get_pointer(seat)) gdk_device_get_position(pointer, nullptr, &x, &y);
    return json(Value::array({x * scale, y * scale}));
  }
  (void)s;
  return Answer::error("window." + op + " is not available in this shell");
}

// Names are matched exactly, so "north" is unknown. The edge answered with `ok` false is only a
// filler: the caller has to look at `ok` first.
GdkWindowEdge edge_of(const std::string& name, bool& ok) {
  static const std::map<std::string, GdkWindowEdge> edges = {
      {"North", GDK_WINDOW_EDGE_NORTH},         {"South", GDK_WINDOW_EDGE_SOUTH},
      {"East", GDK_WINDOW_EDGE_EAST},           {"West", GDK_WINDOW_EDGE_WEST},
      {"NorthEast", GDK_WINDOW_EDGE_NORTH_EAST}, {"NorthWest", GDK_WINDOW_EDGE_NORTH_WEST},
      {"SouthEast", GDK_WINDOW_EDGE_SOUTH_EAST}, {"SouthWest", GDK_WINDOW_EDGE_SOUTH_WEST}};
  auto it = edges.find(name);
  ok = it != edges.end();
  return ok ? it->second : GDK_WINDOW_EDGE_SOUTH_EAST;
}

// The pointer's place and the time of the press that is still going on, for a drag the page starts.
void pointer_now(GtkWidget* widget, int& x, int& y) {
  // Set before the lookups, so that the caller has defined values when there is no seat or
  // pointer.
  x = y = 0;
  GdkDisplay* display = gtk_widget_get_display(widget);
  if (GdkSeat* seat = gdk_display_get_default_seat(display))
    if (GdkDevice* pointer = gdk_seat_get_pointer(seat)) gdk_device_get_position(pointer, nullptr, &x, &y);
}

// Carries out the operations that change a window; a name not found here is handed to
// window_query, which also words the refusal of unknown ones. A page's arguments are checked
// before GTK is called, so a refused call leaves the window as it was.
Answer window_action(Shell::Impl& s, Window& w, const std::string& op, OpArgs& a) {
  GtkWindow* gw = GTK_WINDOW(w.widget);
  if (op == "close") {
    // Through the close request, so that a page's close guard has its say.
    s.request_close(w);
    return null_answer();
  }
  if (op == "destroy") {
    // Goes past the close request that "close" makes, so no guard is asked. `w` is not touched
    // after this call.
    s.destroy(w);
    return null_answer();
  }
  // The comma runs the GTK call first, drops its empty result and answers null; the one-line
  // operations below do the same.
  if (op == "minimize") return gtk_window_iconify(gw), null_answer();
  if (op == "unminimize") return gtk_window_deiconify(gw), null_answer();
  if (op == "toggle_maximize" || op == "drag_region_toggle_maximize") {
    // A window that may not be maximized is left alone and null is answered, not an error.
    if (!gtk_window_get_resizable(gw) || !w.record.maximizable) return null_answer();
    if (gtk_window_is_maximized(gw)) gtk_window_unmaximize(gw);
    else gtk_window_maximize(gw);
    return null_answer();
  }
  if (op == "maximize") return gtk_window_maximize(gw), null_answer();
  if (op == "unmaximize") return gtk_window_unmaximize(gw), null_answer();
  if (op == "set_title") {
    const auto title = a.text("value");
    // An absent title is not refused: it sets an empty one. Only a value of another type is an
    // error.
    if (!a.ok()) return Answer::error(a.error());
    gtk_window_set_title(gw, engine_text(title.value_or("")).c_str());
    return null_answer();
  }
  if (op == "set_fullscreen") {
    // Without a value this leaves fullscreen.
    const bool on = a.flag("value").value_or(false);
    if (!a.ok()) return Answer::error(a.error());
    if (on) gtk_window_fullscreen(gw);
    else gtk_window_unfullscreen(gw);
    // The state event comes later; the page asking right away hears what it asked for.
    w.fullscreen = on;
    return null_answer();
  }
  if (op == "set_size") {
    // Fractions are allowed and rounded to the nearest pixel, so 799.5 becomes 800. The bounds are
    // checked before the rounding, which keeps the conversion to int in range.
    const auto width = a.number("width", 1, kMaxSide), height = a.number("height", 1, kMaxSide);
    if (!a.ok()) return Answer::error(a.error());
    // A refused side was answered above, so none here means that it was absent or null. One side
    // alone is not enough: GTK resizes both together.
    if (!width || !height) return Answer::error("set_size needs a width and a height");
    gtk_window_resize(gw, static_cast<int>(std::lround(*width)), static_cast<int>(std::lround(*height)));
    return null_answer();
  }
  if (op == "set_position") {
    // Negative places are valid, as a window can stand partly left of or above the screen.
    const auto x = a.number("x", kMinCoordinate, kMaxCoordinate), y = a.number("y", kMinCoordinate, kMaxCoordinate);
    if (!a.ok()) return Answer::error(a.error());
    if (!x || !y) return Answer::error("set_position needs x and y");
    gtk_window_move(gw, static_cast<int>(std::lround(*x)), static_cast<int>(std::lround(*y)));
    return null_answer();
  }
  if (op == "set_background_color") {
    // Opaque white, used as it is when `value` is absent or null.
    GdkRGBA c{1, 1, 1, 1};
    // OpArgs has no reader for lists, so the value is taken raw and its refusals are worded here
    // in the same form.
    if (const Value* v = a.raw("value")) {
      if (!v->is_array() || v->size() < 3 || v->size() > 4)
        return Answer::error("invalid arguments for window.set_background_color: `value` must be [r, g, b] or [r, g, b, a]");
      // The fourth part starts at 255, so a list of three is opaque: [255, 0, 0] becomes 1, 0, 0,
      // 1 once divided.
      double part[4] = {255, 255, 255, 255};
      for (std::size_t i = 0; i < v->size(); ++i) {
        // A part that is not a number becomes NAN, which fails both comparisons and so is refused
        // by the negated test; testing for d < 0 or d > 255 instead would let it through.
        const double d = (*v)[i].is_number() ? (*v)[i].get<double>() : NAN;
        if (!(d >= 0 && d <= 255))
          return Answer::error("invalid arguments for window.set_background_color: each part must be a number from 0 to 255");
        part[i] = d;
      }
      c = {part[0] / 255.0, part[1] / 255.0, part[2] / 255.0, part[3] / 255.0};
    }
    webkit_web_view_set_background_color(w.view, &c);
    return null_answer();
  }
  if (op == "start_dragging") {
    int x = 0, y = 0;
    pointer_now(w.widget, x, y);
    // The 1 is the primary mouse button. The drag is begun from a page's message, not from a GTK
    // event handler, so place and time are not taken from an event.
    gtk_window_begin_move_drag(gw, 1, x, y, GDK_CURRENT_TIME);
    return null_answer();
  }
  if (op == "start_resize_dragging") {
    const std::string name = a.text("value").value_or("");
    // A missing edge passes this check as an empty text and is refused below as an unknown edge.
    if (!a.ok()) return Answer::error(a.error());
    bool ok = false;
    const GdkWindowEdge edge = edge_of(name, ok);
    if (!ok) return Answer::error("unknown window edge " + name);
    int x = 0, y = 0;
    pointer_now(w.widget, x, y);
    gtk_window_begin_resize_drag(gw, edge, 1, x, y, GDK_CURRENT_TIME);
    return null_answer();
  }
  if (op == "show") return gtk_widget_show(w.widget), null_answer();
  if (op == "hide") return gtk_widget_hide(w.widget), null_answer();
  if (op == "set_focus") return gtk_window_present(gw), null_answer();
  if (op == "center") return gtk_window_set_position(gw, GTK_WIN_POS_CENTER), null_answer();
  // These four share one flag reading, but an absent value means different things: on for
  // decorations and resizing, off for the taskbar hint and for staying on top.
  if (op == "set_decorations" || op == "set_resizable" || op == "set_skip_taskbar" || op == "set_always_on_top") {
    const auto on = a.flag("value");
    if (!a.ok()) return Answer::error(a.error());
    if (op == "set_decorations") gtk_window_set_decorated(gw, on.value_or(true));
    if (op == "set_resizable") gtk_window_set_resizable(gw, on.value_or(true));
    if (op == "set_skip_taskbar") gtk_window_set_skip_taskbar_hint(gw, on.value_or(false));
    if (op == "set_always_on_top") {
      // GTK 3 has no call that reads this state back, so it is kept in the window for
      // is_always_on_top to answer from.
      w.always_on_top = on.value_or(false);
      gtk_window_set_keep_above(gw, w.always_on_top);
    }
    return null_answer();
  }
  return window_query(s, w, op, a);
}

// ---- webview ----

Answer create_window_for_page(Shell::Impl& s, OpCall& call) {
  // Serves both window.create and webview.create_webview_window. There are two readers, `a` for
  // the call and `o` for its options, and each keeps its own first refusal.
  OpArgs a(call.args, where(call));
  const std::string label = a.text("label").value_or("");
  const Value* given = a.raw("options");
  // OpArgs reads a value that is not an object as one without keys, so without this test a wrong
  // `options` would quietly open a default window.
  if (given && !given->is_object())
    return Answer::error("invalid arguments for " + where(call) + ": `options` must be an object");
  // `o` holds a reference to this value, not a copy, so it must be a named local that outlives the
  // reader.
  const Value options = given ? *given : Value::object();
  OpArgs o(options, where(call) + " options");
  // Options left out keep what the default record holds, apart from the address and the title,
  // which have their own fallbacks here.
  quor::config::WindowRecord r = quor::config::default_window();
  r.label = label;
  r.url = o.text("url").value_or("index.html");
  r.title = o.text("title").value_or(std::string(s.config.identity.product_name));
  // The record is written only when a size was given and accepted, so that an absent one does not
  // become 0.
  if (auto v = o.number("width", 1, kMaxSide)) r.width = *v;
  if (auto v = o.number("height", 1, kMaxSide)) r.height = *v;
  if (auto v = o.number("minWidth", 1, kMaxSide)) r.min_width = *v;
  if (auto v = o.number("minHeight", 1, kMaxSide)) r.min_height = *v;
  if (auto v = o.number("maxWidth", 1, kMaxSide)) r.max_width = *v;
  if (auto v = o.number("maxHeight", 1, kMaxSide)) r.max_height = *v;
  r.resizable = o.flag("resizable").value_or(r.resizable);
  r.decorations = o.flag("decorations").value_or(r.decorations);
  r.fullscreen = o.flag("fullscreen").value_or(r.fullscreen);
  r.maximized = o.flag("maximized").value_or(r.maximized);
  r.center = o.flag("center").value_or(r.center);
  r.focus = o.flag("focus").value_or(r.focus);
  r.always_on_top = o.flag("alwaysOnTop").value_or(r.always_on_top);
  // Checked once after all the reading and before anything is created: a single bad option means
  // no window at all.
  if (!a.ok()) return Answer::error(a.error());
  if (!o.ok()) return Answer::error(o.error());
  // The label goes on as given, empty when it was absent; a failure is answered in create_window's
  // own words.
  auto w = s.create_window(r);
  if (!w) return Answer::error(w.error());
  return null_answer();
}

Answer webview_op(Shell::Impl& s, OpCall& call) {
  const std::string& op = call.name;
  if (op == "create_webview_window") return create_window_for_page(s, call);
  // These first two operations act on no existing window, so they come before the target is looked
  // up.
  if (op == "get_all_webviews") {
    Value list = Value::array();
    // A webview goes by the label of its window, so both names are the same.
    for (auto& w : s.windows) list.push_back({{"label", w->label}, {"windowLabel", w->label}});
    return json(list);
  }
  OpArgs a(call.args, where(call));
  Window* w = target_of(s, call, a);
  // Has to come before the test of `w`: after a refused label `w` is the caller's own window, not
  // null.
  if (!a.ok()) return Answer::error(a.error());
  if (!w) return Answer::error("no window " + a.text("label").value_or(""));
  const int scale = gtk_widget_get_scale_factor(w->widget);
  GtkAllocation alloc{};
  gtk_widget_get_allocation(GTK_WIDGET(w->view), &alloc);
  // The place of the webview inside its window, not on the screen, in device pixels.
  if (op == "webview_position") return json(Value::array({alloc.x * scale, alloc.y * scale}));
  if (op == "webview_size") return json(Value::array({alloc.width * scale, alloc.height * scale}));
  if (op == "toggle_devtools") {
    // The inspector reaches into every page and the back end's answers: for the tests' switch only.
    if (!s.options.automation) return Answer::error("webview.toggle_devtools is only available with --automation");
    // The inspector works only with the developer extras on, so they are set first; closing it
    // again leaves them on. It counts as open when attached to the page or when it has a web view
    // of its own.
    WebKitSettings* settings = webkit_web_view_get_settings(w->view);
    webkit_settings_set_enable_developer_extras(settings, TRUE);
    WebKitWebInspector* inspector = webkit_web_view_get_inspector(w->view);
    if (webkit_web_inspector_is_attached(inspector) || webkit_web_inspector_get_web_view(inspector))
      webkit_web_inspector_close(inspector);
    else
      webkit_web_inspector_show(inspector);
    return null_answer();
  }
  return Answer::error("webview." + op + " is not available in this shell");
}

// ---- event ----

// The events the shell itself sends (close requests, focus, sizes, a window's end) begin so: a page that
// sent one could close another window behind its close guard.
constexpr std::string_view kShellEvents = "quor://";

// Listeners live in one list for the whole shell, each with the label of the window that made it.
// "unlisten" needs only an id and is done first; the operations after it share the reading and
// checking of the event name.
Answer event_op(Shell::Impl& s, OpCall& call) {
  const std::string& op = call.name;
  OpArgs a(call.args, where(call));
  if (op == "unlisten") {
    const auto id = a.whole("id", 0, kMaxId);
    if (!a.ok()) return Answer::error(a.error());
    // Both the id and the calling window must match, so a page cannot remove another window's
    // listener. An absent or unknown id removes nothing and is still answered with null.
    std::erase_if(s.listeners, [&](const Listener& l) {
      return id && l.id == static_cast<std::uint64_t>(*id) && l.window == call.caller->label;
    });
    return null_answer();
  }
  const std::string event = a.text("event").value_or("");
  const auto target = a.text("target");
  if (!a.ok()) return Answer::error(a.error());
  if (!valid_event_name(event))
    return Answer::error("invalid event name " + event + ": use letters, digits and - / : _ only");
  if (op == "listen") {
    Listener l;
    // The counter is shared with app.register_listener, so the two never hand out the same id.
    l.id = s.next_listener++;
    l.window = call.caller->label;
    l.event = event;
    l.target = target;
    s.listeners.push_back(l);
    return json(l.id);
  }
  // Placed after "listen" has returned: a page may hear these events but not send them.
  if ((op == "emit" || op == "emit_to") && event.starts_with(kShellEvents))
    return Answer::error("the " + std::string(kShellEvents) + " events are the shell's own: " + event);
  // The payload is passed on as compact JSON without being looked at; absent and null both travel
  // as the text null.
  const Value* payload = a.raw("payload");
  const std::string text = payload ? quor::json::to_compact(*payload) : std::string("null");
  if (op == "emit") {
    // A `target` given to "emit" is checked for its type but not used; only "emit_to" passes one
    // on.
    s.deliver(event, text, std::nullopt);
    return null_answer();
  }
  if (op == "emit_to") {
    if (!target || target->empty()) return Answer::error("emit_to needs a target window");
    s.deliver(event, text, *target);
    return null_answer();
  }
  return Answer::error("event." + op + " is not available in this shell");
}

// ---- app, path, process, deep link ----

Answer app_op(Shell::Impl& s, OpCall& call) {
  const std::string& op = call.name;
  if (op == "name") return json(std::string(s.config.identity.product_name));
  if (op == "version") return json(std::string(s.config.identity.version));
  if (op == "identifier") return json(std::string(s.config.identity.identifier));
  if (op == "shell_version") return json(std::string(s.config.identity.version));
  if (op == "package_kind") {
    // The one kind the program can tell by itself; packages of the system's manager say nothing here.
    if (g_getenv("APPIMAGE")) return json("appimage");
    return null_answer();
  }
  // Gives out an id but stores nothing under it, which is why remove_listener has nothing to undo.
  if (op == "register_listener") return json(s.next_listener++);
  if (op == "remove_listener") return null_answer();
  return Answer::error("app." + op + " is not available in this shell");
}

// None stands both for a name not in this list and for a folder the system does not define;
// path_op words the two alike.
std::optional<std::string> folder_named(Shell::Impl& s, const std::string& which) {
  const std::string id(s.config.identity.identifier);
  const auto special = [](GUserDirectory d) -> std::optional<std::string> {
    // GLib answers null for a user folder that is not set up, which must not reach std::string.
    // The text belongs to GLib, so it is copied.
    const char* p = g_get_user_special_dir(d);
    if (!p) return std::nullopt;
    return std::string(p);
  };
  if (which == "appConfig") return quor::config::app_config_dir(id);
  if (which == "appData" || which == "appLocalData") return quor::config::app_data_dir(id);
  if (which == "appCache") return quor::config::app_cache_dir(id);
  if (which == "appLog") {
    // The logs go in a folder below the application's data; the path is only named here, not
    // created.
    auto d = quor::config::app_data_dir(id);
    if (!d) return std::nullopt;
    return *d + "/logs";
  }
  if (which == "home") return std::string(g_get_home_dir());
  if (which == "config") return std::string(g_get_user_config_dir());
  if (which == "data" || which == "localData") return std::string(g_get_user_data_dir());
  if (which == "cache") return std::string(g_get_user_cache_dir());
  if (which == "runtime") return std::string(g_get_user_runtime_dir());
  if (which == "temp") return std::string(g_get_tmp_dir());
  if (which == "desktop") return special(G_USER_DIRECTORY_DESKTOP);
  if (which == "document") return special(G_USER_DIRECTORY_DOCUMENTS);
  if (which == "download") return special(G_USER_DIRECTORY_DOWNLOAD);
  if (which == "picture") return special(G_USER_DIRECTORY_PICTURES);
  if (which == "video") return special(G_USER_DIRECTORY_VIDEOS);
  if (which == "audio") return special(G_USER_DIRECTORY_MUSIC);
  if (which == "template") return special(G_USER_DIRECTORY_TEMPLATES);
  if (which == "public") return special(G_USER_DIRECTORY_PUBLIC_SHARE);
  return std::nullopt;
}

// Reads the list that OpArgs has no reader for. An absent or null list is an empty one; a single
// entry that is not a text refuses the whole list.
quor::Result<std::vector<std::string>> path_list(const Value& args, const std::string& at) {
  std::vector<std::string> out;
  auto it = args.find("paths");
  if (it == args.end() || it->is_null()) return out;
  if (!it->is_array()) return quor::err("invalid arguments for " + at + ": `paths` must be a list of texts");
  for (const Value& p : *it) {
    if (!p.is_string()) return quor::err("invalid arguments for " + at + ": `paths` must be a list of texts");
    out.push_back(p.get<std::string>());
  }
  return out;
}

std::string normal(const fs::path& p) {
  // Works on the text alone, without following symbolic links: "a/b/../c/" becomes "a/c/" and then
  // "a/c". The length test keeps "/" whole, and an empty path is answered as ".".
  std::string s = p.lexically_normal().string();
  if (s.size() > 1 && s.ends_with("/")) s.pop_back();
  return s.empty() ? "." : s;
}

Answer path_op(Shell::Impl& s, OpCall& call) {
  const std::string& op = call.name;
  OpArgs a(call.args, where(call));
  if (op == "resolve_directory") {
    const std::string which = a.text("directory").value_or("");
    if (!a.ok()) return Answer::error(a.error());
    auto d = folder_named(s, which);
    if (!d) return Answer::error("unknown folder " + which);
    return json(*d);
  }
  if (op == "join" || op == "resolve") {
    auto parts = path_list(call.args, where(call));
    if (!parts) return Answer::error(parts.error());
    std::error_code ec;
    // "resolve" starts from the current folder and "join" from nothing. If the current folder
    // cannot be read, the error code keeps this from throwing and the start is empty.
    fs::path p = op == "resolve" ? fs::current_path(ec) : fs::path();
    // An absolute part replaces what came before it: "a", "/b", "c" give "/b/c".
    for (const std::string& part : *parts) p /= part;
    return json(normal(p));
  }
  // Read here for the operations left, which all take `path`; `ext` matters to "basename" alone.
  const std::string path = a.text("path").value_or("");
  const std::string cut = a.text("ext").value_or("");
  if (!a.ok()) return Answer::error(a.error());
  const fs::path p(path);
  if (op == "normalize") return json(normal(p));
  if (op == "dirname") {
    // A bare name such as "song.mp3" has no parent and is an error, not ".".
    if (!p.has_parent_path()) return Answer::error("the path has no parent: " + path);
    return json(p.parent_path().string());
  }
  if (op == "extname") {
    // Only the last extension, without its dot: "a.tar.gz" gives "gz". A name like ".profile"
    // counts as having none, while "notes." has a lone dot and gives an empty text.
    const std::string ext = p.extension().string();
    if (ext.empty()) return Answer::error("the path has no extension: " + path);
    return json(ext.substr(1));
  }
  if (op == "basename") {
    std::string base = p.filename().string();
    // The ending is cut as plain text, dot or not: "song.mp3" without ".mp3" is "song". A name
    // that is nothing but the ending stays whole, so that the answer is not empty.
    if (!cut.empty() && base.ends_with(cut) && base.size() > cut.size()) base.resize(base.size() - cut.size());
    return json(base);
  }
  if (op == "is_absolute") return json(p.is_absolute());
  return Answer::error("path." + op + " is not available in this shell");
}

// The program again, with the arguments it was started with, before this one ends. After an update the
// file it was started from holds the new version (and this process's image is a deleted file): that file
// is started.
Answer restart(Shell::Impl& s) {
  // A copy of its own: the argument list below points into these strings, so they must live until
  // the spawn has returned.
  std::vector<std::string> args = s.app->process_args();
  char exe[4096];
  ssize_t n = 0;
  // Strictly shorter than the buffer, so that the closing zero has room; a longer path falls back
  // to the running image. Neither copy nor readlink writes that zero, so it is set below, and both
  // read one byte less than the buffer holds.
  if (!s.installed_path.empty() && s.installed_path.size() < sizeof exe) {
    n = static_cast<ssize_t>(s.installed_path.copy(exe, sizeof exe - 1));
  } else {
    n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  }
  if (n <= 0 || args.empty()) return Answer::error("the program cannot find itself to start again");
  exe[n] = '\0';
  std::vector<char*> argv;
  // The path found above takes the place of the first argument, which the loop therefore skips.
  argv.push_back(exe);
  for (std::size_t i = 1; i < args.size(); ++i) argv.push_back(args[i].data());
  argv.push_back(nullptr);
  GError* e = nullptr;
  // The null folder and environment make the new process inherit this one's. PATH is not searched
  // with these flags, so the program has to be given by its path.
  if (!g_spawn_async(nullptr, argv.data(), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr, &e)) {
    std::string msg = e ? e->message : "unknown error";
    g_clear_error(&e);
    return Answer::error("the program could not start again: " + msg);
  }
  // Only once the new process has started: a failed start leaves this one running and answers the
  // error.
  s.quitting = true;
  s.exit_code = 0;
  // This only tells the loop to stop and returns at once, so the answer below still goes back to
  // the caller.
  if (s.loop) g_main_loop_quit(s.loop);
  return null_answer();
}

Answer process_op(Shell::Impl& s, OpCall& call) {
  if (call.name == "exit") {
    OpArgs a(call.args, where(call));
    // An exit status keeps only eight bits, so 256 would arrive as 0; it is refused instead, and
    // the program goes on. Without a code the status is 0.
    const auto code = a.whole("code", 0, 255);
    if (!a.ok()) return Answer::error(a.error());
    s.exit_code = static_cast<int>(code.value_or(0));
    s.quitting = true;
    if (s.loop) g_main_loop_quit(s.loop);
    return null_answer();
  }
  if (call.name == "restart") return restart(s);
  return Answer::error("process." + call.name + " is not available in this shell");
}

Answer deep_link_op(Shell::Impl& s, OpCall& call) {
  if (call.name == "get_current") {
    // The program's own links among the arguments it was started with.
    Value links = Value::array();
    for (const std::string& a : s.app->process_args()) {
      for (std::string_view scheme : s.config.url_schemes) {
        const std::string prefix = std::string(scheme) + ":";
        // Schemes are compared without regard to ASCII case. The length test passes over a bare
        // "scheme:" with nothing after it.
        if (a.size() > prefix.size() && g_ascii_strncasecmp(a.c_str(), prefix.c_str(), prefix.size()) == 0) links.push_back(a);
      }
    }
    // No links are answered as null, not as an empty list.
    if (links.empty()) return null_answer();
    return json(links);
  }
  if (call.name == "is_registered") {
    OpArgs a(call.args, where(call));
    const std::string scheme = a.text("scheme").value_or("");
    if (!a.ok()) return Answer::error(a.error());
    // Compares with the program's own configured schemes, letter case included; the desktop is not
    // asked whether it really sends them here.
    for (std::string_view known : s.config.url_schemes)
      if (known == scheme) return json(true);
    return json(false);
  }
  return Answer::error("deep_link." + call.name + " is not available in this shell: the scheme is declared by the installed desktop entry");
}

}  // namespace

// Sends a call to its module and sees that it is answered. Most modules return an Answer that is
// replied here at once; the dialog, updater, media and render ones are given the call itself and
// reply on their own, which lets them do so later.
void Shell::Impl::run_operation(OpCall call) {
  // A reference into `call`, so it must not be read once the call has been moved away; the
  // branches that move it return at once.
  const std::string& m = call.module;
  if (m == "window") {
    // This and "create" come before the target lookup: a label given to "create" names a window
    // that does not exist yet and would be answered with "no window".
    if (call.name == "get_all_windows") {
      Value list = Value::array();
      for (auto& w : windows) list.push_back(w->label);
      return call.reply(json(list));
    }
    if (call.name == "create") return call.reply(create_window_for_page(*this, call));
    OpArgs a(call.args, where(call));
    Window* w = target_of(*this, call, a);
    // The refusal goes first, since a refused label has already fallen back to the caller's
    // window.
    if (!a.ok()) return call.reply(Answer::error(a.error()));
    if (!w) return call.reply(Answer::error("no window " + a.text("label").value_or("")));
    return call.reply(window_action(*this, *w, call.name, a));
  }
  if (m == "webview") return call.reply(webview_op(*this, call));
  if (m == "event") return call.reply(event_op(*this, call));
  if (m == "app") return call.reply(app_op(*this, call));
  if (m == "path") return call.reply(path_op(*this, call));
  if (m == "process") return call.reply(process_op(*this, call));
  if (m == "deep_link") return call.reply(deep_link_op(*this, call));
  if (m == "dialog") return page_dialog(call);
  // Answered with null and nothing done; other names of this module fall through to the refusal at
  // the end.
  if (m == "resources" && call.name == "close") return call.reply(null_answer());
  if (m == "updater") return updater_op(std::move(call));
  if (m == "media") return media_op(std::move(call));
  if (m == "render") return render_op(std::move(call));
  // Images, menus and the tray: granted by the table, but no page of the program uses them.
  call.reply(Answer::error(m + "." + call.name + " is not available in this shell"));
}

}  // namespace quor::shell

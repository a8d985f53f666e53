// What the windowed tests and benchmarks ask of a running shell, answered from its inside.
#include <cairo.h>

#include "barrier.h"
#include "quor/shell/testing.h"
#include "shell_impl.h"

namespace quor::shell {

namespace testing_detail {
// Declared here and called only by serve() below. The two adjacent string references, content_type
// and policy, could be swapped without a compile error, so keep their order in step with that
// call.
void serve_for_test(const quor::config::Configuration& config, std::string_view path, int& status,
                    std::string& content_type, std::string& policy, std::string& body);
}

// The helpers below get from a Shell to its Impl through this. It hands out a plain reference and
// owns nothing, so the reference must not be kept beyond the shell's life.
struct TestAccess {
  static Shell::Impl& of(Shell& s) { return *s.impl_; }
};

namespace testing {

// Runs the default main context on the calling thread until done() holds or the time is up, and
// returns the last answer. done() is asked once before any turn, so a condition that already holds
// passes even with a timeout of 0. Any handler may run during a turn, so a Window pointer taken
// before the call may be gone after it.
bool turn_until(const std::function<bool()>& done, int timeout_ms) {
  // The monotonic clock counts microseconds: 3000 ms becomes 3,000,000. The cast comes before the
  // multiplication, which as an int would overflow above 2,147,483 ms.
  const gint64 deadline = g_get_monotonic_time() + static_cast<gint64>(timeout_ms) * 1000;
  // A steady tick, so that a blocking iteration wakes to look at the clock.
  const guint tick = g_timeout_add(5, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  bool ok = done();
  while (!ok && g_get_monotonic_time() < deadline) {
    g_main_context_iteration(nullptr, TRUE);
    ok = done();
  }
  // The tick asks to continue each time, so without this removal it would go on waking the loop
  // after the wait.
  g_source_remove(tick);
  return ok;
}

// Runs `body` as the inside of an async function in the page and turns the main loop until its
// promise settles. The value comes back as JSON text, so a returned string still has its quotes.
// An unknown label, a failing script and a time-out all come back as errors.
quor::Result<std::string> evaluate(Shell& shell, std::string_view label, const std::string& body, int timeout_ms) {
  Shell::Impl& s = TestAccess::of(shell);
  Window* w = s.find(label);
  if (!w) return quor::err("no window " + std::string(label));
  struct Outcome {
    bool done = false;
    std::optional<std::string> value;
    std::string error;
  };
  auto* out = new Outcome;
  // With the body `return 1 + 1;` the result is the text 2. A body that returns nothing gives
  // null, because JSON.stringify(undefined) is not a string. The line breaks around the body keep
  // a closing `//` comment in it from swallowing the brace.
  const std::string code = "const __result = await (async () => {\n" + body +
                           "\n})();\nreturn JSON.stringify(__result === undefined ? null : __result);";
  // No world is named, so the script runs in the page's own world and sees the globals its scripts
  // have set.
  webkit_web_view_call_async_javascript_function(
      w->view, code.c_str(), static_cast<gssize>(code.size()), nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* o = static_cast<Outcome*>(data);
        barrier("a test script's result", [&] {
          GError* e = nullptr;
          JSCValue* v = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &e);
          if (v) {
            // JSON.stringify also gives undefined for a function, for example; such a result is no
            // string here and is reported as null.
            char* text = jsc_value_is_string(v) ? jsc_value_to_string(v) : nullptr;
            o->value = text ? text : "null";
            g_free(text);
            g_object_unref(v);
          } else {
            o->error = e ? e->message : "the script failed";
            g_clear_error(&e);
          }
        });
        // Set last, after value or error has been written: the waiting side takes it as leave to
        // read them.
        o->done = true;
      },
      out);
  // The outcome is freed by whoever sees it last: a late completion after a time-out still writes to it.
  if (!turn_until([&] { return out->done; }, timeout_ms)) return quor::err("the script did not finish in time");
  Outcome o = std::move(*out);
  delete out;
  if (o.value) return *o.value;
  return quor::err(o.error);
}

// True between the finish of a load and the start of the next: load_started clears the flag again,
// so a page being reloaded counts as not loaded. An unknown label gives false.
bool page_loaded(Shell& shell, std::string_view label) {
  Window* w = TestAccess::of(shell).find(label);
  return w && w->loaded;
}

WindowFacts window_facts(Shell& shell, std::string_view label) {
  WindowFacts f;
  Window* w = TestAccess::of(shell).find(label);
  // For an unknown label the facts go back as WindowFacts starts them, without an error.
  if (!w) return f;
  GtkWindow* gw = GTK_WINDOW(w->widget);
  f.exists = true;
  f.offscreen = w->offscreen;
  GdkWindow* gdk = gtk_widget_get_window(w->widget);
  // An offscreen window can be mapped as far as GTK knows while nothing is on the display, so it
  // is ruled out first. The GDK window is null until the widget is realized.
  f.mapped_on_screen = !w->offscreen && gtk_widget_get_mapped(w->widget) && gdk && gdk_window_is_viewable(gdk);
  f.skip_taskbar = gtk_window_get_skip_taskbar_hint(gw);
  // create_window turns both hints off for a record without focus; a window counts as taking focus
  // only if neither is off.
  f.accepts_focus = gtk_window_get_accept_focus(gw) && gtk_window_get_focus_on_map(gw);
  gtk_window_get_size(gw, &f.width, &f.height);
  // Read from the record, not from GTK's hints, with 0 for a minimum that was not given. If only
  // the width is set, create_window hints a height of 1 while this still reports 0.
  f.min_width = static_cast<int>(w->record.min_width.value_or(0));
  f.min_height = static_cast<int>(w->record.min_height.value_or(0));
  // The icon belongs to the window, so it is not unreferenced here.
  if (GdkPixbuf* icon = gtk_window_get_icon(gw)) {
    f.icon_width = gdk_pixbuf_get_width(icon);
    f.icon_height = gdk_pixbuf_get_height(icon);
  }
  f.title = gtk_window_get_title(gw) ? gtk_window_get_title(gw) : "";
  return f;
}

// Takes the visible part of the page as a picture and reports its size and the colour of its
// middle pixel, turning the main loop until the engine has delivered it.
quor::Result<Snapshot> snapshot(Shell& shell, std::string_view label, int timeout_ms) {
  Window* w = TestAccess::of(shell).find(label);
  if (!w) return quor::err("no window " + std::string(label));
  struct Outcome {
    bool done = false;
    cairo_surface_t* surface = nullptr;
    std::string error;
  };
  auto* out = new Outcome;
  webkit_web_view_get_snapshot(
      w->view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* o = static_cast<Outcome*>(data);
        barrier("a test snapshot", [&] {
          GError* e = nullptr;
          // The finish call hands over a reference to the surface, which is given back by the
          // cairo_surface_destroy at the end.
          o->surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &e);
          if (!o->surface) o->error = e ? e->message : "no snapshot";
          g_clear_error(&e);
        });
        o->done = true;
      },
      out);
  if (!turn_until([&] { return out->done; }, timeout_ms)) return quor::err("the snapshot did not come in time");
  Outcome o = *out;
  delete out;
  if (!o.surface) return quor::err(o.error);
  cairo_surface_t* img = o.surface;
  // Cairo wants pending drawing flushed before the pixels are read directly.
  cairo_surface_flush(img);
  Snapshot snap;
  if (cairo_surface_get_type(img) == CAIRO_SURFACE_TYPE_IMAGE) {
    snap.width = cairo_image_surface_get_width(img);
    snap.height = cairo_image_surface_get_height(img);
    const unsigned char* data = cairo_image_surface_get_data(img);
    const int stride = cairo_image_surface_get_stride(img);
    if (data && snap.width > 0 && snap.height > 0) {
      // The stride is in bytes, so the row is added before the cast and the column, counted in
      // pixels, after it. For 800 by 600 with a stride of 3200, that is byte 960,000 and then
      // pixel 400. This holds for formats of 32 bits a pixel.
      const auto* px = reinterpret_cast<const std::uint32_t*>(data + (snap.height / 2) * stride) + snap.width / 2;
      char buf[8];
      // Cairo keeps red, green and blue in bits 16 to 23, 8 to 15 and 0 to 7 of a native word:
      // 0xffff8000 gives #ff8000. The top byte is dropped. The text needs exactly the 8 bytes of
      // buf, with its terminating zero.
      std::snprintf(buf, sizeof buf, "#%02x%02x%02x", (*px >> 16) & 0xff, (*px >> 8) & 0xff, *px & 0xff);
      snap.centre = buf;
    }
  }
  cairo_surface_destroy(img);
  return snap;
}

namespace {

// The visible dialog titled `title`, if one is open.
GtkWidget* find_dialog(const std::string& title) {
  GList* all = gtk_window_list_toplevels();
  GtkWidget* found = nullptr;
  for (GList* l = all; l; l = l->next) {
    GtkWindow* w = GTK_WINDOW(l->data);
    // An untitled window gives a null title, which must not reach the comparison. The loop does
    // not stop at a match, so of several dialogs with this title the last in the list is taken.
    if (GTK_IS_DIALOG(w) && gtk_widget_get_visible(GTK_WIDGET(w)) && gtk_window_get_title(w) && title == gtk_window_get_title(w))
      found = GTK_WIDGET(w);
  }
  // Frees the list alone; the windows in it still belong to GTK.
  g_list_free(all);
  return found;
}

}  // namespace

// No value means that no visible file chooser has this title; an empty string means that there is
// one, but it has no current folder.
std::optional<std::string> dialog_folder(const std::string& title) {
  GtkWidget* found = find_dialog(title);
  if (!found || !GTK_IS_FILE_CHOOSER(found)) return std::nullopt;
  char* folder = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(found));
  if (!folder) return std::string();
  std::string out = folder;
  g_free(folder);
  return out;
}

// Without a path the dialog is cancelled. With one, a file chooser is given the path and accepted,
// while another kind of dialog is answered Yes and the path's content is ignored. True says that a
// dialog was found and answered, not what came of the answer.
bool answer_dialog(const std::string& title, const std::optional<std::string>& path) {
  GtkWidget* found = find_dialog(title);
  if (!found) return false;
  GtkDialog* d = GTK_DIALOG(found);
  if (!path) {
    gtk_dialog_response(d, GTK_RESPONSE_CANCEL);
  } else if (GTK_IS_FILE_CHOOSER(found)) {
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(found);
    if (gtk_file_chooser_get_action(chooser) == GTK_FILE_CHOOSER_ACTION_SAVE) {
      // A save chooser keeps the name typed into it (a preset one) over a file set by path.
      gchar* dir = g_path_get_dirname(path->c_str());
      // For /tmp/a.txt the folder is /tmp and the name a.txt; a save chooser takes the two
      // separately.
      gchar* base = g_path_get_basename(path->c_str());
      gtk_file_chooser_set_current_folder(chooser, dir);
      gtk_file_chooser_set_current_name(chooser, base);
      g_free(dir);
      g_free(base);
    } else {
      gtk_file_chooser_set_filename(chooser, path->c_str());
    }
    // The chooser takes the name when its folder has been read; the loop turns until it has.
    turn_until([&] {
      char* f = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(found));
      // The whole path is compared, so `path` must be spelled as the chooser gives it back:
      // absolute, with no relative parts.
      const bool ready = f && *path == f;
      g_free(f);
      return ready;
    }, 3000);
    gtk_dialog_response(d, GTK_RESPONSE_ACCEPT);
  } else {
    gtk_dialog_response(d, GTK_RESPONSE_YES);
  }
  return true;
}

// Takes the same road as a close asked for by the page: if the page listens for close requests it
// is only told, and the window may still be there afterwards.
void request_close(Shell& shell, std::string_view label) {
  Shell::Impl& s = TestAccess::of(shell);
  if (Window* w = s.find(label)) s.request_close(*w);
}

// GTK sends the delete event from the main loop, so nothing has happened yet on return; the caller
// has to turn the loop before on_delete runs.
void press_close_button(Shell& shell, std::string_view label) {
  if (Window* w = TestAccess::of(shell).find(label)) gtk_window_close(GTK_WINDOW(w->widget));
}

// The engine reports this end as one made through its API, so page_died runs but no dialog asks
// about reloading.
void end_page_process(Shell& shell, std::string_view label) {
  if (Window* w = TestAccess::of(shell).find(label)) webkit_web_view_terminate_web_process(w->view);
}

// No value while the shell is still running; closing the last window is one way to set `quitting`.
std::optional<int> exit_status(Shell& shell) {
  const Shell::Impl& s = TestAccess::of(shell);
  if (!s.quitting) return std::nullopt;
  return s.exit_code;
}

RoadCounts road_counts(Shell& shell) {
  const Shell::Impl& s = TestAccess::of(shell);
  return {s.calls_by_message, s.calls_by_scheme};
}

// Asks with the running shell's configuration, without going through a window or a page load.
Served serve(Shell& shell, std::string_view path) {
  Served out;
  testing_detail::serve_for_test(TestAccess::of(shell).config, path, out.status, out.content_type, out.policy, out.body);
  return out;
}

}  // namespace testing
}  // namespace quor::shell

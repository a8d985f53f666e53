// Windows: a GTK window with its webview made from a window record, its page API and secret, the close
// request that a page may hold back, and the window events pages listen for.
#include <cstring>

#include "acceleration.h"
#include "barrier.h"
#include "capture.h"
#include "quor/base/warn.h"
#include "shell_impl.h"
#include "system_font.h"

namespace quor::shell {

namespace {

Shell::Impl* impl_of(gpointer data) { return static_cast<Shell::Impl*>(data); }

// Only the program's own pages open in a window: a page elsewhere would be handed the page API.
bool own_page_url(std::string_view url) {
  if (url.empty() || url.find("://") != std::string_view::npos || url.find(':') != std::string_view::npos ||
      url.starts_with("/") || url.find("..") != std::string_view::npos || url.find('\\') != std::string_view::npos)
    return false;
  return true;
}

bool allowed_navigation(std::string_view uri) {
  const std::string own = std::string(kPageOrigin) + "/";
  // about:srcdoc and about:blank are the slide frames and empty frames of our own pages. The engine does
  // not say which frame a navigation is for: a top frame that arrives on one is taken home once it has
  // (load_committed).
  return uri.starts_with(own) || uri.starts_with("about:");
}

bool own_document(const char* uri) {
  const std::string own = std::string(kPageOrigin) + "/";
  return uri && std::string_view(uri).starts_with(own);
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  return barrier("a navigation's policy", [&]() -> gboolean {
    switch (type) {
      case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
        WebKitNavigationAction* action =
            webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        if (uri && allowed_navigation(uri)) webkit_policy_decision_use(decision);
        else webkit_policy_decision_ignore(decision);
        return TRUE;
      }
      case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
        // Windows come only from the page API, which checks the capability table.
        webkit_policy_decision_ignore(decision);
        return TRUE;
      default:
        return FALSE;
    }
  }, [&](const std::string&) -> gboolean {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  });
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

// Capture is the microphone alone, for the main window's own page (capture.h). A slide frame never gets
// here: it is a sandboxed frame of another origin, which the engine's permissions policy keeps from asking
// for a device at all. The engine's stand-in devices of --automation grant themselves without asking.
gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request, gpointer data) {
  return barrier("a permission request", [&]() -> gboolean {
    const bool media = WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request);
    const bool devices = WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request);
    if (!media && !devices) return FALSE;
    Window* w = impl_of(data)->find(view);
    CaptureAsk ask;
    ask.window = w ? std::string_view(w->label) : std::string_view();
    ask.own_page = own_document(webkit_web_view_get_uri(view));
    if (media) {
      auto* m = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
      ask.audio = webkit_user_media_permission_is_for_audio_device(m);
      ask.video = webkit_user_media_permission_is_for_video_device(m);
      ask.display = webkit_user_media_permission_is_for_display_device(m);
    } else {
      // Listing the devices is what asking for the microphone needs first.
      ask.audio = true;
    }
    const bool allow = capture_allowed(ask);
    if (allow) webkit_permission_request_allow(request);
    else webkit_permission_request_deny(request);
    return TRUE;
  }, [&](const std::string&) -> gboolean {
    webkit_permission_request_deny(request);
    return TRUE;
  });
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  barrier("a page's load", [&] {
    Shell::Impl* s = impl_of(data);
    Window* w = s->find(view);
    if (!w) return;
    if (event == WEBKIT_LOAD_STARTED) s->load_started(*w);
    if (event == WEBKIT_LOAD_COMMITTED) s->load_committed(*w);
    if (event == WEBKIT_LOAD_FINISHED) w->loaded = true;
  });
}

gboolean on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data) {
  barrier("a page's end", [&] {
    Shell::Impl* s = impl_of(data);
    Window* w = s->find(view);
    if (!w) return;
    const char* how = reason == WEBKIT_WEB_PROCESS_CRASHED                 ? " crashed"
                      : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? " ran out of memory"
                                                                           : " was ended";
    quor::warn("the page of window " + w->label + how);
    s->page_died(*w);
    if (!w->ending_on_purpose && reason != WEBKIT_WEB_PROCESS_TERMINATED_BY_API) s->ask_about_stopped_page(*w, true);
  });
  return FALSE;
}

// window.close() in the page asks like the window manager's close button does.
void on_view_close(WebKitWebView* view, gpointer data) {
  barrier("a page's close", [&] {
    Shell::Impl* s = impl_of(data);
    if (Window* w = s->find(view)) s->request_close(*w);
  });
}

Window* by_widget(Shell::Impl* s, GtkWidget* widget) {
  for (auto& w : s->windows)
    if (w->widget == widget) return w.get();
  return nullptr;
}

gboolean on_delete(GtkWidget* widget, GdkEvent*, gpointer data) {
  barrier("a window's close button", [&] {
    // Found first, then asked: the request may destroy the window, which takes it out of the list.
    Shell::Impl* s = impl_of(data);
    if (Window* w = by_widget(s, widget)) s->request_close(*w);
  });
  return TRUE;  // the shell decides, after the page has had its say
}

void on_destroy(GtkWidget* widget, gpointer data) {
  barrier("a window's end", [&] { impl_of(data)->forget(widget); });
}

gboolean on_window_state(GtkWidget* widget, GdkEventWindowState* e, gpointer data) {
  barrier("a window's state", [&] {
    if (Window* w = by_widget(impl_of(data), widget)) {
      w->fullscreen = (e->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
      w->minimized = (e->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
    }
  });
  return FALSE;
}

gboolean on_focus(GtkWidget* widget, GdkEventFocus* e, gpointer data) {
  barrier("a window's focus", [&] {
    Shell::Impl* s = impl_of(data);
    if (Window* w = by_widget(s, widget)) s->deliver(e->in ? "quor://focus" : "quor://blur", "null", w->label);
  });
  return FALSE;
}

gboolean on_configure(GtkWidget* widget, GdkEventConfigure* e, gpointer data) {
  barrier("a window's size", [&] {
    Shell::Impl* s = impl_of(data);
    Window* w = by_widget(s, widget);
    if (!w) return;
    const int scale = gtk_widget_get_scale_factor(widget);
    if (e->width != w->last_width || e->height != w->last_height) {
      w->last_width = e->width;
      w->last_height = e->height;
      s->deliver("quor://resized", "[" + std::to_string(e->width * scale) + "," + std::to_string(e->height * scale) + "]",
                 w->label);
    }
    if (e->x != w->last_x || e->y != w->last_y) {
      w->last_x = e->x;
      w->last_y = e->y;
      s->deliver("quor://moved", "[" + std::to_string(e->x * scale) + "," + std::to_string(e->y * scale) + "]", w->label);
    }
  });
  return FALSE;
}

}  // namespace

Window* Shell::Impl::find(std::string_view label) {
  for (auto& w : windows)
    if (w->label == label) return w.get();
  return nullptr;
}

Window* Shell::Impl::find(WebKitWebView* view) {
  for (auto& w : windows)
    if (w->view == view) return w.get();
  return nullptr;
}

Window* Shell::Impl::find_serial(std::uint64_t serial) {
  for (auto& w : windows)
    if (w->serial == serial) return w.get();
  return nullptr;
}

quor::Result<Window*> Shell::Impl::create_window(const quor::config::WindowRecord& record) {
  if (!started) return quor::err("the shell has not started");
  if (record.label.empty()) return quor::err("a window needs a label");
  if (find(record.label)) return quor::err("a window with the label " + record.label + " already exists");
  if (!own_page_url(record.url)) return quor::err("only the program's own pages open in a window: " + record.url);

  auto w = std::make_unique<Window>();
  w->serial = next_serial++;
  w->label = record.label;
  w->record = record;
  // A window that must not be seen is drawn off screen: it lays out at its size, runs its animation
  // frames and can be snapshotted, yet maps nothing on the display (a GtkWindow never shown does none of it).
  w->offscreen = !record.visible;
  w->widget = w->offscreen ? gtk_offscreen_window_new() : gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* gw = GTK_WINDOW(w->widget);
  const int width = static_cast<int>(record.width);
  const int height = static_cast<int>(record.height);
  gtk_window_set_title(gw, record.title.c_str());
  gtk_window_set_default_size(gw, width, height);
  if (w->offscreen) gtk_widget_set_size_request(w->widget, width, height);
  GdkGeometry hints{};
  int mask = 0;
  if (record.min_width || record.min_height) {
    hints.min_width = static_cast<int>(record.min_width.value_or(1));
    hints.min_height = static_cast<int>(record.min_height.value_or(1));
    mask |= GDK_HINT_MIN_SIZE;
  }
  if (record.max_width || record.max_height) {
    hints.max_width = static_cast<int>(record.max_width.value_or(G_MAXSHORT));
    hints.max_height = static_cast<int>(record.max_height.value_or(G_MAXSHORT));
    mask |= GDK_HINT_MAX_SIZE;
  }
  if (mask) gtk_window_set_geometry_hints(gw, nullptr, &hints, static_cast<GdkWindowHints>(mask));
  gtk_window_set_resizable(gw, record.resizable);
  gtk_window_set_decorated(gw, record.decorations);
  gtk_window_set_deletable(gw, record.closable);
  gtk_window_set_skip_taskbar_hint(gw, record.skip_taskbar);
  gtk_window_set_skip_pager_hint(gw, record.skip_taskbar);
  gtk_window_set_focus_on_map(gw, record.focus);
  if (!record.focus) gtk_window_set_accept_focus(gw, FALSE);
  gtk_window_set_keep_above(gw, record.always_on_top);
  w->always_on_top = record.always_on_top;
  if (record.center) gtk_window_set_position(gw, GTK_WIN_POS_CENTER);
  if (icon) gtk_window_set_icon(gw, icon);

  w->content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(w->content, "quor", nullptr);
  g_signal_connect(w->content, "script-message-with-reply-received::quor", G_CALLBACK(on_script_message), this);
  install_page_script(*w);
  add_face_sheet(*w);

  WebKitSettings* settings = webkit_settings_new_with_settings(
      "enable-developer-extras", FALSE, "enable-write-console-messages-to-stdout", options.console_messages ? TRUE : FALSE,
      "javascript-can-open-windows-automatically", FALSE, "allow-file-access-from-file-urls", FALSE,
      "allow-universal-access-from-file-urls", FALSE, "enable-back-forward-navigation-gestures", FALSE,
      "enable-webgl", TRUE,
      // The microphone for narration, in the main window only; the engine's stand-in devices only for the
      // tests' switch, so that recording can be driven without a sound card.
      "enable-media-stream", record.label == kCaptureWindow ? TRUE : FALSE,
      "enable-mock-capture-devices", options.automation && record.label == kCaptureWindow ? TRUE : FALSE,
      // A document brought back from the back-forward cache would hold a secret the shell has retired.
      "enable-page-cache", FALSE, nullptr);
  if (!gpu_drawing) webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  w->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                         w->content, "settings", settings, "is-controlled-by-automation",
                                         options.automation ? TRUE : FALSE, nullptr));
  g_object_unref(settings);
  g_signal_connect(w->view, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(w->view, "create", G_CALLBACK(on_create), this);
  g_signal_connect(w->view, "permission-request", G_CALLBACK(on_permission_request), this);
  g_signal_connect(w->view, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(w->view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
  g_signal_connect(w->view, "close", G_CALLBACK(on_view_close), this);
  gtk_container_add(GTK_CONTAINER(w->widget), GTK_WIDGET(w->view));

  g_signal_connect(w->widget, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(w->widget, "destroy", G_CALLBACK(on_destroy), this);
  g_signal_connect(w->widget, "window-state-event", G_CALLBACK(on_window_state), this);
  g_signal_connect(w->widget, "focus-in-event", G_CALLBACK(on_focus), this);
  g_signal_connect(w->widget, "focus-out-event", G_CALLBACK(on_focus), this);
  g_signal_connect(w->widget, "configure-event", G_CALLBACK(on_configure), this);

  Window* out = w.get();
  windows.push_back(std::move(w));
  if (record.maximized) gtk_window_maximize(gw);
  if (record.fullscreen) gtk_window_fullscreen(gw);
  gtk_widget_show_all(out->widget);
  if (!out->offscreen && record.focus) gtk_window_present(gw);
  const std::string uri = std::string(kPageOrigin) + "/" + record.url;
  webkit_web_view_load_uri(out->view, uri.c_str());
  return out;
}

void Shell::Impl::request_close(Window& w) {
  // A page that is not ours, or has died, has no say; nor has a page that does not listen.
  if (shows_our_page(w) && has_listener("quor://close-requested", w.label)) {
    deliver("quor://close-requested", "null", w.label);
    return;
  }
  destroy(w);
}

void Shell::Impl::install_page_script(Window& w) {
  w.script_secret = new_secret();
  const std::string script = page_script(w.script_secret, w.label);
  // Only into a top frame that shows one of our pages: never into an empty or foreign document there.
  const std::string own_pages = std::string(kPageOrigin) + "/*";
  const char* allow[] = {own_pages.c_str(), nullptr};
  WebKitUserScript* user_script = webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                         WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_remove_all_scripts(w.content);
  webkit_user_content_manager_add_script(w.content, user_script);
  webkit_user_script_unref(user_script);
}

// Names the family drawn for system-ui for our pages (system_font.h); the sheet lasts for the view's life.
void Shell::Impl::add_face_sheet(Window& w) {
  const std::string sheet = system_ui_face_sheet(system_ui_face.valid() ? system_ui_face.get() : std::string());
  if (sheet.empty()) return;
  const std::string own_pages = std::string(kPageOrigin) + "/*";
  const char* allow[] = {own_pages.c_str(), nullptr};
  WebKitUserStyleSheet* style = webkit_user_style_sheet_new(sheet.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                            WEBKIT_USER_STYLE_LEVEL_USER, allow, nullptr);
  webkit_user_content_manager_add_style_sheet(w.content, style);
  webkit_user_style_sheet_unref(style);
}

// The engine tells the start of the top frame's load before it asks the shell for the page, and changes to
// the scripts reach the page's process ahead of the page's bytes: the document gets the new script.
void Shell::Impl::load_started(Window& w) {
  w.loaded = false;
  install_page_script(w);
}

void Shell::Impl::load_committed(Window& w) {
  const char* uri = webkit_web_view_get_uri(w.view);
  w.ours = own_document(uri);
  w.dead = false;
  w.secret = w.ours ? w.script_secret : std::string();
  w.kept.clear();
  w.ping_out = false;
  w.committed_us = g_get_monotonic_time();
  streams.drop_window(w.serial);
  drop_render_views(w.serial);
  // The frames of the document that went showed its slides; the new one hands over its own.
  slide_docs.drop_window(w.serial);
  const std::string label = w.label;
  std::erase_if(listeners, [&](const Listener& l) { return l.window == label; });
  // about: belongs to frames inside our pages; a top frame that came to it goes back to its own page.
  if (!w.ours) {
    const std::string home = std::string(kPageOrigin) + "/" + w.record.url;
    webkit_web_view_load_uri(w.view, home.c_str());
  }
}

void Shell::Impl::page_died(Window& w) {
  // A process that ended by itself may have been ended by a slide (one that took all memory, say).
  if (!w.ending_on_purpose && !w.dead) note_running_slides(w);
  w.dead = true;
  w.ping_out = false;
  w.secret.clear();
  w.kept.clear();
  streams.drop_window(w.serial);
  drop_render_views(w.serial);
  const std::string label = w.label;
  std::erase_if(listeners, [&](const Listener& l) { return l.window == label; });
  if (options.page_died) options.page_died(label);
}

void Shell::Impl::destroy(Window& w) {
  if (w.widget) gtk_widget_destroy(w.widget);
}

void Shell::Impl::forget(GtkWidget* widget) {
  auto it = std::find_if(windows.begin(), windows.end(), [&](const auto& w) { return w->widget == widget; });
  if (it == windows.end()) return;
  const std::string label = (*it)->label;
  streams.drop_window((*it)->serial);
  drop_render_views((*it)->serial);
  slide_docs.drop_window((*it)->serial);
  if ((*it)->content) g_object_unref((*it)->content);
  windows.erase(it);
  std::erase_if(listeners, [&](const Listener& l) { return l.window == label; });
  if (options.window_gone) options.window_gone(label);
  if (quitting) return;
  deliver("quor://destroyed", "null", label);
  if (windows.empty()) {
    quitting = true;
    if (loop) g_main_loop_quit(loop);
  }
}

}  // namespace quor::shell

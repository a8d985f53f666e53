// The shell's life: GTK and the web engine brought up once, the configured windows created, the event loop
// run until the last window goes, and the application handle that commands are given.
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <array>
#include <cstdio>

#include "acceleration.h"
#include "barrier.h"
#include "quor_protocol.h"
#include "quor/base/utf8.h"
#include "quor/base/warn.h"
#include "shell_impl.h"
#include "system_font.h"

namespace quor::shell {

namespace {

// A driver's session drives the window that is already open: the page it shows is the program's.
GtkWidget* on_automation_create_web_view(WebKitAutomationSession*, gpointer data) {
  return barrier("the automation session's web view", [&]() -> GtkWidget* {
    // Looked up on each request, since the window may have closed meanwhile. Without a window
    // labelled "main", or while it has no view, the driver gets null, as it does when the lookup
    // throws.
    Window* main = static_cast<Shell::Impl*>(data)->find("main");
    return main && main->view ? GTK_WIDGET(main->view) : nullptr;
  }, [](const std::string&) -> GtkWidget* { return nullptr; });
}

// Name and version are set on the session before "create-web-view" is connected; the handler gets
// the same Impl pointer as `data`, so the Impl has to outlive the session's signals.
void start_automation(WebKitAutomationSession* session, gpointer data) {
  const auto* s = static_cast<Shell::Impl*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, std::string(s->config.identity.product_name).c_str());
  const quor::config::SemVer& v = s->config.package.version;
  webkit_application_info_set_version(info, static_cast<guint64>(v.major), static_cast<guint64>(v.minor),
                                      static_cast<guint64>(v.patch));
  webkit_automation_session_set_application_info(session, info);
  // The session holds its own reference by now; this drops only the one made above.
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_web_view), data);
}

// The engine calls this from C, where a C++ exception must not pass, so the real work sits in
// start_automation under the barrier.
void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  barrier("the automation session", [&] { start_automation(session, data); });
}

}  // namespace

void note_fault(const char* where, const char* what) noexcept {
  // Joining the strings allocates and may throw, which would end the process in a noexcept
  // function. The fallback prints a fixed text that needs no memory.
  try {
    quor::warn(std::string(where) + " failed: " + what);
  } catch (...) {
    std::fputs("quorvine: a fault could not be logged\n", stderr);
  }
}

// The same wording note_fault logs, for callers that pass the text on: "serving a page" and "no
// memory" give "serving a page failed: no memory".
std::string fault_text(const char* where, const char* what) { return std::string(where) + " failed: " + what; }

std::string new_secret() {
  std::array<unsigned char, 16> raw{};
  std::size_t got = 0;
  // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so each turn asks
  // only for the rest: after 10 of 16 bytes, the next call writes 6 at offset 10.
  while (got < raw.size()) {
    const ssize_t n = getrandom(raw.data() + got, raw.size() - got, 0);
    if (n <= 0) {
      if (errno == EINTR) continue;
      // No random source at all would make every secret guessable: nothing may run on that.
      std::fputs("quorvine: the system's random source is not available\n", stderr);
      std::abort();
    }
    got += static_cast<std::size_t>(n);
  }
  static const char hex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : raw) {
    // High half first, so the byte 0xA7 becomes "a7" and 16 bytes always give 32 characters,
    // leading zeros included.
    out += hex[c >> 4];
    out += hex[c & 15];
  }
  return out;
}

// Compares plain ASCII ranges, so the locale has no say and any byte of a multi-byte character is
// refused. "deck/saved:2" passes; "a.b", "a b" and the empty name do not.
bool valid_event_name(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '/' || c == ':' || c == '_';
    if (!ok) return false;
  }
  return true;
}

// Valid text is copied byte for byte; only text that fails the check goes through the lossy
// conversion.
std::string engine_text(std::string_view s) {
  if (quor::is_utf8(s)) return std::string(s);
  return quor::lossy_utf8(s);
}

std::string json_string(std::string_view s) {
  std::string out;
  // Cleaned first, so the writer is given valid UTF-8 whatever bytes came in.
  quor::json::write_string(engine_text(s), out);
  return out;
}

// The configuration is kept by reference and must outlive the shell; the options are owned.
Shell::Impl::Impl(const quor::config::Configuration& c, Options o) : config(c), options(std::move(o)) {}

// Runs when the last share goes, so weak pointers no longer lock: work posted from here on, or
// still queued, is dropped unrun. Windows and render views go before the web context their views
// were made in.
Shell::Impl::~Impl() {
  quitting = true;
  stop_watchdog();
  // Each turn must shorten the list or the loop never ends: destroying the widget does so through
  // its handler, while an entry without a widget has no such signal and is popped by hand.
  while (!windows.empty()) {
    GtkWidget* w = windows.front()->widget;
    if (w) gtk_widget_destroy(w);  // "destroy" forgets the window
    else windows.pop_front();
  }
  media_stop();
  while (!render_views.empty()) destroy_render_view(*render_views.front());
  if (context) g_object_unref(context);
  if (icon) g_object_unref(icon);
  if (loop) g_main_loop_unref(loop);
}

void Shell::Impl::post_main(std::weak_ptr<Impl> impl, std::function<void()> fn) {
  struct Box {
    std::weak_ptr<Impl> impl;
    std::function<void()> fn;
  };
  // The box belongs to GLib once handed over and is deleted by the last argument, whether or not
  // `fn` ran. A caller that already owns the main context has `fn` run before this call returns,
  // so it must not rely on a delay.
  auto* box = new Box{std::move(impl), std::move(fn)};
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer p) -> gboolean {
        auto* b = static_cast<Box*>(p);
        barrier("work handed to the main thread", [&] {
          // The locked share keeps the Impl alive until `fn` returns, even if `fn` itself lets go
          // of the shell.
          if (auto alive = b->impl.lock()) b->fn();
        });
        // One run only, also when `fn` threw: any other answer would make GLib call it again.
        return G_SOURCE_REMOVE;
      },
      box, [](gpointer p) { delete static_cast<Box*>(p); });
}

Shell::Shell(const quor::config::Configuration& config, Options options)
    : impl_(std::make_shared<Impl>(config, std::move(options))) {
  // Made here and not in Impl's constructor, because the handle needs a weak pointer and that
  // exists only once the Impl is shared. Impl owns the handle and the handle holds Impl weakly, so
  // neither keeps the other alive.
  impl_->app = std::make_unique<ShellHandle>(impl_, impl_->options.args, std::string(config.identity.version),
                                             std::string(config.identity.identifier));
}

Shell::~Shell() {
  // Windows go first: their "destroy" handlers still need the rest.
  impl_->quitting = true;
  impl_.reset();
}

void Shell::set_command_handler(CommandHandler handler) { impl_->handler = std::move(handler); }

quor::Status Shell::start() {
  Impl& s = *impl_;
  if (s.started) return {};
  // Shared by all shells of the process, so a later one skips GTK's setup. It is set only after
  // success, which lets a start that found no display be tried again.
  static bool gtk_ready = false;
  if (!gtk_ready) {
    // Before GTK starts, as GDK takes the default window class from the program name.
    g_set_prgname(std::string(s.config.package.internal_name).c_str());
    g_set_application_name("Vine");
    // Unlike gtk_init, this returns on failure instead of ending the process, so the caller gets
    // the error.
    if (!gtk_init_check(nullptr, nullptr)) {
      const char* display = g_getenv("DISPLAY");
      return quor::err(std::string("cannot open display: ") + (display ? display : ""));
    }
    gtk_ready = true;
  }
  s.system_ui_face = look_up_system_ui_face();

  const auto& rgba = s.config.default_icon_rgba;
  // Copies the pixels, so the icon does not lean on the configuration's memory. Rows are packed at
  // four bytes a pixel: a 32-pixel row would take 128.
  GBytes* pixels = g_bytes_new(rgba.data(), rgba.size());
  s.icon = gdk_pixbuf_new_from_bytes(pixels, GDK_COLORSPACE_RGB, TRUE, 8, quor::config::kDefaultIconSize,
                                     quor::config::kDefaultIconSize, quor::config::kDefaultIconSize * 4);
  g_bytes_unref(pixels);

  const std::string identifier(s.config.identity.identifier);
  std::string data_dir = s.options.data_dir;
  std::string cache_dir = s.options.cache_dir;
  // A configured folder wins, then the identifier's own. If neither gives a data folder, the
  // engine gets an ephemeral store and nothing it keeps outlasts the process.
  if (data_dir.empty()) data_dir = quor::config::app_data_dir(identifier).value_or("");
  if (cache_dir.empty()) cache_dir = quor::config::app_cache_dir(identifier).value_or("");
  WebKitWebsiteDataManager* data =
      data_dir.empty() ? webkit_website_data_manager_new_ephemeral()
                       : webkit_website_data_manager_new("base-data-directory", (data_dir + "/webview").c_str(),
                                                         "base-cache-directory", (cache_dir + "/webview").c_str(),
                                                         nullptr);
  s.context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  // Has to come before the first web process is started; the engine does not take the setting
  // later.
  webkit_web_context_set_sandbox_enabled(s.context, TRUE);
  s.gpu_drawing = has_gpu_render_node();

  // The handlers below get the bare Impl pointer and hold no share, so requests may only arrive
  // while the Impl lives.
  const std::string page(kPageScheme), channel(protocol::channel::scheme);
  webkit_web_context_register_uri_scheme(
      s.context, page.c_str(),
      [](WebKitURISchemeRequest* r, gpointer p) { static_cast<Impl*>(p)->serve_page(r); }, &s, nullptr);
  // Both serve under the exception barrier.
  webkit_web_context_register_uri_scheme(
      s.context, channel.c_str(),
      [](WebKitURISchemeRequest* r, gpointer p) { static_cast<Impl*>(p)->serve_channel(r); }, &s, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(s.context);
  // Secure origins get crypto.subtle, local storage and indexedDB; CORS lets our pages read the channel.
  webkit_security_manager_register_uri_scheme_as_secure(security, page.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, page.c_str());
  webkit_security_manager_register_uri_scheme_as_secure(security, channel.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, channel.c_str());

  if (s.options.automation) {
    // Before the first view: the engine reads it when a view is made.
    webkit_web_context_set_automation_allowed(s.context, TRUE);
    g_signal_connect(s.context, "automation-started", G_CALLBACK(on_automation_started), &s);
  }

  s.started = true;
  // Made in the configuration's order. The first failure ends the start with that window's label
  // in the error, before the watchdog runs.
  for (const quor::config::WindowRecord& record : s.config.windows) {
    auto w = s.create_window(record);
    if (!w) return quor::err("cannot create the window " + record.label + ": " + w.error());
  }
  s.start_watchdog();
  return {};
}

int Shell::run() {
  Impl& s = *impl_;
  // A quit handled before this point found no loop to stop and only set `quitting`; entering the
  // loop then would wait for a quit that has already been spent.
  if (!s.quitting && !s.windows.empty()) {
    s.loop = g_main_loop_new(nullptr, FALSE);
    g_main_loop_run(s.loop);
  }
  return s.exit_code;
}

// May be called from any thread, as the state is touched only in the posted work. The first call
// wins: quit(1) followed by quit(2) exits with 1.
void Shell::quit(int code) {
  std::weak_ptr<Impl> weak = impl_;
  Impl::post_main(weak, [weak, code] {
    auto s = weak.lock();
    if (!s || s->quitting) return;
    s->quitting = true;
    s->exit_code = code;
    if (s->loop) g_main_loop_quit(s->loop);
  });
}

quor::app::AppHandle& Shell::app_handle() { return *impl_->app; }

void Shell::emit(std::string_view event, std::string json_payload) { impl_->app->emit(event, std::move(json_payload)); }

// Null for an unknown label. The pointer is borrowed and ends with the window; the list is read
// directly, so call this on the main thread.
void* Shell::native_window(std::string_view label) const {
  Window* w = impl_->find(label);
  return w ? w->widget : nullptr;
}

std::vector<std::string> Shell::window_labels() const {
  std::vector<std::string> out;
  for (const auto& w : impl_->windows) out.push_back(w->label);
  return out;
}

std::vector<std::string> ShellHandle::process_args() const {
  // An empty configured list counts as none given, and the process's real arguments are read
  // instead.
  if (!args_.empty()) return args_;
  return quor::app::read_process_args();
}

// Both run on whichever thread a command is on; the work itself waits for the main thread. Once the shell
// is gone `done` is dropped uncalled, which closes the dialog's channel: the waiting task hears of it.
void ShellHandle::show_dialog(const quor::app::DialogRequest& request, quor::app::DialogDone done) {
  std::weak_ptr<Shell::Impl> weak = impl_;
  // The request is copied because the caller's may be gone when this runs; `mutable` lets `done`
  // be moved out.
  Shell::Impl::post_main(weak, [weak, request, done = std::move(done)]() mutable {
    if (auto alive = weak.lock()) alive->show_dialog(request, std::move(done));
  });
}

std::string ShellHandle::version() const { return version_; }

std::string ShellHandle::identifier() const { return identifier_; }

std::string ShellHandle::shell_version() const {
  // These are header macros, fixed when the program is built: they name the WebKit it was compiled
  // against, not the library loaded at run time.
  return std::to_string(WEBKIT_MAJOR_VERSION) + "." + std::to_string(WEBKIT_MINOR_VERSION) + "." +
         std::to_string(WEBKIT_MICRO_VERSION);
}

// The folder the web engine keeps its storage under too: the configured one, else the identifier's folder
// under the XDG data home.
quor::Result<std::string> ShellHandle::app_data_dir() const {
  auto alive = impl_.lock();
  if (!alive) return quor::err("the application shell has ended");
  // The folder itself is returned: for "/d" the engine's storage is in "/d/webview". Where no
  // folder can be found, start goes on without one, but this is an error.
  if (!alive->options.data_dir.empty()) return alive->options.data_dir;
  if (auto dir = quor::config::app_data_dir(alive->config.identity.identifier)) return *dir;
  return quor::err("neither XDG_DATA_HOME nor HOME is set");
}

// Posted, not waited for: the command that asks runs off the main thread and must not hold it up.
quor::Status ShellHandle::window_request(const std::string& window, void (*op)(GtkWindow*)) {
  std::weak_ptr<Shell::Impl> weak = impl_;
  // Success means only that the request was posted. A window that is unknown or has closed by then
  // is passed over without an error.
  if (weak.expired()) return quor::err("the application shell has ended");
  Shell::Impl::post_main(weak, [weak, window, op] {
    auto alive = weak.lock();
    if (!alive) return;
    if (Window* w = alive->find(window); w && w->widget) op(GTK_WINDOW(w->widget));
  });
  return {};
}

quor::Status ShellHandle::minimize_window(const std::string& window) { return window_request(window, gtk_window_iconify); }

quor::Status ShellHandle::unminimize_window(const std::string& window) {
  return window_request(window, gtk_window_deiconify);
}

quor::Status ShellHandle::focus_window(const std::string& window) { return window_request(window, gtk_window_present); }

void ShellHandle::emit(std::string_view event, std::string json_payload) {
  std::weak_ptr<Shell::Impl> weak = impl_;
  // The name is copied since the view may not outlive the call; no target makes it a broadcast.
  Shell::Impl::post_main(weak, [weak, event = std::string(event), payload = std::move(json_payload)] {
    if (auto alive = weak.lock()) alive->deliver(event, payload, std::nullopt);
  });
}

}  // namespace quor::shell

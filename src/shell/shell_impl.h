// The shell's inside: the web engine objects, the windows with their secrets, the event listeners, and the
// answers waiting to be taken. Everything here lives on the main thread; other threads reach it only
// through post().
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kept.h"
#include "render_pictures.h"
#include "slide_docs.h"
#include "streams.h"
#include "quor/app/answer.h"
#include "quor/json/value.h"
#include "quor/shell/shell.h"
#include "quor/update/update.h"

namespace quor::shell {

// A fresh secret of 32 characters from the operating system's random source.
std::string new_secret();

// A request's whole body (a POST's), read from the engine's stream.
std::string read_body(WebKitURISchemeRequest* request, SoupMessageHeaders* headers);

// The answer in the form it travels in.
Delivery shape(quor::app::Answer answer);

struct Window {
  // Never reused within a process: a late answer cannot reach a new window that took an old label.
  std::uint64_t serial = 0;
  std::string label;
  // Proves that a call comes from the top frame's document: only the script injected into it knows it.
  // Each document of ours gets its own; empty while the window shows none.
  std::string secret;
  // The secret in the script now installed: the next document of ours to start gets it.
  std::string script_secret;
  // The top frame shows a document of ours, whose web process is alive.
  bool ours = false;
  bool dead = false;
  quor::config::WindowRecord record;
  GtkWidget* widget = nullptr;  // a GtkWindow, or a GtkOffscreenWindow for a hidden one
  WebKitWebView* view = nullptr;
  WebKitUserContentManager* content = nullptr;
  bool offscreen = false;
  bool fullscreen = false;
  bool minimized = false;
  bool always_on_top = false;
  bool loaded = false;
  int last_width = -1, last_height = -1, last_x = INT32_MIN, last_y = INT32_MIN;
  // Answers too large for a script-message reply, kept until the document takes them.
  KeptAnswers kept;
  // The watchdog (watchdog.cpp): the sign of life asked for and not yet answered (its number and when it
  // was asked), when the page was last reloaded without asking, the question on screen and how long the
  // person chose to wait, and an end of the process the shell asked for itself. While an export draws
  // slides in the page (each script run may take the export's longer allowance), the page has longer to
  // answer, until export_until_us; and so has a page just loaded (committed_us: when its load began to show).
  bool ping_out = false;
  gint64 committed_us = 0;
  std::uint64_t ping = 0;
  gint64 ping_sent_us = 0;
  std::vector<gint64> automatic_reloads;
  GtkWidget* stopped_dialog = nullptr;
  gint64 wait_until_us = 0;
  gint64 export_until_us = 0;
  bool ending_on_purpose = false;
};

// The watchdog's question; its title names the dialog's window too.
inline constexpr const char* kPageStoppedTitle = "The page is not answering";
inline constexpr const char* kPageStoppedText =
    "The page stopped answering again and again. Wait for it, or reload the page: your unsaved edits are "
    "offered back, and the slides that were running come back with their scripts off.";
inline constexpr const char* kPageEndedTitle = "The page has stopped";
inline constexpr const char* kPageEndedText =
    "The page ended unexpectedly. Reload it to go on: your unsaved edits are offered back, and the slides "
    "that were running come back with their scripts off.";

struct Listener {
  std::uint64_t id = 0;
  std::string window;                 // where the handler runs
  std::string event;
  std::optional<std::string> target;  // the window label the listener asked about, if any
};

// What an operation of the shell's modules receives.
struct OpCall {
  Window* caller = nullptr;
  std::string module;
  std::string name;
  quor::json::Value args;
  // Answered once, on the main thread.
  std::function<void(quor::app::Answer)> reply;
};

// A hidden web view made only for exports (render_view.cpp), with a web process of its own; owned by the
// window's document that asked for it, numbered by its slot.
struct RenderView {
  std::uint64_t owner = 0;  // the window's serial
  std::string document;     // the owner's document secret
  int slot = 0;
  GtkWidget* widget = nullptr;  // a GtkOffscreenWindow
  WebKitWebView* view = nullptr;
  WebKitUserContentManager* content = nullptr;
  int width = 0, height = 0;  // device pixels
  // The slide document the waiting open shows, and whether it has loaded.
  std::string expected_uri;
  bool loaded = false;
  // Counts the requests: an answer for an older one (given up on) finds nobody waiting.
  std::uint64_t request = 0;
  // At most one open or one step waits, each with its time bound.
  std::function<void(quor::app::Answer)> opening;
  guint open_timer = 0;
  std::function<void(quor::app::Answer)> waiting;
  guint wait_timer = 0;
  GCancellable* cancel = nullptr;
  // The shell ended the process itself (a slide that stopped answering).
  bool ending = false;
  // Whether the view's web process has loaded a slide yet: a fresh one is given longer to start, until the
  // slide's document reached it (committed); the open's own wait then.
  bool warm = false;
  bool committed = false;
  // The shown document allows no script but the loop guard's, and only such slides were shown in it.
  bool static_doc = false;
  // Whether the view is drawn on its window (mapped): only while it shows a slide that runs scripts.
  bool drawn = true;
  guint open_wait_ms = 0;
  // What an open asked for in the same call once the slide has loaded: a step (its name, arguments and
  // wait), then the picture; the step's answer is held until the picture is taken.
  std::string then_step, then_args;
  guint then_wait_ms = 0;
  bool then_picture = false;
  guint picture_wait_ms = 0;
  bool chained = false;
  std::optional<std::string> chained_step;
};

class ShellHandle;

// What the engine calls a render view back with: the view it was for, by owner and slot, and the request it
// answered.
struct RenderTicket {
  std::weak_ptr<Shell::Impl> impl;
  std::uint64_t owner = 0;
  int slot = 0;
  std::uint64_t request = 0;
};

struct Shell::Impl : std::enable_shared_from_this<Shell::Impl> {
  const quor::config::Configuration& config;
  Options options;
  CommandHandler handler;
  std::unique_ptr<ShellHandle> app;

  WebKitWebContext* context = nullptr;
  GdkPixbuf* icon = nullptr;
  std::deque<std::unique_ptr<Window>> windows;
  std::vector<Listener> listeners;
  std::uint64_t next_listener = 1;
  std::uint64_t next_serial = 1;
  // Calls taken on each road (script message, channel scheme), for the tests and benchmarks.
  std::uint64_t calls_by_message = 0, calls_by_scheme = 0;
  // What the page's slide frames are to show, answered from the page scheme.
  SlideDocs slide_docs;
  // The loopback media server (media.cpp), listening from the first stream a page asks for, and what it
  // serves.
  SoupServer* media_server = nullptr;
  guint media_port = 0;
  Streams streams;
  // The render views of the windows' exports, and the pictures they drew that wait to be written.
  std::vector<std::unique_ptr<RenderView>> render_views;
  HeldPictures render_pictures;
  // Pages waiting for a picture still being encoded, by picture.
  struct RenderTaker {
    std::uint64_t window = 0;
    std::string document;
    std::function<void(quor::app::Answer)> reply;
    // A picture taken into a PDF page: the page's arguments for the page writer's command, which gets the
    // JPEG beside them as a byte run; empty for a plain take.
    std::optional<quor::json::Value> page;
  };
  std::map<std::uint64_t, RenderTaker> render_takers;
  // The updater (updater.cpp): updates found by a check, by the id the page holds; whether one is being
  // installed; the file an update replaced, which a restart starts instead of this process's own image.
  std::map<std::uint64_t, quor::update::Release> updates;
  std::uint64_t next_update = 1;
  bool installing = false;
  std::string installed_path;
  guint watchdog_timer = 0;
  bool started = false;
  // Whether the views draw with the GPU (see acceleration.h); read once, before the first view.
  bool gpu_drawing = false;
  // The family drawn for system-ui (system_font.h), looked up while the shell starts; read by the first view.
  std::shared_future<std::string> system_ui_face;
  bool quitting = false;
  int exit_code = 0;
  GMainLoop* loop = nullptr;

  Impl(const quor::config::Configuration& c, Options o);
  ~Impl();

  // Runs `fn` on the main thread: at once when already there, else as soon as the loop turns. Nothing
  // runs once the shell is gone.
  void post(std::function<void()> fn) { post_main(weak_from_this(), std::move(fn)); }
  // The same from any thread without taking a share of the shell: the last share must never be dropped
  // off the main thread, where the shell's GTK objects would be destroyed.
  static void post_main(std::weak_ptr<Impl> impl, std::function<void()> fn);

  // ---- windows (windows.cpp) ----
  quor::Result<Window*> create_window(const quor::config::WindowRecord& record);
  Window* find(std::string_view label);
  Window* find(WebKitWebView* view);
  Window* find_serial(std::uint64_t serial);
  void request_close(Window& w);
  void destroy(Window& w);
  void forget(GtkWidget* widget);
  // The page's life in a window. A load of the top frame starts: the document it brings gets a fresh
  // secret. It commits: the old document's listeners, kept answers and secret go with it. The web process
  // dies: so do they, and the window closes at once when asked.
  void load_started(Window& w);
  void load_committed(Window& w);
  void page_died(Window& w);
  // Installs the page API for the next document of ours, with a new secret.
  void install_page_script(Window& w);
  void add_face_sheet(Window& w);
  // ---- the watchdog (watchdog.cpp) ----
  void start_watchdog();
  void stop_watchdog();
  // Asks every page of ours for a sign of life, and ends the ones that have not answered in time.
  void watchdog_round();
  void page_answered(Window& w, std::uint64_t ping);
  // The page handed over a slide an export will draw: it has the export's longer time to answer.
  void drawing_for_export(Window& w);
  void page_stopped(Window& w);
  // Tells the program which deck slides were running in the window's frames (slides_stopped).
  void note_running_slides(Window& w);
  void ask_about_stopped_page(Window& w, bool ended);
  void reload_stopped(Window& w);

  // ---- serving (serve.cpp) ----
  void serve_page(WebKitURISchemeRequest* request);
  void serve_channel(WebKitURISchemeRequest* request);
  // POST /slide-doc from one of our pages keeps a document; GET /slide-doc/<id> answers it.
  bool serve_slide_doc(WebKitURISchemeRequest* request, std::string_view path);

  // ---- calls (bridge.cpp) ----
  std::string page_script(std::string_view secret, std::string_view label) const;
  // Whether the window's top frame shows one of our pages, alive: only then are its calls taken and
  // events delivered.
  static bool shows_our_page(const Window& w) { return w.ours && !w.dead && !w.secret.empty(); }
  // Whether `secret` is that of the document the window shows.
  static bool accepts(const Window& w, std::string_view secret) {
    return shows_our_page(w) && same_secret(secret, w.secret);
  }
  // A program command or a shell operation, however it arrived. `reply` runs on the main thread.
  void call_command(Window& w, std::string name, quor::app::Payload payload,
                    std::function<void(quor::app::Answer)> reply);
  void call_operation(Window& w, std::string module, std::string name, std::string_view json_args,
                      std::function<void(quor::app::Answer)> reply);
  // A call that came with a body (the channel scheme): `type` a protocol::call tag, `kind` a protocol::body
  // tag.
  void call_body(Window& w, std::string_view type, const std::string& module, const std::string& name,
                 std::string_view kind, std::string body, std::function<void(Delivery)> done);

  // ---- events (bridge.cpp) ----
  // To every listener that hears `event` about `target` (none: a broadcast).
  void deliver(std::string_view event, std::string_view json_payload, std::optional<std::string_view> target);
  bool has_listener(std::string_view event, std::string_view target) const;

  // ---- operations (operations.cpp) ----
  void run_operation(OpCall call);
  // ---- the media server (media.cpp) ----
  // media.stream {command, type}: the command's byte answer served to this document's media elements,
  // answered as its address; media.release {url} lets go of it.
  void media_op(OpCall call);
  quor::Result<guint> media_listen();
  void media_stop();
  // ---- the updater (updater.cpp) ----
  void updater_op(OpCall call);
  // ---- the render views (render_view.cpp) ----
  // render.open {slot, doc, width, height, scale, waitMs}, render.step {slot, op, args, waitMs},
  // render.picture {slot, waitMs}, render.take {picture}, render.end.
  void render_op(OpCall call);
  RenderView* render_view(std::uint64_t owner, int slot);
  RenderView* render_view_of(WebKitWebView* view);
  quor::Result<RenderView*> make_render_view(Window& owner, int slot);
  quor::Result<std::vector<std::string>> render_scripts(std::span<const std::string_view> files) const;
  void set_render_drawn(RenderView& v, bool drawn);
  void fail_render_waits(RenderView& v, const std::string& why);
  void destroy_render_view(RenderView& v);
  // Every render view and held picture of the window's (its document ended, or the window went).
  void drop_render_views(std::uint64_t owner);
  void end_stuck_render(RenderView& v, const std::string& why);
  void render_loaded(WebKitWebView* view, std::string_view uri, const GError* error);
  void render_committed(WebKitWebView* view, std::string_view uri);
  void arm_open_timer(RenderView& v, guint ms);
  void render_process_ended(WebKitWebView* view, const char* how);
  void encode_render_picture(RenderView& v, const RenderTicket& t, cairo_surface_t* surface);
  void start_render_step(RenderView& v, const std::string& op, const std::string& args_json, guint wait_ms);
  void start_render_picture(RenderView& v, guint wait_ms);
  void arm_render_wait(RenderView& v, const std::string& what, guint wait_ms);
  void answer_render_step(RenderView& v, std::string text);
  void answer_takers(std::uint64_t id);

  // ---- dialogs (dialogs.cpp) ----
  void show_dialog(const quor::app::DialogRequest& request, quor::app::DialogDone done);
  void page_dialog(OpCall& call);
};

// The application handle the dispatcher hands to commands.
class ShellHandle : public quor::app::AppHandle {
 public:
  ShellHandle(std::weak_ptr<Shell::Impl> impl, std::vector<std::string> args, std::string version,
              std::string identifier)
      : impl_(std::move(impl)), args_(std::move(args)), version_(std::move(version)), identifier_(std::move(identifier)) {}
  std::vector<std::string> process_args() const override;
  void show_dialog(const quor::app::DialogRequest& request, quor::app::DialogDone done) override;
  void emit(std::string_view event, std::string json_payload) override;
  std::string version() const override;
  std::string identifier() const override;
  std::string shell_version() const override;
  quor::Result<std::string> app_data_dir() const override;
  quor::Status minimize_window(const std::string& window) override;
  quor::Status unminimize_window(const std::string& window) override;
  quor::Status focus_window(const std::string& window) override;

 private:
  quor::Status window_request(const std::string& window, void (*op)(GtkWindow*));
  std::weak_ptr<Shell::Impl> impl_;
  std::vector<std::string> args_;
  // Copied from the configuration: read from any thread.
  std::string version_;
  std::string identifier_;
};

// The signal handler of the script message road (bridge.cpp); `data` is the Shell::Impl.
gboolean on_script_message(WebKitUserContentManager* content, JSCValue* message, WebKitScriptMessageReply* reply,
                           gpointer data);

// Event names the page may use: letters, digits and "-/:_".
bool valid_event_name(std::string_view name);

// Text the engine can hold: bad UTF-8 replaced.
std::string engine_text(std::string_view s);

// The JSON text of a string.
std::string json_string(std::string_view s);

}  // namespace quor::shell

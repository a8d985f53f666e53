// The render views: hidden web views made only for exports, each with a web process of its own, in which a
// window's page has its slides drawn. A slide is loaded from the slide documents the page handed over
// (under the slide frames' policy, which also takes its origin away), its render steps run in a script
// world of their own that the slide's scripts cannot reach, and its picture is the engine's own drawing of
// the view, encoded on a worker thread and held for the page to write out. Nothing comes back from a view
// but the steps' answers, which the page treats as an attacker's data: a view has no message handler, so a
// slide has no way to call anything. A slide that stops answering has its process ended and replaced, so
// the window and the other slides go on.
#include <algorithm>
#include <cstring>
#include <thread>

#include "barrier.h"
#include "op_args.h"
#include "quor/base/warn.h"
#include "quor/json/writer.h"
#include "quor_protocol.h"
#include "render_pictures.h"
#include "shell_impl.h"

namespace quor::shell {

namespace {

using quor::app::Answer;
using quor::json::Value;

// The script world the render steps run in.
constexpr const char* kWorld = "qv-render";
// In the slide's own world, ahead of its first script: the frame pump, wrapped so that it adds no name to
// the slide's global scope. In the render world: the steps and what they need.
constexpr std::string_view kPumpFiles[] = {"/frame-pump.js", "/render-pump.js"};
constexpr std::string_view kWorldFiles[] = {"/frame-pump.js", "/text-scan.js", "/animations.js", "/slide-describe.js",
                                            "/slide-scan.js", "/render-ops.js", "/model3d.js", "/render-world.js"};
constexpr std::string_view kSteps[] = {"settle", "models", "describe", "scan", "animations", "snapshot", "read"};
// A page draws its slides on a few views at most.
constexpr std::int64_t kMaxSlots = 4;
constexpr std::int64_t kMaxSide = 8192;
constexpr double kMaxScale = 4;
// Waits the page may ask for; past them a slide is taken to have stopped answering.
constexpr std::int64_t kMaxWaitMs = 120000;
constexpr std::int64_t kDefaultWaitMs = 30000;
// A view's first slide waits for its web process to start too, which on a loaded machine takes seconds.
constexpr guint kStartMs = 30000;
// A snapshot text carries the slide's pictures inlined; past this a step's answer is refused.
constexpr std::size_t kMaxAnswerBytes = std::size_t{256} << 20;
constexpr int kJpegQuality = 85;
constexpr std::size_t kMaxDocId = 128;

bool known_step(std::string_view op) {
  for (std::string_view s : kSteps)
    if (s == op) return true;
  return false;
}

bool valid_doc_id(std::string_view id) {
  if (id.empty() || id.size() > kMaxDocId) return false;
  for (char c : id)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '_')) return false;
  return true;
}

std::string slide_doc_prefix() { return std::string(kPageOrigin) + "/slide-doc/"; }

Shell::Impl* render_impl(gpointer data) { return static_cast<Shell::Impl*>(data); }

gboolean on_render_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  return barrier("a render view's navigation", [&]() -> gboolean {
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
      WebKitNavigationAction* action =
          webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      // The slide documents handed over, and the empty documents of frames: nothing else, ever.
      const std::string_view u = uri ? uri : "";
      if (u.starts_with(slide_doc_prefix()) || u == "about:blank" || u == "about:srcdoc") webkit_policy_decision_use(decision);
      else webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    return FALSE;
  }, [&](const std::string&) -> gboolean {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  });
}

gboolean on_render_permission(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
  webkit_permission_request_deny(request);
  return TRUE;
}

GtkWidget* on_render_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

void on_render_load(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_FINISHED && event != WEBKIT_LOAD_COMMITTED) return;
  barrier("a render view's load", [&] {
    const char* uri = webkit_web_view_get_uri(view);
    if (event == WEBKIT_LOAD_COMMITTED) render_impl(data)->render_committed(view, uri ? uri : "");
    else render_impl(data)->render_loaded(view, uri ? uri : "", nullptr);
  });
}

gboolean on_render_load_failed(WebKitWebView* view, WebKitLoadEvent, gchar* failing_uri, GError* error, gpointer data) {
  barrier("a render view's failed load", [&] { render_impl(data)->render_loaded(view, failing_uri ? failing_uri : "", error); });
  return FALSE;
}

void on_render_ended(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data) {
  barrier("a render view's end", [&] {
    const char* how = reason == WEBKIT_WEB_PROCESS_CRASHED                 ? "the slide's page crashed"
                      : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "the slide's page ran out of memory"
                                                                           : "the slide's page was ended";
    render_impl(data)->render_process_ended(view, how);
  });
}

}  // namespace

// ---- the views ----

RenderView* Shell::Impl::render_view(std::uint64_t owner, int slot) {
  for (auto& v : render_views)
    if (v->owner == owner && v->slot == slot) return v.get();
  return nullptr;
}

RenderView* Shell::Impl::render_view_of(WebKitWebView* view) {
  for (auto& v : render_views)
    if (v->view == view) return v.get();
  return nullptr;
}

quor::Result<std::vector<std::string>> Shell::Impl::render_scripts(std::span<const std::string_view> files) const {
  std::vector<std::string> out;
  for (std::string_view name : files) {
    const quor::config::EmbeddedFile* f = config.files.find(name);
    // A build without the 3D viewer has no model3d.js: the steps go on without it.
    if (!f) {
      if (name == "/model3d.js") continue;
      return quor::err("the render agent's " + std::string(name.substr(1)) + " is not in this build");
    }
    auto text = config.files.expand(*f);
    if (!text) return quor::err(text.error());
    out.push_back(std::move(*text));
  }
  return out;
}

quor::Result<RenderView*> Shell::Impl::make_render_view(Window& owner, int slot) {
  if (RenderView* v = render_view(owner.serial, slot)) return v;
  auto pump = render_scripts(kPumpFiles);
  if (!pump) return quor::err(pump.error());
  auto world = render_scripts(kWorldFiles);
  if (!world) return quor::err(world.error());

  auto v = std::make_unique<RenderView>();
  v->owner = owner.serial;
  v->document = owner.secret;
  v->slot = slot;
  v->content = webkit_user_content_manager_new();
  const std::string docs = slide_doc_prefix() + "*";
  const char* allow[] = {docs.c_str(), nullptr};
  std::string pump_text = "(function () {\n";
  for (const std::string& t : *pump) pump_text += t + "\n;\n";
  pump_text += "})();\n";
  WebKitUserScript* s = webkit_user_script_new(pump_text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(v->content, s);
  webkit_user_script_unref(s);
  for (const std::string& t : *world) {
    WebKitUserScript* ws = webkit_user_script_new_for_world(t.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                            WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kWorld, allow, nullptr);
    webkit_user_content_manager_add_script(v->content, ws);
    webkit_user_script_unref(ws);
  }
  // Drawn without the GPU compositor: on a machine without one it was a software GL (llvmpipe) that held
  // about 90 MiB a view and slowed every load and picture; filters and WebGL still draw.
  WebKitSettings* settings = webkit_settings_new_with_settings(
      "enable-developer-extras", FALSE, "enable-write-console-messages-to-stdout", options.console_messages ? TRUE : FALSE,
      "javascript-can-open-windows-automatically", FALSE, "allow-file-access-from-file-urls", FALSE,
      "allow-universal-access-from-file-urls", FALSE, "enable-back-forward-navigation-gestures", FALSE,
      "enable-webgl", TRUE, "enable-media-stream", FALSE, "enable-page-cache", FALSE, "media-playback-requires-user-gesture", TRUE,
      "hardware-acceleration-policy", WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER, nullptr);
  // Not related to any window's view: the engine gives it a web process of its own.
  v->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", v->content,
                                         "settings", settings, nullptr));
  g_object_unref(settings);
  g_signal_connect(v->view, "decide-policy", G_CALLBACK(on_render_policy), this);
  g_signal_connect(v->view, "permission-request", G_CALLBACK(on_render_permission), this);
  g_signal_connect(v->view, "create", G_CALLBACK(on_render_create), this);
  g_signal_connect(v->view, "load-changed", G_CALLBACK(on_render_load), this);
  g_signal_connect(v->view, "load-failed", G_CALLBACK(on_render_load_failed), this);
  g_signal_connect(v->view, "web-process-terminated", G_CALLBACK(on_render_ended), this);
  // Drawn off screen: it lays out at its size and can be snapshotted, and maps nothing on the display.
  v->widget = gtk_offscreen_window_new();
  gtk_container_add(GTK_CONTAINER(v->widget), GTK_WIDGET(v->view));
  gtk_widget_show_all(v->widget);
  RenderView* out = v.get();
  render_views.push_back(std::move(v));
  return out;
}

// A slide that runs no script of its own (and holds nothing the engine brings up to date only on a shown
// page: the page says which) is laid out, read and drawn with the view off its window: its picture is the
// engine's drawing of the view at its size, which needs no window, and the engine no longer paints each such
// slide a second time for a window nobody sees. Every other slide is shown on the window (mapped), so that
// what its scripts see (the page's visibility, the observers of its layout) is what a shown page gives them;
// the change reaches the view's process ahead of the slide's document, which the shell serves itself.
void Shell::Impl::set_render_drawn(RenderView& v, bool drawn) {
  if (v.drawn == drawn) return;
  v.drawn = drawn;
  gtk_widget_set_child_visible(GTK_WIDGET(v.view), drawn ? TRUE : FALSE);
}

void Shell::Impl::fail_render_waits(RenderView& v, const std::string& why) {
  if (v.open_timer) g_source_remove(v.open_timer);
  if (v.wait_timer) g_source_remove(v.wait_timer);
  v.open_timer = v.wait_timer = 0;
  if (v.cancel) {
    g_cancellable_cancel(v.cancel);
    g_object_unref(v.cancel);
    v.cancel = nullptr;
  }
  auto opening = std::move(v.opening);
  auto waiting = std::move(v.waiting);
  v.opening = nullptr;
  v.waiting = nullptr;
  v.chained = false;
  v.chained_step.reset();
  ++v.request;
  if (opening) opening(Answer::error(why));
  if (waiting) waiting(Answer::error(why));
}

void Shell::Impl::destroy_render_view(RenderView& v) {
  fail_render_waits(v, "the slide frame was closed");
  GtkWidget* widget = v.widget;
  WebKitUserContentManager* content = v.content;
  std::erase_if(render_views, [&](const auto& p) { return p.get() == &v; });
  // The view's web process ends with it.
  if (widget) gtk_widget_destroy(widget);
  if (content) g_object_unref(content);
}

void Shell::Impl::drop_render_views(std::uint64_t owner) {
  for (;;) {
    auto it = std::find_if(render_views.begin(), render_views.end(), [&](const auto& v) { return v->owner == owner; });
    if (it == render_views.end()) break;
    destroy_render_view(**it);
  }
  render_pictures.drop_window(owner);
  for (auto it = render_takers.begin(); it != render_takers.end();) {
    if (it->second.window != owner) {
      ++it;
      continue;
    }
    auto reply = std::move(it->second.reply);
    it = render_takers.erase(it);
    reply(Answer::error("render.take: no such picture"));
  }
}

// A slide that stopped answering: its process is ended (the next load starts a fresh one) and whoever waits
// is told why.
void Shell::Impl::end_stuck_render(RenderView& v, const std::string& why) {
  fail_render_waits(v, why);
  v.loaded = false;
  v.ending = true;
  webkit_web_view_terminate_web_process(v.view);
}

void Shell::Impl::arm_open_timer(RenderView& v, guint ms) {
  if (v.open_timer) g_source_remove(v.open_timer);
  auto* t = new RenderTicket{weak_from_this(), v.owner, v.slot, v.request};
  v.open_timer = g_timeout_add_full(G_PRIORITY_DEFAULT, ms, [](gpointer p) -> gboolean {
    auto* t = static_cast<RenderTicket*>(p);
    barrier("a render view's load time", [&] {
      auto s = t->impl.lock();
      RenderView* v = s ? s->render_view(t->owner, t->slot) : nullptr;
      if (!v || v->request != t->request) return;
      v->open_timer = 0;
      // Its scripts held its thread while it loaded (a loop no guard stops, one long native call).
      s->end_stuck_render(*v, "the slide did not load");
    });
    return G_SOURCE_REMOVE;
  }, t, [](gpointer p) { delete static_cast<RenderTicket*>(p); });
}

// The slide's document reached its web process: from now on the slide's own wait runs.
void Shell::Impl::render_committed(WebKitWebView* view, std::string_view uri) {
  RenderView* v = render_view_of(view);
  if (!v || !v->opening || v->committed || v->expected_uri != uri) return;
  v->committed = true;
  if (!v->warm) arm_open_timer(*v, v->open_wait_ms);
}

void Shell::Impl::render_loaded(WebKitWebView* view, std::string_view uri, const GError* error) {
  RenderView* v = render_view_of(view);
  // Only the document the waiting open asked for: one it replaced fails (cancelled) after it started.
  if (!v || !v->opening || v->expected_uri != uri) return;
  if (v->open_timer) g_source_remove(v->open_timer);
  v->open_timer = 0;
  auto reply = std::move(v->opening);
  v->opening = nullptr;
  if (error) return reply(Answer::error(std::string("the slide did not load: ") + error->message));
  v->loaded = true;
  v->warm = true;
  if (v->then_step.empty() && !v->then_picture) return reply(Answer::null());
  // The rest of the call: the step, then the picture, answered together.
  v->waiting = std::move(reply);
  v->chained = true;
  v->chained_step.reset();
  if (!v->then_step.empty()) start_render_step(*v, v->then_step, v->then_args, v->then_wait_ms);
  else start_render_picture(*v, v->picture_wait_ms);
}

void Shell::Impl::render_process_ended(WebKitWebView* view, const char* how) {
  RenderView* v = render_view_of(view);
  if (!v) return;
  v->loaded = false;
  v->warm = false;
  const bool asked = v->ending;
  v->ending = false;
  if (!asked) quor::warn(std::string("a render view: ") + how);
  fail_render_waits(*v, how);
}

// ---- the operations ----

namespace {

std::string jsc_text(JSCValue* value) {
  if (!value || jsc_value_is_undefined(value) || jsc_value_is_null(value)) return "null";
  if (jsc_value_is_string(value)) {
    char* s = jsc_value_to_string(value);
    std::string out = s ? s : "";
    g_free(s);
    return out;
  }
  char* json = jsc_value_to_json(value, 0);
  std::string out = json ? json : "null";
  g_free(json);
  return out;
}

// The error of a step, as the agent threw it: "Error: " and the like are the engine's wording, not the step's.
std::string step_error(const GError* e) {
  std::string m = e && e->message ? e->message : "the slide frame failed";
  for (const char* lead : {"Error: ", "TypeError: ", "RangeError: "})
    if (m.starts_with(lead)) {
      m.erase(0, std::strlen(lead));
      break;
    }
  constexpr std::size_t kErrorChars = 300;
  if (m.size() > kErrorChars) m.resize(kErrorChars);
  return m;
}

}  // namespace

void Shell::Impl::render_op(OpCall call) {
  OpArgs a(call.args, call.module + "." + call.name);
  Window& w = *call.caller;
  const std::string& op = call.name;
  if (op == "end") {
    drop_render_views(w.serial);
    return call.reply(Answer::null());
  }
  if (op == "take" || op == "page") {
    const auto id = a.whole("picture", 1, std::int64_t{1} << 53);
    if (!a.ok()) return call.reply(Answer::error(a.error()));
    std::optional<Value> page;
    if (op == "page") {
      const Value* args = call.args.contains("args") ? &call.args["args"] : nullptr;
      if (!args || !args->is_object()) return call.reply(Answer::error("render.page: the page's arguments are an object"));
      page = *args;
      page->erase("jpeg");
    }
    const HeldPictures::Picture* p = id ? render_pictures.find(w.serial, w.secret, static_cast<std::uint64_t>(*id)) : nullptr;
    if (!p || render_takers.count(p->id)) return call.reply(Answer::error("render." + op + ": no such picture"));
    render_takers[p->id] = RenderTaker{w.serial, w.secret, std::move(call.reply), std::move(page)};
    if (p->encoded) answer_takers(p->id);
    return;
  }
  const auto slot_arg = a.whole("slot", 0, kMaxSlots - 1);
  if (!a.ok()) return call.reply(Answer::error(a.error()));
  const int slot = static_cast<int>(slot_arg.value_or(0));

  if (op == "open") {
    const std::string doc = a.text("doc").value_or("");
    const auto width = a.whole("width", 1, kMaxSide);
    const auto height = a.whole("height", 1, kMaxSide);
    const auto scale = a.number("scale", 1, kMaxScale);
    const auto wait = a.whole("waitMs", 1, kMaxWaitMs);
    if (!a.ok()) return call.reply(Answer::error(a.error()));
    if (!valid_doc_id(doc)) return call.reply(Answer::error("render.open: name the slide document to show"));
    // What to run in the same call once it has loaded: {op, args, waitMs}, and whether to take the picture.
    const Value* then = a.raw("then");
    const auto picture = a.flag("picture");
    const auto picture_wait = a.whole("pictureWaitMs", 1, kMaxWaitMs);
    // The page says the slide runs no script of its own (its document allows only the loop guard's):
    // shown in place of a document that ran none either, it needs no load of its own.
    const auto reuse = a.flag("reuse");
    // The page says the slide holds nothing the engine brings up to date only on a shown page either.
    const auto off_window = a.flag("offWindow");
    if (!a.ok()) return call.reply(Answer::error(a.error()));
    std::string then_op, then_args = "{}";
    guint then_wait = static_cast<guint>(kDefaultWaitMs);
    if (then && !then->is_null()) {
      OpArgs ta(*then, "render.open's then");
      then_op = ta.text("op").value_or("");
      const Value* targs = ta.raw("args");
      const auto twait = ta.whole("waitMs", 1, kMaxWaitMs);
      if (!ta.ok()) return call.reply(Answer::error(ta.error()));
      if (!known_step(then_op)) return call.reply(Answer::error("no such step: " + then_op));
      if (targs && targs->is_object()) then_args = quor::json::to_compact(*targs);
      then_wait = static_cast<guint>(twait.value_or(kDefaultWaitMs));
    }
    const double zoom = scale.value_or(1);
    const int pw = static_cast<int>(static_cast<double>(width.value_or(960)) * zoom + 0.5);
    const int ph = static_cast<int>(static_cast<double>(height.value_or(540)) * zoom + 0.5);
    if (pw > kMaxSide || ph > kMaxSide) return call.reply(Answer::error("render.open: the picture would be too large"));
    auto made = make_render_view(w, slot);
    if (!made) return call.reply(Answer::error(made.error()));
    RenderView& v = **made;
    const bool in_place = reuse.value_or(false) && then_op == "read" && v.loaded && v.static_doc && !v.opening && !v.waiting &&
                          v.width == pw && v.height == ph;
    fail_render_waits(v, "the slide frame was closed");
    set_render_drawn(v, !off_window.value_or(false));
    if (const SlideDocs::Doc* d = in_place ? slide_docs.find(doc) : nullptr) {
      // Its document's policy is the one the shown document has (no script but the loop guard's), so the
      // slide's markup goes into that document, read and drawn there, answered as a load would be.
      auto parsed = quor::json::parse(then_args);
      Value args = parsed && parsed->is_object() ? std::move(*parsed) : Value::object();
      args["show"] = d->html;
      v.then_step = then_op;
      v.then_args = quor::json::to_compact(args);
      v.then_wait_ms = then_wait;
      v.then_picture = picture.value_or(false);
      v.picture_wait_ms = static_cast<guint>(picture_wait.value_or(kDefaultWaitMs));
      v.waiting = std::move(call.reply);
      v.chained = true;
      v.chained_step.reset();
      return start_render_step(v, v.then_step, v.then_args, then_wait);
    }
    v.loaded = false;
    v.static_doc = reuse.value_or(false);
    if (v.width != pw || v.height != ph) {
      gtk_widget_set_size_request(v.widget, pw, ph);
      v.width = pw;
      v.height = ph;
    }
    webkit_web_view_set_zoom_level(v.view, zoom);
    v.expected_uri = slide_doc_prefix() + doc;
    v.then_step = std::move(then_op);
    v.then_args = std::move(then_args);
    v.then_wait_ms = then_wait;
    v.then_picture = picture.value_or(false);
    v.picture_wait_ms = static_cast<guint>(picture_wait.value_or(kDefaultWaitMs));
    v.opening = std::move(call.reply);
    // The wait runs from the document's arrival in the web process (the load committed); until then a
    // fresh process may still be starting, which is not the slide's doing.
    v.open_wait_ms = static_cast<guint>(wait.value_or(15000));
    v.committed = false;
    arm_open_timer(v, v.open_wait_ms + (v.warm ? 0 : kStartMs));
    webkit_web_view_load_uri(v.view, v.expected_uri.c_str());
    return;
  }

  RenderView* v = render_view(w.serial, slot);
  if (!v || !v->loaded) return call.reply(Answer::error("the slide frame is closed"));
  if (v->waiting || v->opening) return call.reply(Answer::error("the slide frame is busy"));
  const auto wait = a.whole("waitMs", 1, kMaxWaitMs);
  if (!a.ok()) return call.reply(Answer::error(a.error()));
  const guint wait_ms = static_cast<guint>(wait.value_or(kDefaultWaitMs));

  if (op == "step") {
    const std::string what = a.text("op").value_or("");
    const Value* args = a.raw("args");
    if (!a.ok()) return call.reply(Answer::error(a.error()));
    if (!known_step(what)) return call.reply(Answer::error("no such step: " + what));
    const std::string args_json = args && args->is_object() ? quor::json::to_compact(*args) : "{}";
    v->waiting = std::move(call.reply);
    v->chained = false;
    return start_render_step(*v, what, args_json, wait_ms);
  }
  if (op == "picture") {
    v->waiting = std::move(call.reply);
    v->chained = false;
    return start_render_picture(*v, wait_ms);
  }
  call.reply(Answer::error("render." + op + " is not available in this shell"));
}

// A step's answer: to whoever waits, or held for the picture the same call asked for.
void Shell::Impl::answer_render_step(RenderView& v, std::string text) {
  if (v.chained && v.then_picture) {
    v.chained_step = std::move(text);
    return start_render_picture(v, v.picture_wait_ms);
  }
  if (v.wait_timer) g_source_remove(v.wait_timer);
  v.wait_timer = 0;
  auto reply = std::move(v.waiting);
  v.waiting = nullptr;
  if (!v.chained) return reply(Answer::json(std::move(text)));
  v.chained = false;
  reply(Answer::json("{\"step\":" + text + ",\"picture\":null}"));
}

// Runs one step in the render world; whoever waits (v.waiting) is answered with its result.
void Shell::Impl::start_render_step(RenderView& v, const std::string& what, const std::string& args_json, guint wait_ms) {
  v.cancel = g_cancellable_new();
  GVariantBuilder b;
  g_variant_builder_init(&b, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&b, "{sv}", "op", g_variant_new_string(what.c_str()));
  g_variant_builder_add(&b, "{sv}", "args", g_variant_new_string(args_json.c_str()));
  static constexpr char kBody[] =
      "if (typeof __qvRenderWorld !== 'object') throw new Error('the render agent did not load');\n"
      "return await __qvRenderWorld.run(op, args);";
  auto* t = new RenderTicket{weak_from_this(), v.owner, v.slot, v.request};
  webkit_web_view_call_async_javascript_function(
      v.view, kBody, -1, g_variant_builder_end(&b), kWorld, "vine-render-step", v.cancel,
      [](GObject* source, GAsyncResult* res, gpointer p) {
        std::unique_ptr<RenderTicket> t(static_cast<RenderTicket*>(p));
        GError* e = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), res, &e);
        barrier("a render step's answer", [&] {
          auto s = t->impl.lock();
          RenderView* v = s ? s->render_view(t->owner, t->slot) : nullptr;
          if (!v || v->request != t->request || !v->waiting) return;
          g_clear_object(&v->cancel);
          std::string text = value ? jsc_text(value) : std::string();
          const bool refused = !value || text.size() > kMaxAnswerBytes;
          if (!refused) return s->answer_render_step(*v, std::move(text));
          if (v->wait_timer) g_source_remove(v->wait_timer);
          v->wait_timer = 0;
          v->chained = false;
          // A document a step failed in is not shown in again: the next slide loads one of its own.
          v->static_doc = false;
          auto reply = std::move(v->waiting);
          v->waiting = nullptr;
          reply(Answer::error(value ? std::string("the slide frame's answer is too large") : step_error(e)));
        });
        if (value) g_object_unref(value);
        if (e) g_error_free(e);
      },
      t);
  arm_render_wait(v, what, wait_ms);
}

// Takes the engine's drawing of the view; whoever waits is answered with the held picture.
void Shell::Impl::start_render_picture(RenderView& v, guint wait_ms) {
  v.cancel = g_cancellable_new();
  auto* t = new RenderTicket{weak_from_this(), v.owner, v.slot, v.request};
  webkit_web_view_get_snapshot(
      v.view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, v.cancel,
      [](GObject* source, GAsyncResult* res, gpointer p) {
        std::unique_ptr<RenderTicket> t(static_cast<RenderTicket*>(p));
        GError* e = nullptr;
        cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), res, &e);
        barrier("a render view's picture", [&] {
          auto s = t->impl.lock();
          RenderView* v = s ? s->render_view(t->owner, t->slot) : nullptr;
          if (!v || v->request != t->request || !v->waiting) return;
          if (!surface) {
            if (v->wait_timer) g_source_remove(v->wait_timer);
            v->wait_timer = 0;
            g_clear_object(&v->cancel);
            v->chained = false;
            auto reply = std::move(v->waiting);
            v->waiting = nullptr;
            return reply(Answer::error(std::string("the slide was not drawn: ") + (e ? e->message : "no picture")));
          }
          s->encode_render_picture(*v, *t, cairo_surface_reference(surface));
        });
        if (surface) cairo_surface_destroy(surface);
        if (e) g_error_free(e);
      },
      t);
  arm_render_wait(v, "picture", wait_ms);
}

// Past its wait, a step or picture means a slide that stopped answering: its process is ended.
void Shell::Impl::arm_render_wait(RenderView& v, const std::string& what, guint wait_ms) {
  if (v.wait_timer) g_source_remove(v.wait_timer);
  struct Timeout {
    RenderTicket ticket;
    std::string what;
  };
  auto* timeout = new Timeout{RenderTicket{weak_from_this(), v.owner, v.slot, v.request}, what};
  v.wait_timer = g_timeout_add_full(G_PRIORITY_DEFAULT, wait_ms, [](gpointer p) -> gboolean {
    auto* to = static_cast<Timeout*>(p);
    barrier("a render step's time", [&] {
      auto s = to->ticket.impl.lock();
      RenderView* v = s ? s->render_view(to->ticket.owner, to->ticket.slot) : nullptr;
      if (!v || v->request != to->ticket.request) return;
      v->wait_timer = 0;
      s->end_stuck_render(*v, "the slide frame did not answer: " + to->what);
    });
    return G_SOURCE_REMOVE;
  }, timeout, [](gpointer p) { delete static_cast<Timeout*>(p); });
}

// The page is answered as soon as the engine has drawn the slide (whether the picture is of one colour is
// told at once: a scan that stops at the first pixel that differs); the JPEG is made off the main thread
// meanwhile, so the window goes on answering and the next slide loads while it is encoded.
void Shell::Impl::encode_render_picture(RenderView& v, const RenderTicket& t, cairo_surface_t* surface) {
  if (v.wait_timer) g_source_remove(v.wait_timer);
  v.wait_timer = 0;
  g_clear_object(&v.cancel);
  auto reply = std::move(v.waiting);
  v.waiting = nullptr;
  if (cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE || cairo_image_surface_get_format(surface) != CAIRO_FORMAT_ARGB32) {
    cairo_surface_destroy(surface);
    return reply(Answer::error("the engine drew the slide in a form this shell does not read"));
  }
  cairo_surface_flush(surface);
  const Pixels px{cairo_image_surface_get_data(surface), cairo_image_surface_get_width(surface),
                  cairo_image_surface_get_height(surface), cairo_image_surface_get_stride(surface)};
  const auto plain = plain_colour(px);
  const std::uint64_t id = render_pictures.reserve(t.owner, v.document, px.width, px.height);
  Value colour = nullptr;
  if (plain) colour = Value::array({(*plain)[0], (*plain)[1], (*plain)[2], (*plain)[3]});
  std::string held = quor::json::to_compact(
      Value{{"picture", id}, {"width", px.width}, {"height", px.height}, {"plain", std::move(colour)}});
  if (v.chained) {
    v.chained = false;
    std::string step = v.chained_step ? std::move(*v.chained_step) : std::string("null");
    v.chained_step.reset();
    held = "{\"step\":" + step + ",\"picture\":" + held + "}";
  }
  reply(Answer::json(std::move(held)));
  std::weak_ptr<Impl> weak = t.impl;
  std::thread([weak, id, surface, px] {
    auto jpeg = std::make_shared<quor::Result<std::string>>(encode_jpeg(px, kJpegQuality));
    cairo_surface_destroy(surface);
    post_main(weak, [weak, id, jpeg] {
      auto s = weak.lock();
      if (!s || !s->render_pictures.fill(id, std::move(*jpeg))) return;
      s->answer_takers(id);
    });
  }).detach();
}

// Whoever waits for the picture's bytes gets them (or why there are none), and the shell lets go of it.
void Shell::Impl::answer_takers(std::uint64_t id) {
  auto it = render_takers.find(id);
  if (it == render_takers.end()) return;
  auto taker = std::move(it->second);
  render_takers.erase(it);
  auto p = render_pictures.take(taker.window, taker.document, id);
  if (!p) return taker.reply(Answer::error("render.take: no such picture"));
  if (!p->error.empty()) return taker.reply(Answer::error(p->error));
  if (!taker.page) return taker.reply(Answer::raw(std::move(p->jpeg)));
  // The page writer's command, called as the window's page would call it (the window's own rights), with
  // the picture as the byte run of its `jpeg` argument: the bytes never reach the page.
  Window* w = find_serial(taker.window);
  if (!w || w->secret != taker.document) return taker.reply(Answer::error("render.page: the window's document changed"));
  const std::string placeholder = "\"\\u0000" + std::string(protocol::framing::run_mark) +
                                  new_secret().substr(0, protocol::framing::nonce_length) + ":";
  std::string text = quor::json::to_compact(*taker.page);
  text.pop_back();  // the closing brace
  if (text.size() > 1) text += ',';
  text += "\"jpeg\":" + placeholder + "0\"}";
  std::vector<std::string> runs;
  runs.push_back(std::move(p->jpeg));
  call_command(*w, "pdf_pages_add", quor::app::Payload::with_runs(std::move(text), std::move(runs), placeholder),
               std::move(taker.reply));
}

}  // namespace quor::shell

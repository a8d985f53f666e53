// The roads of a call from a page: the script message with its reply (small JSON), the web-process
// helper over shared memory and the command channel's scheme (raw and large bodies). Each road checks the
// window's secret and that the window shows one of our pages, then hands the call to the program's
// command handler or to the shell's own operations, and carries the answer back on the main thread.
// Events go the other way, into each listening window's page.
#include <gio/gunixfdlist.h>
#include <libsoup/soup.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

#include "framing.h"
#include "quor/base/warn.h"
#include "shell_impl.h"

namespace quor::shell {

namespace {

// Answers up to this size return in the script message's reply; larger ones are taken through the helper
// or the channel, which carry bytes many times faster than a reply string.
constexpr std::size_t kInlineAnswer = 64 * 1024;

std::string js_prop(JSCValue* obj, const char* name) {
  if (!jsc_value_object_has_property(obj, name)) return {};
  JSCValue* v = jsc_value_object_get_property(obj, name);
  std::string out;
  if (jsc_value_is_string(v)) {
    char* s = jsc_value_to_string(v);
    out = s ? s : "";
    g_free(s);
  }
  g_object_unref(v);
  return out;
}

// Reads a shared-memory body the helper handed over.
quor::Result<std::string> read_fd(int fd, std::uint64_t length) {
  std::string out;
  out.resize(length);
  std::size_t got = 0;
  while (got < length) {
    const ssize_t n = pread(fd, out.data() + got, length - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return quor::err("the body from the page could not be read");
    got += static_cast<std::size_t>(n);
  }
  return out;
}

// A sealed-off memory file holding `bytes`, or -1.
int memory_file(std::string_view bytes) {
  const int fd = memfd_create("quorvine-answer", MFD_CLOEXEC);
  if (fd < 0) return -1;
  std::size_t put = 0;
  while (put < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + put, bytes.size() - put);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      close(fd);
      return -1;
    }
    put += static_cast<std::size_t>(n);
  }
  return fd;
}


std::string query_param(const char* query, const char* key) {
  if (!query) return {};
  GHashTable* params = g_uri_parse_params(query, -1, "&", G_URI_PARAMS_NONE, nullptr);
  if (!params) return {};
  const char* v = static_cast<const char*>(g_hash_table_lookup(params, key));
  std::string out = v ? v : "";
  g_hash_table_unref(params);
  return out;
}

std::string unescape(std::string_view s) {
  char* u = g_uri_unescape_segment(s.data(), s.data() + s.size(), "/");
  if (!u) return {};
  std::string out(u);
  g_free(u);
  return out;
}

void refuse_request(WebKitURISchemeRequest* request, const char* why) {
  GError* e = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, why);
  webkit_uri_scheme_request_finish_error(request, e);
  g_error_free(e);
}

// Every object of a reply is released on the main thread, where the last share of it always ends.
struct MessageTicket {
  JSCContext* context;
  WebKitScriptMessageReply* reply;
  ~MessageTicket() {
    webkit_script_message_reply_unref(reply);
    g_object_unref(context);
  }
  void answer_text(std::string_view text) {
    const std::string s(text);
    JSCValue* v = jsc_value_new_string(context, s.c_str());
    webkit_script_message_reply_return_value(reply, v);
    g_object_unref(v);
  }
};

// Small bodies travel inside the message; larger ones in a memory file whose descriptor goes along.
constexpr std::size_t kInlineBody = 16 * 1024;

GVariant* bytes_variant(std::string_view b) {
  return g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, b.data(), b.size(), 1);
}

struct HelperTicket {
  WebKitUserMessage* message;
  ~HelperTicket() { g_object_unref(message); }
  // The reply is (kind, inline bytes, length of the memory file or 0).
  void answer(const Delivery& d) {
    const std::string& body = d.body;
    const std::string kind(1, d.kind);
    if (body.size() <= kInlineBody) return send(kind, body, nullptr, 0);
    const int fd = memory_file(body);
    if (fd < 0) return send("e", "the answer could not be handed to the page", nullptr, 0);
    GUnixFDList* fds = g_unix_fd_list_new_from_array(&fd, 1);  // takes the descriptor
    send(kind, {}, fds, body.size());
    g_object_unref(fds);
  }
  void send(const std::string& kind, std::string_view inline_body, GUnixFDList* fds, std::uint64_t length) {
    GVariant* params = g_variant_new("(s@ayt)", kind.c_str(), bytes_variant(inline_body), static_cast<guint64>(length));
    WebKitUserMessage* r = fds ? webkit_user_message_new_with_fd_list("quor.answer", params, fds)
                               : webkit_user_message_new("quor.answer", params);
    webkit_user_message_send_reply(message, r);
  }
};

struct SchemeTicket {
  WebKitURISchemeRequest* request;
  ~SchemeTicket() { g_object_unref(request); }
  void answer(const Delivery& d) {
    std::string* body = new std::string;
    body->reserve(d.body.size() + 1);
    *body += d.kind;
    *body += d.body;
    GBytes* bytes = g_bytes_new_with_free_func(body->data(), body->size(),
                                               [](gpointer p) { delete static_cast<std::string*>(p); }, body);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
    webkit_uri_scheme_response_set_content_type(response, "application/octet-stream");
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Access-Control-Allow-Origin", std::string(kPageOrigin).c_str());
    soup_message_headers_append(headers, "Cache-Control", "no-store");
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
  }
};

}  // namespace

std::string Shell::Impl::page_script(const Window& w) const {
  std::string s = "(function (SECRET, LABEL) {\n'use strict';\n";
  for (std::string_view piece : config.page_scripts) {
    s += piece;
    s += "\n;\n";
  }
  s += "})(" + json_string(w.secret) + ", " + json_string(w.label) + ");\n";
  return s;
}

bool Shell::Impl::shows_our_page(const Window& w) const {
  const char* uri = webkit_web_view_get_uri(w.view);
  if (!uri) return false;
  const std::string prefix = std::string(kPageOrigin) + "/";
  return std::strncmp(uri, prefix.c_str(), prefix.size()) == 0;
}

Delivery shape(quor::app::Answer answer) {
  switch (answer.kind()) {
    case quor::app::Answer::Kind::kError: return {'e', std::move(answer).take_body()};
    case quor::app::Answer::Kind::kRaw: return {'r', std::move(answer).take_body()};
    case quor::app::Answer::Kind::kJson: break;
  }
  std::string json = std::move(answer).take_body();
  if (json.size() >= 2 * kByteRunMin)
    if (auto framed = frame_answer(json, new_secret().substr(0, 8))) return {'x', std::move(*framed)};
  return {'v', std::move(json)};
}

std::string Shell::Impl::keep(Window& w, Delivery answer) {
  // Answers nobody takes would pile up: a page keeps at most a handful in flight.
  constexpr std::size_t kMaxKept = 64;
  while (w.pending.size() >= kMaxKept) w.pending.erase(w.pending.begin());
  std::string token = std::to_string(w.next_token++) + "-" + new_secret().substr(0, 8);
  w.pending.emplace(token, std::move(answer));
  return token;
}

std::optional<Delivery> Shell::Impl::take(Window& w, std::string_view token) {
  auto it = w.pending.find(std::string(token));
  if (it == w.pending.end()) return std::nullopt;
  Delivery a = std::move(it->second);
  w.pending.erase(it);
  return a;
}

void Shell::Impl::call_command(Window& w, std::string name, quor::app::Payload payload,
                               std::function<void(quor::app::Answer)> reply) {
  std::weak_ptr<Impl> weak = weak_from_this();
  // The dispatcher may answer from a worker: the answer crosses to the main thread, and the reply (with
  // the engine objects it holds) is moved along, never copied, so it ends there.
  quor::app::Reply r([weak, reply = std::move(reply)](quor::app::Answer a) mutable {
    post_main(weak, [reply = std::move(reply), a = std::move(a)]() mutable { reply(std::move(a)); });
  });
  quor::app::Call call{std::move(name), std::move(payload), w.label, std::move(r)};
  const bool taken = handler && handler(call);
  if (!taken) call.reply.send(quor::app::Answer::error("Command " + call.command + " not found"));
}

void Shell::Impl::call_operation(Window& w, std::string module, std::string name, std::string_view json_args,
                                 std::function<void(quor::app::Answer)> reply) {
  OpCall call;
  call.caller = &w;
  call.module = std::move(module);
  call.name = std::move(name);
  call.reply = std::move(reply);
  // The table decides by the calling window alone, never by the window the call acts on.
  if (!config.capabilities.allows(call.module, call.name, w.label, shows_our_page(w))) {
    call.reply(quor::app::Answer::error(call.module + "." + call.name + " not allowed on window " + w.label));
    return;
  }
  if (json_args.empty()) {
    call.args = quor::json::Value::object();
  } else {
    auto parsed = quor::json::parse(json_args);
    if (!parsed) {
      call.reply(quor::app::Answer::error("invalid arguments for " + call.module + "." + call.name + ": " + parsed.error()));
      return;
    }
    call.args = std::move(*parsed);
  }
  run_operation(std::move(call));
}

// ---- the script message road ----

gboolean on_script_message(WebKitUserContentManager* content, JSCValue* message, WebKitScriptMessageReply* reply,
                           gpointer data) {
  auto* s = static_cast<Shell::Impl*>(data);
  Window* w = nullptr;
  for (auto& candidate : s->windows)
    if (candidate->content == content) w = candidate.get();
  if (!w || !jsc_value_is_object(message)) {
    webkit_script_message_reply_return_error_message(reply, "refused");
    return TRUE;
  }
  // A frame sees the message handler too: without this window's secret the call is not ours.
  if (!same_secret(js_prop(message, "k"), w->secret) || !s->shows_our_page(*w)) {
    webkit_script_message_reply_return_error_message(reply, "refused: the call does not come from this window's page");
    return TRUE;
  }
  ++s->calls_by_message;
  // Made in place: a moved-from copy would release the engine objects a second time.
  std::shared_ptr<MessageTicket> ticket(
      new MessageTicket{JSC_CONTEXT(g_object_ref(jsc_value_get_context(message))), webkit_script_message_reply_ref(reply)});
  std::weak_ptr<Shell::Impl> weak = s->weak_from_this();
  auto answer = [weak, ticket, serial = w->serial](quor::app::Answer a) {
    Delivery d = shape(std::move(a));
    if (d.kind == 'e' || (d.kind == 'v' && d.body.size() <= kInlineAnswer)) return ticket->answer_text(d.kind + d.body);
    auto s = weak.lock();
    Window* w = s ? s->find_serial(serial) : nullptr;
    if (!w) return ticket->answer_text("ethe window is gone");
    ticket->answer_text("b" + s->keep(*w, std::move(d)));
  };
  const std::string type = js_prop(message, "t");
  const std::string name = js_prop(message, "n");
  if (type == "c") {
    s->call_command(*w, name, quor::app::Payload::json_text(js_prop(message, "a")), std::move(answer));
  } else if (type == "o") {
    s->call_operation(*w, js_prop(message, "m"), name, js_prop(message, "a"), std::move(answer));
  } else {
    answer(quor::app::Answer::error("unknown call"));
  }
  return TRUE;
}

// ---- the helper road ----

gboolean on_user_message(WebKitWebView* view, WebKitUserMessage* message, gpointer data) {
  auto* s = static_cast<Shell::Impl*>(data);
  if (std::strcmp(webkit_user_message_get_name(message), "quor.call") != 0) return FALSE;
  std::shared_ptr<HelperTicket> ticket(new HelperTicket{WEBKIT_USER_MESSAGE(g_object_ref(message))});
  const auto refuse = [&](const std::string& why) { ticket->answer({'e', why}); };
  Window* w = s->find(view);
  GVariant* params = webkit_user_message_get_parameters(message);
  if (!w || !params || !g_variant_is_of_type(params, G_VARIANT_TYPE("(sayt)"))) {
    refuse("refused");
    return TRUE;
  }
  const char* head_text = nullptr;
  GVariant* inline_body = nullptr;
  guint64 length = 0;
  g_variant_get(params, "(&s@ayt)", &head_text, &inline_body, &length);
  gsize inline_size = 0;
  const void* inline_data = g_variant_get_fixed_array(inline_body, &inline_size, 1);
  std::string body;
  if (inline_data && inline_size) body.assign(static_cast<const char*>(inline_data), inline_size);
  g_variant_unref(inline_body);
  auto head = quor::json::parse(head_text);
  if (!head || !head->is_object()) {
    refuse("refused");
    return TRUE;
  }
  const auto field = [&](const char* k) -> std::string {
    auto it = head->find(k);
    return it != head->end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  if (!same_secret(field("k"), w->secret) || !s->shows_our_page(*w)) {
    refuse("refused: the call does not come from this window's page");
    return TRUE;
  }
  if (length > 0) {
    GUnixFDList* fds = webkit_user_message_get_fd_list(message);
    const int fd = fds && g_unix_fd_list_get_length(fds) > 0 ? g_unix_fd_list_get(fds, 0, nullptr) : -1;
    if (fd < 0) {
      refuse("the body from the page could not be read");
      return TRUE;
    }
    auto read = read_fd(fd, length);
    close(fd);
    if (!read) {
      refuse(read.error());
      return TRUE;
    }
    body = std::move(*read);
  }
  ++s->calls_by_helper;
  s->call_body(*w, field("t"), field("m"), field("n"), field("p"), std::move(body),
               [ticket](Delivery d) { ticket->answer(d); });
  return TRUE;
}

// ---- the channel scheme road ----

void Shell::Impl::serve_channel(WebKitURISchemeRequest* request) {
  Window* w = find(webkit_uri_scheme_request_get_web_view(request));
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* origin = headers ? soup_message_headers_get_one(headers, "Origin") : nullptr;
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  // A slide frame has an opaque origin ("null"); another site has its own: neither may call.
  if (!w || !origin || std::string_view(origin) != kPageOrigin || !method || std::strcmp(method, "POST") != 0) {
    refuse_request(request, "refused");
    return;
  }
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_ENCODED, nullptr);
  if (!parsed) {
    refuse_request(request, "refused");
    return;
  }
  const std::string path = g_uri_get_path(parsed) ? g_uri_get_path(parsed) : "";
  const std::string secret = query_param(g_uri_get_query(parsed), "k");
  const std::string kind = query_param(g_uri_get_query(parsed), "p");
  g_uri_unref(parsed);
  if (!same_secret(secret, w->secret) || !shows_our_page(*w)) {
    refuse_request(request, "refused");
    return;
  }

  std::string body;
  if (GInputStream* in = webkit_uri_scheme_request_get_http_body(request)) {
    char chunk[1 << 16];
    for (;;) {
      const gssize n = g_input_stream_read(in, chunk, sizeof chunk, nullptr, nullptr);
      if (n <= 0) break;
      body.append(chunk, static_cast<std::size_t>(n));
    }
    g_object_unref(in);
  }

  ++calls_by_scheme;
  std::shared_ptr<SchemeTicket> ticket(new SchemeTicket{WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request))});
  const auto done = [ticket](Delivery d) { ticket->answer(d); };
  std::vector<std::string> parts;
  for (std::size_t from = 1; from <= path.size();) {
    std::size_t slash = path.find('/', from);
    if (slash == std::string::npos) slash = path.size();
    parts.push_back(unescape(path.substr(from, slash - from)));
    from = slash + 1;
  }
  if (parts.size() == 2 && (parts[0] == "c" || parts[0] == "t"))
    call_body(*w, parts[0], {}, parts[1], kind, std::move(body), done);
  else if (parts.size() == 3 && parts[0] == "o")
    call_body(*w, "o", parts[1], parts[2], kind, std::move(body), done);
  else
    done({'e', "unknown call"});
}

void Shell::Impl::call_body(Window& w, const std::string& type, const std::string& module, const std::string& name,
                            const std::string& kind, std::string body, std::function<void(Delivery)> done) {
  if (type == "t") {
    auto kept = take(w, name);
    return done(kept ? std::move(*kept) : Delivery{'e', "that answer was already taken"});
  }
  if (type != "c" && type != "o") return done({'e', "unknown call"});
  if (kind == "jb") {
    auto unframed = unframe_arguments(body);
    if (!unframed) return done({'e', unframed.error()});
    body = std::move(*unframed);
  }
  auto answer = [done = std::move(done)](quor::app::Answer a) { done(shape(std::move(a))); };
  if (type == "c") {
    call_command(w, name, kind == "raw" ? quor::app::Payload::raw(std::move(body)) : quor::app::Payload::json_text(std::move(body)),
                 std::move(answer));
  } else {
    call_operation(w, module, name, body, std::move(answer));
  }
}

// ---- events ----

bool Shell::Impl::has_listener(std::string_view event, std::string_view target) const {
  for (const Listener& l : listeners)
    if (l.event == event && (l.target ? *l.target == target : l.window == target)) return true;
  return false;
}

void Shell::Impl::deliver(std::string_view event, std::string_view json_payload, std::optional<std::string_view> target) {
  for (auto& w : windows) {
    std::string ids;
    for (const Listener& l : listeners) {
      if (l.window != w->label || l.event != event) continue;
      if (target && !(l.target ? *l.target == *target : l.window == *target)) continue;
      if (!ids.empty()) ids += ',';
      ids += std::to_string(l.id);
    }
    if (ids.empty() || !w->view) continue;
    std::string js = "window.__quorShellDeliver && window.__quorShellDeliver(" + json_string(w->secret) + ",[" +
                     json_string(event) + ",[" + ids + "]," + std::string(json_payload) + "]);";
    webkit_web_view_evaluate_javascript(w->view, js.data(), static_cast<gssize>(js.size()), nullptr, nullptr, nullptr,
                                        nullptr, nullptr);
  }
}

}  // namespace quor::shell

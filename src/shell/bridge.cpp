// The two roads of a call from a page: the script message with its reply (small JSON) and the command
// channel's scheme (raw and large bodies, and the answers too large for a reply). Each road checks that the
// call carries the secret of the document the window shows, and that the document is one of our pages,
// then hands the call to the program's command handler or to the shell's own operations, and carries the
// answer back on the main thread. Events go the other way, into each listening window's page.
#include <libsoup/soup.h>

#include <cstring>

#include "barrier.h"
#include "framing.h"
#include "quor/base/warn.h"
#include "quor_protocol.h"
#include "shell_impl.h"

namespace quor::shell {

namespace {

namespace tag = protocol;

std::string js_prop(JSCValue* obj, std::string_view name) {
  const std::string key(name);
  if (!jsc_value_object_has_property(obj, key.c_str())) return {};
  JSCValue* v = jsc_value_object_get_property(obj, key.c_str());
  std::string out;
  if (jsc_value_is_string(v)) {
    char* s = jsc_value_to_string(v);
    out = s ? s : "";
    g_free(s);
  }
  g_object_unref(v);
  return out;
}

std::string query_param(const char* query, std::string_view key) {
  if (!query) return {};
  GHashTable* params = g_uri_parse_params(query, -1, "&", G_URI_PARAMS_NONE, nullptr);
  if (!params) return {};
  const char* v = static_cast<const char*>(g_hash_table_lookup(params, std::string(key).c_str()));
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

// The channel reads a call's body this much at a time, straight into place.
constexpr std::size_t kBodyChunk = 1 << 20;
// A kept answer's token carries this many random characters: a guess at another's fails.
constexpr std::size_t kTokenNonce = 16;
// A larger declared length is not believed enough to reserve room for it.
constexpr std::uint64_t kMaxReserve = std::uint64_t{1} << 31;

// Every object of a reply is released on the main thread, where the last share of it always ends. A call
// is answered exactly once: a ticket that goes without an answer (a fault, the shell going away) still
// tells the page.
struct MessageTicket {
  JSCContext* context;
  WebKitScriptMessageReply* reply;
  bool answered = false;
  ~MessageTicket() {
    barrier("answering a lost call", [&] { refuse("the shell lost the answer to this call"); });
    webkit_script_message_reply_unref(reply);
    g_object_unref(context);
  }
  void answer_text(std::string_view text) {
    if (answered) return;
    answered = true;
    const std::string s(text);
    JSCValue* v = jsc_value_new_string(context, s.c_str());
    webkit_script_message_reply_return_value(reply, v);
    g_object_unref(v);
  }
  void refuse(const std::string& why) {
    if (answered) return;
    answered = true;
    webkit_script_message_reply_return_error_message(reply, why.c_str());
  }
};

GError* permission_error(const std::string& why) {
  return g_error_new_literal(G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, why.c_str());
}

struct SchemeTicket {
  WebKitURISchemeRequest* request;
  bool answered = false;
  ~SchemeTicket() {
    barrier("answering a lost call", [&] { refuse("the shell lost the answer to this call"); });
    g_object_unref(request);
  }
  void refuse(const std::string& why) {
    if (answered) return;
    answered = true;
    GError* e = permission_error(why);
    webkit_uri_scheme_request_finish_error(request, e);
    g_error_free(e);
  }
  void answer(Delivery d) {
    if (answered) return;
    answered = true;
    // The kind rides in a header, so that the body goes out as it is, never copied behind a prefix.
    std::string* body = new std::string(std::move(d.body));
    GBytes* bytes = g_bytes_new_with_free_func(body->data(), body->size(),
                                               [](gpointer p) { delete static_cast<std::string*>(p); }, body);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
    webkit_uri_scheme_response_set_content_type(response, "application/octet-stream");
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    const std::string header(tag::channel::answer_header);
    soup_message_headers_append(headers, "Access-Control-Allow-Origin", std::string(kPageOrigin).c_str());
    soup_message_headers_append(headers, "Access-Control-Expose-Headers", header.c_str());
    soup_message_headers_append(headers, "Cache-Control", "no-store");
    soup_message_headers_append(headers, header.c_str(), std::string(d.kind).c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
  }
};

// What the page API's reply text begins with: the answer's kind tag, then its body.
std::string reply_text(std::string_view kind, std::string_view body) {
  std::string out(kind);
  out += body;
  return out;
}

}  // namespace

std::string Shell::Impl::page_script(std::string_view secret, std::string_view label) const {
  std::string s = "(function (SECRET, LABEL) {\n'use strict';\n";
  for (std::string_view piece : config.page_scripts) {
    s += piece;
    s += "\n;\n";
  }
  s += "})(" + json_string(secret) + ", " + json_string(label) + ");\n";
  return s;
}

Delivery shape(quor::app::Answer answer) {
  switch (answer.kind()) {
    case quor::app::Answer::Kind::kError: return {tag::answer::error, std::move(answer).take_body()};
    case quor::app::Answer::Kind::kRaw: return {tag::answer::raw, std::move(answer).take_body()};
    case quor::app::Answer::Kind::kJson: break;
  }
  // A long byte array the command held as bytes reaches the page as the Uint8Array it would have become,
  // sent as it is.
  if (answer.held_byte_count() >= kByteRunMin) return {tag::answer::raw, std::move(answer).take_bytes()};
  std::string json = std::move(answer).take_body();
  if (json.size() >= 2 * kByteRunMin)
    if (auto framed = frame_answer(json, new_secret().substr(0, tag::framing::nonce_length)))
      return {tag::answer::framed, std::move(*framed)};
  return {tag::answer::value, std::move(json)};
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
    // Every operation reads named arguments.
    if (!parsed->is_object()) {
      call.reply(quor::app::Answer::error("invalid arguments for " + call.module + "." + call.name +
                                          ": an object of named arguments is expected"));
      return;
    }
    call.args = std::move(*parsed);
  }
  run_operation(std::move(call));
}

// ---- the script message road ----

namespace {

void take_script_message(Shell::Impl* s, WebKitUserContentManager* content, JSCValue* message,
                         const std::shared_ptr<MessageTicket>& ticket) {
  Window* w = nullptr;
  for (auto& candidate : s->windows)
    if (candidate->content == content) w = candidate.get();
  if (!w || !jsc_value_is_object(message)) return ticket->refuse("refused");
  // A frame sees the message handler too, and a document the window showed before may still be calling:
  // without the secret of the document on show the call is not ours.
  if (!Shell::Impl::accepts(*w, js_prop(message, tag::message::secret)))
    return ticket->refuse("refused: the call does not come from this window's page");
  ++s->calls_by_message;
  std::weak_ptr<Shell::Impl> weak = s->weak_from_this();
  auto answer = [weak, ticket, serial = w->serial](quor::app::Answer a) {
    Delivery d = shape(std::move(a));
    if (d.kind == tag::answer::error || (d.kind == tag::answer::value && d.body.size() <= tag::framing::inline_answer))
      return ticket->answer_text(reply_text(d.kind, d.body));
    auto s = weak.lock();
    Window* w = s ? s->find_serial(serial) : nullptr;
    if (!w) return ticket->answer_text(reply_text(tag::answer::error, "the window is gone"));
    ticket->answer_text(reply_text(tag::answer::kept, w->kept.keep(std::move(d), new_secret().substr(0, kTokenNonce))));
  };
  const std::string type = js_prop(message, tag::message::call);
  const std::string name = js_prop(message, tag::message::name);
  if (type == tag::call::command) {
    s->call_command(*w, name, quor::app::Payload::json_text(js_prop(message, tag::message::args)), std::move(answer));
  } else if (type == tag::call::operation) {
    s->call_operation(*w, js_prop(message, tag::message::module), name, js_prop(message, tag::message::args),
                      std::move(answer));
  } else {
    answer(quor::app::Answer::error("unknown call"));
  }
}

}  // namespace

gboolean on_script_message(WebKitUserContentManager* content, JSCValue* message, WebKitScriptMessageReply* reply,
                           gpointer data) {
  std::shared_ptr<MessageTicket> ticket;
  return barrier("a call from the page", [&] {
    // Made in place: a moved-from copy would release the engine objects a second time.
    ticket.reset(new MessageTicket{JSC_CONTEXT(g_object_ref(jsc_value_get_context(message))),
                                   webkit_script_message_reply_ref(reply)});
    take_script_message(static_cast<Shell::Impl*>(data), content, message, ticket);
    return TRUE;
  }, [&](const std::string& why) {
    if (ticket) ticket->answer_text(reply_text(tag::answer::error, why));
    else webkit_script_message_reply_return_error_message(reply, why.c_str());
    return TRUE;
  });
}

// ---- the channel scheme road ----

std::string read_body(WebKitURISchemeRequest* request, SoupMessageHeaders* headers) {
  std::string body;
  GInputStream* in = webkit_uri_scheme_request_get_http_body(request);
  if (!in) return body;
  const goffset declared = headers ? soup_message_headers_get_content_length(headers) : 0;
  if (declared > 0 && static_cast<std::uint64_t>(declared) <= kMaxReserve) body.reserve(static_cast<std::size_t>(declared));
  std::size_t size = 0;
  for (;;) {
    body.resize(size + kBodyChunk);
    const gssize n = g_input_stream_read(in, body.data() + size, kBodyChunk, nullptr, nullptr);
    if (n <= 0) break;
    size += static_cast<std::size_t>(n);
  }
  body.resize(size);
  g_object_unref(in);
  return body;
}

void Shell::Impl::serve_channel(WebKitURISchemeRequest* request) {
  std::shared_ptr<SchemeTicket> ticket;
  barrier("a call on the command channel", [&] {
    ticket.reset(new SchemeTicket{WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request))});
    Window* w = find(webkit_uri_scheme_request_get_web_view(request));
    SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
    const char* origin = headers ? soup_message_headers_get_one(headers, "Origin") : nullptr;
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    // A slide frame has an opaque origin ("null"); another site has its own: neither may call.
    if (!w || !origin || std::string_view(origin) != kPageOrigin || !method || std::strcmp(method, "POST") != 0)
      return ticket->refuse("refused");
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_ENCODED, nullptr);
    if (!parsed) return ticket->refuse("refused");
    const std::string path = g_uri_get_path(parsed) ? g_uri_get_path(parsed) : "";
    const std::string secret = query_param(g_uri_get_query(parsed), tag::channel::secret);
    const std::string kind = query_param(g_uri_get_query(parsed), tag::channel::body);
    g_uri_unref(parsed);
    if (!accepts(*w, secret)) return ticket->refuse("refused");

    std::string body = read_body(request, headers);
    ++calls_by_scheme;
    const auto done = [ticket](Delivery d) { ticket->answer(std::move(d)); };
    std::vector<std::string> parts;
    for (std::size_t from = 1; from <= path.size();) {
      std::size_t slash = path.find('/', from);
      if (slash == std::string::npos) slash = path.size();
      parts.push_back(unescape(path.substr(from, slash - from)));
      from = slash + 1;
    }
    if (parts.size() == 2 && (parts[0] == tag::call::command || parts[0] == tag::call::take))
      call_body(*w, parts[0], {}, parts[1], kind, std::move(body), done);
    else if (parts.size() == 3 && parts[0] == tag::call::operation)
      call_body(*w, tag::call::operation, parts[1], parts[2], kind, std::move(body), done);
    else
      done({tag::answer::error, "unknown call"});
  }, [&](const std::string& why) {
    if (ticket) {
      ticket->answer({tag::answer::error, why});
    } else {
      GError* e = permission_error(why);
      webkit_uri_scheme_request_finish_error(request, e);
      g_error_free(e);
    }
  });
}

void Shell::Impl::call_body(Window& w, std::string_view type, const std::string& module, const std::string& name,
                            std::string_view kind, std::string body, std::function<void(Delivery)> done) {
  if (type == tag::call::take) {
    auto kept = w.kept.take(name);
    return done(kept ? std::move(*kept) : Delivery{tag::answer::error, "that answer was already taken"});
  }
  if (type != tag::call::command && type != tag::call::operation) return done({tag::answer::error, "unknown call"});
  auto answer = [done = std::move(done)](quor::app::Answer a) { done(shape(std::move(a))); };
  // A command's byte arguments go to it as the bytes that came, never written out as JSON and read back;
  // only placeholders nested inside a value are written back into the text.
  if (kind == tag::body::framed && type == tag::call::command) {
    auto split = split_framed(body);
    if (!split) return answer(quor::app::Answer::error(split.error()));
    auto payload = quor::app::Payload::with_runs(std::move(split->text), std::move(split->runs),
                                                 std::move(split->placeholder));
    if (payload.runs_placed()) {
      std::string().swap(body);
      return call_command(w, name, std::move(payload), std::move(answer));
    }
  }
  if (kind == tag::body::framed) {
    auto unframed = unframe_arguments(body);
    if (!unframed) return answer(quor::app::Answer::error(unframed.error()));
    body = std::move(*unframed);
  }
  if (type == tag::call::command) {
    call_command(w, name,
                 kind == tag::body::raw ? quor::app::Payload::raw(std::move(body)) : quor::app::Payload::json_text(std::move(body)),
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
    // Only into a document of ours: the delivery names the document's secret, which no other may see.
    if (!w->view || !shows_our_page(*w)) continue;
    std::string ids;
    for (const Listener& l : listeners) {
      if (l.window != w->label || l.event != event) continue;
      if (target && !(l.target ? *l.target == *target : l.window == *target)) continue;
      if (!ids.empty()) ids += ',';
      ids += std::to_string(l.id);
    }
    if (ids.empty()) continue;
    std::string js = "window.__quorShellDeliver && window.__quorShellDeliver(" + json_string(w->secret) + ",[" +
                     json_string(event) + ",[" + ids + "]," + std::string(json_payload) + "]);";
    webkit_web_view_evaluate_javascript(w->view, js.data(), static_cast<gssize>(js.size()), nullptr, nullptr, nullptr,
                                        nullptr, nullptr);
  }
}

}  // namespace quor::shell

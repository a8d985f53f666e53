// The loopback media server: a track the page plays reaches its media element by HTTP on 127.0.0.1, which
// the engine's player streams (asking for ranges as it plays) and starts at once; from the program's own
// schemes it would take the whole track as a Blob first. The server listens only once a page asks for a
// stream, serves only GET and HEAD of bodies a document of ours asked for, each under a token of 256
// random bits that dies with the document, and answers nothing to a request that names another host.
#include <libsoup/soup.h>

#include <cstring>
#include <memory>

#include "barrier.h"
#include "media_range.h"
#include "op_args.h"
#include "shell_impl.h"

namespace quor::shell {

namespace {

constexpr std::string_view kMediaPath = "/media/";

void plain(SoupServerMessage* msg, guint status, const char* text) {
  soup_server_message_set_status(msg, status, nullptr);
  soup_server_message_set_response(msg, "text/plain; charset=utf-8", SOUP_MEMORY_COPY, text, std::strlen(text));
}

void serve_media(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*, gpointer data) {
  auto* s = static_cast<Shell::Impl*>(data);
  barrier("a media request", [&] {
    const char* method = soup_server_message_get_method(msg);
    if (method != SOUP_METHOD_GET && method != SOUP_METHOD_HEAD) return plain(msg, SOUP_STATUS_METHOD_NOT_ALLOWED, "GET only");
    // Only a request made to this address: a page elsewhere that had its own name resolved here is not ours.
    SoupMessageHeaders* in = soup_server_message_get_request_headers(msg);
    const char* host = soup_message_headers_get_one(in, "Host");
    if (!host || std::string_view(host) != "127.0.0.1:" + std::to_string(s->media_port))
      return plain(msg, SOUP_STATUS_FORBIDDEN, "refused");
    const std::string_view p = path ? path : "";
    const Streams::Entry* e = p.starts_with(kMediaPath) ? s->streams.find(p.substr(kMediaPath.size())) : nullptr;
    if (!e) return plain(msg, SOUP_STATUS_NOT_FOUND, "Not found");
    SoupMessageHeaders* out = soup_server_message_get_response_headers(msg);
    soup_message_headers_replace(out, "Cache-Control", "no-store");
    soup_message_headers_replace(out, "X-Content-Type-Options", "nosniff");
    soup_message_headers_replace(out, "Content-Security-Policy", "default-src 'none'");
    soup_message_headers_replace(out, "Accept-Ranges", "bytes");
    soup_message_headers_set_content_type(out, e->type.c_str(), nullptr);
    // The body is shared with the store, not copied: a release while it is being written keeps it alive.
    auto* keep = new std::shared_ptr<const std::string>(e->bytes);
    GBytes* bytes = g_bytes_new_with_free_func((*keep)->data(), (*keep)->size(),
                                               [](gpointer k) { delete static_cast<std::shared_ptr<const std::string>*>(k); }, keep);
    // The range is answered here, never by the server's own handling, which gives each range named its own
    // copy of the body (2,000 times "0-" made a 24 kB track 24 MB).
    const char* asked = soup_message_headers_get_one(in, "Range");
    const RangeAnswer range = asked ? answer_range(asked, g_bytes_get_size(bytes)) : RangeAnswer{};
    soup_message_headers_remove(in, "Range");
    const auto total = static_cast<goffset>(g_bytes_get_size(bytes));
    if (range.kind == RangeAnswer::Kind::kUnsatisfiable) {
      g_bytes_unref(bytes);
      soup_message_headers_replace(out, "Content-Range", ("bytes */" + std::to_string(total)).c_str());
      return plain(msg, SOUP_STATUS_REQUESTED_RANGE_NOT_SATISFIABLE, "no such range");
    }
    if (range.kind == RangeAnswer::Kind::kPart) {
      GBytes* part = g_bytes_new_from_bytes(bytes, range.first, range.last - range.first + 1);
      g_bytes_unref(bytes);
      bytes = part;
      soup_message_headers_set_content_range(out, static_cast<goffset>(range.first), static_cast<goffset>(range.last), total);
      soup_server_message_set_status(msg, SOUP_STATUS_PARTIAL_CONTENT, nullptr);
    } else {
      soup_server_message_set_status(msg, SOUP_STATUS_OK, nullptr);
    }
    soup_message_body_append_bytes(soup_server_message_get_response_body(msg), bytes);
    g_bytes_unref(bytes);
  }, [&](const std::string&) { plain(msg, SOUP_STATUS_INTERNAL_SERVER_ERROR, "failed"); });
}

}  // namespace

quor::Result<guint> Shell::Impl::media_listen() {
  if (media_server) return media_port;
  SoupServer* server = soup_server_new("server-header", "Quorvine", nullptr);
  GError* e = nullptr;
  if (!soup_server_listen_local(server, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &e)) {
    std::string why = e ? e->message : "unknown error";
    if (e) g_error_free(e);
    g_object_unref(server);
    return quor::err("the media server could not listen: " + why);
  }
  guint port = 0;
  GSList* uris = soup_server_get_uris(server);
  if (uris) port = static_cast<guint>(g_uri_get_port(static_cast<GUri*>(uris->data)));
  g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
  if (port == 0) {
    g_object_unref(server);
    return quor::err("the media server has no port");
  }
  soup_server_add_handler(server, kMediaPath.data(), serve_media, this, nullptr);
  media_server = server;
  media_port = port;
  return port;
}

void Shell::Impl::media_stop() {
  if (!media_server) return;
  soup_server_disconnect(media_server);
  g_object_unref(media_server);
  media_server = nullptr;
}

void Shell::Impl::media_op(OpCall call) {
  OpArgs a(call.args, call.module + "." + call.name);
  Window& w = *call.caller;
  if (call.name == "release") {
    const std::string url = a.text("url").value_or("");
    if (!a.ok()) return call.reply(quor::app::Answer::error(a.error()));
    const std::size_t at = url.rfind('/');
    streams.release(w.serial, w.secret, at == std::string::npos ? std::string_view() : std::string_view(url).substr(at + 1));
    return call.reply(quor::app::Answer::null());
  }
  if (call.name != "stream") return call.reply(quor::app::Answer::error("media." + call.name + " is not available in this shell"));
  const std::string command = a.text("command").value_or("");
  const std::string type = a.text("type").value_or("");
  if (!a.ok()) return call.reply(quor::app::Answer::error(a.error()));
  if (command.empty()) return call.reply(quor::app::Answer::error("media.stream: name the command whose bytes to play"));
  if (!streamable_type(type)) return call.reply(quor::app::Answer::error("media.stream: \"" + type + "\" is not an audio or video type"));
  auto port = media_listen();
  if (!port) return call.reply(quor::app::Answer::error(port.error()));
  std::weak_ptr<Impl> weak = weak_from_this();
  const std::uint64_t serial = w.serial;
  const std::string document = w.secret;
  auto reply = std::move(call.reply);
  call_command(w, command, quor::app::Payload::json_text("{}"),
               [weak, serial, document, type, reply = std::move(reply)](quor::app::Answer answer) {
    if (answer.is_error()) return reply(std::move(answer));
    std::string bytes;
    if (answer.holds_bytes()) bytes = std::move(answer).take_bytes();
    else if (answer.kind() == quor::app::Answer::Kind::kRaw) bytes = std::move(answer).take_body();
    else return reply(quor::app::Answer::error("media.stream: the command answered no bytes"));
    auto s = weak.lock();
    Window* now = s ? s->find_serial(serial) : nullptr;
    // The document that asked has gone: nobody is left to play or release it.
    if (!now || !accepts(*now, document)) return reply(quor::app::Answer::error("the window is gone"));
    const std::string token = s->streams.add(serial, document, type, std::move(bytes), new_secret() + new_secret());
    reply(quor::app::Answer::json(json_string("http://127.0.0.1:" + std::to_string(s->media_port) + std::string(kMediaPath) + token)));
  });
}

}  // namespace quor::shell

// The page scheme: each embedded file expanded when a page asks for it, HTML under the content security
// policy.
#include <libsoup/soup.h>

#include <cstring>

#include "barrier.h"
#include "shell_impl.h"

namespace quor::shell {

namespace {

struct PageAnswer {
  int status = 200;
  std::string content_type;
  bool html = false;
  std::string body;
};

PageAnswer answer_for(const quor::config::Configuration& config, std::string_view raw_path) {
  char* decoded = g_uri_unescape_string(std::string(raw_path).c_str(), nullptr);
  const std::string path = decoded ? decoded : "";
  g_free(decoded);
  const quor::config::EmbeddedFile* f = config.files.find(path);
  if (!f) return {404, "text/plain; charset=utf-8", false, "Not found: " + path};
  auto body = config.files.expand(*f);
  if (!body) return {500, "text/plain; charset=utf-8", false, body.error()};
  return {200, std::string(f->mime), f->is_html(), std::move(*body)};
}

constexpr std::string_view kSlideDocPath = "/slide-doc";

// One parameter of a request's query, or none.
std::optional<std::string> query_value(WebKitURISchemeRequest* request, const char* key) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const char* mark = uri ? std::strchr(uri, '?') : nullptr;
  if (!mark) return std::nullopt;
  GHashTable* params = g_uri_parse_params(mark + 1, -1, "&", G_URI_PARAMS_NONE, nullptr);
  if (!params) return std::nullopt;
  const char* v = static_cast<const char*>(g_hash_table_lookup(params, key));
  std::optional<std::string> out;
  if (v) out = v;
  g_hash_table_unref(params);
  return out;
}

// The deck slide a handed-over document shows: a decimal index, or none.
std::optional<std::uint64_t> slide_of(const std::optional<std::string>& text) {
  if (!text || text->empty() || text->size() > 9) return std::nullopt;
  std::uint64_t n = 0;
  for (char c : *text) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return n;
}

void finish(WebKitURISchemeRequest* request, int status, const char* content_type, std::string text,
            const char* policy) {
  auto* body = new std::string(std::move(text));
  GBytes* bytes =
      g_bytes_new_with_free_func(body->data(), body->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
  webkit_uri_scheme_response_set_content_type(response, content_type);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", content_type);
  if (policy) soup_message_headers_append(headers, "Content-Security-Policy", policy);
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

}  // namespace

// A slide frame's document comes from here, with its policy in the response: where a slide's own text
// puts a comment end or a head tag then changes nothing about what it may reach. Only our own page may
// hand documents over (a slide frame's origin is opaque, its policy lets it fetch nothing, and any other
// site has its own origin).
bool Shell::Impl::serve_slide_doc(WebKitURISchemeRequest* request, std::string_view path) {
  if (path.substr(0, kSlideDocPath.size()) != kSlideDocPath) return false;
  const std::string_view rest = path.substr(kSlideDocPath.size());
  // Only the address itself and the documents under it: "/slide-doc.js" is a file of the page.
  if (!rest.empty() && rest[0] != '/') return false;
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  const bool post = method && std::string_view(method) == "POST";
  if (rest.empty() && post) {
    SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
    const char* origin = headers ? soup_message_headers_get_one(headers, "Origin") : nullptr;
    // The page's own same-origin POST carries no Origin here; any other document's would name its own.
    Window* w = find(webkit_uri_scheme_request_get_web_view(request));
    if (!w || !shows_our_page(*w) || (origin && std::string_view(origin) != kPageOrigin)) {
      finish(request, 403, "text/plain; charset=utf-8", "refused", nullptr);
      return true;
    }
    const std::string body = read_body(request, headers);
    // The documents the page will not ask for again (one its frame showed before, one prepared and not
    // shown), separated by commas; and those whose frames have loaded.
    if (auto drop = query_value(request, "drop")) slide_docs.drop_list(*drop);
    if (auto loaded = query_value(request, "loaded")) slide_docs.loaded_list(*loaded);
    if (query_value(request, "export")) drawing_for_export(*w);
    // A report alone hands nothing over.
    if (body.empty()) {
      finish(request, 200, "text/plain; charset=utf-8", "", nullptr);
      return true;
    }
    auto id = slide_docs.put(new_secret(), body, w->serial, slide_of(query_value(request, "slide")));
    if (!id) finish(request, 400, "text/plain; charset=utf-8", id.error(), nullptr);
    else finish(request, 200, "text/plain; charset=utf-8", *id, nullptr);
    return true;
  }
  const std::string id = rest.size() > 1 && rest[0] == '/' && !post ? std::string(rest.substr(1)) : std::string();
  const SlideDocs::Doc* doc = id.empty() ? nullptr : slide_docs.find(id);
  if (!doc) {
    finish(request, 404, "text/plain; charset=utf-8", "Not found", nullptr);
    return true;
  }
  // A slide shown in a render view is a document of its own, not a frame: the policy's sandbox takes its
  // origin away there (no storage, no cookies of the page's origin), as the frames' sandbox does for them.
  if (render_view_of(webkit_uri_scheme_request_get_web_view(request))) {
    const std::string sandboxed = doc->policy + "; sandbox allow-scripts";
    finish(request, 200, "text/html; charset=utf-8", doc->html, sandboxed.c_str());
    return true;
  }
  slide_docs.served(id);
  finish(request, 200, "text/html; charset=utf-8", doc->html, doc->policy.c_str());
  return true;
}

void Shell::Impl::serve_page(WebKitURISchemeRequest* request) {
  bool finished = false;
  barrier("serving a page", [&] {
    const char* path = webkit_uri_scheme_request_get_path(request);
    if (serve_slide_doc(request, path ? path : "")) {
      finished = true;
      return;
    }
    PageAnswer a = answer_for(config, path ? path : "");
    auto* body = new std::string(std::move(a.body));
    GBytes* bytes =
        g_bytes_new_with_free_func(body->data(), body->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, body);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(a.status), nullptr);
    webkit_uri_scheme_response_set_content_type(response, a.content_type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", a.content_type.c_str());
    if (a.html)
      soup_message_headers_append(headers, "Content-Security-Policy",
                                  std::string(config.content_security_policy).c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);
    finished = true;
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
  }, [&](const std::string& why) {
    if (finished) return;
    GError* e = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, why.c_str());
    webkit_uri_scheme_request_finish_error(request, e);
    g_error_free(e);
  });
}

namespace testing_detail {

// The same answer as a page gets, without a web view in between.
void serve_for_test(const quor::config::Configuration& config, std::string_view path, int& status,
                    std::string& content_type, std::string& policy, std::string& body) {
  PageAnswer a = answer_for(config, path);
  status = a.status;
  content_type = a.content_type;
  policy = a.html ? std::string(config.content_security_policy) : std::string();
  body = std::move(a.body);
}

}  // namespace testing_detail

}  // namespace quor::shell

// The web-process helper: loaded by the engine into each page's process, it gives the top frame of our
// own pages one function, __quorBulk, that moves a large call body to the shell and its answer back
// through a memory file instead of through a copied message, and the page API takes it for itself at once.
// It decides nothing: the shell checks the window's secret on every call, as on the other roads.
#include <gio/gunixfdlist.h>
#include <sys/mman.h>
#include <unistd.h>
#include <webkit2/webkit-web-extension.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string page_origin;

// Bodies this small ride inside the message; larger ones in a memory file.
constexpr gsize kInlineBody = 16 * 1024;

struct Pending {
  JSCValue* resolve;
  JSCValue* reject;
  JSCContext* context;
  ~Pending() {
    g_object_unref(resolve);
    g_object_unref(reject);
    g_object_unref(context);
  }
};

void fail(Pending* p, const char* message) {
  JSCValue* m = jsc_value_new_string(p->context, message);
  JSCValue* r = jsc_value_function_call(p->reject, JSC_TYPE_VALUE, m, G_TYPE_NONE);
  if (r) g_object_unref(r);
  g_object_unref(m);
}

struct Part {
  const char* data;
  gsize size;
};

bool write_all(int fd, const Part& p) {
  gsize put = 0;
  while (put < p.size) {
    const ssize_t n = write(fd, p.data + put, p.size - put);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    put += static_cast<gsize>(n);
  }
  return true;
}

int memory_file(const std::vector<Part>& parts) {
  const int fd = memfd_create("quorvine-call", MFD_CLOEXEC);
  if (fd < 0) return -1;
  for (const Part& p : parts) {
    if (!write_all(fd, p)) {
      close(fd);
      return -1;
    }
  }
  return fd;
}

// The body's bytes in place: one typed array, or an array of them to be sent one after the other.
// The values stay referenced by `keep` while their memory is read.
bool body_parts(JSCValue* body, std::vector<Part>& parts, std::vector<JSCValue*>& keep) {
  const auto add = [&](JSCValue* v) {
    if (!jsc_value_is_typed_array(v)) return false;
    gsize size = 0;
    const void* data = jsc_value_typed_array_get_data(v, &size);
    parts.push_back({static_cast<const char*>(data), size});
    return true;
  };
  if (jsc_value_is_typed_array(body)) return add(body);
  if (!jsc_value_is_array(body)) return false;
  JSCValue* length = jsc_value_object_get_property(body, "length");
  const int n = jsc_value_to_int32(length);
  g_object_unref(length);
  for (int i = 0; i < n; ++i) {
    JSCValue* v = jsc_value_object_get_property_at_index(body, static_cast<guint>(i));
    keep.push_back(v);
    if (!add(v)) return false;
  }
  return true;
}

void on_answer(GObject* source, GAsyncResult* result, gpointer data) {
  auto* p = static_cast<Pending*>(data);
  GError* e = nullptr;
  WebKitUserMessage* reply = webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(source), result, &e);
  if (!reply) {
    fail(p, e ? e->message : "the shell did not answer");
    g_clear_error(&e);
    delete p;
    return;
  }
  GVariant* params = webkit_user_message_get_parameters(reply);
  if (!params || !g_variant_is_of_type(params, G_VARIANT_TYPE("(sayt)"))) {
    fail(p, "the shell's answer could not be read");
    g_object_unref(reply);
    delete p;
    return;
  }
  const char* kind = nullptr;
  GVariant* inline_body = nullptr;
  guint64 length = 0;
  g_variant_get(params, "(&s@ayt)", &kind, &inline_body, &length);
  gsize inline_size = 0;
  const void* inline_data = g_variant_get_fixed_array(inline_body, &inline_size, 1);
  // The engine refuses array buffers over outside memory, so the bytes are copied into its own.
  const gsize size = length ? length : inline_size;
  JSCValue* bytes = jsc_value_new_typed_array(p->context, JSC_TYPED_ARRAY_UINT8, size);
  gsize room = 0;
  auto* dst = static_cast<char*>(jsc_value_typed_array_get_data(bytes, &room));
  bool ok = room >= size;
  if (ok && length) {
    GUnixFDList* fds = webkit_user_message_get_fd_list(reply);
    const int fd = fds && g_unix_fd_list_get_length(fds) > 0 ? g_unix_fd_list_get(fds, 0, nullptr) : -1;
    gsize got = 0;
    while (fd >= 0 && got < length) {
      const ssize_t n = pread(fd, dst + got, length - got, static_cast<off_t>(got));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<gsize>(n);
    }
    if (fd >= 0) close(fd);
    ok = got == length;
  } else if (ok && inline_size) {
    std::memcpy(dst, inline_data, inline_size);
  }
  g_variant_unref(inline_body);
  if (!ok) {
    fail(p, "the shell's answer could not be read");
  } else {
    JSCValue* k = jsc_value_new_string(p->context, kind);
    JSCValue* r = jsc_value_function_call(p->resolve, JSC_TYPE_VALUE, k, JSC_TYPE_VALUE, bytes, G_TYPE_NONE);
    if (r) g_object_unref(r);
    g_object_unref(k);
  }
  g_object_unref(bytes);
  g_object_unref(reply);
  delete p;
}

// __quorBulk(head, body, resolve, reject): head is the call's JSON text, body a Uint8Array.
void bulk(GPtrArray* args, gpointer page) {
  if (args->len < 4) return;
  auto* head = static_cast<JSCValue*>(args->pdata[0]);
  auto* body = static_cast<JSCValue*>(args->pdata[1]);
  auto* resolve = static_cast<JSCValue*>(args->pdata[2]);
  auto* reject = static_cast<JSCValue*>(args->pdata[3]);
  if (!jsc_value_is_function(resolve) || !jsc_value_is_function(reject)) return;
  auto* p = new Pending{JSC_VALUE(g_object_ref(resolve)), JSC_VALUE(g_object_ref(reject)),
                        JSC_CONTEXT(g_object_ref(jsc_value_get_context(resolve)))};
  std::vector<Part> parts;
  std::vector<JSCValue*> keep;
  const bool readable = body_parts(body, parts, keep);
  gsize size = 0;
  for (const Part& part : parts) size += part.size;
  int fd = -1;
  std::string small;
  if (readable && size > kInlineBody) {
    fd = memory_file(parts);
  } else if (readable) {
    for (const Part& part : parts) small.append(part.data, part.size);
  }
  for (JSCValue* v : keep) g_object_unref(v);
  if (!readable || (size > kInlineBody && fd < 0)) {
    fail(p, readable ? "the call's body could not be handed to the shell" : "the call's body is not bytes");
    delete p;
    return;
  }
  char* head_text = jsc_value_to_string(head);
  GUnixFDList* fds = nullptr;
  GVariant* inline_body = nullptr;
  guint64 length = 0;
  if (fd >= 0) {
    fds = g_unix_fd_list_new_from_array(&fd, 1);
    length = size;
    inline_body = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, nullptr, 0, 1);
  } else {
    inline_body = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, small.data(), small.size(), 1);
  }
  GVariant* params = g_variant_new("(s@ayt)", head_text ? head_text : "", inline_body, length);
  g_free(head_text);
  WebKitUserMessage* message = fds ? webkit_user_message_new_with_fd_list("quor.call", params, fds)
                                   : webkit_user_message_new("quor.call", params);
  if (fds) g_object_unref(fds);
  webkit_web_page_send_message_to_view(WEBKIT_WEB_PAGE(page), message, nullptr, on_answer, p);
}

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
  // Slide frames and other subframes never get it, nor a top frame showing anything but our pages.
  if (!webkit_frame_is_main_frame(frame)) return;
  const char* uri = webkit_frame_get_uri(frame);
  const std::string own = page_origin + "/";
  if (!uri || std::strncmp(uri, own.c_str(), own.size()) != 0) return;
  JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
  JSCValue* fn = jsc_value_new_function_variadic(context, "__quorBulk", G_CALLBACK(bulk), page, nullptr, G_TYPE_NONE);
  jsc_context_set_value(context, "__quorBulk", fn);
  g_object_unref(fn);
  g_object_unref(context);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(WebKitWebExtension*,
                                                                               const GVariant* data) {
  if (data && g_variant_is_of_type(const_cast<GVariant*>(data), G_VARIANT_TYPE_STRING))
    page_origin = g_variant_get_string(const_cast<GVariant*>(data), nullptr);
  if (page_origin.empty()) return;
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(on_window_object_cleared),
                   nullptr);
}

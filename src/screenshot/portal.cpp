// One Screenshot request to the XDG desktop portal over GIO's D-Bus client, on a connection and a main
// context of its own so that the exchange is waited for on the calling thread alone.
#include <gio/gio.h>

#include <memory>

#include "quor/base/random.h"
#include "quor/screenshot/screenshot.h"

namespace quor::screenshot {

namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kScreenshotInterface = "org.freedesktop.portal.Screenshot";
constexpr const char* kRequestInterface = "org.freedesktop.portal.Request";
constexpr const char* kRequestRoot = "/org/freedesktop/portal/desktop/request/";
// A bus call that hangs (a portal stuck before it answers the call itself) is not waited for long.
constexpr int kCallTimeoutMs = 30000;
constexpr std::size_t kTokenLength = 16;

template <class T, void (*Free)(T*)>
struct Freer {
  void operator()(T* p) const {
    if (p) Free(p);
  }
};
using ErrorPtr = std::unique_ptr<GError, Freer<GError, g_error_free>>;
void unref_object(GObject* o) { g_object_unref(o); }
void unref_variant(GVariant* v) { g_variant_unref(v); }
using VariantPtr = std::unique_ptr<GVariant, Freer<GVariant, unref_variant>>;

std::string error_text(GError* e) { return e && e->message ? e->message : "unknown error"; }

// What the signal handlers fill in while the context turns.
struct Exchange {
  bool done = false;
  std::optional<std::string> uri;
  std::optional<PortalFailure> failure;
};

void on_response(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* params,
                 gpointer data) {
  auto* x = static_cast<Exchange*>(data);
  if (x->done) return;
  x->done = true;
  if (!g_variant_is_of_type(params, G_VARIANT_TYPE("(ua{sv})"))) {
    x->failure = PortalFailure{PortalFailure::Stage::kResponse, "the answer is not a portal response"};
    return;
  }
  guint32 code = 0;
  GVariant* results = nullptr;
  g_variant_get(params, "(u@a{sv})", &code, &results);
  VariantPtr keep(results);
  if (code != 0) return;  // cancelled, or the dialog ended another way
  const gchar* uri = nullptr;
  if (!g_variant_lookup(results, "uri", "&s", &uri) || !uri) {
    x->failure = PortalFailure{PortalFailure::Stage::kResponse, "the answer holds no picture address"};
    return;
  }
  x->uri = uri;
}

void on_owner_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* params,
                      gpointer data) {
  auto* x = static_cast<Exchange*>(data);
  const gchar *name = nullptr, *old_owner = nullptr, *new_owner = nullptr;
  g_variant_get(params, "(&s&s&s)", &name, &old_owner, &new_owner);
  if (x->done) return;
  x->done = true;
  x->failure = PortalFailure{PortalFailure::Stage::kResponse, "the portal left the session bus"};
}

void on_closed(GDBusConnection*, gboolean, GError* error, gpointer data) {
  auto* x = static_cast<Exchange*>(data);
  if (x->done) return;
  x->done = true;
  x->failure = PortalFailure{PortalFailure::Stage::kResponse, "the session bus connection was lost" +
                                                                  (error ? ": " + error_text(error) : std::string())};
}

gboolean on_timeout(gpointer data) {
  auto* x = static_cast<Exchange*>(data);
  if (!x->done) {
    x->done = true;
    x->failure = PortalFailure{PortalFailure::Stage::kResponse, "the desktop's dialog gave no answer"};
  }
  return G_SOURCE_REMOVE;
}

// The request path the portal derives from a caller's unique name and the token: ":1.42" → "1_42".
std::string request_path(const std::string& unique_name, const std::string& token) {
  std::string sender = unique_name.empty() || unique_name[0] != ':' ? unique_name : unique_name.substr(1);
  for (char& c : sender)
    if (c == '.') c = '_';
  return kRequestRoot + sender + "/" + token;
}

}  // namespace

std::variant<PortalAnswer, PortalFailure> ask_portal(std::chrono::milliseconds wait_for_person) {
  const auto request_failed = [](std::string text) -> std::variant<PortalAnswer, PortalFailure> {
    return PortalFailure{PortalFailure::Stage::kRequest, std::move(text)};
  };
  GMainContext* context = g_main_context_new();
  g_main_context_push_thread_default(context);
  struct Pop {
    GMainContext* c;
    ~Pop() {
      g_main_context_pop_thread_default(c);
      g_main_context_unref(c);
    }
  } pop{context};

  // A connection of our own: its signals are dispatched in this context, and nothing else shares it.
  GError* raw = nullptr;
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &raw);
  ErrorPtr e(raw);
  if (!address) return request_failed("no session bus: " + error_text(e.get()));
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
      address, GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &raw);
  g_free(address);
  e.reset(raw);
  if (!bus) return request_failed("no session bus: " + error_text(e.get()));
  std::unique_ptr<GObject, Freer<GObject, unref_object>> keep_bus(G_OBJECT(bus));
  g_dbus_connection_set_exit_on_close(bus, FALSE);

  // The portal's own unique name: only a message from that connection is its answer. A well-known name
  // names nobody in a signal's sender field, and any program could send one "from" a path it chose.
  raw = nullptr;
  GVariant* owner_reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                      "org.freedesktop.DBus", "GetNameOwner", g_variant_new("(s)", kPortalName),
                                                      G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &raw);
  e.reset(raw);
  if (!owner_reply) return request_failed(error_text(e.get()));
  const gchar* owner_raw = nullptr;
  g_variant_get(owner_reply, "(&s)", &owner_raw);
  const std::string owner = owner_raw ? owner_raw : "";
  g_variant_unref(owner_reply);

  const char* unique = g_dbus_connection_get_unique_name(bus);
  const std::string token = "quorvine_" + quor::random_name(kTokenLength);
  const std::string path = request_path(unique ? unique : "", token);

  Exchange x;
  // Subscribed before the call, as the portal asks: the answer may come before the call returns.
  std::vector<guint> subscriptions;
  subscriptions.push_back(g_dbus_connection_signal_subscribe(bus, owner.c_str(), kRequestInterface, "Response", path.c_str(),
                                                             nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                                                             on_response, &x, nullptr));
  subscriptions.push_back(g_dbus_connection_signal_subscribe(bus, "org.freedesktop.DBus", "org.freedesktop.DBus",
                                                             "NameOwnerChanged", "/org/freedesktop/DBus", kPortalName,
                                                             G_DBUS_SIGNAL_FLAGS_NONE, on_owner_changed, &x, nullptr));
  const gulong closed = g_signal_connect(bus, "closed", G_CALLBACK(on_closed), &x);
  struct Unsubscribe {
    GDBusConnection* bus;
    std::vector<guint>& ids;
    gulong closed;
    ~Unsubscribe() {
      for (guint id : ids) g_dbus_connection_signal_unsubscribe(bus, id);
      g_signal_handler_disconnect(bus, closed);
    }
  } unsubscribe{bus, subscriptions, closed};

  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
  g_variant_builder_add(&options, "{sv}", "interactive", g_variant_new_boolean(TRUE));
  raw = nullptr;
  GVariant* handle_reply = g_dbus_connection_call_sync(bus, owner.c_str(), kPortalPath, kScreenshotInterface, "Screenshot",
                                                       g_variant_new("(sa{sv})", "", &options), G_VARIANT_TYPE("(o)"),
                                                       G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &raw);
  e.reset(raw);
  if (!handle_reply) return request_failed(error_text(e.get()));
  const gchar* handle = nullptr;
  g_variant_get(handle_reply, "(&o)", &handle);
  // A portal older than the token rule answers on a path of its own choosing: still only from itself.
  if (handle && path != handle)
    subscriptions.push_back(g_dbus_connection_signal_subscribe(bus, owner.c_str(), kRequestInterface, "Response", handle,
                                                               nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_response, &x, nullptr));
  g_variant_unref(handle_reply);

  GSource* timer = g_timeout_source_new(static_cast<guint>(wait_for_person.count()));
  g_source_set_callback(timer, on_timeout, &x, nullptr);
  g_source_attach(timer, context);
  while (!x.done) g_main_context_iteration(context, TRUE);
  g_source_destroy(timer);
  g_source_unref(timer);

  if (x.failure) return *x.failure;
  return PortalAnswer(x.uri);
}

}  // namespace quor::screenshot

// The updater module of the page API: the check against the configured endpoint, and the download, the
// signature check and the install in place, each on a thread of its own so the window keeps drawing. The
// download's events reach the calling window as `quor://updater-download`.
#include <glib.h>

#include <thread>

#include "op_args.h"
#include "quor/json/writer.h"
#include "quor/platform/install_kind.h"
#include "quor/update/update.h"
#include "shell_impl.h"
#include "updater_settings.h"

namespace quor::shell {

namespace {

using quor::app::Answer;
using quor::json::Value;

// The page's numbers are doubles, which hold each whole number exactly only up to 2^53, so a
// larger rid could not be told from its neighbour.
constexpr std::int64_t kMaxRid = std::int64_t{1} << 53;
constexpr const char* kDownloadEvent = "quor://updater-download";
constexpr const char* kManaged = "Updates for this copy come from your system's package manager";

#if defined(__x86_64__)
// This is the processor the program was built for, not the one it runs on: a 32-bit build on a
// 64-bit machine still asks for i686.
constexpr const char* kArch = "x86_64";
#elif defined(__aarch64__)
constexpr const char* kArch = "aarch64";
#elif defined(__i386__)
constexpr const char* kArch = "i686";
#else
constexpr const char* kArch = "unknown";
#endif

Answer json(const Value& v) { return Answer::json(quor::json::to_compact(v)); }

// The configured key is a whole key file wrapped in base64; this unwraps it to the file's text.
// The length is passed on explicitly, so a zero byte would not cut it short.
std::string key_file(std::string_view base64) {
  gsize len = 0;
  guchar* raw = g_base64_decode(std::string(base64).c_str(), &len);
  std::string out(reinterpret_cast<const char*>(raw), len);
  g_free(raw);
  return out;
}

// A variable that is set but empty counts as not set.
std::optional<std::string> process_env(const char* name) {
  const char* v = g_getenv(name);
  if (!v || !*v) return std::nullopt;
  return std::string(v);
}

}  // namespace

// No environment can point a person's copy at another server or key: the stand-ins need --automation. And a
// test run reaches no outside host: with --automation the configured server is never asked.
quor::update::Settings updater_settings(const quor::config::UpdaterSettings& configured, std::string_view version,
                                        bool automation, const EnvLookup& env) {
  quor::update::Settings st;
  st.running_version = std::string(version);
  // Only the first configured endpoint is used; with none, the pattern is empty.
  std::string pattern = configured.endpoints.empty() ? "" : std::string(configured.endpoints[0]);
  st.public_key = key_file(configured.pubkey);
  if (automation) {
    pattern.clear();
    if (auto e = env("QUORVINE_UPDATE_ENDPOINT")) {
      pattern = *e;
      st.loopback_http = true;
    }
    // Taken as the key file's plain text, not wrapped in base64 like the configured key. Without
    // it the configured key stays, even under automation.
    if (auto k = env("QUORVINE_UPDATE_KEY")) st.public_key = *k;
  }
  // A pattern ending in {{target}}/{{arch}}/{{current_version}} ends in linux/x86_64/0.8.1 for
  // version 0.8.1 on that processor.
  st.endpoint = quor::update::fill_endpoint(pattern, "linux", kArch, st.running_version);
  return st;
}

// Answers the quick refusals at once and leaves slow work to a detached thread, which posts its
// outcome back with post_main. The shell's own fields are touched only here and in the posted
// functions, never in the thread's body, so they need no lock.
void Shell::Impl::updater_op(OpCall call) {
  const quor::update::Settings settings =
      updater_settings(config.updater, config.identity.version, options.automation, process_env);
  if (call.name == "check") {
    // The host alone, asked of the same operation: the sentence of a failed check names it.
    OpArgs a(call.args, "updater.check");
    // Answered before the package manager and empty endpoint checks below, so the host can be
    // asked for even where a check would be refused.
    const bool host_only = a.flag("hostOnly").value_or(false);
    if (!a.ok()) return call.reply(Answer::error(a.error()));
    if (host_only) return call.reply(json(quor::update::host_of(settings.endpoint)));
    // A copy the package manager owns asks no update server, whoever calls.
    if (quor::platform::package_managed()) return call.reply(Answer::error(kManaged));
    if (settings.endpoint.empty()) return call.reply(Answer::error("no update server is configured"));
    std::weak_ptr<Impl> weak = weak_from_this();
    // The thread outlives this call, so it takes copies of the settings and the reply. The weak
    // pointer keeps a slow server from holding the shell alive.
    std::thread([weak, settings, reply = call.reply]() mutable {
      auto found = quor::update::check(settings);
      post_main(weak, [weak, found = std::move(found), version = settings.running_version,
                       reply = std::move(reply)]() mutable {
        auto s = weak.lock();
        if (!found) return reply(Answer::error(found.error()));
        // A check that went well but found no release answers null, which the page can tell from
        // an error.
        if (!found.value()) return reply(Answer::null());
        // Each successful find gets a fresh number, even if the same release is found twice.
        const std::uint64_t rid = s->next_update++;
        const quor::update::Release& r = *found.value();
        Value answer{{"rid", rid}, {"version", r.version}, {"currentVersion", version},
                     {"body", r.notes}};
        // The release stays on this side and the page gets only its number and texts, so an
        // install can name only a release that a check has found.
        s->updates.emplace(rid, r);
        reply(json(answer));
      });
    }).detach();
    return;
  }
  if (call.name == "download_and_install") {
    OpArgs a(call.args, "updater." + call.name);
    const auto rid = a.whole("rid", 1, kMaxRid);
    if (!a.ok()) return call.reply(Answer::error(a.error()));
    // A missing rid is treated like an unknown one. The entry is looked up but not removed, so an
    // install that failed can be tried again with the same rid.
    const auto it = rid ? updates.find(static_cast<std::uint64_t>(*rid)) : updates.end();
    if (it == updates.end()) return call.reply(Answer::error("that update is no longer known"));
    if (installing) return call.reply(Answer::error("an update is already being installed"));
    const auto target = quor::platform::update_target();
    if (!target) return call.reply(Answer::error("the program cannot find its own file"));
    // Raised before the thread starts, so a second call meanwhile is refused, and after the last
    // early return, so no refusal leaves it raised.
    installing = true;
    std::weak_ptr<Impl> weak = weak_from_this();
    // Copied because the calling window may close during the download; events are addressed by
    // label, and a call without a caller reports to main.
    const std::string label = call.caller ? call.caller->label : "main";
    const std::uint64_t id = it->first;
    std::thread([weak, settings, release = it->second, target = *target, label, id, reply = call.reply]() mutable {
      // Turns each step into a small JSON object, such as rid 3, event Progress, chunkLength 4096.
      // The same e.length is the whole size in Started and the size of one piece in Progress.
      auto send = [&](const quor::update::DownloadEvent& e) {
        Value payload{{"rid", id}};
        switch (e.kind) {
          case quor::update::DownloadEvent::Kind::Started:
            payload["event"] = "Started";
            payload["contentLength"] = e.length;
            break;
          case quor::update::DownloadEvent::Kind::Progress:
            payload["event"] = "Progress";
            payload["chunkLength"] = e.length;
            break;
          case quor::update::DownloadEvent::Kind::Finished:
            payload["event"] = "Finished";
            break;
        }
        // The text is made here and captured by value, because the payload is gone by the time the
        // posted function runs.
        post_main(weak, [weak, label, text = quor::json::to_compact(payload)] {
          if (auto s = weak.lock()) s->deliver(kDownloadEvent, text, label);
        });
      };
      auto done = quor::update::download_and_install(settings, release, target, send);
      post_main(weak, [weak, done = std::move(done), target, reply = std::move(reply)]() mutable {
        auto s = weak.lock();
        // Lowered before the outcome is looked at, so that a failed install does not block the
        // next try.
        s->installing = false;
        if (!done) return reply(Answer::error(done.error()));
        s->installed_path = target;
        reply(Answer::null());
      });
    }).detach();
    return;
  }
  // Reached by each name but the two above.
  call.reply(Answer::error("updater." + call.name + " is not available in this shell: use download_and_install"));
}

}  // namespace quor::shell

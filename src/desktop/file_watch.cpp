// The process-wide watcher: created once by the setup step, its reports sent as `file-changed`, and plugged
// into the storage layer so that archive rewrites run under its guard and are held after a told change.
#include <atomic>
#include <mutex>

#include "quor/deck/hooks.h"
#include "quor/deck/source.h"
#include "quor/desktop/desktop.h"
#include "quor/json/writer.h"
#include "registration.h"

namespace quor::desktop {

namespace {

using quor::app::Answer;
using quor::app::Invocation;

// Both are set once and never cleared: the watcher's threads and the storage layer may use them at any time.
std::atomic<quor::watch::Watcher*> g_watch{nullptr};
std::atomic<quor::app::AppHandle*> g_watch_app{nullptr};
std::once_flag g_watch_once;

std::string file_changed_payload(const std::string& id, quor::watch::Change change) {
  std::string out = "{\"id\":";
  quor::json::write_string(id, out);
  out += ",\"change\":";
  quor::json::write_string(quor::watch::change_name(change), out);
  out += '}';
  return out;
}

quor::deck::Told told_of(std::optional<quor::watch::Change> c) {
  if (!c) return quor::deck::Told::Nothing;
  return *c == quor::watch::Change::Removed ? quor::deck::Told::Removed : quor::deck::Told::Changed;
}

}  // namespace

void start_file_watch(quor::app::AppHandle& app) {
  quor::app::AppHandle* none = nullptr;
  g_watch_app.compare_exchange_strong(none, &app);
  std::call_once(g_watch_once, [] {
    // Never freed: the storage layer and the threads may reach it until the process ends.
    auto* w = new quor::watch::Watcher([](const std::string& id, quor::watch::Change change) {
      if (auto* a = g_watch_app.load()) a->emit("file-changed", file_changed_payload(id, change));
    });
    g_watch.store(w);
    quor::deck::set_watch_hooks(quor::deck::WatchHooks{
        [w](const std::string& id) { return told_of(w->told(id)); },
        [w](const std::string& id, const std::function<Status()>& write) { return w->saving(id, write); },
        [] {
          if (auto* a = g_watch_app.load()) a->emit("deck-write-held", "null");
        },
        [w](const std::string& id, const std::function<Status(std::optional<quor::deck::WrittenFile>&)>& write) {
          return w->saving_written(id, [&](std::optional<quor::watch::Written>& baseline) {
            std::optional<quor::deck::WrittenFile> file;
            Status s = write(file);
            if (s && file) baseline = quor::watch::Written{quor::watch::meta_of(file->placed), std::move(file->replay)};
            return s;
          });
        },
        [w](const std::string& id) { (void)w->watch(id, id); },
    });
  });
}

quor::watch::Watcher* file_watch() { return g_watch.load(); }

void register_file_watch_commands(quor::app::Dispatcher& d) {
  (void)d.register_command("file_watch", [](Invocation& inv) {
    const std::string& id = inv.arg<std::string>("id");
    {
      auto state = inv.app_state().lock();
      if (!state) return Answer::error(state.error());
      if (Status s = (*state)->check_open(id); !s) return Answer::error(s.error());
    }
    auto* w = file_watch();
    // A deck folder is accepted and not watched: only archives are replaced whole by other programs' saves.
    if (!w || !quor::deck::is_qvlg_file(id)) return Answer::null();
    // Watched since it was opened: that baseline stays, so a change made since then is still told.
    if (w->watching(id)) return Answer::null();
    return quor::app::json_answer(w->watch(id, id));
  });
  (void)d.register_command("file_unwatch", [](Invocation& inv) {
    if (auto* w = file_watch()) w->unwatch(inv.arg<std::string>("id"));
    return Answer::null();
  });
  (void)d.register_command("file_check", [](Invocation& inv) {
    if (auto* w = file_watch()) (void)w->check(inv.arg<std::string>("id"));
    return Answer::null();
  });
  (void)d.register_command("file_keep", [](Invocation& inv) {
    if (auto* w = file_watch()) w->keep(inv.arg<std::string>("id"));
    return Answer::null();
  });
}

}  // namespace quor::desktop

// The process-wide hooks of the storage layer.
#include "quor/deck/hooks.h"

#include <memory>
#include <mutex>

namespace quor::deck {

namespace {

// Guards both globals below. Each function holds it just long enough to replace or copy one of
// them, and the installed callbacks are called after it is released.
std::mutex g_mutex;
std::shared_ptr<const WatchHooks> g_watch;
std::function<SaveIdentity()> g_identity;

}  // namespace

void set_watch_hooks(WatchHooks hooks) {
  std::lock_guard lock(g_mutex);
  g_watch = std::make_shared<const WatchHooks>(std::move(hooks));
}

void clear_watch_hooks() {
  std::lock_guard lock(g_mutex);
  g_watch.reset();
}

// The returned share keeps this set of hooks alive for the caller even if another thread replaces
// or clears it meanwhile; null when none is installed.
std::shared_ptr<const WatchHooks> watch_hooks() {
  std::lock_guard lock(g_mutex);
  return g_watch;
}

void set_identity_source(std::function<SaveIdentity()> source) {
  std::lock_guard lock(g_mutex);
  g_identity = std::move(source);
}

SaveIdentity save_identity() {
  std::function<SaveIdentity()> source;
  {
    // Copied out so that the source runs unlocked: it may call set_identity_source itself without
    // deadlocking on this non-recursive mutex.
    std::lock_guard lock(g_mutex);
    source = g_identity;
  }
  if (source) return source();
  return SaveIdentity{kDefaultProducer, std::nullopt};
}

}  // namespace quor::deck

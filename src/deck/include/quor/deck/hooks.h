// Process-wide services the storage layer asks for without depending on them: the file watcher's view of
// the open archive (told state, saving guard, the held-write event) and the producer and saver names.
// They are installed at start-up (tests install their own); until then the storage layer writes unguarded
// and stamps the fixed product name with no saver.
#pragma once

#include <sys/stat.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "quor/base/result.h"

namespace quor::deck {

// What the person was last told about a watched file.
enum class Told { Nothing, Changed, Removed };

// What an archive write left on disk, so that the watcher's new baseline needs no second read of the file:
// the placed file's status (through the descriptor that wrote it) and a replay of every byte written.
struct WrittenFile {
  struct ::stat placed {};
  // Hands the archive's bytes to `feed` in file order; false when it cannot.
  std::function<bool(const std::function<void(std::string_view)>& feed)> replay;
};

struct WatchHooks {
  // The told state for the file the watcher knows under `id`.
  std::function<Told(const std::string& id)> told;
  // Runs `write` under the watcher's saving guard for `id`, so the program's own write is not reported as
  // an outside change. The guard is not re-entrant.
  std::function<Status(const std::string& id, const std::function<Status()>& write)> saving;
  // Sends deck-write-held to every window; empty while the watcher has no application handle.
  std::function<void()> send_write_held;
  // `saving` for a write that tells what it left on disk, which then is the new baseline; empty: `saving`
  // is used.
  std::function<Status(const std::string& id, const std::function<Status(std::optional<WrittenFile>&)>& write)>
      saving_written;
  // The archive `id` is about to be read to be opened: its baseline is taken now, before the read, so that
  // another program's save landing between the read and the page's watch is still told.
  std::function<void(const std::string& id)> opening;
};

struct SaveIdentity {
  std::string producer;
  std::optional<std::string> saver;
};

// The producer used while no application handle exists.
inline constexpr const char* kDefaultProducer = "Quorstudio Vine";

void set_watch_hooks(WatchHooks hooks);
void clear_watch_hooks();
std::shared_ptr<const WatchHooks> watch_hooks();

void set_identity_source(std::function<SaveIdentity()> source);
SaveIdentity save_identity();

}  // namespace quor::deck

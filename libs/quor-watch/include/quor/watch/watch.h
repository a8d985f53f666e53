// The file watcher: notices when another program changes or removes a watched deck archive and reports each
// such change once, never the program's own writes (they run under the file's guard and are followed by a
// fresh baseline). The storage layer asks it whether a change was told and not yet answered, so that an
// archive rewrite can be held back instead of overwriting the other program's work.
#pragma once

#include <sys/stat.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "quor/base/result.h"

namespace quor::watch {

namespace fs = std::filesystem;

enum class Change { Same, Changed, Removed };

// "same", "changed", "removed": the JSON form.
std::string_view change_name(Change c);

using Hash = std::array<std::uint8_t, 32>;

// Change time and inode: a replacement by rename keeps size and mtime but not both of these.
struct Identity {
  __int128 ctime_ns = 0;
  std::uint64_t inode = 0;
  bool operator==(const Identity&) const = default;
};

// What a metadata look sees of a file.
struct Meta {
  std::optional<Identity> identity;
  std::uint64_t size = 0;
  // Whole milliseconds since the epoch; 0 when before it.
  std::uint64_t mtime_ms = 0;
};

// The metadata of a status the caller already has (the program's own descriptor after a write).
Meta meta_of(const struct ::stat& st);

// What the program's own write left on disk, known without reading the file back.
struct Written {
  // The file as placed, looked at through the descriptor that wrote it.
  Meta meta;
  // Hands every byte written to `feed`, in file order; false when it cannot. Called at most once, on any
  // thread, possibly long after the write, and only when a comparison needs the contents' hash.
  std::function<bool(const std::function<void(std::string_view)>& feed)> replay;
};

// The SHA-256 of bytes handed over piece by piece.
class Hasher {
 public:
  Hasher();
  ~Hasher();
  Hasher(const Hasher&) = delete;
  Hasher& operator=(const Hasher&) = delete;
  void update(std::string_view bytes);
  Hash finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// A hash worked out when first asked for, once, from the bytes a write made.
class LaterHash;

// The baseline: what the watcher last accepted as the file's state.
struct Stamp {
  Meta meta;
  Hash hash{};
  // Set for a baseline taken from the program's own write: the hash of the bytes written is then worked out
  // the first time a comparison needs it (after a save, most files are never compared that way).
  std::shared_ptr<LaterHash> later;

  // The contents' hash; none when the bytes of the program's own write could not be replayed in full.
  std::optional<Hash> contents() const;

  // Looks, hashes and looks again until two looks agree (at most three attempts; the third is used as it
  // is). A missing file answers the system's not-found text.
  static Result<Stamp> of(const fs::path& path);
  // The baseline of the program's own write, without reading the file.
  static Stamp of_written(Written written);
};

struct Look {
  enum class Kind { kPresent, kMissing, kFailed } kind = Kind::kFailed;
  Meta meta;
  int error = 0;  // errno of a failed or missing look
};

Look look(const fs::path& path);

// Two looks agree: equal size and mtime, and either both lack an identity or both have the same one.
bool looks_agree(const Meta& a, const Meta& b);
// A look agrees with a baseline: equal size and mtime, and the baseline has no identity or the look has
// the same one.
bool agrees_with_baseline(const Meta& look, const Meta& baseline);

// SHA-256 of the contents, read in 1 MiB pieces; an open or read failure answers the system's text.
Result<Hash> hash(const fs::path& path);

// The waits of the watcher. The defaults are the product's; tests shorten them.
struct Timing {
  // Between two looks while a file settles.
  std::chrono::milliseconds settle_step{150};
  // How long a file may keep changing before it is judged on its last look.
  std::chrono::milliseconds settle_limit{10'000};
  // Quiet time after the latest notice of an id before it is evaluated.
  std::chrono::milliseconds debounce{500};
  // Between two looks at the files whose folder could not be watched.
  std::chrono::milliseconds poll{5'000};
};

struct Compared {
  Change change = Change::Same;
  std::optional<Stamp> stamp;
};

// Lets the file settle and compares it with the baseline; hashes only when the settled metadata differ.
Compared compare(const fs::path& path, const Stamp& baseline, const Timing& timing = {});

struct Options {
  Timing timing;
  // False: no operating-system notifier, every file is polled (as where inotify cannot be had).
  bool notifier = true;
};

struct Shared;

// The one watcher of the process (tests make their own). Every operation may be called from any thread.
class Watcher {
 public:
  using Callback = std::function<void(const std::string& id, Change change)>;

  // Starts the debounce thread "quor-watch", the poll thread "quor-watch-poll" and the notifier. Without a
  // notifier every file is polled. A thread that cannot start is fatal ("the watcher's thread starts",
  // "the poll thread starts"), as start-up cannot go on without them.
  explicit Watcher(Callback callback, Options options = {});
  // Stops and joins the threads. Never call it from the callback.
  ~Watcher();
  Watcher(const Watcher&) = delete;
  Watcher& operator=(const Watcher&) = delete;

  // Starts (or restarts) watching `path` under `id`. A file whose stamp cannot be taken is refused with the
  // system's text, and an earlier watch of the id is left as it was; a failed watcher answers "the watcher
  // failed".
  Status watch(const std::string& id, const fs::path& path);
  void unwatch(const std::string& id);
  // Evaluates the id now; a change not yet told reaches the callback. Unknown ids answer Same.
  Change check(const std::string& id);
  // Accepts the file as it is now: a new baseline under the file's guard, and nothing told.
  void keep(const std::string& id);
  // What was last told about the id and not yet answered: Changed, Removed, or none. A watcher whose table
  // was left broken answers Changed, so that a rewrite is held rather than overwriting an outside change.
  std::optional<Change> told(const std::string& id) const;
  // A new baseline when the file can be stamped; the told state is cleared in either case.
  void restamp(const std::string& id);
  // Runs the program's own write of the file under its guard and restamps it when the write succeeded.
  // The guard is not re-entrant: `write` must not call back into the watcher for the same id.
  Status saving(const std::string& id, const std::function<Status()>& write);
  // The same for a write that tells what it left on disk: when it succeeded and filled `written`, that is the
  // new baseline, and the file is not read back; otherwise the file is restamped.
  Status saving_written(const std::string& id, const std::function<Status(std::optional<Written>& written)>& write);

  // Whether the id is watched now.
  bool watching(const std::string& id) const;
  // Whether the id is polled (its folder could not be watched); for tests and diagnostics.
  bool polled(const std::string& id) const;
  // How many folders the notifier watches.
  std::size_t watched_folders() const;

 private:
  friend struct TestAccess;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace quor::watch

// The watcher's table of watched files, its guards, the debounce and poll threads and the notifier intake.
// Lock order: a file's guard before the entries lock; the folder counts before the notifier. The entries
// lock is never held during a comparison, a hash or a write, nor together with the polled ids or folder
// counts.
#include <pthread.h>

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "notifier.h"
#include "quor/watch/testing.h"
#include "quor/watch/watch.h"

namespace quor::watch {

namespace {

using Clock = std::chrono::steady_clock;

// With nothing pending the debounce thread still wakes now and then; nothing depends on it.
constexpr std::chrono::seconds kIdleWait{3600};
constexpr const char* kWatcherFailed = "the watcher failed";

// A value behind a mutex that turns unusable for good when a holder is unwound by an exception: whatever it
// left half-changed must not be trusted.
template <class T>
class Poisonable {
 public:
  // Holds the mutex for its lifetime and notes how many exceptions were in flight when it was
  // made, so that its destructor can tell a normal exit from an unwinding one.
  class Guard {
   public:
    explicit Guard(Poisonable& owner) : owner_(&owner), lock_(owner.mutex_), entry_(std::uncaught_exceptions()) {}
    // The moved-from guard loses its owner, so its destructor cannot poison a value it no longer
    // holds; the lock travels to the new guard.
    Guard(Guard&& other) noexcept
        : owner_(std::exchange(other.owner_, nullptr)), lock_(std::move(other.lock_)), entry_(other.entry_) {}
    Guard& operator=(Guard&&) = delete;
    ~Guard() {
      // This body runs before lock_ is destroyed, so the flag is still written under the mutex.
      // Comparing with the count at entry matters for a guard made while another exception is
      // already unwinding: 1 at entry and 1 at exit is a normal exit, 0 and then 1 is not.
      if (owner_ && std::uncaught_exceptions() > entry_) owner_->poisoned_ = true;
    }
    T& operator*() const { return owner_->value_; }
    T* operator->() const { return &owner_->value_; }

   private:
    Poisonable* owner_;
    std::unique_lock<std::mutex> lock_;
    int entry_;
  };

  // None when poisoned.
  std::optional<Guard> lock() {
    // The mutex has to be taken before poisoned_ is read. When the answer is none, g is destroyed
    // on return and lets the mutex go.
    std::optional<Guard> g(std::in_place, *this);
    if (poisoned_) return std::nullopt;
    return g;
  }

 private:
  std::mutex mutex_;
  bool poisoned_ = false;  // read and written under mutex_
  T value_{};
};

// What was last reported for a file, kept so that the same finding is not reported twice. It goes
// back to kNothing when the file matches its baseline again or gets a new one.
struct Told {
  enum class Kind { kNothing, kChanged, kRemoved } kind = Kind::kNothing;
  Hash hash{};  // the hash that was reported with Changed
};

struct Entry {
  std::optional<Stamp> stamp;
  fs::path path;
  fs::path dir;
  std::string name;  // the final component, as bytes
  Told told;
  // Held for a whole comparison or save of this file. Each watch() makes a new mutex, so comparing
  // this pointer also shows whether an entry is still the same watch.
  std::shared_ptr<std::mutex> guard;
};

// An unbounded queue of ids from the notifier and the poll thread to the debounce thread.
class Channel {
 public:
  enum class Got { kItem, kTimeout, kClosed };

  // False once the channel is closed; the id is then dropped, and the poll thread takes that as
  // its sign to end.
  bool send(std::string id) {
    {
      std::lock_guard lock(m_);
      if (closed_) return false;
      q_.push_back(std::move(id));
    }
    cv_.notify_one();
    return true;
  }

  Got recv_for(Clock::duration wait, std::string& out) {
    std::unique_lock lock(m_);
    if (!cv_.wait_for(lock, wait, [&] { return closed_ || !q_.empty(); })) return Got::kTimeout;
    // Closing wins over queued ids: whatever still waits in the queue is left unevaluated, so
    // shutting down does not have to work through it.
    if (closed_) return Got::kClosed;
    out = std::move(q_.front());
    q_.pop_front();
    return Got::kItem;
  }

  void close() {
    {
      std::lock_guard lock(m_);
      closed_ = true;
    }
    cv_.notify_all();
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::deque<std::string> q_;
  bool closed_ = false;
};

// The poll thread's sleep, cut short when the watcher goes.
struct Stopper {
  std::mutex m;
  std::condition_variable cv;
  bool stopping = false;
  // True when stopped during the wait.
  bool wait(Clock::duration d) {
    std::unique_lock lock(m);
    // The predicate is tested before sleeping too, so a stop() that came before the wait is not
    // missed.
    return cv.wait_for(lock, d, [&] { return stopping; });
  }
  void stop() {
    {
      std::lock_guard lock(m);
      stopping = true;
    }
    cv.notify_all();
  }
};

std::thread start_thread(const char* name, const char* failure, std::function<void()> body) {
  try {
    return std::thread([name, body = std::move(body)] {
      // Linux allows 15 characters and the terminating null here; "quor-watch-poll" uses all 15,
      // and a longer name would be refused. The pointer is captured, not the text, so callers must
      // pass a string that outlives the thread, such as a literal.
      pthread_setname_np(pthread_self(), name);
      body();
    });
  } catch (const std::system_error&) {
    // Start-up cannot go on with a watcher that never evaluates anything.
    std::fprintf(stderr, "quorvine: %s\n", failure);
    std::abort();
  }
}

}  // namespace

// The state that the background threads use as well. They hold it weakly and take a strong
// reference just for one round of work.
struct Shared {
  Watcher::Callback callback;
  Timing timing;
  Poisonable<std::map<std::string, Entry>> entries;
  Poisonable<std::set<std::string>> polled;

  // Returns a shared owner, so the mutex stays valid for the caller even if unwatch() erases the
  // entry meanwhile. Null when the id is unknown or the table is poisoned.
  std::shared_ptr<std::mutex> guard(const std::string& id) {
    auto g = entries.lock();
    if (!g) return nullptr;
    auto it = (*g)->find(id);
    return it == (*g)->end() ? nullptr : it->second.guard;
  }

  // Copies the path and baseline out, compares without the entries lock, then looks the entry up
  // again to record the result. The file's guard is held throughout, the callback included, so a
  // callback may call told(), but check(), keep() or a save of the same id would wait for a guard
  // its own thread holds.
  Change evaluate(const std::string& id) {
    auto file_guard = guard(id);
    if (!file_guard) return Change::Same;
    std::lock_guard held(*file_guard);
    fs::path path;
    Stamp baseline;
    {
      auto g = entries.lock();
      if (!g) return Change::Same;
      auto it = (*g)->find(id);
      if (it == (*g)->end() || !it->second.stamp) return Change::Same;
      path = it->second.path;
      baseline = *it->second.stamp;
    }
    Compared c = compare(path, baseline, timing);
    bool report = false;
    {
      auto g = entries.lock();
      if (!g) return c.change;
      auto it = (*g)->find(id);
      // Watched again meanwhile: the new entry has its own baseline, which this comparison did not see.
      if (it == (*g)->end() || it->second.guard != file_guard) return c.change;
      Entry& e = it->second;
      switch (c.change) {
        case Change::Same:
          // A stamp comes with Same when the metadata moved but the contents did not, as after a
          // touch. Taking it over lets the next look agree on metadata alone, without hashing
          // again.
          if (c.stamp) e.stamp = std::move(c.stamp);
          e.told = {};
          break;
        case Change::Changed: {
          const Hash h = c.stamp ? c.stamp->hash : Hash{};
          // Reported once per distinct content: "second" is told, a touch of it gives the same
          // hash and stays silent, and "third" gives another hash and is told. The baseline stays
          // where it was, so the file keeps counting as changed until it is kept, saved or watched
          // again.
          report = !(e.told.kind == Told::Kind::kChanged && e.told.hash == h);
          e.told = {Told::Kind::kChanged, h};
          break;
        }
        case Change::Removed:
          report = e.told.kind != Told::Kind::kRemoved;
          e.told = {Told::Kind::kRemoved, {}};
          break;
      }
    }
    // Called after the entries lock is released, so a slow callback does not block the other
    // files.
    if (report && callback) callback(id, c.change);
    return c.change;
  }

  // The ids whose file is the event's path: same final component, same folder by path components, or the
  // same folder once the event's folder is made canonical.
  std::vector<std::string> ids_for(const fs::path& event_path) {
    std::vector<std::string> out;
    if (!event_path.has_filename() || !event_path.has_parent_path()) return out;
    const std::string name = event_path.filename().native();
    const fs::path parent = event_path.parent_path();
    // Set when a name matches but its folder is spelled differently, perhaps through a symbolic
    // link. Resolving the folder goes to the file system, so it is done only then, and outside the
    // entries lock.
    bool near_miss = false;
    {
      auto g = entries.lock();
      if (!g) return out;
      for (const auto& [id, e] : **g) {
        if (e.name != name) continue;
        if (e.dir == parent) {
          out.push_back(id);
        } else {
          near_miss = true;
        }
      }
    }
    if (!near_miss) return out;
    std::error_code ec;
    const fs::path canonical_parent = fs::canonical(parent, ec);
    if (ec) return out;
    auto g = entries.lock();
    if (!g) return out;
    for (const auto& [id, e] : **g) {
      // Leaving out e.dir == parent keeps ids found in the first pass from being added twice.
      if (e.name == name && e.dir != parent && e.dir == canonical_parent) out.push_back(id);
    }
    return out;
  }

  std::vector<std::string> all_ids() {
    std::vector<std::string> out;
    auto g = entries.lock();
    if (!g) return out;
    for (const auto& [id, e] : **g) out.push_back(id);
    return out;
  }
};

struct Watcher::Impl {
  std::shared_ptr<Shared> shared = std::make_shared<Shared>();
  std::shared_ptr<Channel> channel = std::make_shared<Channel>();
  std::shared_ptr<Stopper> stopper = std::make_shared<Stopper>();
  std::mutex notifier_mutex;
  std::unique_ptr<Notifier> notifier;
  // How many ids rely on the notifier's watch of each folder. Folders the notifier refused have no
  // count here; their ids are in the polled set instead.
  Poisonable<std::map<fs::path, std::size_t>> folders;
  std::thread debounce, poll;
};

Watcher::Watcher(Callback callback, Options options) : impl_(std::make_unique<Impl>()) {
  impl_->shared->callback = std::move(callback);
  impl_->shared->timing = options.timing;
  const Timing timing = options.timing;

  // A strong reference in the threads or handlers would keep the shared state alive for as long as
  // they exist.
  std::weak_ptr<Shared> weak = impl_->shared;
  impl_->debounce = start_thread("quor-watch", "the watcher's thread starts", [weak, channel = impl_->channel, timing] {
    // For each id, when its latest notice was received. An id is evaluated once that time lies a
    // full debounce back.
    std::map<std::string, Clock::time_point> pending;
    for (;;) {
      Clock::duration wait = kIdleWait;
      if (!pending.empty()) {
        const auto now = Clock::now();
        wait = Clock::duration::max();
        for (const auto& [id, at] : pending) wait = std::min(wait, at + timing.debounce - now);
        // A deadline can already have passed, since evaluating another file may have slept through
        // its settling steps.
        if (wait < Clock::duration::zero()) wait = Clock::duration::zero();
      }
      std::string id;
      const Channel::Got got = channel->recv_for(wait, id);
      if (got == Channel::Got::kClosed) return;
      // A further notice restarts the wait: with an 80 ms debounce, notices at 0 and 50 ms lead to
      // one evaluation at about 130 ms.
      if (got == Channel::Got::kItem) pending[id] = Clock::now();
      const auto now = Clock::now();
      // Collected first, because erasing from pending while walking it would invalidate the
      // iterator.
      std::vector<std::string> due;
      for (const auto& [pid, at] : pending)
        if (now - at >= timing.debounce) due.push_back(pid);
      auto shared = weak.lock();
      if (!shared) return;
      for (const auto& d : due) {
        // Erased before the evaluation; a notice that arrives during it waits in the channel and
        // starts a new debounce.
        pending.erase(d);
        shared->evaluate(d);
      }
    }
  });

  impl_->poll = start_thread("quor-watch-poll", "the poll thread starts",
                             [weak, channel = impl_->channel, stopper = impl_->stopper, timing] {
    for (;;) {
      if (stopper->wait(timing.poll)) return;
      auto shared = weak.lock();
      if (!shared) return;
      std::vector<std::string> ids;
      // The ids are copied so that the polled lock is released before the entries lock is taken.
      if (auto g = shared->polled.lock()) ids.assign((*g)->begin(), (*g)->end());
      for (const auto& id : ids) {
        bool send = false;
        {
          auto g = shared->entries.lock();
          if (!g) continue;
          auto it = (*g)->find(id);
          if (it == (*g)->end()) continue;
          const Entry& e = it->second;
          const Look l = look(e.path);
          if (l.kind == Look::Kind::kMissing) {
            send = e.told.kind != Told::Kind::kRemoved;
          } else if (l.kind == Look::Kind::kPresent) {
            // An unanswered change differs from the baseline at every poll and is sent each time;
            // evaluate() keeps it from being reported twice. The poll period must be longer than
            // the debounce, or these repeats would keep restarting it.
            send = !e.stamp || !agrees_with_baseline(l.meta, e.stamp->meta);
          }
        }
        if (send && !channel->send(id)) return;
      }
    }
  });

  if (options.notifier) {
    // Runs on the notifier's thread and just queues ids, leaving the settling and hashing to the
    // debounce thread.
    auto handler = [weak, channel = impl_->channel](const fs::path& p) {
      auto shared = weak.lock();
      if (!shared) return;
      for (auto& id : shared->ids_for(p)) (void)channel->send(std::move(id));
    };
    auto overflow = [weak, channel = impl_->channel] {
      auto shared = weak.lock();
      if (!shared) return;
      // With events dropped there is no telling which file they concerned, so all are queued;
      // unchanged ones drop out at the first look.
      for (auto& id : shared->all_ids()) (void)channel->send(std::move(id));
    };
    impl_->notifier = Notifier::create(std::move(handler), std::move(overflow));
  }
}

// Both threads are told to end and the notifier is taken down before the joins. An evaluation
// under way is finished first, so the callback can still run until the debounce thread is joined,
// and what it uses must live that long. For the same reason the watcher must not be destroyed from
// a callback on that thread.
Watcher::~Watcher() {
  impl_->stopper->stop();
  impl_->channel->close();
  {
    std::lock_guard lock(impl_->notifier_mutex);
    impl_->notifier.reset();
  }
  if (impl_->debounce.joinable()) impl_->debounce.join();
  if (impl_->poll.joinable()) impl_->poll.join();
}

Status Watcher::watch(const std::string& id, const fs::path& given) {
  std::error_code ec;
  fs::path path = fs::canonical(given, ec);
  if (ec) path = given;
  // Stamped before the old watch is dropped, so a missing or unreadable file returns its error and
  // leaves the earlier watch in place.
  auto stamp = Stamp::of(path);
  if (!stamp) return std::move(stamp).take_error();
  const fs::path dir = path.has_parent_path() ? path.parent_path() : fs::path();
  const std::string name = path.has_filename() ? path.filename().native() : std::string();
  // Releases the former entry's folder count or polled place; otherwise watching an id again would
  // count its folder twice.
  unwatch(id);
  {
    auto g = impl_->shared->entries.lock();
    if (!g) return err(kWatcherFailed);
    (**g)[id] = Entry{std::move(*stamp), path, dir, name, {}, std::make_shared<std::mutex>()};
  }
  bool poll_it = false;
  {
    auto g = impl_->folders.lock();
    if (!g) return err(kWatcherFailed);
    std::size_t& count = (**g)[dir];
    // The first id in a folder asks the notifier for a watch, and later ones just raise the count.
    // After a refusal the count is erased, so the next id in that folder asks again.
    if (count++ == 0) {
      std::lock_guard lock(impl_->notifier_mutex);
      if (!impl_->notifier || dir.empty() || !impl_->notifier->add(dir)) {
        (*g)->erase(dir);
        poll_it = true;
      }
    }
  }
  if (poll_it) {
    auto g = impl_->shared->polled.lock();
    if (!g) return err(kWatcherFailed);
    (*g)->insert(id);
  }
  return {};
}

void Watcher::unwatch(const std::string& id) {
  fs::path dir;
  {
    auto g = impl_->shared->entries.lock();
    if (!g) return;
    auto it = (*g)->find(id);
    if (it == (*g)->end()) return;
    dir = it->second.dir;
    (*g)->erase(it);
  }
  {
    auto g = impl_->shared->polled.lock();
    // A polled id was not counted in folders, so going on would take away a count that belongs to
    // another id in the same folder.
    if (g && (*g)->erase(id) > 0) return;
  }
  auto g = impl_->folders.lock();
  if (!g) return;
  auto it = (*g)->find(dir);
  if (it == (*g)->end()) return;
  // With two ids in a folder the first unwatch takes the count from 2 to 1 and the notifier stays;
  // the second reaches 0 and removes its watch.
  if (--it->second == 0) {
    (*g)->erase(it);
    std::lock_guard lock(impl_->notifier_mutex);
    if (impl_->notifier) impl_->notifier->remove(dir);
  }
}

Change Watcher::check(const std::string& id) { return impl_->shared->evaluate(id); }

// Accepts the file as it is now. Taking the guard first lets a running comparison finish, so it
// cannot overwrite the new baseline with an older result.
void Watcher::keep(const std::string& id) {
  auto file_guard = impl_->shared->guard(id);
  if (!file_guard) return;
  std::lock_guard held(*file_guard);
  restamp(id);
}

// Answers from the record without looking at the file, and does not take the file's guard, so it
// does not wait for a comparison to settle.
std::optional<Change> Watcher::told(const std::string& id) const {
  auto g = impl_->shared->entries.lock();
  // A broken table cannot say that nothing changed: holding a rewrite back is the safe answer.
  if (!g) return Change::Changed;
  auto it = (*g)->find(id);
  if (it == (*g)->end()) return std::nullopt;
  switch (it->second.told.kind) {
    case Told::Kind::kNothing: return std::nullopt;
    case Told::Kind::kChanged: return Change::Changed;
    case Told::Kind::kRemoved: return Change::Removed;
  }
  return std::nullopt;
}

// The caller must hold the file's guard. The entry is looked up twice because the entries lock is
// released while the file is hashed, and unwatch() may erase the entry in between.
void Watcher::restamp(const std::string& id) {
  fs::path path;
  {
    auto g = impl_->shared->entries.lock();
    if (!g) return;
    auto it = (*g)->find(id);
    if (it == (*g)->end()) return;
    path = it->second.path;
  }
  auto stamp = Stamp::of(path);
  auto g = impl_->shared->entries.lock();
  if (!g) return;
  auto it = (*g)->find(id);
  if (it == (*g)->end()) return;
  if (stamp) it->second.stamp = std::move(*stamp);
  // Cleared even when the file could not be stamped. The former baseline then stays, so a file
  // that is still missing is reported again by the next evaluation.
  it->second.told = {};
}

// Evaluations triggered by the write wait on the guard and then find the new baseline, so the
// program's own save is not reported. After a failed write the baseline stays, and whatever the
// write did to the file shows up as a change.
Status Watcher::saving(const std::string& id, const std::function<Status()>& write) {
  auto file_guard = impl_->shared->guard(id);
  if (!file_guard) return write();
  std::lock_guard held(*file_guard);
  Status s = write();
  if (s) restamp(id);
  return s;
}

// Like saving(), but the baseline comes from what the write says it placed, which spares reading
// the file back.
Status Watcher::saving_written(const std::string& id,
                               const std::function<Status(std::optional<Written>& written)>& write) {
  std::optional<Written> written;
  auto file_guard = impl_->shared->guard(id);
  if (!file_guard) return write(written);
  std::lock_guard held(*file_guard);
  Status s = write(written);
  if (!s) return s;
  // A write that could not say what it left (no inode from its descriptor) is read back as before.
  if (!written || !written->meta.identity || written->meta.identity->inode == 0) {
    restamp(id);
    return s;
  }
  // Taken even when something else has meanwhile replaced the file at the name: that file then differs
  // from this baseline and is reported, instead of being taken for the program's own.
  auto g = impl_->shared->entries.lock();
  // The write itself has succeeded by now, so its own status is returned even when the table
  // cannot take the baseline.
  if (!g) return s;
  auto it = (*g)->find(id);
  if (it == (*g)->end()) return s;
  // No hash is computed here; the bytes are replayed when a later comparison finds differing
  // metadata and needs the contents.
  it->second.stamp = Stamp::of_written(std::move(*written));
  it->second.told = {};
  return s;
}

bool Watcher::watching(const std::string& id) const {
  auto g = impl_->shared->entries.lock();
  return g && (*g)->count(id) > 0;
}

bool Watcher::polled(const std::string& id) const {
  auto g = impl_->shared->polled.lock();
  return g && (*g)->count(id) > 0;
}

std::size_t Watcher::watched_folders() const {
  auto g = impl_->folders.lock();
  return g ? (*g)->size() : 0;
}

void TestAccess::poison_entries(Watcher& w) {
  try {
    auto g = w.impl_->shared->entries.lock();
    (void)g;
    // Thrown while g is alive: its destructor sees one more exception than at entry and poisons
    // the table, so later lock() calls give none.
    throw std::runtime_error("a holder of the table failed");
  } catch (const std::runtime_error&) {
  }
}

}  // namespace quor::watch

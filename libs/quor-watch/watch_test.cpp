// The watcher against real files: what other programs do to a watched file and what gets reported.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "quor/watch/testing.h"
#include "quor/watch/watch.h"

namespace quor::watch {
namespace {

using namespace std::chrono_literals;

// Short waits: the algorithm is the product's, only the clock runs faster.
Timing fast() {
  Timing t;
  t.settle_step = 20ms;
  t.settle_limit = 400ms;
  t.debounce = 80ms;
  t.poll = 150ms;
  return t;
}

struct Folder {
  fs::path path;
  Folder() {
    char tmpl[] = "/tmp/quor-watch-XXXXXX";
    path = fs::canonical(::mkdtemp(tmpl));
  }
  ~Folder() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  fs::path operator/(const char* name) const { return path / name; }
};

void write(const fs::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
}

// Another program's save: a temporary file renamed over the target.
void replace_by_rename(const fs::path& p, const std::string& text) {
  const fs::path tmp = p.string() + ".part";
  write(tmp, text);
  fs::rename(tmp, p);
}

struct Reports {
  std::mutex m;
  std::condition_variable cv;
  std::vector<std::pair<std::string, Change>> got;

  Watcher::Callback callback() {
    return [this](const std::string& id, Change c) {
      {
        std::lock_guard lock(m);
        got.emplace_back(id, c);
      }
      cv.notify_all();
    };
  }
  // Waits until at least `n` reports came or `limit` passed; answers what came.
  std::vector<std::pair<std::string, Change>> wait_for(std::size_t n, std::chrono::milliseconds limit) {
    std::unique_lock lock(m);
    cv.wait_for(lock, limit, [&] { return got.size() >= n; });
    return got;
  }
  std::size_t count() {
    std::lock_guard lock(m);
    return got.size();
  }
};

// Long enough for the debounce and a settle to pass twice over.
constexpr auto kQuiet = 600ms;

TEST(Watcher, OutsideActionsAndWhatIsReported) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> act;
    std::vector<Change> reported;
  };
  const std::vector<Case> cases = {
      {"touch without a change", [](const fs::path& p) {
         timespec times[2] = {{0, UTIME_NOW}, {0, UTIME_NOW}};
         ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
       }, {}},
      {"replaced by rename with the same contents", [](const fs::path& p) { replace_by_rename(p, "first"); }, {}},
      {"edited in place", [](const fs::path& p) { write(p, "second, longer"); }, {Change::Changed}},
      {"replaced by rename with other contents", [](const fs::path& p) { replace_by_rename(p, "other"); },
       {Change::Changed}},
      {"deleted", [](const fs::path& p) { fs::remove(p); }, {Change::Removed}},
      {"written in steps closer than a settle step", [](const fs::path& p) {
         for (int i = 0; i < 5; ++i) {
           std::ofstream(p, std::ios::app) << "more";
           std::this_thread::sleep_for(10ms);
         }
       }, {Change::Changed}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Folder dir;
    const fs::path file = dir / "talk.qvnx";
    write(file, "first");
    Reports reports;
    Watcher w(reports.callback(), {fast(), true});
    ASSERT_TRUE(w.watch("talk", file));
    c.act(file);
    auto got = reports.wait_for(c.reported.size() + 1, kQuiet);
    std::vector<Change> changes;
    for (auto& [id, ch] : got) {
      EXPECT_EQ(id, "talk");
      changes.push_back(ch);
    }
    EXPECT_EQ(changes, c.reported);
  }
}

TEST(Watcher, AChangeIsToldOnceAndAFurtherChangeAgain) {
  Folder dir;
  const fs::path file = dir / "talk.qvnx";
  write(file, "first");
  Reports reports;
  Watcher w(reports.callback(), {fast(), true});
  ASSERT_TRUE(w.watch("talk", file));

  write(file, "second");
  ASSERT_EQ(reports.wait_for(1, kQuiet).size(), 1u);
  // Seen again, by a later event and by a check: nothing more, and it stays told.
  EXPECT_EQ(w.check("talk"), Change::Changed);
  timespec times[2] = {{0, UTIME_NOW}, {0, UTIME_NOW}};
  ::utimensat(AT_FDCWD, file.c_str(), times, 0);
  std::this_thread::sleep_for(kQuiet);
  EXPECT_EQ(reports.count(), 1u);
  EXPECT_EQ(w.told("talk"), Change::Changed);

  write(file, "third");
  EXPECT_EQ(reports.wait_for(2, kQuiet).size(), 2u);

  // Accepted: nothing told, and the file as it is now counts as unchanged.
  w.keep("talk");
  EXPECT_EQ(w.told("talk"), std::nullopt);
  EXPECT_EQ(w.check("talk"), Change::Same);
  std::this_thread::sleep_for(kQuiet);
  EXPECT_EQ(reports.count(), 2u);
}

TEST(Watcher, ARemovalIsToldOnceAndTheSameContentsBackClearIt) {
  Folder dir;
  const fs::path file = dir / "talk.qvnx";
  write(file, "first");
  Reports reports;
  Watcher w(reports.callback(), {fast(), true});
  ASSERT_TRUE(w.watch("talk", file));

  fs::remove(file);
  ASSERT_EQ(reports.wait_for(1, kQuiet).size(), 1u);
  EXPECT_EQ(w.check("talk"), Change::Removed);
  EXPECT_EQ(w.told("talk"), Change::Removed);

  write(file, "first");
  std::this_thread::sleep_for(kQuiet);
  EXPECT_EQ(reports.count(), 1u);
  EXPECT_EQ(w.told("talk"), std::nullopt);

  fs::remove(file);
  ASSERT_EQ(reports.wait_for(2, kQuiet).size(), 2u);
  write(file, "something else");
  auto got = reports.wait_for(3, kQuiet);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[2].second, Change::Changed);
}

TEST(Watcher, TheProgramsOwnWritesAreNeverReported) {
  Folder dir;
  const fs::path file = dir / "talk.qvnx";
  write(file, "first");
  Reports reports;
  Watcher w(reports.callback(), {fast(), true});
  ASSERT_TRUE(w.watch("talk", file));

  for (int i = 0; i < 3; ++i) {
    // A save that takes longer than the debounce: events fire while it runs.
    Status s = w.saving("talk", [&]() -> Status {
      replace_by_rename(file, "ours " + std::to_string(i));
      std::this_thread::sleep_for(150ms);
      write(file, "ours, final " + std::to_string(i));
      return {};
    });
    ASSERT_TRUE(s);
  }
  std::this_thread::sleep_for(kQuiet);
  EXPECT_EQ(reports.count(), 0u);
  EXPECT_EQ(w.check("talk"), Change::Same);

  // A write that failed leaves the baseline where it was: what it did to the file is still a change.
  Status failed = w.saving("talk", [&]() -> Status {
    write(file, "half written");
    return err("disk full");
  });
  EXPECT_FALSE(failed);
  EXPECT_EQ(reports.wait_for(1, kQuiet).size(), 1u);
  // An id that is not watched is simply written.
  bool ran = false;
  EXPECT_TRUE(w.saving("elsewhere", [&]() -> Status {
    ran = true;
    return {};
  }));
  EXPECT_TRUE(ran);
}

// The program's own save as the storage layer makes it: a temporary file flushed and renamed over the
// target, the placed file looked at through its descriptor, and a replay of the bytes written (counted).
// `meanwhile` runs between the rename and the answer, as another program racing the save would.
Status save_told(const fs::path& p, const std::string& text, std::optional<Written>& written, std::atomic<int>& replays,
                 const std::function<void()>& meanwhile = {}) {
  const fs::path tmp = p.string() + ".ours";
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return err("open failed");
  if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()) || ::fsync(fd) != 0 ||
      ::rename(tmp.c_str(), p.c_str()) != 0) {
    ::close(fd);
    return err("write failed");
  }
  struct stat st {};
  ::fstat(fd, &st);
  ::close(fd);
  if (meanwhile) meanwhile();
  written = Written{meta_of(st), [text, &replays](const std::function<void(std::string_view)>& feed) {
                      ++replays;
                      // In two pieces, as a writer hands them over.
                      feed(std::string_view(text).substr(0, text.size() / 2));
                      feed(std::string_view(text).substr(text.size() / 2));
                      return true;
                    }};
  return {};
}

TEST(Watcher, ASaveThatTellsWhatItWroteIsTheBaselineWithoutReadingTheFile) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> meanwhile;  // between the save's rename and its answer
    std::function<void(const fs::path&)> after;      // once the save has answered
    std::vector<Change> reported;
    int replays;  // how often the save's bytes were hashed
  };
  const auto touch = [](const fs::path& p) {
    timespec times[2] = {{0, UTIME_NOW}, {0, UTIME_NOW}};
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
  };
  const std::vector<Case> cases = {
      {"nothing more", {}, {}, {}, 0},
      {"touched afterwards", {}, touch, {}, 1},
      {"replaced afterwards by rename with the same contents", {},
       [](const fs::path& p) { replace_by_rename(p, "ours, saved"); }, {}, 1},
      {"edited afterwards", {}, [](const fs::path& p) { write(p, "theirs, afterwards"); }, {Change::Changed}, 1},
      {"replaced by another program before the save answered",
       [](const fs::path& p) { replace_by_rename(p, "theirs, in between"); }, {}, {Change::Changed}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Folder dir;
    const fs::path file = dir / "talk.qvnx";
    write(file, "first");
    Reports reports;
    Watcher w(reports.callback(), {fast(), true});
    ASSERT_TRUE(w.watch("talk", file));
    std::atomic<int> replays{0};
    Status s = w.saving_written("talk", [&](std::optional<Written>& written) {
      std::function<void()> meanwhile;
      if (c.meanwhile) meanwhile = [&] { c.meanwhile(file); };
      return save_told(file, "ours, saved", written, replays, meanwhile);
    });
    ASSERT_TRUE(s);
    EXPECT_EQ(w.told("talk"), std::nullopt);
    if (c.after) c.after(file);
    auto got = reports.wait_for(c.reported.size() + 1, kQuiet);
    std::vector<Change> changes;
    for (auto& [id, ch] : got) changes.push_back(ch);
    EXPECT_EQ(changes, c.reported);
    EXPECT_EQ(w.check("talk"), c.reported.empty() ? Change::Same : c.reported.back());
    EXPECT_EQ(replays.load(), c.replays);
  }
}

TEST(Watcher, ASaveThatCannotTellWhatItWroteIsReadBack) {
  Folder dir;
  const fs::path file = dir / "talk.qvnx";
  write(file, "first");
  Reports reports;
  Watcher w(reports.callback(), {fast(), true});
  ASSERT_TRUE(w.watch("talk", file));
  // Told nothing: the file is stamped as it is, and touching it is no change.
  ASSERT_TRUE(w.saving_written("talk", [&](std::optional<Written>&) -> Status {
    replace_by_rename(file, "ours");
    return {};
  }));
  timespec times[2] = {{0, UTIME_NOW}, {0, UTIME_NOW}};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  EXPECT_EQ(w.check("talk"), Change::Same);
  // Bytes that do not make up the file are never taken for its contents: a touch then counts as a change
  // rather than hiding one.
  std::atomic<int> replays{0};
  ASSERT_TRUE(w.saving_written("talk", [&](std::optional<Written>& written) {
    Status st = save_told(file, "ours again", written, replays);
    written->replay = [](const std::function<void(std::string_view)>& feed) {
      feed("ours");
      return true;
    };
    return st;
  }));
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  EXPECT_EQ(w.check("talk"), Change::Changed);
  // A write that failed moves nothing, whatever it told.
  Status failed = w.saving_written("talk", [&](std::optional<Written>& written) -> Status {
    (void)save_told(file, "half", written, replays);
    return err("disk full");
  });
  EXPECT_FALSE(failed);
  EXPECT_EQ(w.told("talk"), Change::Changed);
}

TEST(Watcher, ACheckReportsAtOnceAndTheDebounceThenNothingMore) {
  Folder dir;
  const fs::path file = dir / "talk.qvnx";
  write(file, "first");
  Reports reports;
  Timing slow_debounce = fast();
  slow_debounce.debounce = 300ms;
  Watcher w(reports.callback(), {slow_debounce, true});
  ASSERT_TRUE(w.watch("talk", file));
  write(file, "second");
  EXPECT_EQ(w.check("talk"), Change::Changed);
  EXPECT_EQ(reports.count(), 1u);
  std::this_thread::sleep_for(700ms);
  EXPECT_EQ(reports.count(), 1u);
}

TEST(Watcher, WatchingAgainStartsCleanAndAMissingFileLeavesTheOldWatch) {
  Folder dir;
  const fs::path file = dir / "talk.qvnx";
  write(file, "first");
  Reports reports;
  Watcher w(reports.callback(), {fast(), true});
  ASSERT_TRUE(w.watch("talk", file));
  write(file, "second");
  EXPECT_EQ(w.check("talk"), Change::Changed);
  ASSERT_TRUE(w.watch("talk", file));
  EXPECT_EQ(w.told("talk"), std::nullopt);
  EXPECT_EQ(w.check("talk"), Change::Same);

  Status missing = w.watch("talk", dir / "gone.qvnx");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
  write(file, "third");
  EXPECT_EQ(w.check("talk"), Change::Changed);
}

TEST(Watcher, IdsInOneFolderShareOneNotifierWatch) {
  Folder dir;
  write(dir / "a.qvnx", "a");
  write(dir / "b.qvnx", "b");
  Reports reports;
  Watcher w(reports.callback(), {fast(), true});
  ASSERT_TRUE(w.watch("a", dir / "a.qvnx"));
  ASSERT_TRUE(w.watch("b", dir / "b.qvnx"));
  EXPECT_EQ(w.watched_folders(), 1u);
  w.unwatch("a");
  EXPECT_EQ(w.watched_folders(), 1u);
  write(dir / "b.qvnx", "b changed");
  auto got = reports.wait_for(1, kQuiet);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].first, "b");
  w.unwatch("b");
  EXPECT_EQ(w.watched_folders(), 0u);
  w.unwatch("never watched");
  EXPECT_EQ(w.check("never watched"), Change::Same);
}

TEST(Watcher, AFileThatKeepsChangingIsJudgedOnItsLastLook) {
  Folder dir;
  const fs::path file = dir / "talk.qvnx";
  write(file, "first");
  Reports reports;
  Watcher w(reports.callback(), {fast(), true});
  ASSERT_TRUE(w.watch("talk", file));
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    for (int i = 0; !stop; ++i) {
      std::ofstream(file, std::ios::app) << i;
      std::this_thread::sleep_for(5ms);
    }
  });
  // Notices keep restarting the debounce, so a look now: it waits up to the 400 ms settle limit here and
  // then judges what it last saw. (A loaded machine may let the writer pause long enough for two looks to
  // agree earlier, so only the upper bound is certain.)
  std::this_thread::sleep_for(50ms);
  // The look must end at the settle limit, not wait for the writer: it is asked while the writer still writes.
  auto look = std::async(std::launch::async, [&] { return w.check("talk"); });
  const bool answered = look.wait_for(60s) == std::future_status::ready;
  stop = true;
  writer.join();
  ASSERT_TRUE(answered) << "the look waited for the writer to stop";
  EXPECT_EQ(look.get(), Change::Changed);
  EXPECT_EQ(reports.wait_for(1, 0ms).size(), 1u);
}

TEST(Watcher, WithoutANotifierChangesAreFoundWithinThePollPeriod) {
  Folder dir;
  const fs::path file = dir / "talk.qvnx";
  write(file, "first");
  Reports reports;
  // The product's own waits: every 5 s a look, then the 500 ms debounce and one 150 ms settle step.
  Watcher w(reports.callback(), {Timing{}, false});
  ASSERT_TRUE(w.watch("talk", file));
  EXPECT_TRUE(w.polled("talk"));
  EXPECT_EQ(w.watched_folders(), 0u);
  write(file, "second");
  auto got = reports.wait_for(1, 60000ms);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].second, Change::Changed);
}

TEST(Watcher, APolledChangeIsLookedAtAgainButToldOnce) {
  Folder dir;
  const fs::path file = dir / "talk.qvnx";
  write(file, "first");
  Reports reports;
  Watcher w(reports.callback(), {fast(), false});
  ASSERT_TRUE(w.watch("talk", file));
  write(file, "second");
  ASSERT_EQ(reports.wait_for(1, kQuiet).size(), 1u);
  // Several poll periods with the change unanswered.
  std::this_thread::sleep_for(4 * fast().poll);
  EXPECT_EQ(reports.count(), 1u);
  fs::remove(file);
  auto got = reports.wait_for(2, kQuiet);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1].second, Change::Removed);
  std::this_thread::sleep_for(4 * fast().poll);
  EXPECT_EQ(reports.count(), 2u);
  w.unwatch("talk");
  EXPECT_FALSE(w.polled("talk"));
}

TEST(Watcher, ABrokenTableHoldsWritesBack) {
  Folder dir;
  const fs::path file = dir / "talk.qvnx";
  write(file, "first");
  Reports reports;
  Watcher w(reports.callback(), {fast(), true});
  ASSERT_TRUE(w.watch("talk", file));
  TestAccess::poison_entries(w);
  // Never "nothing told": the archive rewrite would overwrite an outside change it should have held.
  EXPECT_EQ(w.told("talk"), Change::Changed);
  Status refused = w.watch("other", file);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "the watcher failed");
  bool ran = false;
  EXPECT_TRUE(w.saving("talk", [&]() -> Status {
    ran = true;
    return {};
  }));
  EXPECT_TRUE(ran);
  EXPECT_EQ(w.check("talk"), Change::Same);
}

TEST(Stamp, LooksAndBaselinesAgreeByTheirRules) {
  const Meta with_id{Identity{5, 7}, 10, 20};
  const Meta other_id{Identity{6, 7}, 10, 20};
  const Meta no_id{std::nullopt, 10, 20};
  const Meta longer{Identity{5, 7}, 11, 20};
  EXPECT_TRUE(looks_agree(with_id, with_id));
  EXPECT_FALSE(looks_agree(with_id, other_id));
  EXPECT_FALSE(looks_agree(with_id, no_id));
  EXPECT_TRUE(looks_agree(no_id, no_id));
  EXPECT_FALSE(looks_agree(with_id, longer));
  // A baseline without an identity accepts any look of the same size and time.
  EXPECT_TRUE(agrees_with_baseline(with_id, no_id));
  EXPECT_FALSE(agrees_with_baseline(no_id, with_id));
  EXPECT_FALSE(agrees_with_baseline(other_id, with_id));
}

TEST(Stamp, HashesTheWholeFileInPieces) {
  Folder dir;
  const fs::path file = dir / "big.bin";
  // Past one read piece, so that the pieces join up.
  std::string big(3 * 1024 * 1024 + 17, 'x');
  write(file, big);
  auto a = Stamp::of(file);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->meta.size, big.size());
  big.back() = 'y';
  write(file, big);
  auto b = Stamp::of(file);
  ASSERT_TRUE(b);
  EXPECT_NE(a->hash, b->hash);
  auto h = hash(dir / "empty");
  ASSERT_FALSE(h);
  write(dir / "empty", "");
  h = hash(dir / "empty");
  ASSERT_TRUE(h);
  // SHA-256 of nothing.
  EXPECT_EQ((*h)[0], 0xe3);
  EXPECT_EQ((*h)[31], 0x55);
  EXPECT_EQ(change_name(Change::Removed), "removed");
}

}  // namespace
}  // namespace quor::watch

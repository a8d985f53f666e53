// Atomic replacement as a caller sees it: bytes and permission bits on disk, links kept, messages, and the
// old file untouched with no temporary file left when any stage fails.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "quor/container/replace.h"

namespace {

namespace fs = std::filesystem;
using namespace quor::container;

// Each test gets a new folder of its own, so a test can compare listing() with the complete list
// of names it expects.
class Replace : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/quor-replace-XXXXXX";
    // mkdtemp writes the chosen name over the X's, which is why the template is a local array and
    // not a pointer to a literal.
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override { fs::remove_all(dir); }

  // The stream is a temporary and closes at the end of its statement, so the bytes are on file
  // before chmod runs. chmod sets the bits exactly, whatever the umask took away at creation.
  static void put(const fs::path& p, const std::string& text, mode_t mode = 0644) {
    std::ofstream(p, std::ios::binary) << text;
    ::chmod(p.c_str(), mode);
  }
  static std::string get(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static mode_t mode_of(const fs::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    // The mask drops the file type but keeps the setuid, setgid and sticky bits: 0104755 gives
    // 04755. With 0777 the special-bit cases could not be told apart. stat() follows links, so a
    // link reports the mode of its target.
    return st.st_mode & 07777;
  }
  // Everything in the folder, so that a leftover temporary file shows.
  std::vector<std::string> listing() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    // A directory iterator promises no order, so the names are sorted to compare equal to a
    // literal list. Names inside subfolders are not included.
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path dir;
};

WriteStep writes(std::string text) {
  // The text is captured by value, so the step can run after the argument of writes() is gone, and
  // can run more than once.
  return [text](TempFile& f) { return f.write_all((text)); };
}

TEST_F(Replace, PermissionBits) {
  // umask() can be read only by setting it, so a value is set and the old one put back at once.
  // The expected bits of new files follow from it: with 022, 0666 & ~022 is 0644.
  mode_t umask_now = ::umask(022);
  ::umask(umask_now);
  // `before` counts only when `exists` is true. `keeping_mode` picks the function:
  // replace_keeping_mode carries over all of 07777, replace_atomically_like only 0777, so 04755
  // ends as 04755 or as 0755.
  struct Case {
    const char* what;
    bool exists;
    mode_t before;
    bool keeping_mode;
    mode_t after;
  } cases[] = {
      {"0640 through replace_atomically_like", true, 0640, false, 0640},
      {"0640 through replace_keeping_mode", true, 0640, true, 0640},
      {"4755 keeps its special bits when the mode is kept", true, 04755, true, 04755},
      {"2775 likewise", true, 02775, true, 02775},
      {"4755 loses them when only 0777 is copied", true, 04755, false, 0755},
      {"a new file takes 0666 less the umask", false, 0, false, 0666 & ~umask_now},
      {"a new file kept-mode likewise", false, 0, true, 0666 & ~umask_now},
  };
  for (const Case& c : cases) {
    fs::path target = dir / "talk.qvnx";
    // The row before left its file here; without this the rows for a new file would find an old
    // one and take its bits.
    fs::remove(target);
    if (c.exists) put(target, "old", c.before);
    auto r = c.keeping_mode ? replace_keeping_mode(target, writes("new"))
                            : replace_atomically_like(target, target, writes("new"));
    ASSERT_TRUE(r.ok()) << c.what << ": " << r.error();
    EXPECT_EQ(get(target), "new") << c.what;
    EXPECT_EQ(mode_of(target), c.after) << c.what << std::oct << " got 0" << mode_of(target);
    EXPECT_EQ(listing(), std::vector<std::string>{"talk.qvnx"}) << c.what;
  }
}

TEST_F(Replace, KeptCopyTakesTheBitsOfItsOriginal) {
  // The setuid bit in 04750 tells a full copy of the bits from one of 0777 alone, which would give
  // 0750.
  put(dir / "deck.pptx", "original bytes", 04750);
  // The last argument names the file whose bits are taken. The target does not exist yet, so the
  // bits cannot come from there.
  auto r = replace_keeping_mode(
      dir / "deck.pptx.orig", [&](TempFile& f) { return f.copy_from(dir / "deck.pptx"); }, dir / "deck.pptx");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(get(dir / "deck.pptx.orig"), "original bytes");
  EXPECT_EQ(mode_of(dir / "deck.pptx.orig"), 04750u);

  // An error from the write step comes back word for word, with no "cannot write" in front, and
  // the target is not created.
  auto missing = replace_keeping_mode(dir / "copy", [&](TempFile& f) { return f.copy_from(dir / "nope"); });
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
  EXPECT_FALSE(fs::exists(dir / "copy"));
}

TEST_F(Replace, LinkIsFollowedAndStays) {
  fs::create_directory(dir / "real");
  put(dir / "real" / "talk.qvnx", "old", 0600);
  // A relative link is resolved from the folder it lies in, not from the working directory, so
  // this one leads to dir/real/talk.qvnx.
  fs::create_symlink("real/talk.qvnx", dir / "link.qvnx");

  std::string temp_seen;
  auto r = replace_keeping_mode(dir / "link.qvnx", [&](TempFile& f) {
    // The temporary file has its name only while the replacement runs, so the path has to be noted
    // inside the step.
    temp_seen = f.path().string();
    return f.write_all(("new"));
  });
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_TRUE(fs::is_symlink(dir / "link.qvnx"));
  EXPECT_EQ(fs::read_symlink(dir / "link.qvnx"), "real/talk.qvnx");
  EXPECT_EQ(get(dir / "real" / "talk.qvnx"), "new");
  EXPECT_EQ(mode_of(dir / "real" / "talk.qvnx"), 0600u);
  // The temporary file lived beside the file replaced, not beside the link.
  EXPECT_EQ(fs::path(temp_seen).parent_path(), fs::canonical(dir / "real"));

  // Without link resolution the link itself is what gets replaced.
  ASSERT_TRUE(replace_atomically_like(dir / "link.qvnx", dir / "link.qvnx", writes("flat")).ok());
  EXPECT_FALSE(fs::is_symlink(dir / "link.qvnx"));
  // "flat" went to the place of the link, so the file it used to lead to still holds the text of
  // the first replacement.
  EXPECT_EQ(get(dir / "real" / "talk.qvnx"), "new");
}

TEST_F(Replace, DanglingLinkWritesNothing) {
  fs::create_symlink("gone/talk.qvnx", dir / "link.qvnx");
  const fs::path link = dir / "link.qvnx";
  auto r = replace_keeping_mode(link, writes("new"));
  ASSERT_FALSE(r.ok());
  // The message names the link as the caller gave it, not the missing file behind it, and carries
  // the system's reason in brackets.
  EXPECT_EQ(r.error(), "cannot write " + link.string() +
                           ": the link points to nothing usable (No such file or directory (os error 2))");
  // The iterator lists a dangling link like any other entry, so this shows both that the link
  // stayed and that nothing was written beside it.
  EXPECT_EQ(listing(), std::vector<std::string>{"link.qvnx"});
  EXPECT_TRUE(fs::is_symlink(link));
}

TEST_F(Replace, PathsWithoutAFileName) {
  // None of these ends in a usable name: they end in "..", in ".", at the root, or are empty. The
  // fourth is refused for its form although dir/x does not exist.
  for (std::string path : {std::string("/tmp/.."), std::string("/"), std::string(""), dir.string() + "/x/..", std::string(".")}) {
    auto r = replace_atomically_like(path, path, writes("x"));
    ASSERT_FALSE(r.ok()) << path;
    // The path is repeated as given, so the empty one yields a message that starts with the space
    // before "is".
    EXPECT_EQ(r.error(), path + " is not a file path");
  }
  // Trailing slashes and "." parts do not hide the name.
  ASSERT_TRUE(replace_atomically_like(dir.string() + "/./a.txt", dir / "a.txt", writes("a")).ok());
  EXPECT_EQ(get(dir / "a.txt"), "a");
}

TEST_F(Replace, TemporaryNamesCountUp) {
  std::vector<std::string> seen;
  // One step serves both calls, so `seen` holds the two temporary paths in the order they were
  // made.
  auto step = [&](TempFile& f) {
    seen.push_back(f.path().string());
    return f.write_all(("x"));
  };
  ASSERT_TRUE(replace_atomically_like(dir / "talk.qvnx", dir / "talk.qvnx", step).ok());
  ASSERT_TRUE(replace_keeping_mode(dir / "talk.qvnx", step).ok());
  ASSERT_EQ(seen.size(), 2u);
  // The folder's path is escaped before it goes into the pattern, so that its characters match
  // only themselves. The rest demands the target's name, the process id, a hyphen, the counter and
  // ".tmp", beside the target.
  const std::regex form(std::regex_replace(dir.string(), std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") +
                        "/talk\\.qvnx\\." + std::to_string(::getpid()) + "-(\\d+)\\.tmp");
  std::smatch a, b;
  ASSERT_TRUE(std::regex_match(seen[0], a, form)) << seen[0];
  ASSERT_TRUE(std::regex_match(seen[1], b, form)) << seen[1];
  // Both functions draw from one counter, so the second number is exactly one higher. A
  // replacement made elsewhere in the process between the two calls would break this.
  EXPECT_EQ(std::stoull(b[1]), std::stoull(a[1]) + 1);
}

TEST_F(Replace, TakenTemporaryNameIsSkipped) {
  // A leftover of a crashed run with the same process id and counter value.
  std::string first;
  // This first run only reveals the counter. Its step writes nothing and reports success, which
  // leaves "t" as an empty file.
  ASSERT_TRUE(replace_atomically_like(dir / "t", dir / "t", [&](TempFile& f) {
                first = f.path().string();
                return quor::Status{};
              }).ok());
  // The folder's own name has hyphens, so the search runs from the right; stoull stops at ".tmp".
  // If the first name ended in "t.812-5.tmp", n is 5 and the name planted below is "t.812-6.tmp",
  // the one the next call would try first.
  const auto n = std::stoull(first.substr(first.rfind('-') + 1));
  const std::string next = (dir / ("t." + std::to_string(::getpid()) + "-" + std::to_string(n + 1) + ".tmp")).string();
  put(next, "leftover");
  std::string used;
  ASSERT_TRUE(replace_atomically_like(dir / "t", dir / "t", [&](TempFile& f) {
                used = f.path().string();
                return f.write_all(("fresh"));
              }).ok());
  EXPECT_NE(used, next);
  // The file in the way is neither overwritten nor removed, and the replacement still succeeds
  // under another name.
  EXPECT_EQ(get(next), "leftover");
  EXPECT_EQ(get(dir / "t"), "fresh");
}

// Each stage made to fail in turn: the message names the stage, the old file keeps its bytes and bits, and no
// temporary file is left.
TEST_F(Replace, FailuresLeaveTheOldFile) {
  const fs::path target = dir / "talk.qvnx";
  const std::string t = target.string();
  ReplaceOps full_disk;
  full_disk.write = [](int, const void*, size_t) -> ssize_t {
    errno = ENOSPC;
    return -1;
  };
  ReplaceOps no_progress;
  // A write of 0 bytes is no error and sets no errno, so a loop that waited for progress would not
  // end. The expected message therefore has no system error in it.
  no_progress.write = [](int, const void*, size_t) -> ssize_t { return 0; };
  ReplaceOps flush_fails;
  flush_fails.fsync = [](int) {
    errno = EIO;
    return -1;
  };
  ReplaceOps move_fails;
  move_fails.rename = [](int, const char*, int, const char*) {
    errno = EXDEV;
    return -1;
  };
  // `want` is the complete message. Failures of the write step or of a write come back bare, while
  // the flush and the move name the target first.
  struct Case {
    const char* what;
    WriteStep step;
    ReplaceOps ops;
    bool keeping_mode;
    std::string want;
  } cases[] = {
      {"write step refuses", [](TempFile&) { return quor::Status(quor::err("Failed to finish archive: boom")); }, {},
       false, "Failed to finish archive: boom"},
      {"write step fails half way",
       [](TempFile& f) -> quor::Status {
         // Some bytes are already in the temporary file when this step gives up, so the row shows
         // that a partly written file is removed too.
         if (auto s = f.write_all(("half")); !s) return s;
         return quor::err("zip: broken");
       },
       {}, true, "zip: broken"},
      {"disk full", writes("new"), full_disk, false, "No space left on device (os error 28)"},
      {"write without progress", writes("new"), no_progress, true, "failed to write whole buffer"},
      {"flush", writes("new"), flush_fails, false, "could not flush " + t + ": Input/output error (os error 5)"},
      {"flush, mode kept", writes("new"), flush_fails, true, "could not flush " + t + ": Input/output error (os error 5)"},
      {"move", writes("new"), move_fails, false, "cannot write " + t + ": Invalid cross-device link (os error 18)"},
  };
  for (const Case& c : cases) {
    // Every row starts from the same file, so one row's outcome cannot colour the next.
    put(target, "old bytes", 0640);
    // std::nullopt stands where KeptCopyTakesTheBitsOfItsOriginal names another file to take the
    // bits from; it is passed only to reach the `ops` argument.
    auto r = c.keeping_mode ? replace_keeping_mode(target, c.step, std::nullopt, c.ops)
                            : replace_atomically_like(target, target, c.step, c.ops);
    ASSERT_FALSE(r.ok()) << c.what;
    EXPECT_EQ(r.error(), c.want) << c.what;
    EXPECT_EQ(get(target), "old bytes") << c.what;
    EXPECT_EQ(mode_of(target), 0640u) << c.what;
    EXPECT_EQ(listing(), std::vector<std::string>{"talk.qvnx"}) << c.what;
  }
}

// The descriptors of this process that lead into `folder` (the replaced file shows as "... (deleted)").
std::vector<std::string> open_in(const fs::path& folder) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    const std::string to = fs::read_symlink(e.path(), ec).string();
    // The added "/" keeps out a sibling folder whose name merely begins the same way. A descriptor
    // closed between the listing and the reading of its link gives an error and is skipped.
    if (!ec && to.rfind(folder.string() + "/", 0) == 0) out.push_back(to);
  }
  return out;
}

TEST_F(Replace, ALargeReplacedFileIsLetGoWhateverTheMove) {
  const fs::path target = dir / "talk.qvnx";
  // 9 MiB of old content, so that letting go of the replaced file is real work in each of the
  // three runs below: a move that succeeds, one that fails, and one with the mode kept.
  const std::string large(9 * 1024 * 1024, 'o');
  ReplaceOps move_fails;
  move_fails.rename = [](int, const char*, int, const char*) {
    errno = EXDEV;
    return -1;
  };
  put(target, large);
  ASSERT_TRUE(replace_atomically_like(target, target, writes("new")).ok());
  // The first run left the small "new" in place, so the large content is put back for the failing
  // move.
  put(target, large);
  ASSERT_FALSE(replace_atomically_like(target, target, writes("newer"), move_fails).ok());
  EXPECT_EQ(get(target), large);
  ASSERT_TRUE(replace_keeping_mode(target, writes("newest")).ok());
  EXPECT_EQ(get(target), "newest");
  // The old files are closed off the caller's thread: wait, as long as a loaded machine may need.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!open_in(dir).empty() && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // Comparing with an empty list, not just asking for emptiness, prints the paths still held when
  // the wait runs out.
  EXPECT_EQ(open_in(dir), std::vector<std::string>{});
}

// Prepared apart and placed later: nothing shows at the targets until each is placed, the file a target held
// stays readable through the replacement, and one dropped unplaced leaves its target and no temporary file.
TEST_F(Replace, PreparedThenPlaced) {
  put(dir / "a", "old a");
  // prepare_in_folder takes the folder as an open descriptor and the file as a bare name inside
  // it. The test opened the descriptor and closes it itself at the end.
  const int folder = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  auto a = prepare_in_folder(folder, "a", std::nullopt, writes("new a"), (dir / "a").string());
  auto b = prepare_in_folder(folder, "b", std::nullopt, writes("new b"), (dir / "b").string());
  auto c = prepare_in_folder(folder, "c", std::nullopt, writes("new c"), (dir / "c").string());
  ASSERT_TRUE(a.ok() && b.ok() && c.ok());
  // All three write steps have succeeded by now, yet "a" still reads as before and "b" does not
  // exist: only place() changes what a name leads to.
  EXPECT_EQ(get(dir / "a"), "old a");
  EXPECT_FALSE(fs::exists(dir / "b"));
  EXPECT_TRUE(a->had_previous());
  EXPECT_FALSE(b->had_previous());
  // -1 is the answer when the target held no file, so a caller must not read from previous()
  // without asking had_previous().
  EXPECT_EQ(b->previous(), -1);
  ASSERT_TRUE(a->place((dir / "a").string()).ok());
  ASSERT_TRUE(b->place((dir / "b").string()).ok());
  // A prepared file is used up by place(); a second call reports failure, and the content checked
  // next is still that of the first.
  EXPECT_FALSE(a->place((dir / "a").string()).ok()) << "placed once";
  EXPECT_EQ(get(dir / "a"), "new a");
  EXPECT_EQ(get(dir / "b"), "new b");
  char held[16] = {};
  // The name "a" leads to the new file now, but an open descriptor keeps the old one alive, and it
  // still stands at the start: 5 bytes, "old a". `held` is zeroed, so they form a terminated
  // string.
  EXPECT_EQ(::read(a->previous(), held, sizeof held), 5);
  EXPECT_EQ(std::string(held), "old a");
  { auto dropped = std::move(*c); }
  // "c" was moved into a local that ended with its block, which removed its temporary file. The
  // objects for "a" and "b" are still alive here and leave no extra names either.
  EXPECT_EQ(listing(), (std::vector<std::string>{"a", "b"}));
  ::close(folder);
}

TEST_F(Replace, FolderFlushFailureOnlyWarns) {
  ReplaceOps ops;
  // The folder is flushed after the move, when the new file is already in place, so a failure here
  // cannot be reported as a failed replacement.
  ops.sync_folder = [](int) {
    errno = EIO;
    return -1;
  };
  const fs::path target = dir / "talk.qvnx";
  ::testing::internal::CaptureStderr();
  auto r = replace_atomically_like(target, target, writes("new"), ops);
  // The capture is ended before the first assertion, so a failing one cannot leave stderr
  // redirected for later tests.
  const std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(get(target), "new");
  // An exact comparison: one warning line and nothing else on stderr.
  EXPECT_EQ(err, "[quorvine:warn] could not flush the folder of " + target.string() +
                     ": Input/output error (os error 5)\n");
}

TEST_F(Replace, FolderTroubles) {
  const fs::path missing = dir / "no-such-folder" / "talk.qvnx";
  auto r = replace_atomically_like(missing, missing, writes("x"));
  // The folder is not created on the way; the error is the system's own for a missing path.
  EXPECT_EQ(r.error(), "cannot write " + missing.string() + ": No such file or directory (os error 2)");

  // `like` below a plain file cannot be examined at all: that is not the same as missing.
  put(dir / "plain", "p");
  // A missing `like` is accepted elsewhere, as for a new file, but here the lookup fails with "Not
  // a directory". The bits are then unknown, so the call stops and "t" is not created.
  auto odd = replace_atomically_like(dir / "t", dir / "plain" / "child", writes("x"));
  EXPECT_EQ(odd.error(), "cannot write " + (dir / "t").string() +
                             ": its permissions could not be read (Not a directory (os error 20))");
  EXPECT_EQ(listing(), std::vector<std::string>{"plain"});

}

// mkdtemp makes its folder for the owner alone, so it is opened to 0755, or the child, no longer
// root, would fail at the wrong folder. Exit code 2 marks a child that could not give up root and
// fails the test. The dots of the path are escaped because the expected text is a pattern.
// Afterwards the inner folder gets its write bit back so that TearDown can empty it.
TEST_F(Replace, UnwritableFolder) {
  fs::create_directory(dir / "ro");
  const fs::path target = dir / "ro" / "talk.qvnx";
  // The file has to be there before the folder is closed to writing.
  put(target, "old");
  ::chmod((dir / "ro").c_str(), 0555);
  ::chmod(dir.c_str(), 0755);  // only the inner folder is closed
  // Root writes into read-only folders, so the attempt runs in a child that gives up root first.
  EXPECT_EXIT(
      {
        if (::geteuid() == 0 && ::setuid(65534) != 0) _exit(2);
        auto r = replace_atomically_like(target, target, writes("x"));
        std::fprintf(stderr, "%s", r.ok() ? "ok" : r.error().c_str());
        _exit(0);
      },
      ::testing::ExitedWithCode(0),
      std::regex_replace("^cannot write " + target.string() + ": Permission denied \\(os error 13\\)$",
                         std::regex("[.]"), "\\."));
  ::chmod((dir / "ro").c_str(), 0755);
  EXPECT_EQ(get(target), "old");
  EXPECT_EQ(fs::directory_iterator(dir / "ro")->path().filename(), "talk.qvnx");
}

}  // namespace

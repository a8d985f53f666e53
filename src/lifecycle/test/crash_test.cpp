// A save killed at a random moment: a child process saves an archive deck in a loop and is killed with
// SIGKILL; the file on disk must then open and hold one whole version of the deck, old or new.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <random>
#include <thread>

#include "quor/deck/source.h"
#include "quor/lifecycle/save.h"
#include "support.h"

namespace quor::lifecycle {
namespace {

using namespace testing;

constexpr int kRounds = 40;
// Long enough to land anywhere in a save of the deck below, short enough for 40 rounds in a few seconds.
constexpr int kMaxDelayMicros = 40'000;

std::string version_text(int v) { return "version " + std::to_string(v); }

// A member that changes with every version and is large enough to take a while to deflate.
std::string bulk(int v) {
  std::string s;
  std::mt19937 gen(static_cast<unsigned>(v));
  while (s.size() < 120'000) s += "row " + std::to_string(gen()) + ";\n";
  return s;
}

// Tells the parent that the first write is done, so that a kill can land in a later one.
void signal_ready(int write_end) {
  const char ready = 'r';
  if (::write(write_end, &ready, 1) != 1) ::_exit(5);
}

// Runs `rounds` children that each write in a loop (`write_forever`, handed the pipe end to signal
// through) and kills each at a random moment after its first write; `check` then looks at what is on disk.
void kill_while_writing(const std::function<void(int write_end)>& write_forever,
                        const std::function<void(int round, unsigned seed)>& check) {
  const unsigned seed = std::random_device{}();
  std::mt19937 gen(seed);
  std::uniform_int_distribution<int> delay(0, kMaxDelayMicros);
  for (int round = 0; round < kRounds; ++round) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(fds[0]);
      write_forever(fds[1]);
      ::_exit(6);
    }
    ::close(fds[1]);
    char ready = 0;
    const bool started = ::read(fds[0], &ready, 1) == 1;
    ::close(fds[0]);
    std::this_thread::sleep_for(std::chrono::microseconds(delay(gen)));
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(started) << "the writing child ended early with status " << status;
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
    check(round, seed);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

[[noreturn]] void save_forever(const fs::path& file, int write_end) {
  SharedState state;
  grant(state, file);
  if (!load_presentation(state, file.native()).ok()) ::_exit(2);
  for (int v = 1;; ++v) {
    {
      auto g = state.lock();
      if (!g) ::_exit(3);
      (**g).manifest->title = version_text(v);
      auto& files = std::get<quor::deck::ArchiveSource>(*(**g).source).files;
      files["a.html"] = version_text(v);
      files["data/bulk.csv"] = bulk(v);
    }
    if (!save_presentation(state).ok()) ::_exit(4);
    if (v == 1) signal_ready(write_end);
  }
}

TEST(CrashDuringSave, TheArchiveIsAlwaysOneWholeVersion) {
  TempDir d;
  const fs::path file = d.path / "deck.qvnx";
  quor::deck::ArchiveMap members{
      {"manifest.json", R"({"title":")" + version_text(0) + R"(","slides":[{"file":"a.html","title":"A"}]})"},
      {"a.html", version_text(0)},
      {"data/bulk.csv", bulk(0)}};
  ASSERT_TRUE(quor::deck::write_qvlg(file, members).ok());

  int last = 0;
  kill_while_writing([&](int write_end) { save_forever(file, write_end); }, [&](int round, unsigned seed) {
    auto files = quor::deck::load_zip(file);
    ASSERT_TRUE(files.ok()) << "round " << round << ", seed " << seed << ": " << files.error();
    auto manifest = quor::deck::Manifest::from_json_text(files->at("manifest.json").bytes());
    ASSERT_TRUE(manifest.ok()) << "round " << round << ", seed " << seed << ": " << manifest.error();
    // Every member from one and the same version.
    const std::string& title = manifest->title;
    ASSERT_EQ(title.rfind("version ", 0), 0u) << title;
    const int v = std::stoi(title.substr(8));
    EXPECT_EQ(files->at("a.html"), title) << "round " << round << ", seed " << seed;
    EXPECT_EQ(files->at("data/bulk.csv"), bulk(v)) << "round " << round << ", seed " << seed;
    EXPECT_GE(v, 1) << "each child saved at least once before it was killed";
    last = v;
  });
  // Temporary files left by killed writes show that kills landed inside writes, not only between them.
  int interrupted = 0;
  for (const auto& e : fs::directory_iterator(d.path)) interrupted += e.path().extension() == ".tmp";
  RecordProperty("interrupted_writes", interrupted);
  RecordProperty("last_version", last);
}

// A slide large enough that writing it takes a while, whose every line names its version.
std::string big_slide(int v) {
  std::string s;
  const std::string line = "<p>" + version_text(v) + "</p>\n";
  while (s.size() < 2'000'000) s += line;
  return s;
}

[[noreturn]] void rewrite_slide_forever(const fs::path& deck, int write_end) {
  quor::deck::PresentationSource source = quor::deck::FolderSource{deck};
  for (int v = 1;; ++v) {
    if (!quor::deck::write_file(source, "slides/a.html", big_slide(v)).ok()) ::_exit(4);
    if (v == 1) signal_ready(write_end);
  }
}

// The same for a folder deck's slide (a theme change rewrites every slide): the member is replaced whole, so
// a kill leaves the old slide or the new one, never a cut-off one.
TEST(CrashDuringSave, AFolderDeckSlideIsAlwaysOneWholeVersion) {
  TempDir d;
  const fs::path deck = d.path / "deck";
  put(deck / "slides/a.html", big_slide(0));
  kill_while_writing([&](int write_end) { rewrite_slide_forever(deck, write_end); }, [&](int round, unsigned seed) {
    const std::string slide = slurp(deck / "slides/a.html");
    const std::size_t at = slide.find("version ");
    ASSERT_NE(at, std::string::npos) << "round " << round << ", seed " << seed << ": " << slide.size() << " bytes";
    const int v = std::stoi(slide.substr(at + 8));
    EXPECT_EQ(slide, big_slide(v)) << "round " << round << ", seed " << seed;
  });
}

}  // namespace
}  // namespace quor::lifecycle

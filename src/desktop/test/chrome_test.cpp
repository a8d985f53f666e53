// The desktop commands of the window chrome with fake desktop programs on PATH.
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>

#include "quor/deck/source.h"
#include "support.h"

namespace quor::desktop {
namespace {

using namespace testing;
using namespace std::chrono_literals;

// A systemd-inhibit that notes each start and then holds like the real one (its child sleeps).
void fake_inhibitor(FakeBin& bin, const fs::path& log) {
  // The shell writes its own process id, then exec replaces it with sleep under the same id. The
  // logged number is therefore the process that a test must see end.
  bin.script("systemd-inhibit", "echo \"$$ $*\" >> " + log.string() + "\nexec sleep 600");
}

std::vector<std::string> lines_of(const fs::path& p) {
  std::vector<std::string> out;
  std::ifstream in(p);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// Reads the first three fields of the stat file: id, name and state. A missing file means the
// process is gone, and a zombie (Z) counts as ended because it may wait to be reaped. The name is
// read as one word, which suits the fake's "(sleep)".
bool running(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string id, name, state;
  if (!(stat >> id >> name >> state)) return false;
  return state != "Z" && state != "X";
}

bool ends_soon(pid_t pid) {
  // Polls up to 200 times at 10 ms, about two seconds, since a process may take a moment to die
  // after it is told to.
  for (int i = 0; i < 200 && running(pid); ++i) std::this_thread::sleep_for(10ms);
  return !running(pid);
}

pid_t pid_on_line(const std::string& line) { return std::stoi(line.substr(0, line.find(' '))); }

TEST(StayAwake, OnTwiceIsOneInhibitorAndOffEndsIt) {
  FakeBin bin;
  const fs::path log = bin.dir.path / "starts";
  fake_inhibitor(bin, log);
  RecordingApp app;
  Harness h(app);
  EXPECT_EQ(h.shown("set_stay_awake", R"({"on":false})"), "false");
  EXPECT_EQ(h.shown("set_stay_awake", R"({"on":true})"), "true");
  EXPECT_EQ(h.shown("set_stay_awake", R"({"on":true})"), "true");
  auto starts = lines_of(log);
  // One logged start for two requests shows that the second found the first inhibitor and started
  // nothing.
  ASSERT_EQ(starts.size(), 1u);
  // Skips the process id and its space, leaving the exact arguments that were passed.
  EXPECT_EQ(starts[0].substr(starts[0].find(' ') + 1),
            "--what=idle:sleep --who=Quorvine --why=Presenting --mode=block sleep infinity");
  const pid_t inhibitor = pid_on_line(starts[0]);
  EXPECT_TRUE(running(inhibitor));
  EXPECT_EQ(h.shown("set_stay_awake", R"({"on":false})"), "false");
  EXPECT_TRUE(ends_soon(inhibitor));
  EXPECT_EQ(h.shown("set_stay_awake", R"({"on":false})"), "false");

  // On again, then the program ends (its window closes): the start-up's end leaves nothing running.
  EXPECT_EQ(h.shown("set_stay_awake", R"({"on":true})"), "true");
  starts = lines_of(log);
  // The log is only appended to, so the second inhibitor's line is starts[1].
  ASSERT_EQ(starts.size(), 2u);
  end_stay_awake(*h.dispatcher.states().stay_awake);
  EXPECT_TRUE(ends_soon(pid_on_line(starts[1])));
}

TEST(StayAwake, AnInhibitorThatDoesNotStartIsReported) {
  FakeBin bin;
  RecordingApp app;
  Harness h(app);
  // This fake starts but exits at once, which must count as a failure: the message carries its
  // exit status, not the line it prints.
  bin.script("systemd-inhibit", "echo 'Failed to inhibit: no login manager' >&2\nexit 1");
  EXPECT_EQ(h.shown("set_stay_awake", R"({"on":true})"),
            "error: The computer cannot be kept awake during the show: systemd-inhibit ended at once (status 1)");
  // Not recorded as on: the next show tries again, and off finds nothing to end.
  EXPECT_EQ(h.shown("set_stay_awake", R"({"on":false})"), "false");
  bin.only();
  // With the script gone the start itself fails, so the message ends in the system's error text
  // instead of an exit status.
  fs::remove(bin.dir.path / "systemd-inhibit");
  EXPECT_EQ(h.shown("set_stay_awake", R"({"on":true})"),
            "error: The computer cannot be kept awake during the show: No such file or directory (os error 2)");
}

TEST(StayAwake, ACrashedProgramLeavesNoInhibitor) {
  FakeBin bin;
  const fs::path log = bin.dir.path / "starts";
  fake_inhibitor(bin, log);
  // The program under test runs in a child process, so that it can die while this one looks at
  // what is left behind.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    RecordingApp app;
    Harness h(app);
    (void)h.call("set_stay_awake", R"({"on":true})");
    // Gone without any cleanup, as a crash would go.
    ::_exit(h.shown("set_stay_awake", R"({"on":true})") == "true" ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // The child exits with 0 only if its repeated request answered "true", so a failed start is not
  // mistaken for an inhibitor that was cleaned up.
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  auto starts = lines_of(log);
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_TRUE(ends_soon(pid_on_line(starts[0])));
}

TEST(OpenExternal, OnlyLinksASlideMayOpenReachXdgOpenAsOneArgument) {
  FakeBin bin;
  const fs::path log = bin.dir.path / "opened";
  // Logs the argument count beside the first argument, so an address split into several words
  // would show as a count other than 1.
  bin.script("xdg-open", "printf '%s|%s\\n' \"$#\" \"$1\" >> " + log.string());
  RecordingApp app;
  Harness h(app);
  struct Case {
    std::string url;
    bool opens;
  };
  const std::vector<Case> cases = {
      {"https://example.org/a?b=c#d", true},
      {"HTTP://EXAMPLE.ORG", true},
      {"https://", true},
      {"mailto:ann@example.org", true},
      {"mailto:ann@example.org?subject=Hi&body=See%20you&CC=b@example.org&bcc=c@example.org", true},
      {"mailto:ann@example.org?attach=/etc/passwd", false},
      {"mailto:ann@example.org?subject=x&%61ttach=~/.ssh/id_rsa", false},
      {"mailto:?to=someone@example.org", false},
      {"https://example.org/a b", false},
      {"https://example.org/\u00a0", false},
      {"https://example.org/\"x\"", false},
      {"https://example.org/<x>", false},
      {"https://example.org/\u0085", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"--help", false},
      {"", false},
  };
  std::size_t opened = 0;
  for (const auto& c : cases) {
    const std::string shown = h.shown("open_external", R"({"url":)" + q(c.url) + "}");
    if (c.opens) {
      EXPECT_EQ(shown, "null") << c.url;
      ++opened;
    } else {
      EXPECT_EQ(shown, "error: That address is not one a link may open") << c.url;
    }
  }
  // The command may answer before the script has written its line, so the log is polled until all
  // expected lines are in, for about two seconds at most.
  for (int i = 0; i < 200 && lines_of(log).size() < opened; ++i) std::this_thread::sleep_for(10ms);
  auto lines = lines_of(log);
  ASSERT_EQ(lines.size(), opened);
  // Separately started scripts can append in any order, so the checks below do not depend on it.
  std::sort(lines.begin(), lines.end());
  EXPECT_TRUE(std::find(lines.begin(), lines.end(), "1|https://example.org/a?b=c#d") != lines.end());
  for (const auto& l : lines) EXPECT_EQ(l.rfind("1|", 0), 0u) << l;

  bin.only();
  fs::remove(bin.dir.path / "xdg-open");
  EXPECT_EQ(h.shown("open_external", R"({"url":"https://example.org"})"),
            "error: Could not open the address: No such file or directory (os error 2)");
}

TEST(RevealInFolder, ShowsTheDecksFileOrSaysWhyNot) {
  FakeBin bin;
  const fs::path log = bin.dir.path / "runs";
  // This gdbus logs its ninth argument, the list of file addresses, and then fails, which forces
  // the fallback to xdg-open.
  bin.script("gdbus", "echo \"gdbus $9\" >> " + log.string() + "\nexit 1");
  bin.script("xdg-open", "echo \"xdg-open $1\" >> " + log.string());
  bin.only();
  TempDir dir;
  RecordingApp app;
  Harness h(app);
  EXPECT_EQ(h.shown("reveal_in_folder"), "error: Save the deck first. It is not a file on disk yet.");

  // A name that is not UTF-8: the file is still found and shown.
  const fs::path deck = make_archive_deck(dir.path / "caf\xe9 deck.qvnx");
  {
    auto g = h.state().lock();
    (**g).source = quor::deck::ArchiveSource{deck, {}};
    (**g).manifest.emplace();
  }
  EXPECT_EQ(h.shown("reveal_in_folder"), "null");
  const auto runs = lines_of(log);
  ASSERT_EQ(runs.size(), 2u);
  // The raw byte E9 and the space are percent-encoded one by one, so the address names the same
  // file although its name is not valid UTF-8.
  EXPECT_EQ(runs[0], "gdbus ['file://" + dir.path.string() + "/caf%E9%20deck.qvnx']");
  // The fallback opens the containing folder, not the deck itself.
  EXPECT_EQ(runs[1], "xdg-open " + dir.path.string());

  fs::remove(deck);
  EXPECT_EQ(h.shown("reveal_in_folder"), "error: The file is no longer there.");
  {
    // Marking the deck as scratch brings back the "save first" message, which wins here over the
    // missing file reported just above.
    auto g = h.state().lock();
    (**g).scratch = true;
  }
  EXPECT_EQ(h.shown("reveal_in_folder"), "error: Save the deck first. It is not a file on disk yet.");
}

TEST(Quarantine, IsAStubHere) {
  RecordingApp app;
  Harness h(app);
  // The stub answers with a JSON string as a success, not with an error.
  EXPECT_EQ(h.shown("clear_macos_quarantine"), "\"not macOS\"");
}

}  // namespace
}  // namespace quor::desktop

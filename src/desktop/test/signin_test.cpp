// The sign-in and account commands through the dispatcher: the pending listener's life, the browser
// opener with a fake xdg-open, and one account call over the application's own settings file.
#include <future>

#include "../../../libs/quor-signin/test/net.h"
#include "support.h"

namespace quor::desktop::testing {
namespace {

using namespace std::chrono_literals;

// Exercises sign-in, the browser opener and the account calls against real loopback ports, a fake
// xdg-open and a fake site. begin_sign_in opens a listener and answers its port as plain digits,
// which port_of turns into a number. One listener is pending at a time: a second begin replaces
// it, await_sign_in takes it, and cancel_sign_in closes it. Afterwards a wait is refused until the
// next begin.
std::uint16_t port_of(Harness& h) {
  const auto a = h.call("begin_sign_in");
  EXPECT_FALSE(a.is_error()) << a.body();
  return static_cast<std::uint16_t>(std::stoi(a.body()));
}

TEST(SignInCommands, ASecondBeginClosesTheFirstPortAndTheWaitAnswersTheCallback) {
  Harness h(process_app());
  EXPECT_EQ(h.shown("await_sign_in"), "error: Sign-in was not started");

  const std::uint16_t first = port_of(h);
  const std::uint16_t second = port_of(h);
  // A negative result means the connection failed: the first listener is closed, not merely
  // forgotten.
  EXPECT_LT(quor::signin::testing::connect_to(first), 0);

  // The wait blocks until the callback arrives, so it runs on another thread while this one plays
  // the browser.
  std::future<std::string> waited = std::async(std::launch::async, [&] { return h.shown("await_sign_in"); });
  const std::string page =
      quor::signin::testing::curl_get("http://127.0.0.1:" + std::to_string(second) + "/callback?code=abc&state=xyz");
  EXPECT_NE(page.find("You are signed in"), std::string::npos);
  EXPECT_EQ(waited.get(), R"({"code":"abc","state":"xyz","error":null})");
  // Taken by the wait: nothing is pending any more.
  EXPECT_EQ(h.shown("await_sign_in"), "error: Sign-in was not started");
}

TEST(SignInCommands, CancelClosesThePendingPort) {
  Harness h(process_app());
  const std::uint16_t port = port_of(h);
  EXPECT_EQ(h.shown("cancel_sign_in"), "null");
  EXPECT_LT(quor::signin::testing::connect_to(port), 0);
  EXPECT_EQ(h.shown("await_sign_in"), "error: Sign-in was not started");
}

TEST(SignInCommands, OpenInBrowserPassesOneTrimmedSecureAddress) {
  Harness h(process_app());
  FakeBin bin;
  TempDir dir;
  const fs::path log = dir.path / "opened";
  // One line per argument, then a mark, so that the test can count what xdg-open was given.
  bin.script("xdg-open", "for a in \"$@\"; do echo \"[$a]\"; done >> " + log.string() + ".part; mv " + log.string() +
                             ".part " + log.string());
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"  https://quorstudio.com/account/authorize/?a=b c  ", "[https://quorstudio.com/account/authorize/?a=b c]\n"},
      {"http://127.0.0.1:4000/x", "[http://127.0.0.1:4000/x]\n"},
      {"http://localhost:4000/x", ""},
      {"http://127.0.0.1/x", ""},
      {"HTTPS://quorstudio.com", ""},
      {"javascript:alert(1)", ""},
  };
  for (const auto& [url, expected] : rows) {
    // A log left by the row before would end the wait below at once with old text.
    fs::remove(log);
    const std::string answer = h.shown("open_in_browser", R"({"url":)" + q(url) + "}");
    if (expected.empty()) {
      EXPECT_EQ(answer, "error: Only a secure web address can be opened") << url;
      continue;
    }
    EXPECT_EQ(answer, "null") << url;
    // The command can answer before the script has run, so the log is polled for up to 600 × 50
    // ms, or 30 s. The script writes to a ".part" file and renames it, so a log that exists is
    // complete.
    for (int i = 0; i < 600 && !fs::exists(log); ++i) std::this_thread::sleep_for(50ms);
    EXPECT_EQ(slurp(log), expected) << url;
  }
}

TEST(AccountCommands, WhoAmIAnswersTheSitesReplyAndNeverHandsOutTheToken) {
  Home home;
  Harness h(process_app());
  quor::signin::testing::FakeSite site([](const quor::signin::testing::FakeSite::Seen&) {
    return quor::signin::testing::FakeSite::Answer{200, R"({"name":"Test Account"})"};
  });
  EXPECT_EQ(h.shown("account_signed_in"), "false");
  // Written straight to the file, because set_setting refuses accountToken. accountSite sends the
  // account calls to the fake site. The next answer turns true, so the file is read again after
  // the first check.
  put(home.settings_file(), R"({"accountSite":")" + site.base() + R"(","accountToken":"tok"})");
  EXPECT_EQ(h.shown("account_signed_in"), "true");
  EXPECT_EQ(h.shown("account_whoami"), R"({"status":200,"body":{"name":"Test Account"}})");
  EXPECT_EQ(h.shown("get_setting", R"({"key":"accountToken"})"), "error: That setting is not available to the window.");
  EXPECT_EQ(h.shown("account_sign_out"), "null");
  EXPECT_EQ(h.shown("account_signed_in"), "false");
  // account_whoami needs one request, which leaves one for all the other commands; the three
  // signed-in checks therefore cannot each have asked the site.
  EXPECT_EQ(site.seen().size(), 2u);
}

}  // namespace
}  // namespace quor::desktop::testing

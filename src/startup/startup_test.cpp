// The command-line roads that end before any toolkit starts: the deck dump's three answers and the
// conversion options, read as the process entry reads them.
#include <gtest/gtest.h>

#include "quor/startup/startup.h"

namespace {

using quor::startup::DumpRequest;
using Args = std::vector<std::string>;

// Pins down the scan as a table. An argument has to equal --dump exactly, the first match decides,
// and whatever follows it is taken as the path, even "--convert" or "--". A "--" standing ahead of
// the option hides it. Index 0 is searched as well, unlike in wants_automation.
TEST(FindDump, FirstExactDumpDecides) {
  struct Case {
    const char* what;
    Args args;
    DumpRequest::Kind kind;
    std::string path;
  } cases[] = {
      {"no option", {"quorvine", "deck.qvnx"}, DumpRequest::Kind::kNone, ""},
      {"with a path", {"quorvine", "--dump", "a.qvlg"}, DumpRequest::Kind::kPath, "a.qvlg"},
      {"last, other paths before", {"quorvine", "a.qvlg", "b", "--dump"}, DumpRequest::Kind::kUsage, ""},
      {"two: the first path", {"quorvine", "--dump", "a", "--dump", "b"}, DumpRequest::Kind::kPath, "a"},
      {"joined with = is no option", {"quorvine", "--dump=a"}, DumpRequest::Kind::kNone, ""},
      {"followed by an option", {"quorvine", "--dump", "--convert"}, DumpRequest::Kind::kPath, "--convert"},
      {"the program path counts", {"--dump", "x"}, DumpRequest::Kind::kPath, "x"},
      {"case matters", {"quorvine", "--DUMP", "x"}, DumpRequest::Kind::kNone, ""},
      {"a file name after the end of options", {"quorvine", "--", "--dump", "x"}, DumpRequest::Kind::kNone, ""},
      {"the value of an option ends nothing", {"quorvine", "--dump", "--"}, DumpRequest::Kind::kPath, "--"},
  };
  for (const auto& c : cases) {
    const DumpRequest d = quor::startup::find_dump(c.args);
    // The path is compared for kNone and kUsage too, so it must stay empty whenever there is no
    // path to report.
    EXPECT_EQ(d.kind, c.kind) << c.what;
    EXPECT_EQ(d.path, c.path) << c.what;
  }
}

// Order does not matter and the first of each option wins: --convert a --convert b --result r
// gives job "a" and result "r". If either option or its follower is missing, the answer is
// nullopt, not a half-filled pair.
TEST(FindConvert, NeedsBothOptionsEachWithAFollower) {
  struct Case {
    const char* what;
    Args args;
    std::optional<std::pair<std::string, std::string>> want;
  } cases[] = {
      {"both", {"q", "--convert", "job.json", "--result", "out.json"}, std::pair{"job.json", "out.json"}},
      {"result first", {"q", "--result", "out.json", "--convert", "job.json"}, std::pair{"job.json", "out.json"}},
      {"no result", {"q", "--convert", "job.json"}, std::nullopt},
      {"result without path", {"q", "--convert", "job.json", "--result"}, std::nullopt},
      {"first of each", {"q", "--convert", "a", "--convert", "b", "--result", "r"}, std::pair{"a", "r"}},
      {"nothing", {"q"}, std::nullopt},
  };
  for (const auto& c : cases) {
    auto got = quor::startup::find_convert(c.args);
    // Has to be an ASSERT: if got held a value while want was empty, the block below would
    // dereference an empty optional.
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.what;
    if (got) {
      EXPECT_EQ(got->job, c.want->first) << c.what;
      EXPECT_EQ(got->result, c.want->second) << c.what;
    }
  }
}

// A bare "--" ends the options unless it is itself the value of one. In q --dump -- --automation
// the "--" belongs to --dump, so the flag after it still counts, whereas in q -- --automation it
// is only a file name.
TEST(WantsAutomation, AnywhereAfterTheProgramPath) {
  struct Case {
    const char* what;
    Args args;
    bool want;
  } cases[] = {
      {"alone", {"q", "--automation"}, true},
      {"after a deck", {"q", "deck.qvnx", "--automation"}, true},
      {"before a deck", {"q", "--automation", "deck.qvnx"}, true},
      {"absent", {"q", "deck.qvnx"}, false},
      {"joined with =", {"q", "--automation=1"}, false},
      {"case matters", {"q", "--AUTOMATION"}, false},
      {"the program path is not an option", {"--automation"}, false},
      {"a file name after the end of options", {"q", "--", "--automation"}, false},
      {"the value of an option ends nothing", {"q", "--dump", "--", "--automation"}, true},
  };
  for (const auto& c : cases) EXPECT_EQ(quor::startup::wants_automation(c.args), c.want) << c.what;
}

// The dump wins over everything else and starts no toolkit, no window and no conversion job.
TEST(RunWith, DumpAnswersBeforeAnythingStarts) {
  int converts = 0;
  quor::startup::Modes modes;
  // The report has no final newline and the table expects it back unchanged, so run_with must
  // print it as it is. The error text, by contrast, gains the "quorvine: " prefix and a newline.
  modes.deck_dump = [](const std::string& path) -> quor::Result<std::string> {
    if (path == "good") return std::string("report\nlines");
    return quor::err("No such file or directory (os error 2)");
  };
  // Counts calls through a reference, so the final check can tell whether run_with ever got as far
  // as conversion.
  modes.convert_from_args = [&](const Args&) -> std::optional<quor::startup::AcceptedJob> {
    ++converts;
    return std::nullopt;
  };
  struct Case {
    Args args;
    int status;
    std::string out, err;
  } cases[] = {
      {{"quorvine", "--dump", "good", "--convert", "j", "--result", "r"}, 0, "report\nlines", ""},
      {{"quorvine", "--dump", "missing"}, 1, "", "quorvine: No such file or directory (os error 2)\n"},
      {{"quorvine", "deck.qvnx", "--dump"}, 2, "", "usage: quorvine --dump <deck.qvlg|deck-folder>\n"},
  };
  for (const auto& c : cases) {
    // Capture wraps run_with alone, and both streams are collected before any check. GoogleTest
    // allows one capturer per stream at a time, so each round must end its own before the next
    // begins.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int status = quor::startup::run_with(c.args, modes);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, c.status) << c.args[1];
    EXPECT_EQ(out, c.out);
    EXPECT_EQ(err, c.err);
  }
  // The first row gives this weight: it carries a complete --convert and --result pair beside
  // --dump, and the hook must still not be called.
  EXPECT_EQ(converts, 0);
}

TEST(StartupThread, BuildsTheConfiguration) {
  auto config = quor::startup::build_configuration_on_startup_thread();
  ASSERT_TRUE(config) << config.error();
  // Stops the test on a wrong count, since indexing windows[0] in an empty list would be
  // undefined.
  ASSERT_EQ(config->windows.size(), 1u);
  EXPECT_EQ(config->windows[0].label, "main");
}

}  // namespace

// Reveal in folder: the plans in their order, the file URI, and the messages, with a runner of our own.
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "quor/platform/reveal.h"

namespace quor::platform::reveal {
namespace {

namespace fs = std::filesystem;

// Checks the encoding and the plan list as plain values, then drives reveal_with() on a real
// temporary file with runners that record the programs they are given. No file manager starts,
// since reveal() and its process runner are not called. In this table a percent sign in a name is
// itself encoded, so /d/%25 becomes /d/%2525.
TEST(Reveal, FileUriEncodesEveryByteOutsideTheUnreservedSet) {
  struct Case {
    std::string path, uri;
  };
  const Case cases[] = {
      {"/tmp/a b/\xc3\xa9.qvnx", "file:///tmp/a%20b/%C3%A9.qvnx"},
      {"/d/it's \"x\".qvnx", "file:///d/it%27s%20%22x%22.qvnx"},
      {"/d/A-z_0.9~", "file:///d/A-z_0.9~"},
      {"/d/%25&?#[]", "file:///d/%2525%26%3F%23%5B%5D"},
      // Not UTF-8: the byte itself, so the file manager finds the very file.
      {"/d/caf\xe9.qvnx", "file:///d/caf%E9.qvnx"},
  };
  for (const auto& c : cases) EXPECT_EQ(file_uri(c.path), c.uri) << c.path;
}

TEST(Reveal, PlansInOrder) {
  const auto p = plans("/home/ada/My talk.qvnx");
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[0].program, "gdbus");
  EXPECT_EQ(p[0].args, (std::vector<std::string>{"call", "--session", "--dest", "org.freedesktop.FileManager1",
                                                 "--object-path", "/org/freedesktop/FileManager1", "--method",
                                                 "org.freedesktop.FileManager1.ShowItems",
                                                 "['file:///home/ada/My%20talk.qvnx']", ""}));
  EXPECT_EQ(p[1].program, "xdg-open");
  EXPECT_EQ(p[1].args, (std::vector<std::string>{"/home/ada"}));
  // The parent of the root path is the root itself, so xdg-open still gets a folder.
  EXPECT_EQ(plans("/")[1].args, (std::vector<std::string>{"/"}));
}

TEST(Reveal, TheFirstPlanThatWorksEndsItAndFailuresAreSaid) {
  char tmpl[] = "/tmp/quor-reveal-XXXXXX";
  // mkdtemp replaces the X characters in place, so tmpl must be a writable array.
  const fs::path dir = fs::canonical(::mkdtemp(tmpl));
  const fs::path file = dir / "caf\xe9.qvnx";  // a name that is not UTF-8 still reveals
  // The file has to exist, or reveal_with() would stop at its stat check before reaching a runner.
  std::ofstream(file) << "x";

  std::vector<std::string> tried;
  auto runner = [&](bool gdbus_works, bool xdg_works) {
    // The flags are copied because this lambda outlives the call that made it; tried is shared by
    // reference and collects names until cleared.
    return [&, gdbus_works, xdg_works](const Plan& p) {
      tried.push_back(p.program);
      return p.program == "gdbus" ? gdbus_works : xdg_works;
    };
  };
  EXPECT_TRUE(reveal_with(file, runner(true, true)));
  EXPECT_EQ(tried, (std::vector<std::string>{"gdbus"}));
  tried.clear();
  EXPECT_TRUE(reveal_with(file, runner(false, true)));
  EXPECT_EQ(tried, (std::vector<std::string>{"gdbus", "xdg-open"}));
  tried.clear();

  struct Case {
    fs::path path;
    std::string message;
  };
  const Case cases[] = {
      {file, "The folder could not be opened (xdg-open did not run)."},
      {"relative/talk.qvnx", "The file's location is not known."},
      {dir / "gone.qvnx", "The file is no longer there."},
  };
  // Both programs would fail here, but the second and third cases return before a runner is
  // called.
  for (const auto& c : cases) {
    Status s = reveal_with(c.path, runner(false, false));
    ASSERT_FALSE(s) << c.path;
    EXPECT_EQ(s.error(), c.message);
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace quor::platform::reveal

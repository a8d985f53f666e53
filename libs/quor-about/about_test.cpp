// The producer text from its inputs, and the About record's own fields.
#include <gtest/gtest.h>

#include "quor/about/about.h"

namespace quor::about {
namespace {

TEST(Producer, CleansNameAndVersion) {
  struct Case {
    const char* name;
    const char* version;
    const char* producer;
  };
  const Case cases[] = {
      {"Vine", "0.8.1", "Quorstudio Vine 0.8.1"},
      {"  Vine\t", " 0.8.1 ", "Quorstudio Vine 0.8.1"},
      {"Vine", "1.2.3-beta+7", "Quorstudio Vine 1.2.3-beta+7"},
      {"Vine", "", "Quorstudio Vine"},
      {"Vine", " ~!", "Quorstudio Vine"},
      {"", "0.8.1", "Quorstudio"},
      {"--- !", "0.8.1", "Quorstudio"},
      {"QuorVine", "2", "Quorstudio Vine 2"},
      {"Quor", "2", "Quorstudio Quor 2"},
      {"Quorvine", "2", "Quorstudio Quorvine 2"},
      {"Vi ne?", "0.8.1 (x)", "Quorstudio Vine 0.8.1x"},
      {"Vïne", "1", "Quorstudio Vne 1"},
  };
  for (const auto& c : cases) EXPECT_EQ(producer(c.name, c.version), c.producer) << c.name << " / " << c.version;
}

TEST(About, TakesItsArgumentsAndTheBuildsFacts) {
  const About a = about("Vine", "0.8.1", "WebKitGTK 2.50.6");
  EXPECT_EQ(a.app, "Vine");
  EXPECT_EQ(a.version, "0.8.1");
  EXPECT_EQ(a.shell_version, "WebKitGTK 2.50.6");
  EXPECT_EQ(a.suite_version, "0.8.1");
  EXPECT_EQ(a.target.find("-unknown-linux-gnu") != std::string::npos, true) << a.target;
  ASSERT_EQ(a.built.size(), 20u);
  EXPECT_EQ(a.built.back(), 'Z');
  EXPECT_TRUE(a.profile == "release" || a.profile == "debug");
  // Built from a git checkout here: a revision of 8 hexadecimal digits, or the reason git gave none.
  if (a.git_state.rfind("git failed", 0) != 0) {
    EXPECT_EQ(a.commit.size(), 8u);
    EXPECT_FALSE(a.commit_date.empty());
  }
}

}  // namespace
}  // namespace quor::about

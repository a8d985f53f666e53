// A deck change on a folder deck as the disk shows it: a commit that fails at any step leaves every member,
// the manifest and the folder as they were, with no temporary file left.
#include <gtest/gtest.h>

#include <algorithm>

#include "quor/deck/manifest.h"
#include "quor/slides/deck_change.h"
#include "support.h"

namespace quor::slides {
namespace {

using namespace quor::slides::testing;

// Every file under `dir`, as member names, so that a leftover temporary file shows.
std::vector<std::string> files_under(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (!e.is_directory()) out.push_back(fs::relative(e.path(), dir).string());
  std::sort(out.begin(), out.end());
  return out;
}

TEST(DeckChange, AFailedFolderCommitPutsEveryMemberBack) {
  struct Case {
    const char* what;
    // Spoils the deck so that the commit fails, and the error it then answers.
    std::function<std::string(const fs::path& deck)> spoil;
  } cases[] = {
      {"the manifest cannot be written",
       [](const fs::path& deck) {
         fs::rename(deck / "manifest.json", deck / "manifest-real.json");
         fs::create_symlink("manifest-real.json", deck / "manifest.json");
         return std::string("manifest.json is a link in the presentation folder, and Vine does not write through links");
       }},
      {"a member cannot be written",
       [](const fs::path& deck) {
         fs::create_symlink("elsewhere.glb", deck / "models/n.glb");
         return std::string("models/n.glb is a link in the presentation folder, and Vine does not write through links");
       }},
      {"a member written after many others cannot be written",
       [](const fs::path& deck) {
         fs::remove(deck / "s28.html");
         fs::create_symlink("elsewhere.html", deck / "s28.html");
         return std::string("s28.html is a link in the presentation folder, and Vine does not write through links");
       }},
  };
  for (const Case& c : cases) {
    TempDir d;
    const fs::path deck = d.path / "deck";
    put(deck / "manifest.json", R"({"version":"1.0.0","title":"T","slides":[]})");
    put(deck / "a.html", "old a");
    put(deck / "models/m.glb", std::string(9 << 20, 'm'));
    for (int i = 0; i < 30; ++i) put(deck / ("s" + std::to_string(i) + ".html"), "old slide " + std::to_string(i));
    const std::string want = c.spoil(deck);
    const std::string manifest_before = slurp(deck / "manifest.json");
    const auto before = files_under(deck);

    quor::deck::PresentationSource source = quor::deck::FolderSource{deck};
    auto manifest = quor::deck::Manifest::from_json_text(manifest_before);
    ASSERT_TRUE(manifest.ok()) << c.what;
    quor::deck::Manifest installed = *manifest;
    DeckChange change(source, installed);
    // One member read through the change first, one replaced unread, one new.
    ASSERT_EQ(*change.read_text("a.html"), "old a");
    change.write("a.html", "new a");
    change.write("models/m.glb", "new model");
    change.write("models/n.glb", "new n");
    for (int i = 0; i < 30; ++i) change.write("s" + std::to_string(i) + ".html", "new slide");
    change.manifest().title = "Changed";
    const Status s = change.commit(installed);
    ASSERT_FALSE(s.ok()) << c.what;
    EXPECT_EQ(s.error(), want) << c.what;
    EXPECT_EQ(slurp(deck / "a.html"), "old a") << c.what;
    EXPECT_EQ(slurp(deck / "models/m.glb"), std::string(9 << 20, 'm')) << c.what;
    for (int i = 0; i < 30; ++i) {
      if (i == 28) continue;
      EXPECT_EQ(slurp(deck / ("s" + std::to_string(i) + ".html")), "old slide " + std::to_string(i)) << c.what;
    }
    EXPECT_EQ(slurp(deck / "manifest.json"), manifest_before) << c.what;
    EXPECT_EQ(files_under(deck), before) << c.what;
    EXPECT_EQ(installed.title, "T") << c.what;
  }
}

}  // namespace
}  // namespace quor::slides

// Folder export on temporary folders: what an export leaves, a second export over the first, roll-back
// when a file cannot be placed, refusals of folders never chosen, and links in the destination.
#include "quor/exporter/folder_export.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "support.h"

namespace quor::exporter {
namespace {

namespace fs = std::filesystem;
using quor::app::AppState;
using quor::app::Managed;
using testing::put;
using testing::slurp;
using testing::TempDir;

constexpr const char* kGenerator = "Vine Test 1.0";

std::string manifest(bool with_b = true) {
  std::string s = R"({"title":"Talk","slides":[{"file":"a.html","title":"A","facilitator":"notes/a.html"})";
  if (with_b) s += R"(,{"file":"./b.htm","title":"B"})";
  s += R"(,{"file":"raw.html","title":"Raw"}],"images":["images/p.png"]})";
  return s;
}

const std::string kSlide = "<html><head><title>A</title></head><body>A</body></html>";
const std::string kNotUtf8 = "<html><head></head><body>\xff\xfe</body></html>";

quor::deck::ArchiveMap members(bool with_b = true) {
  quor::deck::ArchiveMap m = {{"a.html", kSlide},
                              {"notes/a.html", kSlide},
                              {"raw.html", kNotUtf8},
                              {"./images/p.png", "png"},
                              {"data/t.csv", "1,2"},
                              {"models/m.glb", "glb"},
                              {"audio/n.webm", "webm"},
                              {"viewer/v.js", "js"},
                              {"pptx/ppt/presentation.xml", "<p/>"},
                              {"pptx/index.json", "{}"},
                              {"global.css", "h1{}"},
                              {"mimetype", "application/x"},
                              {"data/", ""},
                              {"elsewhere/x.txt", "not copied"}};
  if (with_b) m.emplace("b.htm", kSlide);
  return m;
}

// Every entry below `dir` with its kind: "f" file, "d" folder, "l" link, sorted.
std::vector<std::string> listing(const fs::path& dir) {
  std::vector<std::string> out;
  for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) {
    const char* kind = it->is_symlink() ? "l " : it->is_directory() ? "d " : "f ";
    out.push_back(kind + fs::relative(it->path(), dir).string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

const std::vector<std::string> kExported = {
    "d audio",         "d data",          "d images",          "d models",           "d notes",
    "d pptx",          "d pptx/ppt",      "d viewer",          "f a.html",           "f audio/n.webm",
    "f b.htm",         "f data/t.csv",    "f global.css",      "f images/p.png",     "f manifest.json",
    "f models/m.glb",  "f notes/a.html",  "f pptx/index.json", "f pptx/ppt/presentation.xml",
    "f raw.html",      "f viewer/v.js"};

struct FolderExport : ::testing::Test {
  Managed<AppState> state;
  TempDir dest;

  void open(bool with_b = true) { testing::open_deck(state, manifest(with_b), members(with_b)); }
  void choose(const fs::path& p) { state.lock_even_if_poisoned()->authorize_export_dir(p.string()); }
  Status run(const fs::path& p) { return export_to_folder(state, p.string(), kGenerator); }
};

TEST_F(FolderExport, LeavesTheDecksMembersAndNothingElse) {
  open();
  choose(dest.path);
  ASSERT_TRUE(run(dest.path).ok());
  EXPECT_EQ(listing(dest.path), kExported);
  EXPECT_NE(slurp(dest.path / "a.html").find(std::string("<meta name=\"generator\" content=\"") + kGenerator + "\">"),
            std::string::npos);
  EXPECT_EQ(slurp(dest.path / "raw.html"), kNotUtf8);
  EXPECT_EQ(slurp(dest.path / "images/p.png"), "png");
  EXPECT_NE(slurp(dest.path / "manifest.json").find("\"Talk\""), std::string::npos);
}

TEST_F(FolderExport, AFolderDeckCopiesItsAssetFolders) {
  TempDir deck;
  for (const auto& [name, member] : members()) put(deck.path / std::string(quor::deck::strip_dot_slash(name)), member.bytes());
  put(deck.path / "manifest.json", manifest());
  {
    auto g = state.lock_even_if_poisoned();
    g->manifest = *quor::deck::Manifest::from_json_text(manifest());
    g->source = quor::deck::FolderSource{deck.path};
  }
  choose(dest.path);
  ASSERT_TRUE(run(dest.path).ok());
  EXPECT_EQ(listing(dest.path), kExported);
  EXPECT_EQ(slurp(dest.path / "models/m.glb"), "glb");
}

TEST_F(FolderExport, TwiceIntoOneFolder) {
  put(dest.path / "mine.txt", "the person's own");
  open();
  choose(dest.path);
  ASSERT_TRUE(run(dest.path).ok());
  put(dest.path / "a.html", "edited by hand");
  open(false);
  ASSERT_TRUE(run(dest.path).ok());
  std::vector<std::string> expected = kExported;
  expected.push_back("f mine.txt");
  std::sort(expected.begin(), expected.end());
  // The second deck has no b.htm: the first export's copy stays, as does the person's own file.
  EXPECT_EQ(listing(dest.path), expected);
  EXPECT_EQ(slurp(dest.path / "mine.txt"), "the person's own");
  EXPECT_NE(slurp(dest.path / "a.html").find("generator"), std::string::npos);
  EXPECT_EQ(slurp(dest.path / "manifest.json").find("b.htm"), std::string::npos);
}

TEST_F(FolderExport, AFolderInTheWayRollsEverythingBack) {
  // manifest.json sorts after a.html, audio/, data/ and images/: those are placed, replaced or created
  // first and must all be undone.
  fs::create_directories(dest.path / "manifest.json");
  put(dest.path / "a.html", "old a");
  put(dest.path / "images/old.png", "old picture");
  open();
  choose(dest.path);
  const std::vector<std::string> before = listing(dest.path);
  Status s = run(dest.path);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error(),
            "manifest.json is a folder in the destination, so the file of that name could not be written. "
            "The folder was left as it was.");
  EXPECT_EQ(listing(dest.path), before);
  EXPECT_EQ(slurp(dest.path / "a.html"), "old a");
}

TEST_F(FolderExport, ALinkInTheDestinationCarriesNothingOut) {
  TempDir elsewhere;
  fs::create_symlink(elsewhere.path, dest.path / "images");
  put(dest.path / "a.html", "old a");
  // A link where a file goes is set aside like a file: what it points to is never written.
  put(elsewhere.path / "target.txt", "outside");
  fs::create_symlink(elsewhere.path / "target.txt", dest.path / "b.htm");
  open();
  choose(dest.path);
  const std::vector<std::string> before = listing(dest.path);
  Status s = run(dest.path);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error(), "images is a link in the destination, so nothing was written through it. "
                       "The folder was left as it was.");
  EXPECT_EQ(listing(elsewhere.path), std::vector<std::string>{"f target.txt"});
  EXPECT_EQ(slurp(elsewhere.path / "target.txt"), "outside");
  EXPECT_EQ(listing(dest.path), before);
  EXPECT_TRUE(fs::is_symlink(dest.path / "b.htm"));
}

TEST_F(FolderExport, ALinkWhereAFileGoesIsReplacedNotFollowed) {
  TempDir elsewhere;
  put(elsewhere.path / "target.txt", "outside");
  fs::create_symlink(elsewhere.path / "target.txt", dest.path / "b.htm");
  open();
  choose(dest.path);
  ASSERT_TRUE(run(dest.path).ok());
  EXPECT_FALSE(fs::is_symlink(dest.path / "b.htm"));
  EXPECT_EQ(slurp(elsewhere.path / "target.txt"), "outside");
  EXPECT_EQ(listing(dest.path), kExported);
}

TEST_F(FolderExport, FoldersNotChosenAndNoDeck) {
  fs::create_directories(dest.path / "sub");
  fs::create_directories(dest.path / "gone");
  const fs::path never = dest.path / "never";
  fs::create_directories(never);
  choose(dest.path);
  choose(dest.path / "gone");
  fs::remove(dest.path / "gone");

  const struct {
    const char* what;
    bool deck;
    fs::path where;
    std::string message;
  } cases[] = {
      {"a sub-folder of the chosen one", true, dest.path / "sub",
       "Destination was not chosen as an export folder: " + (dest.path / "sub").string()},
      {"a folder never chosen", true, never, "Destination was not chosen as an export folder: " + never.string()},
      {"a chosen folder since deleted", true, dest.path / "gone",
       "Invalid directory " + (dest.path / "gone").string() + ": No such file or directory (os error 2)"},
      {"no deck open", false, dest.path, "No presentation loaded"},
  };
  const std::vector<std::string> before = listing(dest.path);
  for (const auto& c : cases) {
    Managed<AppState> fresh;
    {
      auto g = fresh.lock_even_if_poisoned();
      g->export_dirs = state.lock_even_if_poisoned()->export_dirs;
    }
    if (c.deck) testing::open_deck(fresh, manifest(), members());
    Status s = export_to_folder(fresh, c.where.string(), kGenerator);
    EXPECT_EQ(s.ok() ? "ok" : s.error(), c.message) << c.what;
    EXPECT_EQ(listing(dest.path), before) << c.what;
  }
}

TEST_F(FolderExport, AMemberNameThatBreaksTheRulesStopsTheExport) {
  auto files = members();
  files.emplace("images/../../escape.png", "x");
  testing::open_deck(state, manifest(), std::move(files));
  choose(dest.path);
  Status s = run(dest.path);
  EXPECT_EQ(s.ok() ? "ok" : s.error(), "Invalid path component in filename: images/../../escape.png");
  EXPECT_TRUE(listing(dest.path).empty());
  EXPECT_FALSE(fs::exists(dest.path.parent_path() / "escape.png"));
}

TEST(CollectFiles, ByteOrderWithFoldersWhereTheySort) {
  TempDir dir;
  for (const char* name : {"b", "B", "x10", "x2", "m/z", "m/A", "n"}) put(dir.path / name, "");
  fs::create_symlink(dir.path / "m", dir.path / "l");
  const int fd = ::open(dir.path.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  std::vector<std::string> out;
  ASSERT_TRUE(collect_files(fd, dir.path.string(), "", out).ok());
  ::close(fd);
  EXPECT_EQ(out, (std::vector<std::string>{"B", "b", "l", "m/A", "m/z", "n", "x10", "x2"}));
}

}  // namespace
}  // namespace quor::exporter

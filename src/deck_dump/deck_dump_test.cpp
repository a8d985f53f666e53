// The --dump report: golden texts for a folder deck and an archive deck, and the failures.
#include "quor/deck_dump/deck_dump.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "quor/deck/archive.h"

namespace {

namespace fs = std::filesystem;

struct TempDir {
  fs::path path;
  TempDir() {
    char tmpl[] = "/tmp/quor-dump-test-XXXXXX";
    path = ::mkdtemp(tmpl);
  }
  ~TempDir() { fs::remove_all(path); }
};

void put(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

const char* kManifest = R"({
  "title": "Talk", "description": "About \"things\"", "aspect_ratio": "16:9",
  "author": {"name": "Ann"}, "theme": {"accent": "#ff0000", "background": "#ffffff"},
  "show": {"loop_show": true}, "version": "1.0.0", "tags": ["not shown"],
  "slides": [
    {"file": "a.html", "title": "One", "transition": "fade", "duration_seconds": 2.5, "hidden": false,
     "notes": "first line\nsecond line", "comments": [{"id": "c1", "text": "hi"}]},
    {"file": "gone.html", "title": "Two", "notes": "   "},
    {"title": 3}
  ]
})";

const char* kReport =
    "=== deck ===\n"
    "title: Talk\n"
    "description: About \"things\"\n"
    "aspect_ratio: 16:9\n"
    "author: Ann\n"
    "theme: {\"accent\":\"#ff0000\",\"background\":\"#ffffff\"}\n"
    "show: {\"loop_show\":true}\n"
    "slides: 3\n"
    "\n=== slide 1 : One (a.html) ===\n"
    "transition: \"fade\"\n"
    "duration_seconds: 2.5\n"
    "hidden: false\n"
    "notes: first line\n"
    "notes: second line\n"
    "comment: {\"id\":\"c1\",\"text\":\"hi\"}\n"
    "\n"
    "<p>one</p>"
    "\n=== slide 2 : Two (gone.html) ===\n"
    "\n"
    "(slide file is missing from the deck)\n"
    "\n=== slide 3 :  () ===\n"
    "\n"
    "(slide file is missing from the deck)\n"
    "\n=== other files ===\n"
    "\n--- THEME.CSS ---\n"
    "p{}\n"
    "empty.bin: 0 bytes, checksum cbf29ce484222325\n"
    "images/x.png: 3 bytes, checksum e71fa2190541574b\n";

void fill(const fs::path& deck) {
  put(deck / "manifest.json", kManifest);
  put(deck / "a.html", "<p>one</p>");
  put(deck / "THEME.CSS", "p{}");
  put(deck / "empty.bin", "");
  put(deck / "images/x.png", "abc");
}

TEST(DeckDump, FolderAndArchiveGiveTheGoldenReport) {
  TempDir d;
  fill(d.path / "deck");
  auto folder = quor::deck_dump::dump((d.path / "deck").string());
  ASSERT_TRUE(folder) << folder.error();
  EXPECT_EQ(*folder, kReport);

  quor::deck::ArchiveMap files;
  auto members = quor::deck_dump::read_deck((d.path / "deck").string());
  ASSERT_TRUE(members) << members.error();
  for (const auto& [name, bytes] : *members) files[name] = bytes;
  files["./images/x.png"] = files["images/x.png"];  // a member stored with "./" reports without it
  files.erase("images/x.png");
  ASSERT_TRUE(quor::deck::write_qvlg(d.path / "deck.qvlg", files));
  auto archive = quor::deck_dump::dump((d.path / "deck.qvlg").string());
  ASSERT_TRUE(archive) << archive.error();
  // The archive's mimetype member is one more binary member.
  std::string want = kReport;
  want += "mimetype: 31 bytes, checksum d587b3d91cb5db38\n";
  EXPECT_EQ(*archive, want);
}

TEST(DeckDump, Failures) {
  TempDir d;
  put(d.path / "plain.qvlg", "this is not an archive, only a few words of text");
  auto bad = quor::deck_dump::dump((d.path / "plain.qvlg").string());
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().rfind("not a readable deck: ", 0), 0u) << bad.error();
  EXPECT_EQ(quor::deck_dump::dump((d.path / "none.qvlg").string()).error(),
            (d.path / "none.qvlg").string() + ": No such file or directory (os error 2)");
  put(d.path / "nomanifest/a.html", "x");
  EXPECT_EQ(quor::deck_dump::dump((d.path / "nomanifest").string()).error(), "no manifest.json, so this is not a deck");
  put(d.path / "broken/manifest.json", "{\"title\": ");
  EXPECT_EQ(quor::deck_dump::dump((d.path / "broken").string()).error().rfind("manifest.json is not readable: ", 0), 0u);
  put(d.path / "bare/manifest.json", "{}");
  EXPECT_EQ(*quor::deck_dump::dump((d.path / "bare").string()), "=== deck ===\nslides: 0\n");
}

TEST(DeckDump, FolderLinksStayInside) {
  TempDir d, outside;
  fill(d.path / "deck");
  put(outside.path / "secret.txt", "secret");
  fs::create_directory_symlink(outside.path, d.path / "deck/out");  // leads out of the deck: not walked
  fs::create_directory_symlink(d.path / "deck", d.path / "deck/images/loop");  // a cycle: walked once
  auto report = quor::deck_dump::dump((d.path / "deck").string());
  ASSERT_TRUE(report) << report.error();
  EXPECT_EQ(report->find("secret"), std::string::npos);
  EXPECT_EQ(*report, kReport);
}

}  // namespace

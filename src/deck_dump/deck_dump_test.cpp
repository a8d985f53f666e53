// The --dump report: golden texts for a folder deck and an archive deck, and the failures.
#include "quor/deck_dump/deck_dump.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "quor/deck/archive.h"

namespace {

namespace fs = std::filesystem;

// Owns a fresh directory and deletes it with all its contents on destruction, so it is used as a
// local and not copied. `tmpl` is a writable array because mkdtemp fills in the X's in place.
struct TempDir {
  fs::path path;
  TempDir() {
    char tmpl[] = "/tmp/quor-dump-test-XXXXXX";
    path = ::mkdtemp(tmpl);
  }
  ~TempDir() { fs::remove_all(path); }
};

// Makes missing parent folders, so one call can start a folder deck. The temporary stream closes
// at the end of its statement, so the file is complete on return; binary mode keeps the bytes as
// given.
void put(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// Each oddity stands for a branch of the report: "version" and "tags" must not appear, the second
// slide has blank notes and a file that `fill` does not write, and the third has a title that is
// no string and no file at all.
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

// The report byte for byte. The third heading has two spaces before "()" because ": ", an empty
// title and " (" meet. "<p>one</p>" has no line break of its own; the one after it belongs to the
// next heading. A change to the report's wording or order has to be made here too.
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

// Covers both kinds of unlisted member: THEME.CSS is text despite its capitals, the other two are
// binary, one of them empty. Since gone.html is absent, the second slide reports a missing file.
void fill(const fs::path& deck) {
  put(deck / "manifest.json", kManifest);
  put(deck / "a.html", "<p>one</p>");
  put(deck / "THEME.CSS", "p{}");
  put(deck / "empty.bin", "");
  put(deck / "images/x.png", "abc");
}

// The archive is built from the members `read_deck` returns for the folder, so both forms hold the
// same content and `read_deck` is tested on the way.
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
  // With the plain name gone, the golden "images/x.png" line can only come from the "./" entry.
  files.erase("images/x.png");
  ASSERT_TRUE(quor::deck::write_qvlg(d.path / "deck.qvlg", files));
  auto archive = quor::deck_dump::dump((d.path / "deck.qvlg").string());
  ASSERT_TRUE(archive) << archive.error();
  // The archive's mimetype member is one more binary member.
  std::string want = kReport;
  // It can simply be appended because "mimetype" comes after "images/x.png" in the report's order.
  want += "mimetype: 31 bytes, checksum d587b3d91cb5db38\n";
  EXPECT_EQ(*archive, want);
}

TEST(DeckDump, Failures) {
  TempDir d;
  // The strict end check's refusal follows "not a readable deck: " as it stands.
  put(d.path / "plain.qvlg", "this is not an archive, only a few words of text");
  EXPECT_EQ(quor::deck_dump::dump((d.path / "plain.qvlg").string()).error(),
            "not a readable deck: not a readable zip package: there is no end-of-directory record at its end");
  // These four bytes are the signature of a zip end-of-directory record, which takes at least 22
  // bytes, so the refusal is about length and not a missing record.
  put(d.path / "short.qvnx", "PK\x05\x06");
  EXPECT_EQ(quor::deck_dump::dump((d.path / "short.qvnx").string()).error(),
            "not a readable deck: not a readable zip package: the file is too short");
  // Fails while opening, so the path leads the message instead of "not a readable deck: ".
  EXPECT_EQ(quor::deck_dump::dump((d.path / "none.qvlg").string()).error(),
            (d.path / "none.qvlg").string() + ": No such file or directory (os error 2)");
  put(d.path / "nomanifest/a.html", "x");
  EXPECT_EQ(quor::deck_dump::dump((d.path / "nomanifest").string()).error(), "no manifest.json, so this is not a deck");
  put(d.path / "broken/manifest.json", "{\"title\": ");
  // Only the start is compared, as the rest is the JSON parser's own wording; `rfind` from
  // position 0 matches nowhere but at the beginning.
  EXPECT_EQ(quor::deck_dump::dump((d.path / "broken").string()).error().rfind("manifest.json is not readable: ", 0), 0u);
  put(d.path / "bare/manifest.json", "{}");
  // The manifest is the sole member and counts as listed, so there is no "other files" heading.
  EXPECT_EQ(*quor::deck_dump::dump((d.path / "bare").string()), "=== deck ===\nslides: 0\n");
}

TEST(DeckDump, FolderLinksStayInside) {
  // `outside` is a separate directory, so the links made below really lead out of the deck.
  TempDir d, outside;
  fill(d.path / "deck");
  put(outside.path / "secret.txt", "secret");
  fs::create_directory_symlink(outside.path, d.path / "deck/out");  // leads out of the deck: not walked
  fs::create_symlink(outside.path / "secret.txt", d.path / "deck/leak.txt");  // neither is a file link out
  fs::create_directory_symlink(d.path / "deck", d.path / "deck/images/loop");  // a cycle: walked once
  auto report = quor::deck_dump::dump((d.path / "deck").string());
  ASSERT_TRUE(report) << report.error();
  // Looks for the file's name as well as its text, since both contain "secret".
  EXPECT_EQ(report->find("secret"), std::string::npos);
  // Equality with the golden report also shows that the links add no lines and that the cycle
  // repeats no member.
  EXPECT_EQ(*report, kReport);
}

// The word-at-a-time hash is the byte-at-a-time FNV-1a, at every length and alignment and when carried on
// over pieces.
TEST(DeckDump, ChecksumIsFnv1aByteForByte) {
  // The plain reference: one byte per step, read as unsigned char so that bytes from 0x80 up are
  // not sign-extended before the XOR.
  const auto bytewise = [](std::string_view s) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char c : s) h = (h ^ c) * 0x100000001b3ull;
    return h;
  };
  std::string data;
  // 167 is odd, so the first 256 bytes are all different and every byte value occurs; the sequence
  // begins 13, 180, 91.
  for (int i = 0; i < 300; ++i) data += static_cast<char>((i * 167 + 13) & 0xff);
  // Starts 0 to 8 pass through every offset within an eight-byte word, and the lengths give every
  // tail from 0 to 7 bytes. The longest run, 60 bytes, is seven words and a tail of four.
  for (std::size_t start = 0; start < 9; ++start)
    for (std::size_t len = 0; start + len <= 60; ++len) {
      const std::string_view s = std::string_view(data).substr(start, len);
      EXPECT_EQ(quor::deck_dump::fnv1a64(quor::deck_dump::kFnvOffsetBasis, s), bytewise(s)) << start << " " << len;
    }
  // The cut at 123 falls inside a word: the first call ends with a tail of 3 bytes, and the second
  // covers 177, or 22 words and one byte. The result must not depend on where the pieces are cut.
  const std::uint64_t carried = quor::deck_dump::fnv1a64(
      quor::deck_dump::fnv1a64(quor::deck_dump::kFnvOffsetBasis, std::string_view(data).substr(0, 123)),
      std::string_view(data).substr(123));
  EXPECT_EQ(carried, bytewise(data));
  EXPECT_EQ(quor::deck_dump::fnv1a64(quor::deck_dump::kFnvOffsetBasis, ""), 0xcbf29ce484222325ull);
}

// The deck's own name rules: an entry whose name is unsafe is left out with the warning opening a deck
// gives, and the rest is reported.
TEST(DeckDump, ArchivesAreReadByTheDeckRules) {
  TempDir d;
  const fs::path file = d.path / "deck.qvnx";
  // The archive comes from Python's zipfile, which stores these entry names as given, "../" and
  // "./" included.
  const std::string script = "import zipfile\n"
                             "z = zipfile.ZipFile('" + file.string() + "', 'w')\n"
                             "z.writestr('manifest.json', '{\"slides\":[]}')\n"
                             "z.writestr('../evil.bin', 'x')\n"
                             "z.writestr('./a.bin', 'abc')\n"
                             "z.close()\n";
  put(d.path / "make.py", script);
  // Needs python3 on the PATH; if the script fails there is no archive to read, so the test stops
  // here.
  ASSERT_EQ(std::system(("python3 " + (d.path / "make.py").string()).c_str()), 0);
  // Capture has to begin before the dump, since the warning is written to stderr while the deck is
  // being read.
  testing::internal::CaptureStderr();
  auto report = quor::deck_dump::dump(file.string());
  const std::string warned = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(report) << report.error();
  // "./a.bin" is reported as "a.bin", with the checksum "abc" also has in the golden report, and
  // the refused entry leaves no line.
  EXPECT_EQ(*report, "=== deck ===\nslides: 0\n\n=== other files ===\na.bin: 3 bytes, checksum e71fa2190541574b\n");
  EXPECT_EQ(warned, "[quorvine:warn] skipping unsafe zip entry \"../evil.bin\": Invalid path component in filename: "
                    "../evil.bin\n");
}

}  // namespace

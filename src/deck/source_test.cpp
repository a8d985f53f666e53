// Member names, folder and archive members, links, listings, archive paths and the launch path.
#include "quor/deck/source.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>

#include "folder.h"

#include "quor/deck/archive.h"

namespace {

using namespace quor::deck;

// A folder of its own for each instance, removed with its contents when the test ends, also after
// a failed ASSERT. An instance must not be copied, since both copies would remove the same folder.
struct TempDir {
  fs::path path;
  TempDir() {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/quor-source-test-XXXXXX";
    path = ::mkdtemp(tmpl);
  }
  // remove_all deletes a link itself and does not descend into its target, so links between two
  // test folders do no harm here.
  ~TempDir() { fs::remove_all(path); }
};

// Makes missing parent folders and replaces an existing file. The stream is a temporary that
// closes at the end of its statement, so the text is in the file when this returns.
void put(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// Empty for success, which lets one table hold accepted and refused inputs side by side.
std::string message(const quor::Status& s) { return s ? "" : s.error(); }
template <typename T>
std::string message(const quor::Result<T>& r) {
  return r ? "" : r.error();
}

TEST(MemberNames, Rules) {
  // A "." is refused only as the first part, so "a/./b" passes and "./a" does not; empty parts, as
  // in "a//b/", pass too. The name with a null byte is built with its length of 3, because
  // otherwise the string would end at "a".
  struct Case {
    std::string name, want;
  } cases[] = {
      {"slide.html", ""},
      {"a/./b", ""},
      {"a//b/", ""},
      {"", "Empty filename"},
      {std::string("a\0b", 3), "Filename contains null byte"},
      {"a\\b", "Invalid filename (backslash not allowed): a\\b"},
      {"/etc/x", "Absolute paths not allowed: /etc/x"},
      {"../x", "Invalid path component in filename: ../x"},
      {"a/../b", "Invalid path component in filename: a/../b"},
      {"./a", "Invalid path component in filename: ./a"},
  };
  for (const auto& c : cases) EXPECT_EQ(message(validate_filename(c.name)), c.want) << c.name;
}

TEST(ArchiveMembers, DotSlashAndExactKeys) {
  // The member operations work on the map in memory; no file needs to exist at this path.
  PresentationSource src = ArchiveSource{"/x/deck.qvnx", {}};
  // The leading "./" is stripped before storing, so the key is "slide.html".
  ASSERT_TRUE(write_file(src, "./slide.html", "one"));
  EXPECT_EQ(*read_file(src, "slide.html"), "one");
  // Only one "./" is stripped. The rest, "./slide.html", then fails the name rules, and the
  // message shows that stripped rest.
  EXPECT_EQ(message(read_file(src, "././slide.html")), "Invalid path component in filename: ./slide.html");
  // Archive keys are compared as text, not walked part by part, so "a//b.html" and "a/b.html" are
  // two members here, though in a folder they would be one file.
  ASSERT_TRUE(write_file(src, "a//b.html", "two"));
  EXPECT_EQ(message(read_file(src, "a/b.html")), "File not found in archive: a/b.html");
  // The not-found message gives the name as the caller passed it, with its "./".
  EXPECT_EQ(message(read_file(src, "./x.html")), "File not found in archive: ./x.html");
  // Placed straight into the map. read_file would hand this byte out as it is; the UTF-8 check
  // belongs to read_file_string.
  std::get<ArchiveSource>(src).files["bad.html"] = "\xFF";
  EXPECT_EQ(message(read_file_string(src, "bad.html")),
            "Invalid UTF-8 in bad.html: invalid utf-8 sequence of 1 bytes from index 0");
  ASSERT_TRUE(delete_file_from_source(src, "slide.html"));
  // Deleting a member that is not there succeeds, as it does in a folder.
  ASSERT_TRUE(delete_file_from_source(src, "missing.html"));
  EXPECT_FALSE(read_file(src, "slide.html"));
  EXPECT_EQ(read_optional_css(src), "");
}

TEST(FolderMembers, WriteReadDeleteAndParents) {
  TempDir d;
  PresentationSource src = FolderSource{d.path};
  // Neither images nor images/new exists yet; the write makes both.
  ASSERT_TRUE(write_file(src, "images/new/pic.png", "png"));
  EXPECT_TRUE(fs::is_directory(d.path / "images/new"));
  EXPECT_EQ(*read_file(src, "./images/new/pic.png"), "png");
  EXPECT_EQ(message(read_file(src, "nope.html")),
            "Failed to read " + (d.path / "nope.html").string() + ": No such file or directory (os error 2)");
  ASSERT_TRUE(delete_file_from_source(src, "images/new/pic.png"));
  EXPECT_FALSE(fs::exists(d.path / "images/new/pic.png"));
  EXPECT_TRUE(delete_file_from_source(src, "images/new/pic.png"));  // missing: no error
  // A missing global.css is an ordinary state and gives empty text, not an error.
  EXPECT_EQ(read_optional_css(src), "");
  put(d.path / "global.css", "p{}");
  EXPECT_EQ(read_optional_css(src), "p{}");
  // unlinkat is called without AT_REMOVEDIR, so a folder under a member's name is refused even
  // when it is empty.
  fs::create_directories(d.path / "dir.html");
  EXPECT_EQ(message(delete_file_from_source(src, "dir.html")),
            "Failed to delete " + (d.path / "dir.html").string() + ": Is a directory (os error 21)");
}

// A named pipe, a folder or an oversized file where a member should be answers at once, without reading.
TEST(FolderMembers, OnlyRegularFilesUnderTheLimitAreRead) {
  TempDir d;
  PresentationSource src = FolderSource{d.path};
  // Opening a pipe for reading normally waits for a writer. None ever comes here, so a reader that
  // blocked would hang the test instead of failing it.
  ASSERT_EQ(::mkfifo((d.path / "manifest.json").c_str(), 0600), 0);
  fs::create_directories(d.path / "slides.html");
  put(d.path / "huge.bin", "");
  // One byte over the limit is the smallest size that must be refused.
  fs::resize_file(d.path / "huge.bin", kDeckMaxMemberBytes + 1);  // sparse: nothing is written
  put(d.path / "exact.bin", "");
  fs::resize_file(d.path / "exact.bin", 4096);
  const struct {
    const char* name;
    std::string want;
  } cases[] = {
      {"manifest.json", "Failed to read " + (d.path / "manifest.json").string() + ": not a regular file"},
      {"slides.html", "Failed to read " + (d.path / "slides.html").string() + ": Is a directory (os error 21)"},
      {"huge.bin", (d.path / "huge.bin").string() + " is too large to open"},
  };
  for (const auto& c : cases) EXPECT_EQ(message(read_file(src, c.name)), c.want) << c.name;
  EXPECT_EQ(read_file(src, "exact.bin")->size(), 4096u);
}

TEST(FolderMembers, Links) {
  // The outside folder is a sibling of d, not below it, so a link to it truly leaves the deck.
  TempDir d, outside;
  const fs::path deck = d.path / "deck";
  put(deck / "real/x.png", "inside");
  put(outside.path / "x.webm", "far");
  put(outside.path / "secret.txt", "secret");
  // Three kinds of link: images leads to a folder inside the deck, audio to a folder outside it,
  // and leak.txt to a single file outside.
  fs::create_directory_symlink(deck / "real", deck / "images");
  fs::create_directory_symlink(outside.path, deck / "audio");
  fs::create_symlink(outside.path / "secret.txt", deck / "leak.txt");
  PresentationSource src = FolderSource{deck};

  // Reads follow links that stay inside; writes refuse every link on the way.
  EXPECT_EQ(*read_file(src, "images/x.png"), "inside");
  // Refused although the target lies inside the deck: writing has a stricter rule than reading.
  EXPECT_EQ(message(write_file(src, "images/x.png", "new")),
            "images/x.png is a link in the presentation folder, and Vine does not write through links");
  EXPECT_EQ(message(write_file(src, "leak.txt", "new")),
            "leak.txt is a link in the presentation folder, and Vine does not write through links");
  EXPECT_EQ(message(read_file(src, "leak.txt")), "leak.txt is outside the presentation folder");
  EXPECT_EQ(message(read_file(src, "audio/x.webm")), "audio/x.webm is outside the presentation folder");
  // The link here is the member's folder, which is reached by the reading rule, so the deletion
  // stops before it touches the far file.
  EXPECT_EQ(message(delete_file_from_source(src, "audio/x.webm")),
            "audio/x.webm is outside the presentation folder");
  EXPECT_TRUE(fs::exists(outside.path / "x.webm"));
  // Listings refuse a link that leads out, and walk a cycle of links once.
  EXPECT_EQ(message(folder_asset_files(deck, "audio")), "audio is outside the presentation folder");
  // real/loop points back at real, so a walk without a memory of visited folders would find x.png
  // again and again. It must come out once, and under the name asked for, images/x.png rather than
  // real/x.png.
  fs::create_directory_symlink(deck / "real", deck / "real/loop");
  auto listed = folder_asset_files(deck, "images");
  ASSERT_TRUE(listed) << listed.error();
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ(listed->front().first, "images/x.png");
  fs::remove(deck / "real/loop");
  // One link leading out makes the whole listing fail instead of being left out of it.
  fs::create_symlink(outside.path / "secret.txt", deck / "real/leak.png");
  EXPECT_EQ(message(folder_asset_files(deck, "images")), "images/leak.png is outside the presentation folder");
  fs::remove(deck / "real/leak.png");
  // A link member is removed itself, never its target.
  fs::create_symlink(deck / "real/x.png", deck / "alias.png");
  ASSERT_TRUE(delete_file_from_source(src, "alias.png"));
  // is_symlink looks at the link itself, whereas exists would follow it and also answer false for
  // a link that merely dangles.
  EXPECT_FALSE(fs::is_symlink(deck / "alias.png"));
  EXPECT_TRUE(fs::exists(deck / "real/x.png"));
}

// Reads with a plain stream instead of read_file, so the checks on disk contents do not depend on
// the code being tested. A missing file gives an empty string.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A link swapped in at the moment a walk has decided about a part and is about to open it: the open never
// follows it, so the outside file is neither read nor written.
TEST(FolderMembers, LinkSwappedInBetweenCheckAndOpenIsRefused) {
  struct Case {
    const char* what;
    std::string member;  // the member the operation names
    std::string swap;    // the part replaced by a link to the outside when the walk reaches it
    bool write;
    std::string want;
  } cases[] = {
      {"read, the member", "slides/a.html", "slides/a.html", false, "slides/a.html is outside the presentation folder"},
      {"read, a folder", "slides/a.html", "slides", false, "slides/a.html is outside the presentation folder"},
      {"write, a folder", "slides/a.html", "slides", true,
       "slides/a.html is a link in the presentation folder, and Vine does not write through links"},
  };
  for (const Case& c : cases) {
    // Fresh folders for each case, since the swap leaves the deck changed.
    TempDir d, outside;
    const fs::path deck = d.path / "deck";
    put(deck / "slides/a.html", "inside");
    put(outside.path / "a.html", "secret");
    PresentationSource src = FolderSource{deck};
    bool swapped = false;
    // The walk calls the hook with the full path it has reached. The swap happens once, when that
    // path is the chosen part, and earlier parts pass untouched.
    quor::deck::folder::set_walk_hook([&](const std::string& reached) {
      if (swapped || reached != (deck / c.swap).string()) return;
      swapped = true;
      // The real part is moved out of the deck first, because a link cannot be created under a
      // name still in use.
      fs::rename(deck / c.swap, d.path / "moved-away");
      // The target matches the kind of part replaced: a folder holding its own a.html, or that
      // file itself. Following the link would therefore succeed and reach "secret", so only a
      // refusal gives the wanted message.
      fs::create_symlink(c.swap == "slides" ? outside.path : outside.path / "a.html", deck / c.swap);
    });
    const std::string got = c.write ? message(write_file(src, c.member, "new")) : message(read_file(src, c.member));
    // The hook holds references to this round's variables and must be cleared before they go.
    quor::deck::folder::set_walk_hook(nullptr);
    // Tells a hook that never fired from a walk that gave the wrong answer.
    EXPECT_TRUE(swapped) << c.what;
    EXPECT_EQ(got, c.want) << c.what;
    EXPECT_EQ(slurp(outside.path / "a.html"), "secret") << c.what;
  }
}

// A member write goes through a temporary file renamed over the member, which keeps its permission bits; a
// failed write leaves the old bytes and no temporary file.
TEST(FolderMembers, WritesReplaceTheMemberWhole) {
  TempDir d;
  PresentationSource src = FolderSource{d.path};
  put(d.path / "a.html", "old");
  ::chmod((d.path / "a.html").c_str(), 0640);
  ASSERT_TRUE(write_file(src, "a.html", "new"));
  EXPECT_EQ(slurp(d.path / "a.html"), "new");
  struct stat st {};
  ::stat((d.path / "a.html").c_str(), &st);
  // The mask drops the file type bits. With the common umask of 022 a newly made file would have
  // 0644, so 0640 shows that the old member's bits were carried over.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  fs::create_directories(d.path / "dir.html");
  EXPECT_EQ(message(write_file(src, "dir.html", "x")),
            "Failed to write " + (d.path / "dir.html").string() + ": Is a directory (os error 21)");
  // Lists the whole folder, so a temporary file under whatever name would show, both from the good
  // write and from the failed one. Directory order is unspecified, hence the sort.
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(d.path)) left.push_back(e.path().filename());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"a.html", "dir.html"}));
}

// A new deck folder written member by member and made durable once: what lands on disk, and the refusals,
// are those of the member writer.
TEST(FreshFolder, WritesLikeTheMemberWriterAndFlushesOnce) {
  TempDir d, outside;
  const fs::path deck = d.path / "deck";
  // The deck folder must exist before the first write: FreshFolder makes the folders below it but
  // opens the deck folder itself.
  fs::create_directory(deck);
  fs::create_directory_symlink(outside.path, deck / "audio");
  FreshFolder fresh(deck);
  ASSERT_TRUE(fresh.write("images/pptx-1.png", "first"));
  // Both spellings reduce to the parts images and pptx-1.png. The second write truncates the same
  // file, and it stays one entry in the list to flush.
  ASSERT_TRUE(fresh.write("./images//pptx-1.png", "second"));
  ASSERT_TRUE(fresh.write("pptx/ppt/slides/slide1.xml", "<p:sld/>"));
  ASSERT_TRUE(fresh.write("manifest.json", "{}"));
  struct Case {
    std::string name, want;
  } refused[] = {
      {"../x", "Invalid path component in filename: ../x"},
      {"/etc/x", "Absolute paths not allowed: /etc/x"},
      {"audio/a.mp3", "audio/a.mp3 is a link in the presentation folder, and Vine does not write through links"},
  };
  for (const auto& c : refused) EXPECT_EQ(message(fresh.write(c.name, "x")), c.want) << c.name;
  // The refused names do not spoil the flush, because a write records its file only after it has
  // succeeded.
  ASSERT_TRUE(fresh.flush());
  EXPECT_EQ(slurp(deck / "images/pptx-1.png"), "second");
  EXPECT_EQ(slurp(deck / "pptx/ppt/slides/slide1.xml"), "<p:sld/>");
  EXPECT_TRUE(fs::is_empty(outside.path));
  // Nothing is left beside the members (no temporary files of an atomic replacement).
  std::vector<std::string> names;
  // The iterator does not enter linked folders by default, so audio adds nothing to the list.
  for (const auto& e : fs::recursive_directory_iterator(deck))
    if (e.is_regular_file()) names.push_back(fs::relative(e.path(), deck).string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"images/pptx-1.png", "manifest.json", "pptx/ppt/slides/slide1.xml"}));
  // A member that went away before the flush is a flush failure, named.
  fs::remove(deck / "manifest.json");
  // A flush keeps its list, so a second one opens the same files again by path. Files go before
  // folders, which is why the missing member is what gets named.
  EXPECT_EQ(message(fresh.flush()),
            "Failed to write " + (deck / "manifest.json").string() + ": No such file or directory (os error 2)");
}

TEST(FolderMembers, AssetListingOrder) {
  TempDir d;
  put(d.path / "images/b.png", "");
  put(d.path / "images/a/c.png", "");
  put(d.path / "images/A.png", "");
  auto list = folder_asset_files(d.path, "images");
  ASSERT_TRUE(list);
  std::vector<std::string> names;
  for (auto& [n, p] : *list) names.push_back(n);
  // Names are compared byte by byte and capitals sort before small letters: "A.png", then
  // "a/c.png", then "b.png". Files in sub-folders are mixed in by their full name.
  EXPECT_EQ(names, (std::vector<std::string>{"images/A.png", "images/a/c.png", "images/b.png"}));
  // A sub-folder that does not exist is an empty list, not an error.
  EXPECT_TRUE(folder_asset_files(d.path, "models")->empty());
}

TEST(FolderMembers, MakeDirs) {
  TempDir d;
  std::vector<fs::path> made;
  // A folder equal to the stop is left alone and not recorded.
  ASSERT_TRUE(make_dirs(d.path, d.path, made));
  EXPECT_TRUE(made.empty());
  // Parents are made first, so the list runs from the outermost folder inwards. It holds only
  // folders this call created, so going through it backwards would undo them.
  ASSERT_TRUE(make_dirs(d.path / "a/b/c", d.path, made));
  EXPECT_EQ(made, (std::vector<fs::path>{d.path / "a", d.path / "a/b", d.path / "a/b/c"}));
}

TEST(Names, RandomAndArchivePaths) {
  // The names are random, so several are tried; regex_match must cover the whole name, not just a
  // part of it.
  for (int i = 0; i < 20; ++i) EXPECT_TRUE(std::regex_match(generate_slide_filename(), std::regex("[a-z0-9]{8}\\.html")));
  for (auto p : {"talk.QVNX", "a/b.qvlg"}) EXPECT_TRUE(is_qvlg_file(p)) << p;
  // A dot that leads the name starts no extension, only the last extension counts ("bak"), and
  // "qvlgx" is one letter too long. Upper case, as in "talk.QVNX" above, is folded before
  // comparing.
  for (auto p : {".qvnx", "talk.qvnx.bak", "talk.qvlgx", "dir/"}) EXPECT_FALSE(is_qvlg_file(p)) << p;
}

TEST(LaunchPath, Rules) {
  TempDir d;
  fs::create_directories(d.path / "work");
  put(d.path / "talk.qvnx", "zip");
  put(d.path / "deck/manifest.json", "{}");
  put(d.path / "old.pptx", "pk");
  fs::create_directories(d.path / "work/empty");
  // The working folder belongs to the whole process, so it is saved here and put back below. The
  // checks in between are EXPECTs, which let the test reach that line even when one fails.
  const auto cwd = fs::current_path();
  fs::current_path(d.path / "work");
  // The system reports the working folder with its links resolved, so paths found through its
  // parent are compared with the canonical form.
  const auto canon = fs::canonical(d.path);
  // work/talk.qvnx does not exist, so the name is tried again under the parent of the working
  // folder, where it does.
  EXPECT_EQ(resolve_path("talk.qvnx"), canon / "talk.qvnx");      // found beside the parent
  EXPECT_EQ(resolve_path("deck"), canon / "deck");                // likewise for a folder
  EXPECT_EQ(resolve_path("old.pptx"), std::nullopt);              // no second attempt for PowerPoint
  EXPECT_EQ(resolve_path((d.path / "old.pptx").string()), canon / "old.pptx");
  // Neither work/empty nor an "empty" beside work holds a manifest.json, so both attempts fail.
  EXPECT_EQ(resolve_path("empty"), std::nullopt);                 // a folder without a manifest
  EXPECT_EQ(resolve_path("missing.qvlg"), std::nullopt);
  // Restored before TempDir removes the folder the process is standing in.
  fs::current_path(cwd);
  EXPECT_EQ(message(canonical_dir("/no/such")), "Invalid directory /no/such: No such file or directory (os error 2)");
  // The path in the message is empty, which leaves the space before the colon. The reason is the
  // same as for a missing folder.
  EXPECT_EQ(message(canonical_dir("")), "Invalid directory : No such file or directory (os error 2)");
}

}  // namespace

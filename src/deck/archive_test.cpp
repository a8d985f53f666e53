// Deck archives: the written layout, reading limits and unsafe names, held rewrites, save-as from a folder
// and manifest.json.
#include "quor/deck/archive.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <optional>
#include <sstream>

#include "quor/deck/hooks.h"

namespace {

using namespace quor::deck;

// Each test declares this before any other local, so the directory goes last, on an early return
// from an ASSERT too. remove_all deletes a symlink itself and not its target, so links to
// /dev/zero or into another TempDir are fine inside.
struct TempDir {
  fs::path path;
  TempDir() {
    // Must be a writable array: mkdtemp overwrites the six X's in place, and `path` takes a copy
    // of the result.
    char tmpl[] = "/tmp/quor-archive-test-XXXXXX";
    path = ::mkdtemp(tmpl);
  }
  ~TempDir() { fs::remove_all(path); }
};

// A file that cannot be opened reads as an empty string, with no error raised.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void put(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  // The stream is a temporary, so it is flushed and closed by the end of this statement and the
  // text can be read as soon as put() returns.
  std::ofstream(p, std::ios::binary) << text;
}

// Runs python3 with a script; answers its standard output.
std::string python(const std::string& script) {
  TempDir d;
  put(d.path / "s.py", script);
  std::string out;
  // Standard error is folded into the result, so a failed assert in the script shows up as a
  // traceback in the text a test compares. The exit status is dropped.
  if (FILE* f = ::popen(("python3 " + (d.path / "s.py").string() + " 2>&1").c_str(), "r")) {
    char b[4096];
    std::size_t n;
    while ((n = std::fread(b, 1, sizeof b, f)) > 0) out.append(b, n);
    ::pclose(f);
  }
  return out;
}

// The title is pasted into the JSON unescaped and the parse result is dereferenced unchecked, so
// pass no quotes, backslashes or control characters.
Manifest title_only(const std::string& title) {
  auto m = Manifest::from_json_text("{\"title\":\"" + title + "\",\"slides\":[]}");
  return *m;
}

TEST(ArchiveWrite, LayoutAndReadBack) {
  TempDir d;
  const fs::path file = d.path / "deck.qvnx";
  // The keys come back in byte order, which puts Z.png before a.html. The mimetype text given here
  // is deliberately wrong: the writer puts in kMimetype whatever the map says.
  ArchiveMap files{{"b.html", "<p>b</p>"}, {"a.html", "<p>a</p>"}, {"Z.png", std::string(3000, '\x01')},
                   {"mimetype", "something else"}};
  ASSERT_TRUE(write_qvlg(file, files));
  const std::string bytes = slurp(file);
  // The stored mimetype member opens the file: local header, 8-byte name, its 31 bytes right after.
  ASSERT_GT(bytes.size(), 69u);
  EXPECT_EQ(bytes.substr(0, 4), "PK\x03\x04");
  EXPECT_EQ(bytes.substr(30, 8), "mimetype");
  // A local header is 30 bytes and the name 8, so data starting at 38 also shows that the extra
  // field is empty; 38 + 31 = 69 is the size asserted above.
  EXPECT_EQ(bytes.substr(38, 31), std::string(kMimetype));

  const std::string report = python(
      "import zipfile\n"
      "z = zipfile.ZipFile('" + file.string() + "')\n"
      "assert z.testzip() is None\n"
      "for i in z.infolist():\n"
      "    print(i.filename, i.compress_type, i.date_time, oct(i.external_attr >> 16))\n");
  // Method 0 is stored and 8 is deflate. The time is fixed at the earliest date ZIP can hold, so
  // equal maps can give equal bytes whenever they are written.
  EXPECT_EQ(report,
            "mimetype 0 (1980, 1, 1, 0, 0, 0) 0o100644\n"
            "Z.png 8 (1980, 1, 1, 0, 0, 0) 0o100644\n"
            "a.html 8 (1980, 1, 1, 0, 0, 0) 0o100644\n"
            "b.html 8 (1980, 1, 1, 0, 0, 0) 0o100644\n");
  EXPECT_EQ(std::system(("unzip -tqq " + file.string()).c_str()), 0);

  auto back = load_zip(file);
  ASSERT_TRUE(back) << back.error();
  // What comes back is the mimetype the writer put in, so the expected map has to be corrected
  // before comparing.
  files["mimetype"] = std::string(kMimetype);
  EXPECT_EQ(*back, files);

  // A second write of the same map reuses the packed members and gives the same bytes.
  files["a.html"] = "<p>a</p>";
  ASSERT_TRUE(write_qvlg(file, files));
  EXPECT_EQ(slurp(file), bytes);
  // Same name, different text: a packed member kept from the earlier write must not be reused
  // here.
  files["b.html"] = "<p>changed</p>";
  ASSERT_TRUE(write_qvlg(file, files));
  EXPECT_EQ(*load_zip(file), files);
}

TEST(ArchiveWrite, KeepsModeAndFollowsLinks) {
  TempDir d;
  const fs::path real = d.path / "real.qvlg";
  ASSERT_TRUE(write_qvlg(real, {{"x.html", "x"}}));
  ::chmod(real.c_str(), 0640);
  fs::create_symlink(real, d.path / "link.qvlg");
  // Written through the link: the link has to survive, and the target has to get the new contents
  // while keeping its 0640 mode.
  ASSERT_TRUE(write_qvlg(d.path / "link.qvlg", {{"y.html", "y"}}));
  EXPECT_TRUE(fs::is_symlink(d.path / "link.qvlg"));
  struct stat st {};
  ::stat(real.c_str(), &st);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(load_zip(real)->count("y.html"), 1u);
}

// Bytes that do not deflate, in more than one deflate chunk.
std::string noise(std::size_t size, std::uint64_t x) {
  // Xorshift generator: the same seed gives the same bytes. The seed must not be 0, because a zero
  // state stays zero and would yield a run of zero bytes that deflates to almost nothing.
  std::string s(size, '\0');
  for (char& c : s) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    c = static_cast<char>(x);
  }
  return s;
}

// Joins the pieces in the order replay hands them over; each is copied at once, so a view need not
// outlive its call.
std::string replayed(const WrittenFile& w) {
  std::string out;
  EXPECT_TRUE(w.replay([&](std::string_view piece) { out.append(piece); }));
  return out;
}

TEST(ArchiveWrite, TellsWhatItLeftOnDiskByteForByte) {
  TempDir d;
  const fs::path file = d.path / "deck.qvnx";
  ASSERT_TRUE(write_qvlg(file, {{"old.html", "<p>old</p>"}, {"big.bin", noise(2'500'000, 3)}}));
  auto opened = load_zip(file);
  ASSERT_TRUE(opened) << opened.error();
  // old.html and big.bin stay as loaded from the archive, while the two members set below are new,
  // so one write has to mix both kinds.
  ArchiveMap from_file = *opened;
  from_file["s1.html"] = "<p>new</p>";
  from_file["clip.bin"] = noise(3'200'000, 9);
  struct Case {
    const char* what;
    ArchiveMap files;
  };
  // The cases share one path, so when the second runs, the archive that from_file was loaded from
  // has already been replaced by the first.
  const std::vector<Case> cases = {
      {"every member new", {{"b.html", "<p>b</p>"}, {"a.png", noise(1'300'000, 5)}, {"mimetype", "other"}}},
      {"members copied from the opened file beside new ones", from_file},
      {"nothing but mimetype", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ArchiveMap files = c.files;
    std::optional<WrittenFile> written;
    ASSERT_TRUE(write_qvlg(file, files, &written));
    ASSERT_TRUE(written);
    EXPECT_EQ(replayed(*written), slurp(file));
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(written->placed.st_ino, st.st_ino);
    EXPECT_EQ(written->placed.st_size, st.st_size);
    // The inode shows that `placed` describes the file now at this path; the ctime shows it was
    // taken after the last change, since a later write or chmod would have moved it.
    EXPECT_EQ(written->placed.st_ctim.tv_nsec, st.st_ctim.tv_nsec);
  }

  // Through a link the file written is the link's target; the rewrite hands the same to the watcher.
  fs::create_symlink(file, d.path / "link.qvnx");
  std::optional<WrittenFile> seen;
  WatchHooks hooks;
  // Nothing changed on disk, so the rewrite goes ahead instead of being held.
  hooks.told = [](const std::string&) { return Told::Nothing; };
  hooks.saving = [](const std::string&, const std::function<quor::Status()>& w) { return w(); };
  // Passes the test's own `seen` to the writer, which fills it in during the save.
  hooks.saving_written = [&](const std::string&, const std::function<quor::Status(std::optional<WrittenFile>&)>& w) {
    return w(seen);
  };
  set_watch_hooks(std::move(hooks));
  ArchiveMap files = from_file;
  files["s1.html"] = "<p>newer</p>";
  // EXPECT and not ASSERT: returning here would skip clear_watch_hooks and leave a hook installed
  // that refers to the dead local `seen`.
  EXPECT_TRUE(rebuild_qvlg(d.path / "link.qvnx", files));
  clear_watch_hooks();
  ASSERT_TRUE(seen);
  EXPECT_TRUE(fs::is_symlink(d.path / "link.qvnx"));
  EXPECT_EQ(replayed(*seen), slurp(file));
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(seen->placed.st_ino, st.st_ino);
}

TEST(ArchiveRead, NamesAndRefusals) {
  TempDir d;
  const fs::path file = d.path / "in.qvnx";
  python("import zipfile\n"
         "z = zipfile.ZipFile('" + file.string() + "', 'w')\n"
         "z.writestr('../evil.html', 'x')\n"
         "z.writestr('/abs.html', 'x')\n"
         "z.writestr('./slide.html', 'one')\n"
         "z.writestr('dir/', '')\n"
         "z.writestr('manifest.json', '{}')\n"
         "z.close()\n");
  testing::internal::CaptureStderr();
  auto map = load_zip(file);
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(map) << map.error();
  // The leading "./" is dropped from slide.html, and the folder entry dir/ is skipped without a
  // warning, unlike the two unsafe names.
  EXPECT_EQ(*map, (ArchiveMap{{"slide.html", "one"}, {"manifest.json", "{}"}}));
  EXPECT_EQ(err,
            "[quorvine:warn] skipping unsafe zip entry \"../evil.html\": Invalid path component in filename: "
            "../evil.html\n"
            "[quorvine:warn] skipping unsafe zip entry \"/abs.html\": Absolute paths not allowed: /abs.html\n");

  put(d.path / "plain.qvnx", "not a zip at all, just some text that is long enough");
  auto bad = load_zip(d.path / "plain.qvnx");
  ASSERT_FALSE(bad);
  // A prefix check: rfind with position 0 can match only at the start, and the reader's own
  // wording after it is left open.
  EXPECT_EQ(bad.error().rfind("Invalid .qvlg archive: ", 0), 0u) << bad.error();
  EXPECT_EQ(load_zip(d.path / "none.qvnx").error(),
            "Failed to open " + (d.path / "none.qvnx").string() + ": No such file or directory (os error 2)");
  // Refused by what it is, neither waited on (a pipe nobody writes to) nor read without end (a device).
  ASSERT_EQ(::mkfifo((d.path / "pipe.qvnx").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", d.path / "zero.qvnx");
  EXPECT_EQ(load_zip(d.path / "pipe.qvnx").error(),
            "Failed to open " + (d.path / "pipe.qvnx").string() + ": it is a named pipe, not a file");
  // The name is a symlink, so the kind reported is that of the target, not of the link.
  EXPECT_EQ(load_zip(d.path / "zero.qvnx").error(),
            "Failed to open " + (d.path / "zero.qvnx").string() + ": it is a device, not a file");
}

TEST(ArchiveRead, Limits) {
  TempDir d;
  const std::string many = (d.path / "many.qvnx").string();
  // Each limit is tried at its last allowed value and one past it: 20000 and 20001 entries, then
  // 268435456 bytes (256 MiB) and one more. Zero bytes deflate to a small file, so it is the
  // unpacked size that gets refused.
  python("import zipfile\n"
         "for n in (20000, 20001):\n"
         "    z = zipfile.ZipFile('" + many + "' + str(n), 'w')\n"
         "    for i in range(n): z.writestr('f%d' % i, '')\n"
         "    z.close()\n"
         "z = zipfile.ZipFile('" + (d.path / "big").string() + "', 'w', zipfile.ZIP_DEFLATED)\n"
         "z.writestr('exact.bin', bytes(268435456))\n"
         "z.close()\n"
         "z = zipfile.ZipFile('" + (d.path / "bigger").string() + "', 'w', zipfile.ZIP_DEFLATED)\n"
         "z.writestr('over.bin', bytes(268435457))\n"
         "z.close()\n");
  EXPECT_TRUE(load_zip(many + "20000"));
  EXPECT_EQ(load_zip(many + "20001").error(), many + "20001 has 20001 entries, more than a deck can hold");
  auto exact = load_zip(d.path / "big");
  ASSERT_TRUE(exact) << exact.error();
  EXPECT_EQ(exact->at("exact.bin").size(), kDeckMaxMemberBytes);
  EXPECT_EQ(load_zip(d.path / "bigger").error(), "over.bin in " + (d.path / "bigger").string() + " is too large to open");
}

TEST(ArchiveRebuild, HeldWhileTheFileChangedOnDisk) {
  TempDir d;
  const fs::path file = d.path / "deck.qvnx";
  ASSERT_TRUE(write_qvlg(file, {{"a.html", "old"}}));
  const std::string before = slurp(file);
  int held = 0;
  std::vector<std::string> guarded;
  Told told = Told::Changed;
  // The hooks hold references to `told`, `guarded` and `held`, so changing `told` between the
  // rebuilds changes the answer, and they must be cleared before these locals go.
  set_watch_hooks(WatchHooks{
      [&](const std::string&) { return told; },
      [&](const std::string& id, const std::function<quor::Status()>& w) {
        guarded.push_back(id);
        return w();
      },
      [&] { ++held; }});
  // A held rewrite still reports success; only the held callback and the untouched file show that
  // nothing was written.
  EXPECT_TRUE(rebuild_qvlg(file, {{"a.html", "new"}}));
  EXPECT_EQ(slurp(file), before);
  EXPECT_EQ(held, 1);
  EXPECT_TRUE(guarded.empty());
  told = Told::Removed;  // a removed file is written again, under the guard
  // The file is in fact still there: the hook's answer alone decides, and the guard gets the
  // file's path as its id.
  EXPECT_TRUE(rebuild_qvlg(file, {{"a.html", "new"}}));
  EXPECT_EQ(held, 1);
  EXPECT_EQ(guarded, std::vector<std::string>{file.string()});
  EXPECT_EQ(load_zip(file)->at("a.html"), "new");
  clear_watch_hooks();
}

TEST(SaveAs, FromAFolder) {
  TempDir d;
  const fs::path deck = d.path / "deck";
  auto m = Manifest::from_json_text(
      R"({"title":"T","slides":[{"file":"./s1.html","title":"1"},{"file":"gone.html","title":"2"}]})");
  ASSERT_TRUE(m) << m.error();
  put(deck / "s1.html", "<p>1</p>");
  put(deck / "images/p.png", "png");
  put(deck / "viewer/qv-model.js", "js");
  put(deck / "pptx/index.json", "{}");
  put(deck / "stray.txt", "not carried");
  testing::internal::CaptureStderr();
  // The folder has no manifest.json, so that member comes from the manifest passed in. A missing
  // slide is warned about and the save still succeeds; stray.txt is left out silently.
  auto s = write_qvlg_from_source(d.path / "out.qvnx", FolderSource{deck}, *m);
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(s) << s.error();
  EXPECT_EQ(err, "[quorvine:warn] save: slide gone.html is missing, not carried\n");
  const std::string names = python(
      "import zipfile\n"
      "print(' '.join(zipfile.ZipFile('" + (d.path / "out.qvnx").string() + "').namelist()))\n");
  // Order matters here and is not alphabetical: mimetype, the manifest, the slides, then the
  // carried folders.
  EXPECT_EQ(names, "mimetype manifest.json s1.html images/p.png viewer/qv-model.js pptx/index.json\n");
}

// Links out of the deck folder are not carried into the new archive: the save-as stops at them, and the
// target is not written.
TEST(SaveAs, FromAFolderCarriesNoLinkOut) {
  struct Case {
    const char* what;
    std::string link;    // where in the deck the link stands
    std::string target;  // what it points at, outside the deck
    std::string want;
  } cases[] = {
      {"a file link among the pictures", "images/leak.png", "secret.txt", "images/leak.png is outside the presentation folder"},
      {"a folder link for the data", "data", "", "data is outside the presentation folder"},
      {"a slide that is a link", "s1.html", "secret.txt", "s1.html is outside the presentation folder"},
      {"global.css as a link", "global.css", "secret.txt", "global.css is outside the presentation folder"},
  };
  for (const Case& c : cases) {
    TempDir d, outside;
    const fs::path deck = d.path / "deck";
    // The target has to exist: the folder walk treats an outside link to nothing as a missing
    // file, and reports it as outside only when something is there.
    put(outside.path / "secret.txt", "secret");
    put(deck / "images/p.png", "png");
    // create_symlink fails on a name already taken, so the slide is left out when the link is to
    // stand in its place.
    if (c.link != "s1.html") put(deck / "s1.html", "<p>1</p>");
    fs::create_directories((deck / c.link).parent_path());
    fs::create_symlink(outside.path / c.target, deck / c.link);
    auto m = Manifest::from_json_text(R"({"title":"T","slides":[{"file":"s1.html","title":"1"}]})");
    auto s = write_qvlg_from_source(d.path / "out.qvnx", FolderSource{deck}, *m);
    // An unexpected success gives "" here, which differs from every wanted text and so fails too.
    EXPECT_EQ(s ? "" : s.error(), c.want) << c.what;
    EXPECT_FALSE(fs::exists(d.path / "out.qvnx")) << c.what;
  }
}

TEST(Manifest, TextWithoutAnApplicationHandle) {
  auto text = manifest_json(title_only("Talk"));
  ASSERT_TRUE(text) << text.error();
  // Only title and slides were supplied; the remaining fields are defaults. Keys are sorted, the
  // indent is two spaces and no newline ends the text.
  EXPECT_EQ(*text, "{\n  \"author\": {\n    \"name\": \"\"\n  },\n  \"description\": \"\",\n"
                   "  \"generator\": \"Quorstudio Vine\",\n  \"slides\": [],\n  \"title\": \"Talk\",\n"
                   "  \"version\": \"1.0.0\"\n}");
  TempDir d;
  PresentationSource src = FolderSource{d.path};
  ASSERT_TRUE(save_manifest_to_source(src, title_only("Talk")));
  EXPECT_EQ(slurp(d.path / "manifest.json"), *text);
  fs::remove(d.path / "manifest.json");
  // The link dangles, as elsewhere.json is not created, yet the save must still see a link and
  // refuse, not take the name as free and create the target.
  fs::create_symlink(d.path / "elsewhere.json", d.path / "manifest.json");
  EXPECT_EQ(save_manifest_to_source(src, title_only("Talk")).error(),
            "manifest.json is a link in the presentation folder, and Vine does not write through links");
}

}  // namespace

// The ZIP reader: archives written by other tools (python's zipfile, Info-ZIP zip), the three kinds of
// error text, exact lookup, cut-off reads and Deflate entries read as their stream.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "quor/container/zip_reader.h"
#include "zip_builder.h"

namespace {

namespace fs = std::filesystem;
using namespace quor::container;
using zipfix::Entry;

// Each test gets a fresh directory under /tmp and removes it afterwards. Archives and handles are
// locals of the test bodies, so they are gone by the time TearDown deletes the files.
class ZipReader : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the six X's, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/quor-zip-reader-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override { fs::remove_all(dir); }

  std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // The command goes through the shell, so python3 and zip must be found on the PATH. A non-zero
  // exit status fails the test and prints the command.
  void run(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }

  fs::path dir;
};

std::string text(const quor::Bytes& b) { return std::string(b.begin(), b.end()); }

// One archive is opened twice, from memory and from a FILE, and must give the same answers both
// ways. Its three entries cover a stored file, a folder (a name ending in a slash with no data)
// and a deflated page.
TEST_F(ZipReader, ReadsWhatPythonWrites) {
  const fs::path zip = dir / "deck.qvnx";
  run("python3 -c \"import zipfile,sys\n"
      "z = zipfile.ZipFile(sys.argv[1], 'w')\n"
      "z.writestr('mimetype', 'application/vnd.quorstudio.deck', zipfile.ZIP_STORED)\n"
      "z.writestr('slides/', '')\n"
      "z.writestr('slides/a.html', '<p>' + 'caf\\u00e9 ' * 500 + '</p>', zipfile.ZIP_DEFLATED)\n"
      "z.close()\" " + zip.string());
  // The archive reads from these bytes without copying them, so they need a name and a scope that
  // outlasts it.
  const std::string bytes = slurp(zip);

  for (bool from_file : {false, true}) {
    auto archive = from_file ? ZipArchive::open_checked(FileHandle(std::fopen(zip.c_str(), "rb")))
                             : ZipArchive::open_checked((bytes));
    ASSERT_TRUE(archive.ok()) << archive.error();
    ASSERT_EQ(archive->size(), 3u);
    auto mime = archive->entry(0);
    ASSERT_TRUE(mime.ok());
    EXPECT_EQ(mime->name, "mimetype");
    EXPECT_EQ(mime->method, 0);
    // The mimetype text is 31 characters long and stored as it is, so its size can be checked
    // exactly.
    EXPECT_EQ(mime->size, 31u);
    EXPECT_TRUE(archive->entry(1)->is_folder());
    auto slide = archive->entry(2);
    EXPECT_EQ(slide->method, 8);
    // The page is 3 + 500 * 6 + 4 = 3007 bytes, since the accented letter takes two bytes in
    // UTF-8. That much repetition has to pack smaller.
    EXPECT_LT(slide->compressed_size, slide->size);
    auto data = archive->read(2, 1u << 20);
    ASSERT_TRUE(data.ok()) << data.error();
    EXPECT_EQ(data->size(), slide->size);
    // Nine bytes are three for the tag, three for "caf", two for the accented letter and one for
    // the space. The limit of 7 below therefore lands between the two bytes of that letter, which
    // shows that reads are cut by bytes and not by characters.
    EXPECT_EQ(text(*data).substr(0, 9), "<p>caf\xC3\xA9 ");
    // Cut off after a given number of bytes.
    EXPECT_EQ(text(*archive->read(2, 7)), "<p>caf\xC3");
  }
}

// The command runs inside "in", so entry names are relative to it and "../out.zip" lands beside
// it. Since -r also stores the folder itself, entries are looked up by name here and not by index.
TEST_F(ZipReader, ReadsWhatInfoZipWrites) {
  fs::create_directories(dir / "in" / "images");
  std::ofstream(dir / "in" / "manifest.json") << "{\"title\": \"T\"}";
  std::ofstream(dir / "in" / "images" / "x.png") << "png bytes";
  run("cd " + (dir / "in").string() + " && zip -q -X -r ../out.zip manifest.json images");
  const std::string bytes = slurp(dir / "out.zip");
  auto archive = ZipArchive::open_checked((bytes));
  ASSERT_TRUE(archive.ok()) << archive.error();
  auto i = archive->find("images/x.png");
  ASSERT_TRUE(i.has_value());
  EXPECT_EQ(text(*archive->read(*i, 100)), "png bytes");
  EXPECT_EQ(text(*archive->read(*archive->find("manifest.json"), 100)), "{\"title\": \"T\"}");
}

TEST_F(ZipReader, LookupIsExact) {
  const std::string bytes = zipfix::build({Entry{.name = "ppt/slides/slide1.xml", .data = "x"}});
  auto archive = ZipArchive::open((bytes));
  ASSERT_TRUE(archive.ok()) << archive.error();
  EXPECT_EQ(archive->find("ppt/slides/slide1.xml"), std::optional<std::uint64_t>(0));
  // The misses differ from the stored name in one way each: letter case, missing folders, a
  // leading slash, a leading "./" and a trailing slash.
  for (std::string_view miss : {"ppt/slides/Slide1.xml", "slide1.xml", "/ppt/slides/slide1.xml",
                                "./ppt/slides/slide1.xml", "ppt/slides/slide1.xml/"})
    EXPECT_EQ(archive->find(miss), std::nullopt) << miss;
  // The view is 26 bytes long: 21 of the real name, the NUL and "junk". Handed on as a C string it
  // would shrink to the stored name and match.
  EXPECT_EQ(archive->find(std::string_view("ppt/slides/slide1.xml\0junk", 26)), std::nullopt);
}

// The same garbage gives different texts by route: open reports libzip's own verdict, while
// open_checked stops earlier, at the end-of-archive check, and reports an i/o error.
TEST_F(ZipReader, ErrorTexts) {
  const std::string dup = zipfix::build({Entry{.name = "x.html", .data = "one"}, Entry{.name = "x.html", .data = "two"}});
  // The local header names a different entry than the directory does.
  std::string mismatch = zipfix::build({Entry{.name = "a.html", .data = "one"}});
  // A local header has 30 fixed bytes before its name, and the first one starts the file, so byte
  // 30 is the "a" of "a.html".
  mismatch[30] = 'b';
  const std::string garbage(3000, 'g');
  struct Case {
    const char* what;
    std::string bytes;
    bool checked;
    std::string want;
  } cases[] = {
      {"not a zip", garbage, false, "invalid Zip archive: Not a zip archive"},
      {"not a zip, checked", garbage, true,
       "i/o error: not a readable zip package: there is no end-of-directory record at its end"},
      {"too short, checked", "PK", true, "i/o error: not a readable zip package: the file is too short"},
      {"same name twice", dup, true, "invalid Zip archive: two entries have the same name"},
      {"local header disagrees", mismatch, true, "invalid Zip archive: Zip archive inconsistent"},
  };
  for (const Case& c : cases) {
    auto r = c.checked ? ZipArchive::open_checked((c.bytes)) : ZipArchive::open((c.bytes));
    ASSERT_FALSE(r.ok()) << c.what;
    EXPECT_EQ(r.error(), c.want) << c.what;
  }
}

// With the Zip64 option on, the end check has to go through the locator and the Zip64 record to
// reach the directory.
TEST_F(ZipReader, Zip64ArchivesOpen) {
  const std::string bytes = zipfix::build({Entry{.name = "a.xml", .data = "<a/>", .method = 8}},
                                          zipfix::Options{.zip64 = true});
  auto archive = ZipArchive::open_checked((bytes));
  ASSERT_TRUE(archive.ok()) << archive.error();
  EXPECT_EQ(text(*archive->read(0, 100)), "<a/>");
}

// A Deflate entry read once as its stream, checked on the way by inflating it, and cut where the stream ends.
TEST_F(ZipReader, PackedEntriesAreReadOnceAndChecked) {
  // 50,000 equal bytes pack into a very short stream, so the size limit is seen to apply to the
  // unpacked length and not to the packed one.
  const std::string content(50'000, 'q');
  const std::string stream = zipfix::deflate_raw(content);
  struct Case {
    const char* what;
    Entry entry;
    std::uint64_t max;
    std::string want;  // "stream", "too large", or the error
  } cases[] = {
      {"sound", Entry{.name = "a.xml", .data = content, .method = 8}, 1 << 20, "stream"},
      {"exactly the limit", Entry{.name = "a.xml", .data = content, .method = 8}, content.size(), "stream"},
      {"over the limit", Entry{.name = "a.xml", .data = content, .method = 8}, content.size() - 1, "too large"},
      {"junk after the stream", Entry{.name = "a.xml", .data = content, .method = 8, .packed = stream + "junk"}, 1 << 20,
       "stream"},
      {"wrong CRC", Entry{.name = "a.xml", .data = content, .method = 8, .declared_crc = 7}, 1 << 20,
       "invalid Zip archive: CRC error"},
      {"broken stream", Entry{.name = "a.xml", .data = "x", .method = 8, .packed = std::string("\xff\xff\xff\xff", 4)},
       1 << 20, "invalid Zip archive: Zlib error: data error"},
      {"cut short", Entry{.name = "a.xml", .data = content, .method = 8, .packed = stream.substr(0, 20)}, 1 << 20,
       "invalid Zip archive: Compressed data invalid"},
      {"stored", Entry{.name = "a.xml", .data = "x", .method = 0}, 1 << 20,
       "unsupported Zip archive: the entry is not plain Deflate"},
  };
  for (const Case& c : cases) {
    const std::string bytes = zipfix::build({c.entry});
    auto archive = ZipArchive::open(bytes);
    ASSERT_TRUE(archive.ok()) << c.what << ": " << archive.error();
    auto packed = archive->read_packed(0, c.max);
    // read_packed has three outcomes: an error, an empty optional when the limit is passed, and
    // the stream. They are folded into one string so that a table row can name any of them.
    const std::string got = !packed ? packed.error() : !*packed ? "too large" : "stream";
    EXPECT_EQ(got, c.want) << c.what;
    if (got != "stream") continue;
    // For the row with junk this also proves the cut: the four extra bytes must be gone from the
    // result.
    EXPECT_EQ((*packed)->bytes, stream) << c.what;
    EXPECT_EQ((*packed)->crc32, zipfix::crc_of(content)) << c.what;
    EXPECT_EQ((*packed)->uncompressed_size, content.size()) << c.what;
    EXPECT_EQ((*packed)->method, 8) << c.what;
  }
}

}  // namespace

// The ZIP reader: archives written by other tools (python's zipfile, Info-ZIP zip), the three kinds of
// error text, exact lookup, cut-off reads and raw entries for copying.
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

class ZipReader : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/quor-zip-reader-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override { fs::remove_all(dir); }

  std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void run(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }

  fs::path dir;
};

std::string text(const quor::Bytes& b) { return std::string(b.begin(), b.end()); }

TEST_F(ZipReader, ReadsWhatPythonWrites) {
  const fs::path zip = dir / "deck.qvnx";
  run("python3 -c \"import zipfile,sys\n"
      "z = zipfile.ZipFile(sys.argv[1], 'w')\n"
      "z.writestr('mimetype', 'application/vnd.quorstudio.deck', zipfile.ZIP_STORED)\n"
      "z.writestr('slides/', '')\n"
      "z.writestr('slides/a.html', '<p>' + 'caf\\u00e9 ' * 500 + '</p>', zipfile.ZIP_DEFLATED)\n"
      "z.close()\" " + zip.string());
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
    EXPECT_EQ(mime->size, 31u);
    EXPECT_TRUE(archive->entry(1)->is_folder());
    auto slide = archive->entry(2);
    EXPECT_EQ(slide->method, 8);
    EXPECT_LT(slide->compressed_size, slide->size);
    auto data = archive->read(2, 1u << 20);
    ASSERT_TRUE(data.ok()) << data.error();
    EXPECT_EQ(data->size(), slide->size);
    EXPECT_EQ(text(*data).substr(0, 9), "<p>caf\xC3\xA9 ");
    // Cut off after a given number of bytes.
    EXPECT_EQ(text(*archive->read(2, 7)), "<p>caf\xC3");
  }
}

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
  for (std::string_view miss : {"ppt/slides/Slide1.xml", "slide1.xml", "/ppt/slides/slide1.xml",
                                "./ppt/slides/slide1.xml", "ppt/slides/slide1.xml/"})
    EXPECT_EQ(archive->find(miss), std::nullopt) << miss;
  EXPECT_EQ(archive->find(std::string_view("ppt/slides/slide1.xml\0junk", 26)), std::nullopt);
}

TEST_F(ZipReader, ErrorTexts) {
  const std::string dup = zipfix::build({Entry{.name = "x.html", .data = "one"}, Entry{.name = "x.html", .data = "two"}});
  // The local header names a different entry than the directory does.
  std::string mismatch = zipfix::build({Entry{.name = "a.html", .data = "one"}});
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

TEST_F(ZipReader, Zip64ArchivesOpen) {
  const std::string bytes = zipfix::build({Entry{.name = "a.xml", .data = "<a/>", .method = 8}},
                                          zipfix::Options{.zip64 = true});
  auto archive = ZipArchive::open_checked((bytes));
  ASSERT_TRUE(archive.ok()) << archive.error();
  EXPECT_EQ(text(*archive->read(0, 100)), "<a/>");
}

TEST_F(ZipReader, RawEntryCopiesWithoutUnpacking) {
  const std::string content(5000, 'q');
  const std::string bytes = zipfix::build({
      Entry{.name = "keep/as-is.xml", .data = content, .method = 8},
      Entry{.name = "stored.bin", .data = "raw", .method = 0},
  });
  auto archive = ZipArchive::open((bytes));
  ASSERT_TRUE(archive.ok()) << archive.error();
  auto raw = archive->raw(0);
  ASSERT_TRUE(raw.ok()) << raw.error();
  EXPECT_EQ(raw->info.method, 8);
  EXPECT_EQ(raw->info.crc32, zipfix::crc_of(content));
  EXPECT_EQ(raw->info.size, content.size());
  EXPECT_EQ(raw->info.compressed_size, raw->data.size());
  EXPECT_EQ(std::string(raw->data.begin(), raw->data.end()), zipfix::deflate_raw(content));
  EXPECT_EQ(zipfix::inflate_raw(std::string(raw->data.begin(), raw->data.end()), content.size()), content);
  EXPECT_EQ(raw->raw_name, "keep/as-is.xml");
  EXPECT_EQ(raw->dos_date, 0x0021);
  EXPECT_EQ(raw->dos_time, 0x0000);
  EXPECT_EQ(raw->opsys, 3);  // Unix
  EXPECT_EQ(raw->external_attributes, 0100644u << 16);

  auto stored = archive->raw(1);
  ASSERT_TRUE(stored.ok()) << stored.error();
  EXPECT_EQ(text(stored->data), "raw");
}

}  // namespace

// The writer's archives as third-party readers see them: python3 zipfile, Info-ZIP unzip and zipinfo,
// libzip with its consistency check; refusals; sink failures; and the Zip64 boundaries.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <zlib.h>

#include <cstring>
#include <regex>

#include "quor/zip/pack.h"
#include "quor/zip/writer.h"
#include "test/zip_tools.h"

namespace {

using quor::zip::Compression;
using quor::zip::Stamp;
using quor::zip::ZipWriter;
using namespace quor::zip::test;

constexpr char kMimetype[] = "application/vnd.quorstudio.deck";

struct Member {
  std::string name;
  std::string data;
  Compression compression;
  Stamp stamp = {};
};

std::string write_members(const std::vector<Member>& members) {
  quor::zip::StringSink sink;
  ZipWriter w(sink);
  for (const Member& m : members) EXPECT_TRUE(w.add(m.name, m.data, m.compression, m.stamp)) << m.name;
  EXPECT_TRUE(w.finish());
  return sink.take();
}

std::string html_text(std::size_t n) {
  std::string s;
  for (int i = 0; s.size() < n; ++i) s += "<p class=\"line\">Line " + std::to_string(i) + " of the slide</p>\n";
  s.resize(n);
  return s;
}

std::uint16_t dos_date(int y, int m, int d) { return static_cast<std::uint16_t>(((y - 1980) << 9) | (m << 5) | d); }
std::uint16_t dos_time(int h, int m, int s) { return static_cast<std::uint16_t>((h << 11) | (m << 5) | (s / 2)); }

std::vector<Member> sample_members() {
  return {
      {"mimetype", kMimetype, Compression::stored()},
      {"Z.png", pseudo_random_bytes(100'000, 1), Compression::deflate()},
      {"a.html", html_text(50'000), Compression::deflate()},
      {"empty.css", "", Compression::deflate()},
      {"empty-stored", "", Compression::stored()},
      {"slides/über.html", "<p>ü</p>", Compression::deflate(9)},
      {"level0.bin", pseudo_random_bytes(70'000, 2), Compression::deflate(0)},
      {"level1.html", html_text(200'000), Compression::deflate(1)},
      {"zlib-default.html", html_text(3'000), Compression::deflate(-1)},
      {"tools/run.sh", "#!/bin/sh\n", Compression::deflate(), {.unix_mode = 0100755}},
      {"no-mode.txt", "x", Compression::deflate(), {.unix_mode = std::nullopt}},
      {"dated.txt", "y", Compression::stored(), {dos_time(12, 30, 58), dos_date(2020, 5, 17)}},
  };
}

TEST(ZipWriter, ThirdPartyReadersSeeEveryEntryAsWritten) {
  const auto members = sample_members();
  ScratchDir dir;
  std::string path = dir.put("deck.qvnx", write_members(members));

  PyListing py = python_listing(path);
  ASSERT_EQ(py.error, "");
  ASSERT_EQ(py.entries.size(), members.size());
  for (std::size_t i = 0; i < members.size(); ++i) {
    const Member& m = members[i];
    const PyEntry& e = py.entries[i];
    SCOPED_TRACE(m.name);
    EXPECT_EQ(e.name, m.name);
    EXPECT_EQ(e.compress_type, static_cast<int>(m.compression.method));
    EXPECT_EQ(e.content, m.data);
    EXPECT_EQ(e.file_size, m.data.size());
    EXPECT_EQ((e.flag_bits & 0x800) != 0, m.name == "slides/über.html");
    EXPECT_EQ(e.flag_bits & 0x8, 0u) << "no data descriptors";
    EXPECT_EQ(e.mode, m.stamp.unix_mode.value_or(0));
    EXPECT_EQ(e.create_system, m.stamp.unix_mode ? 3 : 0);
    EXPECT_EQ(e.date_time, m.name == "dated.txt" ? "2020-05-17 12:30:58" : "1980-01-01 00:00:00");
  }

  LibzipListing lz = libzip_listing(path);
  ASSERT_EQ(lz.error, "");
  ASSERT_EQ(lz.entries.size(), members.size());
  for (std::size_t i = 0; i < members.size(); ++i) {
    EXPECT_EQ(lz.entries[i].name, members[i].name);
    EXPECT_EQ(lz.entries[i].method, static_cast<std::uint16_t>(members[i].compression.method));
    EXPECT_EQ(lz.entries[i].content, members[i].data);
  }

  ProgramRun unzip = run("unzip -t '" + path + "'");
  EXPECT_EQ(unzip.status, 0) << unzip.output;
  EXPECT_NE(unzip.output.find("No errors detected"), std::string::npos) << unzip.output;

  ProgramRun info = run("zipinfo '" + path + "'");
  EXPECT_EQ(info.status, 0) << info.output;
  EXPECT_TRUE(std::regex_search(info.output, std::regex(R"(-rw-r--r-- +\S+ unx +31 \S+ stor 80-Jan-01 00:00 mimetype)")))
      << info.output;
  EXPECT_TRUE(std::regex_search(info.output, std::regex(R"(-rwxr-xr-x +\S+ unx .* defN 80-Jan-01 00:00 tools/run.sh)")))
      << info.output;
}

TEST(ZipWriter, ArchiveOpensWithTheStoredFirstEntry) {
  std::string zip = write_members(sample_members());
  ASSERT_GT(zip.size(), 38u + 31u);
  EXPECT_EQ(zip.substr(0, 4), std::string("PK\x03\x04", 4));
  // version needed 10, no flags, method 0, time 0x0000, date 0x0021
  EXPECT_EQ(zip.substr(4, 10), std::string("\x0a\x00\x00\x00\x00\x00\x00\x00\x21\x00", 10));
  EXPECT_EQ(zip.substr(30, 8), "mimetype");
  EXPECT_EQ(zip.substr(38, 31), kMimetype);
}

// Same members, same bytes, whether the archive goes to memory or through a file descriptor (whose sink
// gathers small writes and passes large ones through).
TEST(ZipWriter, OutputIsTheSameEveryTimeAndThroughAFile) {
  const auto members = sample_members();
  std::string first = write_members(members);
  EXPECT_EQ(write_members(members), first);

  ScratchDir dir;
  std::string path = dir.path() + "/through-fd.zip";
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  {
    quor::zip::FdSink sink(fd);
    ZipWriter w(sink);
    for (const Member& m : members) ASSERT_TRUE(w.add(m.name, m.data, m.compression, m.stamp));
    ASSERT_TRUE(w.finish());
    EXPECT_EQ(w.bytes_written(), first.size());
  }
  close(fd);
  EXPECT_EQ(read_file(path), first);
}

TEST(ZipWriter, RefusesBadEntriesAndStaysUsable) {
  struct Case {
    std::string name;
    Compression compression;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"", Compression::stored(), "entry name is empty"},
      {std::string(65'536, 'n'), Compression::deflate(), "entry name is longer than 65535 bytes"},
      {"bad-\xff.html", Compression::deflate(), "entry name is not valid UTF-8: invalid utf-8 sequence of 1 bytes from index 4"},
      {"taken.html", Compression::deflate(), "\"taken.html\" is already in the archive"},
      {"taken.html", Compression::stored(), "\"taken.html\" is already in the archive"},
      {"level.html", Compression::deflate(10), "compression level 10 is outside 0..9"},
      {"level.html", Compression::deflate(-2), "compression level -2 is outside 0..9"},
  };
  quor::zip::StringSink sink;
  ZipWriter w(sink);
  ASSERT_TRUE(w.add("taken.html", "first", Compression::deflate()));
  for (const Case& c : cases) {
    auto st = w.add(c.name, "data", c.compression);
    ASSERT_FALSE(st) << c.message;
    EXPECT_EQ(st.error(), c.message);
    EXPECT_FALSE(w.sink_failed());
  }
  auto packed = w.add_packed("bzip.bin", {12, 0, 1, "x"});
  ASSERT_FALSE(packed);
  EXPECT_EQ(packed.error(), "method 12 of bzip.bin is neither stored nor deflate");

  ASSERT_TRUE(w.add("second.html", "second", Compression::deflate()));
  ASSERT_TRUE(w.finish());
  auto late = w.add("late.html", "x", Compression::deflate());
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error(), "the archive is already finished");

  ScratchDir dir;
  LibzipListing lz = libzip_listing(dir.put("refusals.zip", sink.take()));
  ASSERT_EQ(lz.error, "");
  ASSERT_EQ(lz.entries.size(), 2u);
  EXPECT_EQ(lz.entries[0].content, "first");
  EXPECT_EQ(lz.entries[1].content, "second");
}

// /dev/full takes no byte: a large entry fails as it is written, small ones when the gathered bytes go
// out at finish. Either way the system error comes through and the writer stays failed.
TEST(ZipWriter, SinkFailureGivesTheSystemErrorAndEndsTheArchive) {
  const std::string kNoSpace = "No space left on device (os error 28)";
  for (std::size_t size : {std::size_t{10}, std::size_t{1'000'000}}) {
    SCOPED_TRACE(size);
    int fd = open("/dev/full", O_WRONLY);
    ASSERT_GE(fd, 0);
    quor::zip::FdSink sink(fd);
    ZipWriter w(sink);
    auto st = w.add("big.bin", std::string(size, 'b'), Compression::stored());
    if (st) st = w.finish();
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error(), kNoSpace);
    EXPECT_TRUE(w.sink_failed());
    auto again = w.add("next.bin", "x", Compression::stored());
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), kNoSpace);
    close(fd);
  }
}

bool has_zip64_end(const std::string& zip) {
  // The Zip64 locator sits right before the 22-byte end record of an archive without comment.
  return zip.size() >= 42 && zip.compare(zip.size() - 42, 4, std::string("PK\x06\x07", 4)) == 0;
}

// 65,535 is the marker value of the 16-bit entry count: from there on only the Zip64 record holds it.
TEST(ZipWriter, EntryCountsAtTheZip64Boundary) {
  for (std::size_t count : {std::size_t{65'534}, std::size_t{65'535}}) {
    SCOPED_TRACE(count);
    quor::zip::StringSink sink;
    ZipWriter w(sink);
    for (std::size_t i = 0; i < count; ++i) ASSERT_TRUE(w.add("e" + std::to_string(i), "v", Compression::stored()));
    ASSERT_TRUE(w.finish());
    std::string zip = sink.take();
    EXPECT_EQ(has_zip64_end(zip), count == 65'535);
    if (count < 65'535) continue;

    ScratchDir dir;
    std::string path = dir.put("many.zip", zip);
    LibzipListing lz = libzip_listing(path);
    ASSERT_EQ(lz.error, "");
    EXPECT_EQ(lz.entries.size(), count);
    PyListing py = python_listing(path, false);
    ASSERT_EQ(py.error, "");
    ASSERT_EQ(py.entries.size(), count);
    EXPECT_EQ(py.entries.back().name, "e" + std::to_string(count - 1));
    ProgramRun unzip = run("unzip -tq '" + path + "'");
    EXPECT_EQ(unzip.status, 0) << unzip.output.substr(0, 2000);
  }
}

// An entry streamed in pieces, its header completed afterwards, gives the bytes add_packed gives for the
// whole stream: at an ordinary offset, and past 4 GiB where the central record's Zip64 field carries the
// compressed size as well.
TEST(ZipWriter, StreamedEntriesAreTheBytesOfWholeOnes) {
  const std::string text = pseudo_random_bytes(70'000, 3) + std::string(90'000, 'z');
  auto packed = quor::zip::pack(text, Compression::deflate());
  ASSERT_TRUE(packed);
  for (std::uint64_t start : {std::uint64_t{0}, (std::uint64_t{1} << 32) + 5}) {
    SCOPED_TRACE(start);
    quor::zip::StringSink whole_sink, streamed_sink;
    ZipWriter whole(whole_sink, start), streamed(streamed_sink, start);
    for (ZipWriter* w : {&whole, &streamed}) ASSERT_TRUE(w->add("first.txt", "before", Compression::stored()));
    ASSERT_TRUE(whole.add_packed("member.bin", packed->view()));
    ASSERT_TRUE(streamed.begin_streamed("member.bin", text.size(), packed->bytes.size()));
    for (std::size_t at = 0; at < packed->bytes.size(); at += 4099)
      ASSERT_TRUE(streamed.stream(std::string_view(packed->bytes).substr(at, 4099)));
    ASSERT_TRUE(streamed.end_streamed(packed->crc32));
    for (ZipWriter* w : {&whole, &streamed}) {
      ASSERT_TRUE(w->add("last.txt", "after", Compression::deflate()));
      ASSERT_TRUE(w->finish());
    }
    EXPECT_TRUE(whole_sink.bytes() == streamed_sink.bytes());
  }
  quor::zip::StringSink sink;
  ZipWriter w(sink);
  EXPECT_EQ(w.begin_streamed("huge.bin", std::uint64_t{1} << 32, 10).error(), "huge.bin is too large to be streamed");
  ASSERT_TRUE(w.begin_streamed("a.bin", 1, 10));
  EXPECT_EQ(w.finish().error(), "an entry is still being streamed");
}

constexpr std::uint64_t k4GiB = std::uint64_t{1} << 32;

// A sink that leaves the bytes of one known all-zero region as a hole, so a test can make a file of
// gigabytes without writing or even reading them.
class HoleSink final : public quor::zip::Sink {
 public:
  HoleSink(int fd, std::string_view zeros) : fd_(fd), zeros_(zeros) {}
  quor::Status write(std::string_view bytes) override {
    bool is_zeros = bytes.data() >= zeros_.data() && bytes.data() + bytes.size() <= zeros_.data() + zeros_.size();
    if (is_zeros) {
      if (lseek(fd_, static_cast<off_t>(bytes.size()), SEEK_CUR) < 0) return quor::err("lseek failed");
    } else if (::write(fd_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
      return quor::err("write failed");
    }
    return {};
  }

 private:
  int fd_;
  std::string_view zeros_;
};

std::uint32_t crc32_of_zeros(std::uint64_t n) {
  std::uint32_t crc = 0;
  std::uint32_t block = quor::zip::crc32_of(std::string_view("\0", 1));
  for (std::uint64_t len = 1; n != 0; len *= 2, n /= 2) {
    if (n & 1) crc = static_cast<std::uint32_t>(crc32_combine(crc, block, static_cast<z_off_t>(len)));
    block = static_cast<std::uint32_t>(crc32_combine(block, block, static_cast<z_off_t>(len)));
  }
  return crc;
}

// The archive starts just before 4 GiB (after a hole the test leaves): the second entry begins exactly at
// offset 0xFFFFFFFF, the marker value, and the third past it, so both need the Zip64 offset and the
// directory needs the Zip64 end record.
TEST(ZipWriter, OffsetsAtAndPastFourGiB) {
  const std::string first_data(100, 'a');
  const std::uint64_t start = 0xFFFFFFFFull - (30 + 1 + first_data.size());
  ScratchDir dir;
  std::string path = dir.path() + "/far.zip";
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(lseek(fd, static_cast<off_t>(start), SEEK_SET), static_cast<off_t>(start));
  quor::zip::FdSink sink(fd);
  ZipWriter w(sink, start);
  ASSERT_TRUE(w.add("a", first_data, Compression::stored()));
  ASSERT_TRUE(w.add("b", html_text(10'000), Compression::deflate()));
  ASSERT_TRUE(w.add("c", "third", Compression::stored()));
  ASSERT_TRUE(w.finish());
  close(fd);

  PyListing py = python_listing(path);
  ASSERT_EQ(py.error, "");
  ASSERT_EQ(py.entries.size(), 3u);
  EXPECT_EQ(py.entries[0].content, first_data);
  EXPECT_EQ(py.entries[1].content, html_text(10'000));
  EXPECT_EQ(py.entries[2].content, "third");
  LibzipListing lz = libzip_listing(path);
  ASSERT_EQ(lz.error, "");
  ASSERT_EQ(lz.entries.size(), 3u);
  EXPECT_EQ(lz.entries[2].content, "third");
  ProgramRun unzip = run("unzip -t '" + path + "'");
  EXPECT_EQ(unzip.status, 0) << unzip.output;
}

// An entry of 0xFFFFFFFF bytes, the marker value, needs Zip64 sizes in both headers, and the entry after it
// a Zip64 offset. The bytes are zeros from an anonymous mapping that is never touched (their CRC-32 is
// worked out arithmetically), so the test holds no 4 GiB and the file is sparse.
TEST(ZipWriter, EntrySizeAtTheFourGiBMarker) {
  const std::size_t size = k4GiB - 1;
  void* map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  ASSERT_NE(map, MAP_FAILED);
  std::string_view zeros(static_cast<const char*>(map), size);
  ScratchDir dir;
  std::string path = dir.path() + "/huge.zip";
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  {
    HoleSink sink(fd, zeros);
    ZipWriter w(sink);
    ASSERT_TRUE(w.add("head.txt", "head", Compression::stored()));
    ASSERT_TRUE(w.add_packed("zeros.bin", {0, crc32_of_zeros(size), size, zeros}));
    ASSERT_TRUE(w.add("tail.txt", "tail", Compression::stored()));
    ASSERT_TRUE(w.finish());
  }
  close(fd);
  munmap(map, size);

  PyListing py = python_listing(path, false);
  ASSERT_EQ(py.error, "");
  ASSERT_EQ(py.entries.size(), 3u);
  EXPECT_EQ(py.entries[1].file_size, size);
  // Headers only: reading 4 GiB back would make this test take half a minute.
  ProgramRun info = run("zipinfo -v '" + path + "'");
  EXPECT_EQ(info.status, 0) << info.output;
  EXPECT_EQ(info.output.find("warning"), std::string::npos) << info.output;
  EXPECT_NE(info.output.find("uncompressed size:                              4294967295 bytes"), std::string::npos)
      << info.output;
  LibzipListing lz = libzip_listing(path, false);
  ASSERT_EQ(lz.error, "");
  ASSERT_EQ(lz.entries.size(), 3u);
  EXPECT_EQ(lz.entries[2].content, "tail");
}

}  // namespace

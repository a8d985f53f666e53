// Raw entries: read from archives other tools made and copied into new ones without uncompressing, the
// reader's refusals of damaged archives, and unpacking with its checks.
#include <gtest/gtest.h>

#include <functional>

#include "quor/zip/pack.h"
#include "quor/zip/reader.h"
#include "quor/zip/writer.h"
#include "test/zip_tools.h"

namespace {

using quor::zip::Compression;
using quor::zip::RawEntry;
using quor::zip::ZipWriter;
using namespace quor::zip::test;

// Archives with what other writers put in headers: every method python has, entry comments, extra fields,
// a UTF-8 name, real dates and modes; and data descriptors, which python writes to a pipe.
const char* kPythonMaker = R"PY(
import sys, zipfile
def fill(z):
    def add(name, data, method, date=(2021, 3, 4, 5, 6, 8), mode=0o100600, comment=b"", extra=b""):
        i = zipfile.ZipInfo(name, date)
        i.compress_type = method
        i.external_attr = mode << 16
        i.comment = comment
        i.extra = extra
        z.writestr(i, data)
    text = b"".join(b"line %d of the part\n" % n for n in range(3000))
    add("deflated.xml", text, zipfile.ZIP_DEFLATED, comment=b"entry comment")
    add("stored.bin", bytes(range(256)) * 4, zipfile.ZIP_STORED)
    add("bzip2.txt", text, zipfile.ZIP_BZIP2)
    add("lzma.txt", text, zipfile.ZIP_LZMA)
    add("extra.txt", b"with an extra field", zipfile.ZIP_DEFLATED, extra=b"\xfe\xca\x04\x00ABCD")
    add("d\u00e9j\u00e0.txt", "caf\u00e9".encode(), zipfile.ZIP_DEFLATED, mode=0o100755)
    add("empty", b"", zipfile.ZIP_DEFLATED)
if sys.argv[1] == "-":
    with zipfile.ZipFile(sys.stdout.buffer, "w") as z: fill(z)
else:
    with zipfile.ZipFile(sys.argv[1], "w") as z: fill(z)
)PY";

struct Source {
  std::string label;
  std::string make;  // shell command run in the scratch folder that makes src.zip there
};

std::string copy_raw(const std::vector<RawEntry>& entries) {
  quor::zip::StringSink sink;
  ZipWriter w(sink);
  for (const RawEntry& e : entries) EXPECT_TRUE(w.add_raw(e)) << e.name;
  EXPECT_TRUE(w.finish());
  return sink.take();
}

TEST(RawCopy, CarriesEntriesOfOtherWritersUnchanged) {
  const std::vector<Source> sources = {
      {"python zipfile", python3() + " maker.py src.zip"},
      {"python zipfile to a pipe (data descriptors)", python3() + " maker.py - | cat > src.zip"},
      {"Info-ZIP zip (extended time and Unix extra fields)",
       "mkdir -p in/sub && printf 'hello' > in/a.txt && head -c 20000 /dev/zero > in/sub/zeros && "
       "chmod 640 in/a.txt && cd in && zip -q -r ../src.zip ."},
      {"Info-ZIP zip from standard input (data descriptor)", "printf 'piped data' | zip -q - - > src.zip"},
  };
  for (const Source& s : sources) {
    SCOPED_TRACE(s.label);
    ScratchDir dir;
    dir.put("maker.py", kPythonMaker);
    ProgramRun made = run("cd '" + dir.path() + "' && " + s.make);
    ASSERT_EQ(made.status, 0) << made.output;
    const std::string src_path = dir.path() + "/src.zip";
    const std::string src = read_file(src_path);

    auto entries = raw_entries(src);
    ASSERT_TRUE(entries) << entries.error();
    const std::string copy = copy_raw(*entries);
    const std::string copy_path = dir.put("copy.zip", copy);

    PyListing before = python_listing(src_path);
    PyListing after = python_listing(copy_path);
    ASSERT_EQ(before.error, "");
    ASSERT_EQ(after.error, "");
    ASSERT_EQ(after.entries.size(), before.entries.size());
    for (std::size_t i = 0; i < before.entries.size(); ++i) {
      const PyEntry& b = before.entries[i];
      const PyEntry& a = after.entries[i];
      EXPECT_EQ(a.name, b.name);
      EXPECT_EQ(a.content, b.content);
      EXPECT_EQ(a.compress_type, b.compress_type);
      EXPECT_EQ(a.date_time, b.date_time);
      EXPECT_EQ(a.mode, b.mode);
      EXPECT_EQ(a.create_system, b.create_system);
      EXPECT_EQ(a.flag_bits, b.flag_bits & ~0x8u) << a.name;
    }
    // unzip cannot do every method python can (LZMA): it must judge the copy as it judges the source.
    ProgramRun unzip_before = run("cd '" + dir.path() + "' && unzip -t src.zip");
    ProgramRun unzip_after = run("cd '" + dir.path() + "' && cp copy.zip src.zip && unzip -t src.zip");
    EXPECT_EQ(unzip_after.status, unzip_before.status);
    EXPECT_EQ(unzip_after.output, unzip_before.output);
    EXPECT_NE(unzip_after.output.find("No errors detected"), std::string::npos) << unzip_after.output;

    auto again = raw_entries(copy);
    ASSERT_TRUE(again) << again.error();
    ASSERT_EQ(again->size(), entries->size());
    for (std::size_t i = 0; i < entries->size(); ++i) {
      const RawEntry& b = (*entries)[i];
      const RawEntry& a = (*again)[i];
      EXPECT_EQ(a.data, b.data) << "compressed bytes of " << b.name;
      EXPECT_EQ(a.crc32, b.crc32);
      EXPECT_EQ(a.method, b.method);
      EXPECT_EQ(a.external_attributes, b.external_attributes);
      EXPECT_EQ(a.local_extra, b.local_extra);
      EXPECT_EQ(a.central_extra, b.central_extra);
      EXPECT_EQ(a.comment, b.comment);
    }
  }
}

// Our own archives copy raw to the very same bytes, Zip64 end record included.
TEST(RawCopy, OwnArchiveCopiesToTheSameBytes) {
  for (std::size_t count : {std::size_t{3}, std::size_t{65'535}}) {
    SCOPED_TRACE(count);
    quor::zip::StringSink sink;
    ZipWriter w(sink);
    ASSERT_TRUE(w.add("mimetype", "application/vnd.quorstudio.deck", Compression::stored()));
    for (std::size_t i = 1; i < count; ++i)
      ASSERT_TRUE(w.add("m/" + std::to_string(i), std::string(i % 500, 'x'), Compression::deflate(), {.unix_mode = std::nullopt}));
    ASSERT_TRUE(w.finish());
    const std::string zip = sink.take();
    auto entries = raw_entries(zip);
    ASSERT_TRUE(entries) << entries.error();
    EXPECT_EQ(copy_raw(*entries), zip);
  }
}

TEST(RawCopy, RefusesEncryptedEntries) {
  ScratchDir dir;
  ProgramRun made = run("cd '" + dir.path() + "' && printf 'secret' > s.txt && zip -q -P pw src.zip s.txt");
  ASSERT_EQ(made.status, 0) << made.output;
  auto entries = raw_entries(read_file(dir.path() + "/src.zip"));
  ASSERT_TRUE(entries) << entries.error();
  quor::zip::StringSink sink;
  ZipWriter w(sink);
  auto st = w.add_raw(entries->at(0));
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error(), "cannot copy encrypted entry s.txt");
}

// Three small entries from our writer, with the positions of their records, for doctoring.
struct Layout {
  std::string zip;
  std::size_t central = 0;  // first central record
  std::size_t second_central = 0;
  std::size_t end = 0;  // end record
};

Layout small_archive() {
  quor::zip::StringSink sink;
  ZipWriter w(sink);
  EXPECT_TRUE(w.add("a", "alpha", Compression::stored()));
  EXPECT_TRUE(w.add("b", "bravo bravo bravo", Compression::deflate()));
  EXPECT_TRUE(w.add("c", "", Compression::stored()));
  EXPECT_TRUE(w.finish());
  Layout l;
  l.zip = sink.take();
  l.central = l.zip.find("PK\x01\x02");
  l.second_central = l.zip.find("PK\x01\x02", l.central + 4);
  l.end = l.zip.size() - 22;
  return l;
}

void set16(std::string& s, std::size_t at, std::uint16_t v) {
  s[at] = static_cast<char>(v & 0xff);
  s[at + 1] = static_cast<char>(v >> 8);
}
void set32(std::string& s, std::size_t at, std::uint32_t v) {
  set16(s, at, static_cast<std::uint16_t>(v & 0xffff));
  set16(s, at + 2, static_cast<std::uint16_t>(v >> 16));
}

void put16(std::string& s, std::uint16_t v) { s.append({static_cast<char>(v & 0xff), static_cast<char>(v >> 8)}); }
void put32(std::string& s, std::uint32_t v) {
  put16(s, static_cast<std::uint16_t>(v & 0xffff));
  put16(s, static_cast<std::uint16_t>(v >> 16));
}
void put64(std::string& s, std::uint64_t v) {
  put32(s, static_cast<std::uint32_t>(v));
  put32(s, static_cast<std::uint32_t>(v >> 32));
}

// One stored entry "z" whose central record keeps its sizes and offset only in a Zip64 field, and a Zip64
// end record whose 32-bit twins all hold markers: the Zip64 paths of a reader in a few dozen bytes.
std::string tiny_zip64() {
  const std::string data = "zip64";
  const std::uint32_t crc = quor::zip::crc32_of(data);
  std::string z;
  put32(z, 0x04034b50);
  for (std::uint16_t v : {45, 0, 0, 0, 0x21}) put16(z, v);
  put32(z, crc);
  put32(z, 0xffffffff);
  put32(z, 0xffffffff);
  put16(z, 1);
  put16(z, 20);
  z += "z";
  put16(z, 1);
  put16(z, 16);
  put64(z, data.size());
  put64(z, data.size());
  z += data;
  const std::uint64_t directory = z.size();
  put32(z, 0x02014b50);
  for (std::uint16_t v : {0x032d, 45, 0, 0, 0, 0x21}) put16(z, v);
  put32(z, crc);
  put32(z, 0xffffffff);
  put32(z, 0xffffffff);
  for (std::uint16_t v : {1, 32, 0, 0xffff, 0}) put16(z, v);
  put32(z, 0100644u << 16);
  put32(z, 0xffffffff);
  z += "z";
  put16(z, 1);
  put16(z, 28);
  put64(z, data.size());
  put64(z, data.size());
  put64(z, 0);
  put32(z, 0);  // disk, 32 bits in the Zip64 field
  const std::uint64_t directory_size = z.size() - directory;
  const std::uint64_t end64 = z.size();
  put32(z, 0x06064b50);
  put64(z, 44);
  put16(z, 0x032d);
  put16(z, 45);
  put32(z, 0);
  put32(z, 0);
  put64(z, 1);
  put64(z, 1);
  put64(z, directory_size);
  put64(z, directory);
  put32(z, 0x07064b50);
  put32(z, 0);
  put64(z, end64);
  put32(z, 1);
  put32(z, 0x06054b50);
  for (std::uint16_t v : {0xffff, 0xffff, 0xffff, 0xffff}) put16(z, v);
  put32(z, 0xffffffff);
  put32(z, 0xffffffff);
  put16(z, 0);
  return z;
}

TEST(RawReader, ReadsZip64Fields) {
  const std::string zip = tiny_zip64();
  ScratchDir dir;
  PyListing py = python_listing(dir.put("tiny64.zip", zip));
  ASSERT_EQ(py.error, "") << "the fixture itself must be sound";
  auto entries = raw_entries(zip);
  ASSERT_TRUE(entries) << entries.error();
  ASSERT_EQ(entries->size(), 1u);
  EXPECT_EQ(entries->at(0).data, "zip64");
  EXPECT_EQ(entries->at(0).uncompressed_size, 5u);
  EXPECT_EQ(entries->at(0).central_extra, "") << "the Zip64 field is the writer's to make";
  EXPECT_EQ(entries->at(0).local_extra, "");
}

TEST(RawReader, RefusesDamagedArchives) {
  struct Case {
    std::string label;
    std::function<void(Layout&)> doctor;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"empty", [](Layout& l) { l.zip.clear(); }, "not a readable zip package: the file is too short"},
      {"text", [](Layout& l) { l.zip = std::string(100, 't'); }, "not a readable zip package: there is no end-of-directory record at its end"},
      {"cut short", [](Layout& l) { l.zip.pop_back(); }, "not a readable zip package: there is no end-of-directory record at its end"},
      // The check tolerates a few bytes a transfer added after the end, and reads the archive before them.
      {"trailing byte", [](Layout& l) { l.zip.push_back('x'); }, ""},
      {"second disk", [](Layout& l) { set16(l.zip, l.end + 4, 1); }, "not a readable zip package: it is split over several disks"},
      {"too many entries", [](Layout& l) { set16(l.zip, l.end + 8, 9); set16(l.zip, l.end + 10, 9); },
       "invalid Zip archive: the central directory is too short for 9 entries"},
      {"directory past its end", [](Layout& l) { set32(l.zip, l.end + 12, 4000); },
       "not a readable zip package: its directory runs past its end record"},
      // Found where the end record says the directory must end; the offsets before it are then taken for a
      // stub's, which leaves the local headers where none are.
      {"directory moved", [](Layout& l) { set32(l.zip, l.end + 16, 1); },
       "invalid Zip archive: no local header for \"a\" where the central directory points"},
      {"local name differs", [](Layout& l) { l.zip[30] = 'z'; }, "invalid Zip archive: the local header of \"a\" names another entry"},
      {"local header missing", [](Layout& l) { l.zip[0] = 'X'; },
       "invalid Zip archive: no local header for \"a\" where the central directory points"},
      {"data too long", [](Layout& l) { set32(l.zip, l.central + 20, 1000); },
       "invalid Zip archive: the data of \"a\" runs into the central directory"},
      {"Zip64 size without its field", [](Layout& l) { set32(l.zip, l.central + 24, 0xffffffff); },
       "invalid Zip archive: the Zip64 field of \"a\" is missing or short"},
      // b's record renamed a and pointed at a's local header: two entries share the same bytes.
      {"overlapping entries",
       [](Layout& l) {
         l.zip[l.second_central + 46] = 'a';
         set32(l.zip, l.second_central + 20, 5);
         set32(l.zip, l.second_central + 42, 0);
       },
       "invalid Zip archive: entries \"a\" and \"a\" overlap"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Layout l = small_archive();
    c.doctor(l);
    auto entries = raw_entries(l.zip);
    EXPECT_EQ(entries ? "" : entries.error(), c.message);
  }
  // Offsets from the end of the Zip64 archive: end record at -22, locator at -42, Zip64 end record at -98.
  const std::vector<std::pair<std::function<void(std::string&)>, std::string>> zip64_cases = {
      // The Zip64 record's counts are the ones that hold.
      {[](std::string& z) { set16(z, z.size() - 22 + 10, 2); }, ""},
      {[](std::string& z) { z[z.size() - 98] = 'X'; }, "not a readable zip package: its Zip64 locator does not lead to a Zip64 record"},
      {[](std::string& z) { set32(z, z.size() - 42 + 16, 2); }, "not a readable zip package: it is split over several disks"},
      {[](std::string& z) { set32(z, z.size() - 98 + 16, 1); }, "not a readable zip package: it is split over several disks"},
  };
  for (const auto& [doctor, message] : zip64_cases) {
    SCOPED_TRACE(message);
    std::string z = tiny_zip64();
    doctor(z);
    auto entries = raw_entries(z);
    EXPECT_EQ(entries ? "" : entries.error(), message);
  }
  auto sound = raw_entries(small_archive().zip);
  ASSERT_TRUE(sound) << sound.error();
  EXPECT_EQ(sound->size(), 3u);
}

// Every cut and every flipped byte of a small archive: the reader refuses or gives entries that copy into
// a sound archive, and never reads outside the buffer (which the sanitizer builds would catch).
TEST(RawReader, SurvivesEveryCutAndFlippedByte) {
  auto check = [](const std::string& input) {
    auto entries = raw_entries(input);
    if (!entries) return;
    quor::zip::StringSink sink;
    ZipWriter w(sink);
    std::size_t copied = 0;
    for (const RawEntry& e : *entries) {
      (void)quor::zip::unpack(e.packed(), 1 << 16);
      if (w.add_raw(e)) ++copied;
    }
    ASSERT_TRUE(w.finish());
    auto again = raw_entries(sink.bytes());
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(again->size(), copied);
  };
  for (const std::string& zip : {small_archive().zip, tiny_zip64()}) {
    for (std::size_t n = 0; n < zip.size(); ++n) check(zip.substr(0, n));
    for (std::size_t i = 0; i < zip.size(); ++i) {
      for (unsigned char flip : {0x01, 0x80, 0xff}) {
        std::string doctored = zip;
        doctored[i] = static_cast<char>(doctored[i] ^ flip);
        check(doctored);
      }
    }
  }
}

TEST(Unpack, ChecksSizeAndCrc) {
  const std::string text = "hello, hello, hello";
  auto deflated = quor::zip::pack(text, Compression::deflate());
  ASSERT_TRUE(deflated);
  const std::string d = deflated->bytes;
  const std::uint32_t crc = deflated->crc32;
  struct Case {
    std::string label;
    quor::zip::PackedView packed;
    std::uint64_t max_size;
    std::string expected;  // the content, or the message
    bool ok;
  };
  const std::vector<Case> cases = {
      {"deflated", {8, crc, text.size(), d}, 100, text, true},
      {"stored", {0, crc, text.size(), text}, 100, text, true},
      {"exactly the limit", {8, crc, text.size(), d}, text.size(), text, true},
      {"over the limit", {8, crc, text.size(), d}, text.size() - 1, "entry unpacks to 19 bytes, more than the 18 allowed", false},
      {"wrong CRC", {8, crc ^ 1, text.size(), d}, 100, "CRC-32 mismatch", false},
      {"says less", {8, crc, text.size() - 1, d}, 100, "entry unpacks to more than its stated size", false},
      {"says more", {8, crc, text.size() + 1, d}, 100, "entry unpacks to 19 bytes, not the stated 20", false},
      {"cut short", {8, crc, text.size(), std::string_view(d).substr(0, d.size() - 2)}, 100,
       "inflate failed: deflate data ends early", false},
      {"not deflate", {8, crc, text.size(), "\xff\xff\xff\xff"}, 100, "inflate failed: invalid block type", false},
      {"stored sizes disagree", {0, crc, text.size() + 1, text}, 100, "stored entry's sizes disagree", false},
      {"other method", {12, crc, text.size(), d}, 100, "unsupported compression method 12", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto out = quor::zip::unpack(c.packed, c.max_size);
    ASSERT_EQ(out.ok(), c.ok) << (out ? *out : out.error());
    EXPECT_EQ(c.ok ? *out : out.error(), c.expected);
  }
}

// Large input crosses zlib's 32-bit chunking inside pack and unpack only for gigabytes; what can be checked
// cheaply is that every level gives a stream zlib and python take back.
TEST(Pack, EveryLevelRoundTrips) {
  const std::string data = pseudo_random_bytes(50'000, 7) + std::string(50'000, 'q');
  for (int level = -1; level <= 9; ++level) {
    SCOPED_TRACE(level);
    auto p = quor::zip::pack(data, Compression::deflate(level));
    ASSERT_TRUE(p) << p.error();
    auto back = quor::zip::unpack(p->view(), data.size());
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, data);
  }
}

}  // namespace

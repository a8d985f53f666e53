// The strict end-of-archive check: which archives pass, and the reason given for each that does not, in
// both the memory and the file form.
#include <gtest/gtest.h>

#include <cstdio>

#include "quor/container/zip_end.h"
#include "quor/container/zip_reader.h"
#include "zip_builder.h"

namespace {

using namespace quor::container;
using zipfix::Bytes;
using zipfix::Entry;
using zipfix::Options;

// This wording takes the place of a more exact reason when bytes follow the end record. Disk 1
// alone gives "it is split over several disks"; the same archive with 100 bytes behind it gives
// this.
const std::string kExtra =
    "the file has extra data after its end and may be damaged; try getting it again from where it came from";

// The view only borrows the bytes, so they must outlive it. A temporary argument lasts just to the
// end of the full expression.
std::string_view view(const Bytes& b) { return (b); }

// "" when accepted, else the reason after the refusal prefix (or the whole text when the prefix is missing).
std::string verdict(quor::Result<zip_end::Bounds> r) {
  if (r) return "";
  std::string text = r.error();
  if (text.starts_with(zip_end::kRefusalPrefix)) return text.substr(zip_end::kRefusalPrefix.size());
  // The mark makes a refusal without its prefix differ from the wanted text instead of passing as
  // the bare reason.
  return "(no prefix) " + text;
}

// The position is left at the end of the written bytes, not at the start, so the check has to find
// its own way through the file.
FileHandle file_with(const Bytes& bytes) {
  FileHandle f(std::tmpfile());
  std::fwrite(bytes.data(), 1, bytes.size(), f.get());
  return f;
}

std::string verdict_of_file(const Bytes& bytes) {
  auto f = file_with(bytes);
  auto r = zip_end::checked(std::move(f));
  if (r) {
    // An accepted file is handed back ready to read from its first byte, although it came in
    // standing at its end.
    EXPECT_EQ(::ftello(r->get()), 0) << "the file comes back rewound";
    return "";
  }
  std::string text = r.error();
  return text.starts_with(zip_end::kRefusalPrefix) ? text.substr(zip_end::kRefusalPrefix.size()) : text;
}

Bytes sound() { return zipfix::build({Entry{.name = "slide.html", .data = "<p>hello</p>", .method = 8}}); }

// Zero bytes cannot contain an end-record signature, so the junk adds length but no further
// candidates.
Bytes junk(std::size_t n) { return Bytes(n, '\0'); }

Bytes end_record_bytes() { return zipfix::empty_end_record(); }

// A stored member full of planted end-record signatures; the archive's own end record makes one more.
Bytes with_signatures(std::size_t planted, bool one_across_chunk_boundary) {
  const std::string name = "a.bin";
  // A local header is 30 fixed bytes followed by the name, so with "a.bin" the content starts at
  // file offset 35. The member is stored, not deflated, so the signatures stand in the file as
  // planted.
  const std::size_t data_start = 30 + name.size();
  Bytes data(one_across_chunk_boundary ? zip_end::kCountChunkBytes + 64 : 4096, 'x');
  std::size_t at = 0;
  if (one_across_chunk_boundary) {
    // Two bytes in the first chunk, two in the second.
    data.replace(zip_end::kCountChunkBytes - 2 - data_start, 4, "PK\x05\x06");
    // The signature across the boundary is one of those asked for. It starts at file offset
    // kCountChunkBytes - 2, since data_start was taken off its place in the content.
    --planted;
  }
  // Steps of 8 keep the 4-byte signatures apart, and 128 of them need 1,024 bytes, well inside the
  // 4,096. With the archive's own record, 127 planted make 128, which passes, and 128 make 129,
  // which does not.
  for (std::size_t i = 0; i < planted; ++i, at += 8) data.replace(at, 4, "PK\x05\x06");
  return zipfix::build({Entry{.name = name, .data = data}});
}

struct Case {
  const char* what;
  Bytes bytes;
  std::string want;  // "" accepted
};

std::vector<Case> cases() {
  // These 22 bytes serve as the comment of another end record. Outer and inner record then both
  // end exactly at the end of the file, and neither can be preferred.
  Bytes inner = end_record_bytes();
  Bytes disk1 = zipfix::build({Entry{.name = "a", .data = "x"}}, Options{.disk = 1});
  Bytes disk1_junk = zipfix::build({Entry{.name = "a", .data = "x"}}, Options{.suffix = junk(100), .disk = 1});
  // A 20-byte locator at offset 0 followed by a plain end record: nothing lies before the locator,
  // so there is no room for the record it speaks of. The end record has no 0xFFFF marks; the
  // locator alone brings the Zip64 checks in.
  Bytes tiny_zip64;
  zipfix::put32(tiny_zip64, 0x07064b50);
  zipfix::put32(tiny_zip64, 0);
  zipfix::put64(tiny_zip64, 0);
  zipfix::put32(tiny_zip64, 1);
  tiny_zip64 += end_record_bytes();
  const Entry one{.name = "ppt/slides/slide1.xml", .data = "<p:sld/>", .method = 8};
  // Trailing bytes are graded: 100 pass, 70,000 are still recognised as extra data, and behind
  // 140,000 no end record is found. The builder's Zip64 record takes 56 bytes and its size field
  // leaves out the first 12, so 44 is right, 43 is too short and 45 reaches one byte into the
  // locator. A wrong locator or directory offset is forgiven when the record or directory lies
  // directly before what follows it; the 8 bytes of junk take that way out.
  return {
      {"21 bytes", Bytes(21, '\0'), "the file is too short"},
      {"22-byte empty archive", end_record_bytes(), ""},
      {"a comment holding a second end record", zipfix::empty_end_record(inner),
       "two end-of-directory records both end the file"},
      {"sound archive", sound(), ""},
      {"100 bytes of junk appended", sound() + junk(100), ""},
      {"disk 1 with junk", disk1_junk, kExtra},
      {"disk 1 without junk", disk1, "it is split over several disks"},
      {"70,000 bytes appended", sound() + junk(70'000), kExtra},
      {"140,000 bytes appended", sound() + junk(140'000), "there is no end-of-directory record at its end"},
      {"not a zip at all", Bytes(5000, 'a'), "there is no end-of-directory record at its end"},
      {"0xFFFF entries and no locator", zipfix::build({}, Options{.entries = 0xFFFF}),
       "its end record asks for a Zip64 record that is not there"},
      {"directory past the end record", zipfix::build({one}, Options{.dir_offset = 0x100000}),
       "its directory runs past its end record"},
      {"entries but no directory", zipfix::build({}, Options{.entries = 1}),
       "its end record does not lead to a directory"},
      {"two loose end records", sound() + end_record_bytes().substr(0, 20) + std::string{'\x01', '\0', 'c'} + junk(10), kExtra},
      {"self-extracting stub in front", zipfix::build({one}, Options{.prefix = Bytes(4096, 'M')}), ""},
      {"sound Zip64", zipfix::build({one}, Options{.zip64 = true}), ""},
      {"Zip64 locator pointing elsewhere, record right before it",
       zipfix::build({one}, Options{.zip64 = true, .locator_points_to = 7}), ""},
      {"Zip64 locator and record both astray",
       zipfix::build({one}, Options{.zip64 = true, .locator_points_to = 7, .between_zip64_and_locator = junk(8)}),
       "its Zip64 locator does not lead to a Zip64 record"},
      {"Zip64 locator counting 2 disks", zipfix::build({one}, Options{.zip64 = true, .locator_disks = 2}),
       "it is split over several disks"},
      {"Zip64 record on disk 1", zipfix::build({one}, Options{.zip64 = true, .zip64_disk = 1}),
       "it is split over several disks"},
      {"Zip64 record too short", zipfix::build({one}, Options{.zip64 = true, .zip64_size_field = 43}),
       "its Zip64 record has a size that does not fit"},
      {"Zip64 record running into the locator",
       zipfix::build({one}, Options{.zip64 = true, .zip64_size_field = 45}),
       "its Zip64 record has a size that does not fit"},
      {"Zip64 directory that overflows",
       zipfix::build({one}, Options{.zip64 = true, .zip64_dir_offset = UINT64_MAX - 2}), "its directory does not fit"},
      {"Zip64 directory past the record",
       zipfix::build({one}, Options{.zip64 = true, .zip64_dir_offset = 1000}),
       "its directory runs past the Zip64 record"},
      {"Zip64 directory offset wrong, directory right before the record",
       zipfix::build({one, Entry{.name = "b", .data = Bytes(200, 'b')}}, Options{.zip64 = true, .zip64_dir_offset = 3}),
       ""},
      {"Zip64 record counting entries that are not there", zipfix::build({}, Options{.zip64 = true, .zip64_entries = 1}),
       "its Zip64 record does not lead to a directory"},
      {"Zip64 locator with no room for a record", tiny_zip64, "its Zip64 record does not fit"},
      {"128 end-record signatures", with_signatures(127, false), ""},
      {"129 end-record signatures", with_signatures(128, false), "it holds more than 128 end-of-directory records"},
      {"128 with one across the chunk boundary", with_signatures(127, true), ""},
      {"129 with one across the chunk boundary", with_signatures(128, true),
       "it holds more than 128 end-of-directory records"},
      {"129 signatures after junk", with_signatures(128, false) + junk(10), kExtra},
  };
}

TEST(ZipEnd, VerdictsInBothForms) {
  // Each row has one wanted text for both forms, so the memory and the file check cannot drift
  // apart in verdict or wording. EXPECT lets the remaining rows run after a mismatch.
  for (const Case& c : cases()) {
    EXPECT_EQ(verdict(zip_end::bounds(view(c.bytes))), c.want) << c.what;
    EXPECT_EQ(verdict_of_file(c.bytes), c.want) << c.what << " (file form)";
  }
}

TEST(ZipEnd, MemoryFormRewindsTheCursor) {
  Bytes b = sound();
  // The cursor starts at 17 to show that the check resets it; the equal data pointers show that
  // the bytes are the caller's own and not a copy.
  auto r = zip_end::checked(zip_end::Cursor{view(b), 17});
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->position, 0u);
  EXPECT_EQ(r->bytes.data(), view(b).data());
  auto refused = zip_end::checked(zip_end::Cursor{view(Bytes(21, '\0')), 0});
  ASSERT_FALSE(refused.ok());
  // The full text is written out here, so a change to kRefusalPrefix, which the verdict helpers
  // strip by its own value, shows up.
  EXPECT_EQ(refused.error(), "not a readable zip package: the file is too short");
}

TEST(ZipEnd, BoundsLeaveOutStubAndTrailingBytes) {
  const Entry one{.name = "a.txt", .data = "alpha", .method = 8};
  Bytes plain = zipfix::build({one});
  // The builder does not adjust offsets for a prefix, so the directory offset in the end record is
  // 300 too small, as with a stub put in front of a finished archive.
  Bytes stubbed = zipfix::build({one}, Options{.prefix = Bytes(300, 'M'), .suffix = junk(100)});
  auto b = zip_end::bounds(view(stubbed));
  ASSERT_TRUE(b.ok()) << b.error();
  EXPECT_EQ(b->start, 300u);
  // The bounds cover the archive itself: 300 bytes of stub before `start` and 100 of junk after
  // `end` are left out. Those 100 are also why ends_cleanly is false.
  EXPECT_EQ(b->end, 300u + plain.size());
  EXPECT_FALSE(b->ends_cleanly);

  // The reader then opens exactly the archive the check found, offsets and all.
  auto strict = ZipArchive::open(view(stubbed));
  // Plain open() refuses the very bytes that open_checked() accepts, so a caller with a stub or
  // trailing bytes has to use the latter.
  EXPECT_FALSE(strict.ok());
  auto archive = ZipArchive::open_checked(view(stubbed));
  ASSERT_TRUE(archive.ok()) << archive.error();
  auto data = archive->read(0, 100);
  ASSERT_TRUE(data.ok()) << data.error();
  // The member is deflated and its local header lies 300 bytes later than recorded, so getting
  // "alpha" back shows that offsets are counted from the start found by the check.
  EXPECT_EQ(std::string(data->begin(), data->end()), "alpha");
}

TEST(ZipEnd, FileFormReportsReadErrorsWithoutThePrefix) {
  // A file opened for writing only cannot be read: the system's error, not a refusal.
  char name[] = "/tmp/quor-zip-end-XXXXXX";
  int fd = ::mkstemp(name);
  ASSERT_GE(fd, 0);
  Bytes b = sound();
  ASSERT_EQ(::write(fd, b.data(), b.size()), static_cast<ssize_t>(b.size()));
  ::close(fd);
  // Mode "ab" opens for appending only, so the first read fails with EBADF although the content is
  // a sound archive. The name is removed before the assertions, so a failing one leaves no file in
  // /tmp.
  FileHandle f(std::fopen(name, "ab"));
  auto r = zip_end::checked(std::move(f));
  ::unlink(name);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Bad file descriptor (os error 9)");
}

}  // namespace

// The bounded package reader: limits by name, sizes as text, and every refusal with its exact sentence,
// including parts whose headers understate what they unpack to (refused where they pass what they declared).
#include <gtest/gtest.h>
#include <sys/resource.h>

#include "quor/container/bounded.h"
#include "zip_builder.h"

namespace {

using namespace quor::container;
using namespace quor::container::bounded;
using zipfix::Bytes;
using zipfix::Entry;

constexpr std::uint32_t kMiB = 1u << 20;

// The archive keeps pointing into `bytes`, so the fixture owns them for as long as the reader lives.
struct Package {
  Bytes bytes;
  std::optional<BoundedZip> zip;
  std::string refusal;  // the text of the refusal of open, if any
  std::optional<Refusal::Kind> kind;
};

std::unique_ptr<Package> open_package(std::vector<Entry> entries, Limits limits = package_limits()) {
  auto p = std::make_unique<Package>();
  p->bytes = zipfix::build(entries);
  auto archive = ZipArchive::open_checked((p->bytes));
  if (!archive) {
    p->refusal = "archive: " + archive.error();
    return p;
  }
  auto bz = BoundedZip::open(std::move(*archive), std::move(limits));
  if (bz) {
    p->zip.emplace(std::move(*bz));
  } else {
    p->refusal = bz.error().text();
    p->kind = bz.error().kind();
  }
  return p;
}

std::string text_of(const quor::Result<quor::Bytes, Refusal>& r) { return r ? "bytes" : r.error().text(); }

TEST(SizeText, Forms) {
  const std::pair<std::uint64_t, const char*> cases[] = {
      {0, "0 bytes"},          {1023, "1023 bytes"},         {1024, "1 KB"},        {1025, "2 KB"},
      {10 * 1024, "10 KB"},    {1048575, "1024 KB"},         {1048576, "1 MB"},     {1048577, "2 MB"},
      {128ull << 20, "128 MB"}, {600ull << 20, "600 MB"},    {1073741823, "1024 MB"}, {1073741824, "1.0 GB"},
      {2ull << 30, "2.0 GB"},  {2500ull << 20, "2.4 GB"},    {UINT64_MAX, "17179869184.0 GB"},
  };
  for (auto [bytes, want] : cases) EXPECT_EQ(size_text(bytes), want) << bytes;
}

TEST(Limits, LimitForName) {
  Limits l = package_limits();
  const std::pair<const char*, std::uint64_t> cases[] = {
      {"ppt/slides/slide1.xml", kPackagePartBytes},
      {"ppt/slides/_rels/slide1.xml.rels", kPackagePartBytes},
      {"ppt/media/image1.png", kPackageMediaBytes},
      {"ppt/Media/Photo.PNG", kPackageMediaBytes},
      {"data.bin", kPackageMediaBytes},
      {"ppt/embeddings/oleObject1.xlsx", kPackageMediaBytes},
      {"ppt/fonts/font1.fntdata", kPackageMediaBytes},
      {"media/top-level-folder.xml", kPackagePartBytes},  // a media folder is one below the top
      {"ppt/x.TIFF", kPackageMediaBytes},
      {"svg", kPackageMediaBytes},  // no dot: the whole name is its extension
      {"ppt/movie.mp4.xml", kPackagePartBytes},
  };
  for (auto [name, want] : cases) EXPECT_EQ(l.limit_for(name), want) << name;

  l.overrides = {{"ppt/slides/", 5}, {".rels", 7}, {"a", 9}};
  EXPECT_EQ(l.limit_for("ppt/slides/slide1.xml"), 5u);
  EXPECT_EQ(l.limit_for("ppt/_rels/presentation.xml.rels"), 7u);
  EXPECT_EQ(l.limit_for("ppt/media/image1.png"), kPackageMediaBytes);
  EXPECT_EQ(l.limit_for("a"), 9u);
  EXPECT_EQ(l.limit_for("A"), kPackagePartBytes);  // overrides keep case
}

TEST(Limits, RatioRule) {
  const Limits l = package_limits();
  struct Case {
    std::uint64_t packed, unpacked;
    bool exceeded;
  } cases[] = {
      {1, 1u << 20, false},             // exactly 1 MiB passes at any ratio
      {0, (1u << 20) + 1, true},        // nothing packed counts as one byte
      {10240, 2u << 20, true},          // 204 to 1
      {10485, 2u << 20, false},         // 200.0.. rounded down: exactly 200 to 1 passes
      {10434, 2u << 20, false},         // 200.99.. rounded down
      {10433, 2u << 20, true},          // 201 to 1
  };
  for (const Case& c : cases)
    EXPECT_EQ(ratio_exceeded(l, c.packed, c.unpacked), c.exceeded) << c.packed << " " << c.unpacked;
}

TEST(BoundedZip, PartCount) {
  std::vector<Entry> entries(20'000);
  for (std::size_t i = 0; i < entries.size(); ++i) entries[i].name = "p/" + std::to_string(i);
  EXPECT_EQ(open_package(entries)->refusal, "");
  entries.push_back(Entry{.name = "p/folder/"});
  auto p = open_package(entries);
  EXPECT_EQ(p->refusal, "The file has 20001 parts; the most it may have is 20000.");
  EXPECT_EQ(p->kind, Refusal::Kind::TooManyParts);
}

TEST(BoundedZip, DeclaredSizesRefusedBeforeUnpacking) {
  // Sizes that only the directory claims: no such data exists, so a refusal here proves nothing was unpacked.
  auto claiming = [](std::string name, std::uint32_t size, std::size_t packed) {
    return Entry{.name = std::move(name), .method = 8, .packed = Bytes(packed, '\x03'), .declared_size = size};
  };
  struct Case {
    const char* what;
    std::vector<Entry> entries;
    std::string want;
  } cases[] = {
      {"600 MiB video", {claiming("ppt/media/video1.mp4", 600 * kMiB, 4 * kMiB)},
       "The part ppt/media/video1.mp4 unpacks to 600 MB (the limit is 512 MB)."},
      {"600 MiB slide", {claiming("ppt/slides/slide1.xml", 600 * kMiB, 4 * kMiB)},
       "The part ppt/slides/slide1.xml unpacks to 600 MB (the limit is 128 MB)."},
      {"204 to 1", {claiming("ppt/slides/slide1.xml", 2 * kMiB, 10 * 1024)},
       "The part ppt/slides/slide1.xml is 10 KB packed and 2 MB unpacked, more than 200 to 1."},
      {"over 2 GiB in all",
       {claiming("ppt/media/a.bin", 500 * kMiB, 3 * kMiB), claiming("ppt/media/b.bin", 500 * kMiB, 3 * kMiB),
        claiming("ppt/media/c.bin", 500 * kMiB, 3 * kMiB), claiming("ppt/media/d.bin", 500 * kMiB, 3 * kMiB),
        claiming("ppt/media/e.bin", 500 * kMiB, 3 * kMiB)},
       "The file unpacks to 2.4 GB (the limit is 2.0 GB)."},
      {"each part passes and so does the total",
       {claiming("ppt/media/a.bin", 500 * kMiB, 3 * kMiB), claiming("ppt/media/b.bin", 500 * kMiB, 3 * kMiB)}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(open_package(c.entries)->refusal, c.want) << c.what;
}

TEST(BoundedZip, ReadsParts) {
  auto p = open_package({
      Entry{.name = "ppt/presentation.xml", .data = "<p:presentation/>", .method = 8},
      Entry{.name = "ppt/media/image1.png", .data = "\x89PNG", .method = 0},
      Entry{.name = "exactly-1mib.xml", .data = Bytes(kMiB, '\0'), .method = 8},
  });
  ASSERT_TRUE(p->zip) << p->refusal;
  auto xml = p->zip->bytes("ppt/presentation.xml");
  ASSERT_TRUE(xml) << xml.error().text();
  EXPECT_EQ(std::string(xml->begin(), xml->end()), "<p:presentation/>");
  auto mib = p->zip->bytes("exactly-1mib.xml");  // about 1000 to 1, and still fine
  ASSERT_TRUE(mib) << mib.error().text();
  EXPECT_EQ(mib->size(), kMiB);
  EXPECT_EQ(p->zip->unpacked_total(), 17u + kMiB);

  for (const char* absent : {"ppt/nothing.xml", "PPT/presentation.xml", "/ppt/presentation.xml"}) {
    auto r = p->zip->bytes(absent);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), Refusal::Kind::MissingPart);
    EXPECT_EQ(r.error().text(), std::string("The part ") + absent + " is not in the file.");
  }
}

// The most the process's peak memory may grow while a lying part is refused: far below what the part
// unpacks to, far above the few kilobytes the refusal really costs.
constexpr long kLyingPartPeakGrowthKiB = 16 * 1024;

long peak_kib() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

TEST(BoundedZip, APartLargerThanItsHeaderSaysIsRefusedWhereItPassesIt) {
  const Bytes zeros3(3 * kMiB, '\0');
  Limits small = package_limits();
  small.part_bytes = kMiB;
  const std::string mismatch = " cannot be read (invalid Zip archive: Zip archive inconsistent).";
  struct Case {
    const char* what;
    Entry entry;
    Limits limits;
  } cases[] = {
      {"past its limit as well", Entry{.name = "big.xml", .data = zeros3, .method = 8, .declared_size = 100}, small},
      // Small when declared, so its ratio passed; what comes out would break the ratio rule.
      {"packed too well", Entry{.name = "ppt/slides/slide1.xml", .data = zeros3, .method = 8, .declared_size = 100},
       package_limits()},
      {"stored", Entry{.name = "ppt/notes.xml", .data = "0123456789", .method = 0, .declared_size = 4},
       package_limits()},
  };
  for (auto& c : cases) {
    auto p = open_package({c.entry, Entry{.name = "small.txt", .data = "hi", .method = 8}}, c.limits);
    ASSERT_TRUE(p->zip) << c.what << ": " << p->refusal;
    auto r = p->zip->bytes(c.entry.name);
    ASSERT_FALSE(r) << c.what;
    EXPECT_EQ(r.error().text(), "The part " + c.entry.name + mismatch) << c.what;
    EXPECT_EQ(r.error().kind(), Refusal::Kind::UnreadablePart) << c.what;
    EXPECT_EQ(p->zip->unpacked_total(), 0u) << c.what;
    // A refused part leaves the reader usable.
    EXPECT_EQ(text_of(p->zip->bytes("small.txt")), "bytes") << c.what;
  }
}

TEST(BoundedZip, APictureThatSaysOneKilobyteAndInflatesFarCostsOnlyItsKilobyte) {
  // 256 MiB of zeros, within the picture limit and the ratio rule as declared (1 KB), packed into about
  // 256 KB; read to the end it would hold all of it.
  constexpr std::uint64_t kInflates = 256ull * kMiB;
  Entry bomb{.name = "ppt/media/image1.png", .method = 8, .packed = zipfix::deflate_zeros(kInflates),
             .declared_size = 1024, .declared_crc = 0};
  auto p = open_package({bomb});
  ASSERT_TRUE(p->zip) << p->refusal;
  const long before = peak_kib();
  auto r = p->zip->bytes(bomb.name);
  const long grew = peak_kib() - before;
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "The part ppt/media/image1.png cannot be read (invalid Zip archive: Zip archive inconsistent).");
  EXPECT_LT(grew, kLyingPartPeakGrowthKiB);
}

TEST(BoundedZip, RunningTotalOfRealBytes) {
  Limits l = package_limits();
  l.package_bytes = 20;
  auto p = open_package(
      {
          Entry{.name = "a", .data = "12345678", .method = 8},
          Entry{.name = "b", .data = "12345678", .method = 8},
      },
      l);
  ASSERT_TRUE(p->zip) << p->refusal;
  EXPECT_EQ(text_of(p->zip->bytes("a")), "bytes");
  EXPECT_EQ(text_of(p->zip->bytes("b")), "bytes");
  // Reading a part again counts it again.
  EXPECT_EQ(text_of(p->zip->bytes("a")), "The file unpacks to 24 bytes (the limit is 20 bytes).");
  EXPECT_EQ(text_of(p->zip->bytes("b")), "The file unpacks to 32 bytes (the limit is 20 bytes).");
}

TEST(BoundedZip, UnreadableParts) {
  Entry crc{.name = "crc.xml", .data = "<x/>", .method = 8, .declared_crc = 0x12345678};
  Entry broken{.name = "broken.xml", .data = "<x/>", .method = 8, .packed = Bytes("\xff\xff\xff\xff\xff\xff", 6)};
  Entry secret{.name = "secret.xml", .data = "<x/>", .method = 8, .flags = 0x0801};
  Entry odd{.name = "odd.xml", .data = "<x/>", .method = 97};
  auto p = open_package({crc, broken, secret, odd});
  ASSERT_TRUE(p->zip) << p->refusal;
  const std::pair<const char*, std::string> cases[] = {
      {"crc.xml", "The part crc.xml cannot be read (invalid Zip archive: CRC error)."},
      {"broken.xml", "The part broken.xml cannot be read (invalid Zip archive: Zlib error: data error)."},
      {"secret.xml", "The part secret.xml cannot be read (unsupported Zip archive: No password provided)."},
      {"odd.xml", "The part odd.xml cannot be read (unsupported Zip archive: Compression method not supported)."},
  };
  for (const auto& [name, want] : cases) {
    auto r = p->zip->bytes(name);
    ASSERT_FALSE(r) << name;
    EXPECT_EQ(r.error().text(), want);
    EXPECT_EQ(r.error().kind(), Refusal::Kind::UnreadablePart);
    EXPECT_EQ(r.error().part(), name);
  }
}

}  // namespace

// Deflate in chunks on a pool: the same bytes on one thread or many, one stream that other inflaters read,
// zlib's own single-call output for inputs of one chunk, and raw inflate fed piece by piece.
#include "quor/zip/pack.h"

#include <gtest/gtest.h>

#include "test/zip_tools.h"

namespace {

using quor::zip::Compression;
using quor::zip::kPackChunkBytes;
using quor::zip::test::pseudo_random_bytes;

// Text that deflates well, so that chunk boundaries fall in the middle of back-references.
std::string words(std::size_t n) {
  static const char* w[] = {"slide ", "theme ", "growth ", "<p>", "</p>\n", "chart ", "the ", "of "};
  std::string s;
  for (std::size_t i = 0; s.size() < n; ++i) s += w[(i * 7 + i / 3) % 8];
  s.resize(n);
  return s;
}

// What python's zlib inflates the raw stream to, and its own one-call raw deflate of the same input.
struct Python {
  std::string inflated;
  std::string deflated;
};
Python python_zlib(const quor::zip::test::ScratchDir& dir, const std::string& input, const std::string& stream,
                   int level) {
  const std::string in = dir.put("in.bin", input), z = dir.put("z.bin", stream);
  const std::string out = dir.path() + "/out.bin", ours = dir.path() + "/ours.bin";
  const std::string script = dir.put("s.py",
                                     "import zlib, sys\n"
                                     "d = zlib.decompressobj(-15)\n"
                                     "open(sys.argv[3], 'wb').write(d.decompress(open(sys.argv[2], 'rb').read()) + d.flush())\n"
                                     "assert d.eof\n"
                                     "c = zlib.compressobj(" + std::to_string(level) + ", zlib.DEFLATED, -15)\n"
                                     "data = open(sys.argv[1], 'rb').read()\n"
                                     "open(sys.argv[4], 'wb').write(c.compress(data) + c.flush())\n");
  auto r = quor::zip::test::run(quor::zip::test::python3() + " " + script + " " + in + " " + z + " " + out + " " + ours);
  EXPECT_EQ(r.status, 0) << r.output;
  return {quor::zip::test::read_file(out), quor::zip::test::read_file(ours)};
}

TEST(ParallelPack, SameBytesOnAnyNumberOfThreadsAndOneValidStream) {
  quor::zip::test::ScratchDir dir;
  struct Case {
    const char* what;
    std::string input;
    int level;
  } cases[] = {
      {"empty", "", 6},
      {"small text", words(5000), 6},
      {"exactly one chunk", words(kPackChunkBytes), 6},
      {"one byte over a chunk", words(kPackChunkBytes + 1), 6},
      {"text over several chunks", words(3 * kPackChunkBytes + 12345), 6},
      {"incompressible over several chunks", pseudo_random_bytes(2 * kPackChunkBytes + 777, 3), 6},
      {"level 9, mixed", words(kPackChunkBytes / 2) + pseudo_random_bytes(kPackChunkBytes, 5) + words(kPackChunkBytes), 9},
      {"level 0", words(kPackChunkBytes + 99), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto serial = quor::zip::pack(c.input, Compression::deflate(c.level));
    ASSERT_TRUE(serial) << serial.error();
    EXPECT_EQ(serial->uncompressed_size, c.input.size());
    EXPECT_EQ(serial->crc32, quor::zip::crc32_of(c.input));
    // Several inputs at once on eight threads, taken back in reverse: each as the serial pack makes it.
    const std::string other = words(c.input.size() / 2 + 10);
    quor::zip::ParallelPack pool({other, c.input, other}, Compression::deflate(c.level), 8);
    for (std::size_t i : {2, 1, 0}) {
      auto p = pool.take(i);
      ASSERT_TRUE(p) << p.error();
      if (i == 1) {
        EXPECT_EQ(p->bytes, serial->bytes);
        EXPECT_EQ(p->crc32, serial->crc32);
      } else {
        EXPECT_EQ(p->bytes, quor::zip::pack(other, Compression::deflate(c.level))->bytes);
      }
    }
    const Python py = python_zlib(dir, c.input, serial->bytes, c.level);
    EXPECT_TRUE(py.inflated == c.input);
    // One chunk is one deflate call, exactly as zlib makes it.
    if (c.input.size() <= kPackChunkBytes) {
      EXPECT_TRUE(py.deflated == serial->bytes);
    }
    // Chunking costs next to nothing in size.
    EXPECT_LE(serial->bytes.size(), py.deflated.size() + py.deflated.size() / 100 + 64);
  }
}

TEST(ParallelPack, StoredAndBadLevels) {
  quor::zip::ParallelPack stored({"abc"}, Compression::stored(), 4);
  auto s = stored.take(0);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->method, 0);
  EXPECT_EQ(s->bytes, "abc");
  quor::zip::ParallelPack bad({"abc"}, Compression::deflate(12), 4);
  EXPECT_EQ(bad.take(0).error(), "compression level 12 is outside 0..9");
}

TEST(Inflater, PieceByPieceStopsWhereAsked) {
  const std::string text = words(300'000);
  auto p = quor::zip::pack(text, Compression::deflate());
  ASSERT_TRUE(p);
  const std::string stream = p->bytes + "trailing junk";
  quor::zip::Inflater in;
  std::string out;
  bool ended = false;
  for (std::size_t at = 0; at < stream.size() && !ended; at += 777) {
    auto r = in.feed(std::string_view(stream).substr(at, 777), [&](std::string_view piece) {
      out.append(piece);
      return true;
    });
    ASSERT_TRUE(r);
    ended = *r;
  }
  EXPECT_TRUE(ended);
  EXPECT_EQ(in.consumed(), p->bytes.size());
  EXPECT_TRUE(out == text);

  quor::zip::Inflater limited;
  std::size_t seen = 0;
  auto r = limited.feed(p->bytes, [&](std::string_view piece) {
    seen += piece.size();
    return seen <= 1000;
  });
  ASSERT_TRUE(r);
  EXPECT_FALSE(*r);
  EXPECT_TRUE(limited.stopped());
  EXPECT_LT(seen, 1000u + 64 * 1024 + 1);
}

}  // namespace

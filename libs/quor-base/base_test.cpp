// Helpers: error texts, UTF-8 descriptions, time stamp forms, random names, quoting, Base64, white space,
// reading outside files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <regex>
#include <stdexcept>
#include <vector>

#include "quor/base/base64.h"
#include "quor/base/file.h"
#include "quor/base/os_error.h"
#include "quor/base/parallel.h"
#include "quor/base/quote.h"
#include "quor/base/random.h"
#include "quor/base/white_space.h"
#include "quor/base/time.h"
#include "quor/base/utf8.h"
#include "quor/base/white_space.h"

namespace {

// Only a regular file within the bound is read; anything else is refused, by what it is, without waiting
// (a named pipe nobody writes to) and without reading on (a device that never ends).
TEST(ReadRegularFile, RefusesWhatIsNoFileAndWhatIsTooLarge) {
  namespace fs = std::filesystem;
  // The process id keeps test runs that overlap apart, so one run does not remove or collide with
  // another's files.
  const fs::path dir = fs::temp_directory_path() / ("quor-read-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "small") << "four";
  // One byte over the bound of 1024 used below; the reader compares with >, so exactly 1024 bytes
  // would still pass.
  std::ofstream(dir / "large") << std::string(1025, 'x');
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  // The reader looks with stat, which follows links, so each link is refused for what it leads to.
  fs::create_symlink("/dev/zero", dir / "zero-link");
  fs::create_symlink(dir / "pipe", dir / "pipe-link");
  const struct {
    const char* name;
    const char* said;
  } cases[] = {
      {"small", nullptr},
      {"large", "it is larger than 1024 bytes"},
      {"pipe", "it is a named pipe, not a file"},
      {"pipe-link", "it is a named pipe, not a file"},
      {"zero-link", "it is a device, not a file"},
      {".", "it is a folder, not a file"},
  };
  for (const auto& c : cases) {
    auto read = quor::read_regular_file(dir / c.name, 1024);
    if (!c.said) {
      ASSERT_TRUE(read) << c.name << ": " << read.error();
      EXPECT_EQ(std::string(read->begin(), read->end()), "four");
    } else {
      // Stops here if the read succeeded, since error() on a Result holding a value would throw
      // from std::get.
      ASSERT_FALSE(read) << c.name;
      EXPECT_EQ(read.error(), c.said) << c.name;
    }
  }
  // A failed stat gives no reason of its own, so this error comes from the open that follows.
  EXPECT_FALSE(quor::read_regular_file(dir / "missing", 1024)) << "a path that names nothing";
  // A device reports no useful size, so the size check alone would let it through; the file type
  // is what refuses it.
  EXPECT_EQ(quor::read_regular_file("/dev/zero", 1 << 20).error(), "it is a device, not a file");
  // Removes the links themselves and leaves /dev/zero alone.
  fs::remove_all(dir);
}

// Every step runs exactly once whatever the split, and a failing step's exception reaches the caller.
TEST(ForEachIndex, EveryStepOnceAndFailuresRethrown) {
  // The edges are no steps, one step, more threads than steps (2 on 8 starts one helper) and 0
  // threads, where the caller does all 5 steps itself.
  for (const auto& [count, threads] : std::vector<std::pair<std::size_t, unsigned>>{
           {0, 4}, {1, 4}, {2, 8}, {7, 3}, {1000, 4}, {1000, 1}, {5, 0}}) {
    // Atomic counters, so that an index handed out twice would show as 2 instead of being a data
    // race.
    std::vector<std::atomic<int>> calls(count);
    quor::for_each_index(count, threads, [&](std::size_t i) { ++calls[i]; });
    for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(calls[i].load(), 1) << count << " steps, " << threads << " threads";
  }
  std::atomic<int> ran{0};
  EXPECT_THROW(quor::for_each_index(100, 4,
                                    [&](std::size_t i) {
                                      ++ran;
                                      if (i == 10) throw std::runtime_error("step 10");
                                    }),
               std::runtime_error);
  // Indices are handed out in rising order and a claimed one still runs, so steps 0 to 10 have all
  // run once step 10 has thrown and the threads are joined. Others may have run too, hence no
  // upper bound.
  EXPECT_GE(ran.load(), 11);
  // 3 / 8 is 0 steps' worth, raised to 1 for the caller. For 1000 / 8 = 125 the processor count or
  // the cap of 4 decides, so only a range can be checked.
  EXPECT_EQ(quor::threads_for(3, 8), 1u);
  EXPECT_GE(quor::threads_for(1000, 8, 4), 1u);
  EXPECT_LE(quor::threads_for(1000, 8, 4), 4u);
}

TEST(OsError, NamesDescriptionAndNumber) {
  EXPECT_EQ(quor::os_error_text(ENOENT), "No such file or directory (os error 2)");
  EXPECT_EQ(quor::os_error_text(EACCES), "Permission denied (os error 13)");
}

// The index is a byte offset, and the count covers the bytes that still formed a possible start:
// E2 82 before "x" gives 2. Where the text ends inside a sequence, the fault is called incomplete
// and has no count.
TEST(Utf8, DescribesFaultsLikeTheDecoder) {
  struct Case {
    std::string text;
    std::string want;  // empty: valid
  } cases[] = {
      {"plain", ""},
      {"caf\xC3\xA9", ""},
      {"\xF0\x9F\x98\x80", ""},
      {"ab\xFF", "invalid utf-8 sequence of 1 bytes from index 2"},
      {"\xC0\x80", "invalid utf-8 sequence of 1 bytes from index 0"},           // overlong lead
      {"\xED\xA0\x80", "invalid utf-8 sequence of 1 bytes from index 0"},       // surrogate
      {"\xE2\x82x", "invalid utf-8 sequence of 2 bytes from index 0"},
      {"\xF0\x9F\x98x", "invalid utf-8 sequence of 3 bytes from index 0"},
      {"a\xE2\x82", "incomplete utf-8 byte sequence from index 1"},
      {"\xF0", "incomplete utf-8 byte sequence from index 0"},
  };
  for (const auto& c : cases) {
    auto e = quor::check_utf8(c.text);
    EXPECT_EQ(e ? e->describe() : "", c.want) << c.text;
  }
  // The cut-off pair E2 82 becomes one U+FFFD, not two. The literals are split because "b" is a
  // hex digit and would otherwise join the escape before it.
  EXPECT_EQ(quor::lossy_utf8("a\xFF" "b\xE2\x82"), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
}

TEST(Time, StampForms) {
  using namespace std::chrono;
  auto t = sys_days{year{2024} / 1 / 2} + hours{3} + minutes{4} + seconds{5} + nanoseconds{120};
  // The clock must count nanoseconds for the 120 to survive this cast and fill the nine digits
  // expected below.
  auto tp = time_point_cast<system_clock::duration>(t);
  EXPECT_EQ(quor::rfc3339_utc(tp), "2024-01-02T03:04:05.000000120+00:00");
  EXPECT_EQ(quor::utc_seconds_z(tp), "2024-01-02T03:04:05Z");
  EXPECT_TRUE(std::regex_match(quor::rfc3339_now(),
                               std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{9}\+00:00)")));
}

TEST(Random, NamesUseTheAlphabet) {
  for (int i = 0; i < 50; ++i) {
    auto n = quor::random_name(8);
    ASSERT_EQ(n.size(), 8u);
    EXPECT_TRUE(std::regex_match(n, std::regex("[a-z0-9]{8}")));
  }
  // With 36 to the 10th possible names, two equal draws in a row mean a generator that repeats
  // itself, not chance.
  EXPECT_NE(quor::random_name(10), quor::random_name(10));
}

TEST(Quote, EscapesLikeAStoredName) {
  EXPECT_EQ(quor::quoted("../evil.html"), "\"../evil.html\"");
  // The length 9 is given because the text holds a NUL, where a plain C string would end.
  EXPECT_EQ(quor::quoted(std::string("a\"b\\c\td\0e", 9)), "\"a\\\"b\\\\c\\td\\0e\"");
  EXPECT_EQ(quor::quoted("x\x01y\n"), "\"x\\u{1}y\\n\"");
}

TEST(WhiteSpace, TrimsAndSplitsByTheUnicodeProperty) {
  // no-break space, ideographic space, line separator, and a bad byte that is not space
  const std::string text = "\xC2\xA0 a\tb\xE3\x80\x80" "c\xE2\x80\xA8 \xFF ";
  // Trimming from the end stops at the bad byte FF, so the line separator before it stays.
  EXPECT_EQ(quor::trim_white(text), "a\tb\xE3\x80\x80" "c\xE2\x80\xA8 \xFF");
  EXPECT_EQ(quor::trim_white_start("  x "), "x ");
  EXPECT_EQ(quor::trim_white_end("  x "), "  x");
  EXPECT_EQ(quor::trim_white(" \u3000 "), "");
  // Runs of white space count as one break and the edges yield no empty pieces, so U+2028 and the
  // space after it separate "c" from FF just once.
  const auto pieces = quor::split_white(text);
  ASSERT_EQ(pieces.size(), 4u);
  EXPECT_EQ(pieces[0], "a");
  EXPECT_EQ(pieces[1], "b");
  EXPECT_EQ(pieces[2], "c");
  EXPECT_EQ(pieces[3], "\xFF");
  // U+200B (zero width space) is not white space by the property.
  EXPECT_EQ(quor::split_white("a\u200Bb").size(), 1u);
}

}  // namespace

TEST(Base64, StandardAlphabetWithPadding) {
  // Lengths 0 to 6 meet each remainder of three twice. The last two rows reach "/" and "+": FF FE
  // 00 splits into 63, 63, 56, 0, which is "//4A".
  const std::vector<std::pair<std::string, std::string>> rows{
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"}, {std::string("\xff\xfe\x00", 3), "//4A"}, {"\xfb\xef", "++8="}};
  for (const auto& [in, expected] : rows) {
    // Starts non-empty to show that the encoding is appended and what was there is kept.
    std::string out = "x";
    quor::append_base64(in, out);
    EXPECT_EQ(out, "x" + expected) << in;
  }
}

TEST(Base64, LongInputsAsBitByBit) {
  // Six bytes at a time, parts on several threads and the tail: each length against an encoder taking one
  // six-bit value at a time.
  auto reference = [](std::string_view in) {
    static constexpr char abc[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Takes bits from the top of each byte; those past the end count as 0, which fills up the last
    // character before the padding.
    for (std::size_t bit = 0; bit < in.size() * 8; bit += 6) {
      unsigned v = 0;
      for (std::size_t b = bit; b < bit + 6; ++b)
        v = v << 1 | (b < in.size() * 8 ? (static_cast<unsigned char>(in[b / 8]) >> (7 - b % 8)) & 1u : 0u);
      out += abc[v];
    }
    while (out.size() % 4) out += '=';
    return out;
  };
  std::string bytes(3 * 1024 * 1024 * 3 + 2, '\0');
  // A xorshift generator with a fixed start gives the same varied bytes on each run, so a part
  // written at the wrong place shows. The start must not be 0, which would stay 0.
  std::uint32_t x = 2463534242u;
  for (char& c : bytes) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    c = static_cast<char>(x);
  }
  // 7 and 8 leave 6 bytes of whole groups, too few for the eight-byte read; 9 takes one such step
  // and then one group of three; 13 and 14 add tails of 1 and 2. The large ones split into 4 and 6
  // parts of 1.5 MiB, the last two with a tail after the parts.
  for (const std::size_t n : {7u, 8u, 9u, 13u, 14u, 3u * 1024 * 1024 * 2, 3u * 1024 * 1024 * 3 + 1, 3u * 1024 * 1024 * 3 + 2}) {
    std::string out = "x";
    quor::append_base64(std::string_view(bytes).substr(0, n), out);
    // Compared as a bool, so a mismatch reports the length and not megabytes of text.
    EXPECT_TRUE(out == "x" + reference(std::string_view(bytes).substr(0, n))) << n;
  }
}

TEST(Space, TrimsUnicodeWhiteSpaceOnly) {
  EXPECT_EQ(quor::trim_white("\u00a0 \u3000Name\u2028\t"), "Name");
  // E2 80 8B shares its first two bytes with the line separator E2 80 A8, so only the whole
  // decoded sequence tells them apart.
  EXPECT_EQ(quor::trim_white("\xe2\x80\x8bName"), "\xe2\x80\x8bName");  // zero-width space is no white space
  EXPECT_EQ(quor::trim_white(" \xff "), "\xff");
  EXPECT_TRUE(quor::trim_white(" \u00a0\n").empty());
}

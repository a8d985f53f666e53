// The byte-array codec against the strict JSON reader: whatever the fast path accepts, the reader reads as
// the same bytes; whatever it declines is left to the reader's words.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "quor/app/byte_array.h"
#include "quor/json/reader.h"

namespace quor::app {
namespace {

std::string strict(std::string_view text) {
  auto v = quor::json::read_byte_array(text);
  if (!v) return "error";
  return std::string(v->begin(), v->end());
}

TEST(ByteArray, FastPathAgreesWithTheStrictReader) {
  const char* cases[] = {"[]",     "[ ]",      "[0]",     "[255]",    "[0,1,2]",     "[ 7 , 8 ]\n", "[\t9\r\n]",
                         "[256]",  "[-1]",     "[-0]",    "[01]",     "[00]",        "[1.0]",       "[1e2]",
                         "[1E2]",  "[1,]",     "[,1]",    "[1 2]",    "[1",          "[",           "[1000]",
                         "[\"1\"]", "[null]",  "[[1]]",   "[1]x",     "[2551]",      "[1,2,3]]",    "{}"};
  for (const char* text : cases) {
    auto fast = scan_byte_array(text);
    if (!fast) continue;  // declined: the strict reader answers, with its message
    const std::string_view whole(text);
    EXPECT_EQ(strict(whole.substr(0, fast->end)), fast->bytes) << text;
  }
  EXPECT_FALSE(scan_byte_array("[256]"));
  EXPECT_FALSE(scan_byte_array("[01]"));
  EXPECT_FALSE(scan_byte_array("[1.0]"));
  ASSERT_TRUE(scan_byte_array("[1,2,3]]"));
  EXPECT_EQ(scan_byte_array("[1,2,3]]")->end, 7u);
  ASSERT_TRUE(scan_byte_array(R"({"a":[4,5],"b":1})", 5));
  EXPECT_EQ(scan_byte_array(R"({"a":[4,5],"b":1})", 5)->end, 10u);
}

TEST(ByteArray, RoundTripsEveryValueAndRandomData) {
  std::string all;
  for (int v = 0; v < 256; ++v) all += static_cast<char>(v);
  std::mt19937 gen(7);
  std::string random(100000, '\0');
  for (char& c : random) c = static_cast<char>(gen());
  for (const std::string& bytes : {std::string(), all, random}) {
    std::string text;
    append_byte_array(bytes, text);
    EXPECT_EQ(strict(text), bytes);
    auto back = scan_byte_array(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->bytes, bytes);
    EXPECT_EQ(back->end, text.size());
  }
  std::string text = "x";
  append_byte_array(std::string_view("\x00\x0a\x64\xff", 4), text);
  EXPECT_EQ(text, "x[0,10,100,255]");
}

TEST(ByteArray, LargeArraysDecodedInPartsStayExact) {
  std::mt19937 gen(11);
  std::string bytes(2'600'000, '\0');  // about 9 MB of text: decoded in parts
  for (char& c : bytes) c = static_cast<char>(gen());
  std::string text;
  append_byte_array(bytes, text);
  auto back = scan_byte_array(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->bytes, bytes);

  // A fault far into the array, where the later parts look, is still found.
  for (const char* fault : {"256", "01", "1.5", "", " 7"}) {
    std::string bad = text;
    const std::size_t at = bad.rfind(',', bad.size() * 9 / 10);
    bad.insert(at + 1, std::string(fault) + ",");
    auto got = scan_byte_array(bad);
    if (!got) continue;
    EXPECT_EQ(std::string(fault), " 7");  // white space is JSON, read by the careful loop
    std::string want = bytes;
    want.insert(static_cast<std::size_t>(std::count(text.begin(), text.begin() + at + 1, ',')), 1, '\x07');
    EXPECT_EQ(got->bytes, want);
  }
}

}  // namespace
}  // namespace quor::app

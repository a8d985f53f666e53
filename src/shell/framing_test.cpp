// Large bodies between the page API and the shell: byte runs written back into the call's JSON exactly,
// and taken out of answers only where a whole array of bytes stands.
#include <gtest/gtest.h>

#include "framing.h"

namespace {

using quor::shell::frame;
using quor::shell::frame_answer;
using quor::shell::unframe_arguments;

std::string mark(int i) { return "\"\\u0000qbabcd1234:" + std::to_string(i) + "\""; }

TEST(Framing, ArgumentsGetTheirRunsBackAsArraysOfIntegers) {
  // A run named twice is refused like a run the body does not carry.
  const std::string twice = "{\"data\":" + mark(0) + ",\"list\":[" + mark(1) + "," + mark(1) + "]}";
  EXPECT_FALSE(unframe_arguments(frame("abcd1234", twice, {std::string("\x01\x02", 2), std::string("\xff", 1)})));

  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> runs;
    std::optional<std::string> want;
  } cases[] = {
      {"one run", "{\"data\":" + mark(0) + "}", {std::string("\x00\x0a\xff", 3)}, "{\"data\":[0,10,255]}"},
      {"two runs, nested", "{\"a\":[" + mark(1) + "],\"b\":{\"c\":" + mark(0) + "}}", {"A", "BC"},
       "{\"a\":[[66,67]],\"b\":{\"c\":[65]}}"},
      {"empty run", "{\"d\":" + mark(0) + "}", {""}, "{\"d\":[]}"},
      {"no run", "{\"x\":1}", {}, "{\"x\":1}"},
      {"another nonce is text", "{\"s\":\"\\u0000qbzzzzzzzz:0\"}", {}, "{\"s\":\"\\u0000qbzzzzzzzz:0\"}"},
      {"index out of range", "{\"d\":" + mark(3) + "}", {"A"}, std::nullopt},
      {"marker without closing quote", "{\"d\":\"\\u0000qbabcd1234:0}", {"A"}, std::nullopt},
  };
  for (const auto& c : cases) {
    auto got = unframe_arguments(frame("abcd1234", c.text, c.runs));
    ASSERT_EQ(got.ok(), c.want.has_value()) << c.what << (got ? "" : ": " + got.error());
    if (got) {
      EXPECT_EQ(*got, *c.want) << c.what;
    }
  }
  for (std::string broken : {std::string(""), std::string("abcd1234"), std::string("abcd1234\xff\xff\xff\x7f{}")})
    EXPECT_FALSE(unframe_arguments(broken)) << broken.size();
}

TEST(Framing, AnswersLoseOnlyWholeLongByteArrays) {
  std::string bytes;
  std::string array = "[";
  for (std::size_t i = 0; i < quor::shell::kByteRunMin; ++i) {
    bytes += static_cast<char>(i % 256);
    array += (i ? "," : "") + std::to_string(i % 256);
  }
  array += "]";
  const std::string json = "{\"data\":" + array + ",\"report\":{\"whole\":1,\"refused\":[\"a]\"]}}";
  auto framed = frame_answer(json, "n0n0n0n0");
  ASSERT_TRUE(framed);
  EXPECT_EQ(*framed, frame("n0n0n0n0", "{\"data\":\"\\u0000qbn0n0n0n0:0\",\"report\":{\"whole\":1,\"refused\":[\"a]\"]}}", {bytes}));

  // What stays text: a short array, one with a value over 255, one inside a string, a list of numbers
  // that is not plain bytes.
  const std::string short_array = "[" + std::string(100, '1') + "]";
  std::string big_value = array;
  big_value.insert(big_value.size() - 1, ",256");
  for (const std::string& other : {std::string("{\"a\":[1,2,3]}"), "{\"a\":" + big_value + "}",
                                   "{\"s\":\"" + array + "\"}", "{\"a\":" + short_array + "}"})
    EXPECT_FALSE(frame_answer(other, "n0n0n0n0")) << other.substr(0, 40);

  // The whole answer can be the array; arrays of arrays give one run each.
  EXPECT_TRUE(frame_answer(array, "n0n0n0n0"));
  auto two = frame_answer("[" + array + "," + array + "]", "n0n0n0n0");
  ASSERT_TRUE(two);
  EXPECT_EQ(*two, frame("n0n0n0n0", "[\"\\u0000qbn0n0n0n0:0\",\"\\u0000qbn0n0n0n0:1\"]", {bytes, bytes}));
}

}  // namespace

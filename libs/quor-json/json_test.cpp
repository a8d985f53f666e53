// The JSON layer as callers see it: error texts with their positions, values read and written back as
// bytes, the pretty form, byte arrays, and the reads over parsed values.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "quor/json/reader.h"
#include "quor/json/writer.h"

namespace {

using quor::json::parse;
using quor::json::to_compact;
using quor::json::to_pretty;
using quor::json::Value;

// Turns a parse into one comparable string. An unexpected success gives a marker that matches no
// wanted text, so it shows up as an ordinary mismatch and error() is not called on a result that
// holds a value.
std::string parse_error(std::string_view text) {
  auto v = parse(text);
  return v ? "(accepted)" : v.error();
}

TEST(JsonRead, SyntaxErrorsNameTheFaultAndItsPosition) {
  struct Case {
    std::string text;
    std::string want;
  } cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"   ", "EOF while parsing a value at line 1 column 3"},
      {"x", "expected value at line 1 column 1"},
      {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},  // a byte-order mark is not white space
      {"{} x", "trailing characters at line 1 column 4"},
      {"{}{}", "trailing characters at line 1 column 3"},
      {"\n\n  ]", "expected value at line 3 column 3"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"{,}", "key must be a string at line 1 column 2"},
      {"{\"a\":1,}", "trailing comma at line 1 column 8"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"{\"a\":", "EOF while parsing a value at line 1 column 5"},
      {"{\"a\":1", "EOF while parsing an object at line 1 column 6"},
      {"{\"a\"", "EOF while parsing an object at line 1 column 4"},
      {"[1", "EOF while parsing a list at line 1 column 2"},
      {"\"ab", "EOF while parsing a string at line 1 column 3"},
      {"\"a\x01\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"\"a\nb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
      {"\"\\x\"", "invalid escape at line 1 column 3"},
      {"\"\\u12g4\"", "invalid escape at line 1 column 6"},
      {"\"\\u12", "EOF while parsing a string at line 1 column 5"},
      {"\"\\ud800\"", "unexpected end of hex escape at line 1 column 8"},
      {"\"\\ud800\\n\"", "unexpected end of hex escape at line 1 column 9"},
      {"\"\\ud800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 13"},
      {"\"\\udc00\"", "lone leading surrogate in hex escape at line 1 column 7"},
      {"\"\xFF\"", "invalid unicode code point at line 1 column 3"},
      {"\"\xC3\"", "invalid unicode code point at line 1 column 3"},
      {"[\xC3\xA9]", "expected value at line 1 column 2"},
      {"01", "invalid number at line 1 column 2"},
      {"-x", "invalid number at line 1 column 2"},
      {"-", "EOF while parsing a value at line 1 column 1"},
      {"1.", "EOF while parsing a value at line 1 column 2"},
      {"1.x", "invalid number at line 1 column 3"},
      {"1e", "EOF while parsing a value at line 1 column 2"},
      {"1e+x", "invalid number at line 1 column 4"},
      {"1e400", "number out of range at line 1 column 5"},
      {"-1e400", "number out of range at line 1 column 6"},
      {"nul", "EOF while parsing a value at line 1 column 3"},
      {"nulx", "expected ident at line 1 column 4"},
      {"tru", "EOF while parsing a value at line 1 column 3"},
      {"NaN", "expected value at line 1 column 1"},
  };
  // The input is streamed into the message because the cases share this one assertion; without it
  // a failure would not tell which text caused it.
  for (const auto& c : cases) EXPECT_EQ(parse_error(c.text), c.want) << c.text;
}

// Pins both sides of the limit: 127 open containers are accepted and the 128th is refused at its
// own opening byte. Changing kMaxDepth means changing the numbers here too.
TEST(JsonRead, NestingStopsAtTheHundredTwentyEighthLevel) {
  const auto nested = [](int n, char open, char close) { return std::string(n, open) + std::string(n, close); };
  EXPECT_TRUE(parse(nested(127, '[', ']')));
  EXPECT_EQ(parse_error(nested(128, '[', ']')), "recursion limit exceeded at line 1 column 128");
  // Far deeper texts fail the same way, without running down the stack.
  EXPECT_EQ(parse_error(std::string(1'000'000, '[')), "recursion limit exceeded at line 1 column 128");
  // Objects count against the same limit as arrays. Each repeated piece is five bytes, so 127
  // opened objects fill 635 bytes and the brace of the 128th is byte 636. The text is also left
  // unclosed, which shows that the depth error comes before any end-of-text error.
  std::string objects;
  for (int i = 0; i < 200; ++i) objects += "{\"a\":";
  EXPECT_EQ(parse_error(objects), "recursion limit exceeded at line 1 column 636");  // 127 * 5 + 1
}

// Pins which numbers stay integers and which become floats. 18446744073709551615 is the largest
// unsigned 64-bit value and stays exact, while one more turns into a rounded float; the signed
// minimum and the number below it do the same. -0 becomes a float, since an integer cannot keep
// the sign. Whole floats are written out in digits at 1e15 and with an exponent at 1e16; small
// ones switch between 0.00001 and 1e-6. A number too small for a double, such as 1e-400, reads as
// 0.0 and does not fail as 1e400 does.
TEST(JsonWrite, ValuesReadBackAsTheirShortestText) {
  struct Case {
    std::string text;
    std::string compact;
  } cases[] = {
      {"5", "5"},
      {"5.0", "5.0"},
      {"-7", "-7"},
      {"-0", "-0.0"},
      {"1e2", "100.0"},
      {"0.1", "0.1"},
      {"1.5e300", "1.5e300"},
      {"1e15", "1000000000000000.0"},
      {"1e16", "1e16"},
      {"123.456", "123.456"},
      {"0.00001", "0.00001"},
      {"0.000001", "1e-6"},
      {"2.5E-7", "2.5e-7"},
      {"1e-400", "0.0"},
      {"18446744073709551615", "18446744073709551615"},
      {"18446744073709551616", "1.8446744073709552e19"},
      {"-9223372036854775808", "-9223372036854775808"},
      {"-9223372036854775809", "-9.223372036854776e18"},
      {" [ true , false , null ] ", "[true,false,null]"},
      {"\"a\\u00e9\\n\\\"\\\\\\/\"", "\"a\xC3\xA9\\n\\\"\\\\/\""},
      {"\"\\u0000\\u001f\\b\\f\\r\\t\x7F\"", "\"\\u0000\\u001f\\b\\f\\r\\t\x7F\""},
      {"\"\\ud83d\\ude00\"", "\"\xF0\x9F\x98\x80\""},
      {"{\"b\":1,\"B\":2,\"_\":3,\"a\":{\"z\":[],\"y\":{}}}", "{\"B\":2,\"_\":3,\"a\":{\"y\":{},\"z\":[]},\"b\":1}"},
      {"{\"a\":1,\"a\":[2]}", "{\"a\":[2]}"},  // a repeated key keeps its last value
  };
  for (const auto& c : cases) {
    auto v = parse(c.text);
    // Has to be an ASSERT: the next line dereferences the result, so a failed parse must end the
    // test here.
    ASSERT_TRUE(v) << c.text << ": " << v.error();
    EXPECT_EQ(to_compact(*v), c.compact) << c.text;
  }
}

TEST(JsonWrite, NonFiniteFloatsAndBrokenTextStillWriteReadableJson) {
  // The finite 2.0 at the end shows that null replaces just the non-finite elements and that their
  // neighbour keeps its .0.
  Value v = Value::array({std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity(), 2.0});
  EXPECT_EQ(to_compact(v), "[null,null,null,2.0]");
  // Text that is not UTF-8 (built by code, never read) comes out with U+FFFD, never as bytes the reader
  // would refuse.
  Value s = Value::object({{"k\xFF", std::string("a\xC3" "b")}});
  const std::string text = to_compact(s);
  // Keys are repaired as well as values. C3 opens a two-byte sequence that b cannot complete, so
  // that one byte becomes EF BF BD and the b survives. The literals are split before b because it
  // is a hex digit and would otherwise be taken into the escape.
  EXPECT_EQ(text, "{\"k\xEF\xBF\xBD\":\"a\xEF\xBF\xBD" "b\"}");
  EXPECT_TRUE(parse(text));
}

TEST(JsonWrite, PrettyUsesTwoSpacesAndKeepsEmptyContainersShort) {
  // The keys come in the order b, a, e, d, so the expected text also proves that they are written
  // sorted, and that the indent grows through an object inside an array.
  auto v = parse(R"({"b":[1,{"c":null}],"a":{},"e":[],"d":{"x":"y"}})");
  ASSERT_TRUE(v);
  EXPECT_EQ(to_pretty(*v),
            "{\n"
            "  \"a\": {},\n"
            "  \"b\": [\n"
            "    1,\n"
            "    {\n"
            "      \"c\": null\n"
            "    }\n"
            "  ],\n"
            "  \"d\": {\n"
            "    \"x\": \"y\"\n"
            "  },\n"
            "  \"e\": []\n"
            "}");
  EXPECT_EQ(to_pretty(Value::array()), "[]");
  EXPECT_EQ(to_pretty(Value("x")), "\"x\"");
}

TEST(JsonBytes, ByteArraysBothWays) {
  std::string out;
  // The length is given because the first byte is zero: a view built from the pointer alone would
  // end there and be empty.
  quor::json::write_byte_array(std::string_view("\x00\xFF\x0A", 3), out);
  EXPECT_EQ(out, "[0,255,10]");
  out.clear();
  quor::json::write_byte_array(std::string_view(), out);
  EXPECT_EQ(out, "[]");

  auto bytes = quor::json::read_byte_array(" [0, 255,10] ");
  ASSERT_TRUE(bytes);
  EXPECT_EQ(*bytes, (std::vector<std::uint8_t>{0, 255, 10}));

  // A bad number is reported at its last byte, so [256] gives column 4. An object in place of the
  // array is refused before its brace is taken, hence column 0. A number of the right kind but
  // outside the range is an invalid value; any other kind is an invalid type.
  struct Case {
    std::string text;
    std::string want;
  } bad[] = {
      {"[256]", "invalid value: integer `256`, expected u8 at line 1 column 4"},
      {"[-1]", "invalid value: integer `-1`, expected u8 at line 1 column 3"},
      {"[1.5]", "invalid type: floating point `1.5`, expected u8 at line 1 column 4"},
      {"[\"a\"]", "invalid type: string \"a\", expected u8 at line 1 column 4"},
      {"\"x\"", "invalid type: string \"x\", expected a sequence at line 1 column 3"},
      {"{}", "invalid type: map, expected a sequence at line 1 column 0"},
      {"[1] 2", "trailing characters at line 1 column 5"},
  };
  for (const auto& c : bad) {
    auto r = quor::json::read_byte_array(c.text);
    EXPECT_EQ(r ? "(accepted)" : r.error(), c.want) << c.text;
  }

  // Built from int literals, so the elements are stored as signed integers, unlike parsed ones. 1
  // and 2 pass and 300 fails, with no position in the message.
  const Value parsed = Value::array({1, 2, 300});
  quor::json::ObjectReader from_value(parsed);
  auto v = from_value.byte_array();
  EXPECT_EQ(v ? "(accepted)" : v.error(), "invalid value: integer `300`, expected u8");
}

TEST(JsonRecordReads, TypedReadsDescribeWhatWasFound) {
  // What a record sees when a key's value has the wrong type: the text form with a position, the parsed
  // form without one.
  struct Case {
    std::string value;
    // Selects the typed read in the lambda below: string, f64 or bool by name, and u64 for
    // anything else.
    std::string expected;  // read as
    std::string want;
  } cases[] = {
      {"null", "string", "invalid type: null, expected a string"},
      {"true", "string", "invalid type: boolean `true`, expected a string"},
      {"5", "string", "invalid type: integer `5`, expected a string"},
      {"-5", "string", "invalid type: integer `-5`, expected a string"},
      {"2.0", "string", "invalid type: floating point `2.0`, expected a string"},
      {"[1]", "string", "invalid type: sequence, expected a string"},
      {"{}", "string", "invalid type: map, expected a string"},
      {"\"3\"", "f64", "invalid type: string \"3\", expected f64"},
      {"\"a\\tb\"", "bool", "invalid type: string \"a\\tb\", expected a boolean"},
      {"-1", "u64", "invalid value: integer `-1`, expected u64"},
      {"1.5", "u64", "invalid type: floating point `1.5`, expected u64"},
  };
  for (const auto& c : cases) {
    // Generic over the reader, so the text cursor and the parsed-value reader go through the same
    // calls and must give the same message.
    const auto read = [&](auto& r) -> std::string {
      if (c.expected == "string") {
        auto v = r.string();
        if (!v) return v.error();
      } else if (c.expected == "f64") {
        auto v = r.f64();
        if (!v) return v.error();
      } else if (c.expected == "bool") {
        auto v = r.boolean();
        if (!v) return v.error();
      } else {
        auto v = r.u64();
        if (!v) return v.error();
      }
      return "(accepted)";
    };
    quor::json::TextReader text(c.value);
    // A scalar is consumed whole before its type is refused, so the column equals its length: -5
    // gives 2. An array or object is refused before its opening byte is taken, which gives 0. This
    // holds because the values have no white space around them and no line breaks.
    const std::string at = " at line 1 column " + std::to_string(c.value[0] == '[' || c.value[0] == '{' ? 0 : c.value.size());
    EXPECT_EQ(read(text), c.want + at) << c.value;
    auto parsed = parse(c.value);
    ASSERT_TRUE(parsed);
    // The reader points into the tree held by the parse result, so that result has to outlive it.
    quor::json::ObjectReader object(*parsed);
    EXPECT_EQ(read(object), c.want) << c.value;
  }
}

}  // namespace

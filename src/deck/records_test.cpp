// The member records' written forms byte for byte (compact text with declared keys first, values with
// sorted keys) and their readers from text and from parsed command arguments.
#include <gtest/gtest.h>

#include <string>

#include "quor/deck/records.h"
#include "quor/json/reader.h"
#include "quor/json/writer.h"

namespace {

using namespace quor::deck;
using quor::json::read_text;
using quor::json::to_compact;

// A failed read is reported with its text and the reader's message, but the test goes on with a
// default T, so T must be default constructible and the comparison that follows usually fails as
// well.
template <class T>
T must_read(std::string_view text) {
  auto r = read_text<T>(text);
  EXPECT_TRUE(r) << text << ": " << (r ? "" : r.error());
  return r ? *r : T{};
}

// The reader's message, or "(accepted)" when the text was read, so that an unexpected success
// shows up as a plain mismatch and error() is not asked of a good result.
template <class T>
std::string read_error(std::string_view text) {
  auto r = read_text<T>(text);
  return r ? "(accepted)" : r.error();
}

// Parses first and hands the finished value to T::from_json_object. Positions in the text are gone
// by then, so these messages end without "at line ...". The text must itself be valid JSON, as
// only a parsed value can be handed on.
template <class T>
std::string object_error(std::string_view text) {
  auto v = quor::json::parse(text);
  EXPECT_TRUE(v);
  auto r = T::from_json_object(*v);
  return r ? "(accepted)" : r.error();
}

TEST(Records, CompactTextPutsDeclaredKeysFirstThenKeptKeysSorted) {
  // Rows pair with those of want by index, and the loop runs to the size of cases, so a new row
  // here needs its partner at the same place there.
  struct Case {
    std::string name;
    std::string compact;
    std::string value;
  } cases[] = {
      {"empty DeckFields", must_read<DeckFields>("{}").to_json_text(),
       to_compact(must_read<DeckFields>("{}").to_json_value())},
      {"SlideSize", must_read<SlideSize>(R"({"preset":"16-9","height":1080,"width":1920,"mode":"fixed","css":null})").to_json_text(),
       to_compact(must_read<SlideSize>(R"({"preset":"16-9","height":1080,"width":1920,"mode":"fixed"})").to_json_value())},
      {"Comment", must_read<Comment>(R"({"zz":1,"reply_to":"c0","created":"t","text":"x","author":"A","id":"c1","a":[]})").to_json_text(),
       to_compact(must_read<Comment>(R"({"zz":1,"reply_to":"c0","created":"t","text":"x","author":"A","id":"c1","a":[]})").to_json_value())},
      {"Theme", must_read<Theme>(R"({"radius":"r","accent":"#f00"})").to_json_text(),
       to_compact(must_read<Theme>(R"({"radius":"r","accent":"#f00"})").to_json_value())},
      {"SlideAdvance", must_read<SlideAdvance>(R"({"seconds":3,"k":3,"mode":"after"})").to_json_text(),
       to_compact(must_read<SlideAdvance>(R"({"seconds":3,"k":3,"mode":"after"})").to_json_value())},
      {"DeckFields set", must_read<DeckFields>(R"({"number_only":true,"fixed_date":"1 May","date_mode":"fixed","footer":"f","header":"h","show_date":true,"x":{"b":1,"a":2}})").to_json_text(),
       to_compact(must_read<DeckFields>(R"({"number_only":true,"fixed_date":"1 May","date_mode":"fixed","footer":"f","header":"h","show_date":true,"x":{"b":1,"a":2}})").to_json_value())},
  };
  // First the compact text, then the value's text. SlideAdvance read from seconds, k, mode gives
  // mode, seconds, k in the first and k, mode, seconds in the second. Its seconds become 3.0
  // because the field is a floating one, while the undeclared k stays 3. A null css vanishes, a
  // missing resolved is written as false, and the keys inside a kept object such as x are sorted
  // in both forms.
  const std::string want[][2] = {
      {R"({"show_slide_number":false,"show_date":false,"skip_first_slide":false})",
       R"({"show_date":false,"show_slide_number":false,"skip_first_slide":false})"},
      {R"({"mode":"fixed","width":1920.0,"height":1080.0,"preset":"16-9"})",
       R"({"height":1080.0,"mode":"fixed","preset":"16-9","width":1920.0})"},
      {R"({"id":"c1","author":"A","text":"x","created":"t","resolved":false,"reply_to":"c0","a":[],"zz":1})",
       R"({"a":[],"author":"A","created":"t","id":"c1","reply_to":"c0","resolved":false,"text":"x","zz":1})"},
      {R"({"accent":"#f00","radius":"r"})", R"({"accent":"#f00","radius":"r"})"},
      {R"({"mode":"after","seconds":3.0,"k":3})", R"({"k":3,"mode":"after","seconds":3.0})"},
      {R"({"header":"h","footer":"f","show_slide_number":false,"show_date":true,"date_mode":"fixed","fixed_date":"1 May","skip_first_slide":false,"number_only":true,"x":{"a":2,"b":1}})",
       R"({"date_mode":"fixed","fixed_date":"1 May","footer":"f","header":"h","number_only":true,"show_date":true,"show_slide_number":false,"skip_first_slide":false,"x":{"a":2,"b":1}})"},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(cases[i].compact, want[i][0]) << cases[i].name;
    EXPECT_EQ(cases[i].value, want[i][1]) << cases[i].name;
  }
}

// For autoplay and number_only, false is written like an absent key. The other three flags of
// DeckFields and loop_show of ShowSetup appear even when false. A null duration_seconds or header
// leaves no key behind.
TEST(Records, OnlyTrueFlagsOfNarrationAndDeckFieldsAreWritten) {
  EXPECT_EQ(to_compact(must_read<Narration>(R"({"file":"a.webm","autoplay":false})").to_json_value()),
            R"({"file":"a.webm"})");
  EXPECT_EQ(to_compact(must_read<Narration>(R"({"file":"a.webm","autoplay":true,"duration_seconds":null})").to_json_value()),
            R"({"autoplay":true,"file":"a.webm"})");
  EXPECT_EQ(must_read<DeckFields>(R"({"number_only":false,"header":null})").to_json_text(),
            R"({"show_slide_number":false,"show_date":false,"skip_first_slide":false})");
  EXPECT_EQ(to_compact(must_read<ShowSetup>("{}").to_json_value()), R"({"loop_show":false})");
}

TEST(Records, AuthorDropsUnknownKeysAndReadsThePositionalForm) {
  // Unlike the records that keep unknown keys, Author loses nick together with its nested value.
  EXPECT_EQ(to_compact(must_read<Author>(R"({"nick":{"deep":[1]},"name":"Ann","url":"u"})").to_json_value()),
            R"({"name":"Ann","url":"u"})");
  // A missing name is no error here: it reads as the empty string and is still written.
  EXPECT_EQ(to_compact(must_read<Author>(R"({})").to_json_value()), R"({"name":""})");
  // An array fills the members in declared order. Items left off the end keep their defaults, and
  // a null leaves an optional member unset.
  EXPECT_EQ(must_read<Author>(R"(["Ann"])"), (Author{"Ann", std::nullopt, std::nullopt}));
  EXPECT_EQ(must_read<Author>(R"(["Ann",null,"u"])"), (Author{"Ann", std::nullopt, "u"}));
  EXPECT_EQ(must_read<Author>(R"([])"), Author{});
  // Columns count from 1 and point at where the reader stopped: 18 is the closing quote of the
  // second "name" key. In the next two texts column 14 is the fourth item and the closing bracket,
  // which tells an extra item from a trailing comma.
  EXPECT_EQ(read_error<Author>(R"({"name":"a","name":"b"})"), "duplicate field `name` at line 1 column 18");
  EXPECT_EQ(read_error<Author>(R"(["a","b","c","d"])"), "trailing characters at line 1 column 14");
  EXPECT_EQ(read_error<Author>(R"(["a","b","c",])"), "trailing comma at line 1 column 14");
  EXPECT_EQ(read_error<Author>(R"([5])"), "invalid type: integer `5`, expected a string at line 1 column 2");
  EXPECT_EQ(read_error<Author>("7"), "invalid type: integer `7`, expected struct Author at line 1 column 1");
}

TEST(Records, TextReadErrors) {
  // A wrong type is reported before a repeated key is seen, so the first header text fails at its
  // value in column 11. A null still counts as the field's one appearance, hence the duplicate at
  // column 23. A missing field is noticed at the closing brace, and with several missing the
  // message names one: mode for SlideSize, id for Comment. Keys are case sensitive, so "Mode" does
  // not supply mode. A null is refused for resolved, although leaving the key out is allowed.
  struct Case {
    std::string got;
    std::string want;
  } cases[] = {
      {read_error<Narration>("[]"), "invalid type: sequence, expected struct Narration at line 1 column 0"},
      {read_error<DeckFields>(R"({"header":1,"header":2})"), "invalid type: integer `1`, expected a string at line 1 column 11"},
      {read_error<DeckFields>(R"({"header":null,"header":"x"})"), "duplicate field `header` at line 1 column 23"},
      {read_error<SlideSize>(R"({"height":1})"), "missing field `mode` at line 1 column 12"},
      {read_error<SlideSize>(R"({"mode":"fixed","width":"1","height":1})"),
       "invalid type: string \"1\", expected f64 at line 1 column 27"},
      {read_error<Comment>(R"({"author":"a","created":"c"})"), "missing field `id` at line 1 column 28"},
      {read_error<Comment>(R"({"id":"i","author":"a","text":"t","created":"c","resolved":null})"),
       "invalid type: null, expected a boolean at line 1 column 63"},
      {read_error<SlideAdvance>(R"({"Mode":"at","seconds":1})"), "missing field `mode` at line 1 column 25"},
      {read_error<ShowSetup>(R"({"loop_show":1})"), "invalid type: integer `1`, expected a boolean at line 1 column 14"},
      {read_error<Theme>("null"), "invalid type: null, expected struct Theme at line 1 column 4"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(Records, ParsedArgumentsReadWithTheSameRulesAndNoPosition) {
  // The undeclared key "extra" is kept on this road too, and is written after the declared ones.
  auto fields = DeckFields::from_json_object(*quor::json::parse(R"({"show_date":true,"footer":"f","extra":[1]})"));
  ASSERT_TRUE(fields) << fields.error();
  EXPECT_EQ(fields->to_json_text(),
            R"({"footer":"f","show_slide_number":false,"show_date":true,"skip_first_slide":false,"extra":[1]})");
  // An integer is accepted for a floating field and written back with a fraction, 1280 as 1280.0.
  auto size = SlideSize::from_json_object(*quor::json::parse(R"({"mode":"responsive","width":1280,"height":720.5})"));
  ASSERT_TRUE(size) << size.error();
  EXPECT_EQ(size->to_json_text(), R"({"mode":"responsive","width":1280.0,"height":720.5})");

  // Null means absent only for optional members: Theme takes it for accent, while SlideSize
  // refuses it for width.
  struct Case {
    std::string got;
    std::string want;
  } cases[] = {
      {object_error<DeckFields>(R"({"show_date":"yes"})"), "invalid type: string \"yes\", expected a boolean"},
      {object_error<DeckFields>("[]"), "invalid type: sequence, expected struct DeckFields"},
      {object_error<SlideSize>(R"({"width":1,"height":2})"), "missing field `mode`"},
      {object_error<SlideSize>(R"({"mode":"fixed","width":null,"height":2})"), "invalid type: null, expected f64"},
      {object_error<Theme>(R"({"accent":5})"), "invalid type: integer `5`, expected a string"},
      {object_error<Theme>(R"({"accent":null,"radius":"r"})"), "(accepted)"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(Records, PresentationInfoWritesEveryKeyAndTheThemeInItsOwnOrder) {
  // Members are given in declared order. Unlike the records above, an unset theme is written as
  // null and an empty description stays. The quote and the line break are escaped, while the two
  // bytes of the accented letter pass through unchanged.
  PresentationInfo info{"T \"q\"\n\xC3\xA9", "Ann", "", 3, std::nullopt};
  EXPECT_EQ(info.to_json_text(),
            "{\"title\":\"T \\\"q\\\"\\n\xC3\xA9\",\"author\":\"Ann\",\"description\":\"\",\"total_slides\":3,"
            "\"theme\":null}");
  // The theme nests in its declared order, with background before accent, where sorted keys would
  // put accent first.
  info.theme = must_read<Theme>(R"({"font_body":"serif","background":"#fff","accent":"#f00"})");
  EXPECT_EQ(info.to_json_text(),
            "{\"title\":\"T \\\"q\\\"\\n\xC3\xA9\",\"author\":\"Ann\",\"description\":\"\",\"total_slides\":3,"
            "\"theme\":{\"background\":\"#fff\",\"accent\":\"#f00\",\"font_body\":\"serif\"}}");
}

}  // namespace

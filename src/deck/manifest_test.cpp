// The manifest as stored: the exact pretty text written back, the refusals with their messages, and the
// keys the program does not know kept at every level but the author's.
#include <gtest/gtest.h>

#include <string>

#include "quor/deck/manifest.h"
#include "quor/json/writer.h"

namespace {

using quor::deck::Manifest;

// An accepted text yields "(accepted)", so a case that should have been refused shows up as a
// plain string mismatch instead of asking a good result for its error.
std::string read_error(std::string_view text) {
  auto m = Manifest::from_json_text(text);
  return m ? "(accepted)" : m.error();
}

// Goes through to_json_value, which is where the keys get sorted, so the expected texts below list
// keys alphabetically and not in table order.
std::string written(const Manifest& m) { return quor::json::to_pretty(m.to_json_value()); }

// Pins the smallest manifest that is accepted and which defaults reach the output: version, author
// and description appear, while the unset created and the empty lists do not.
TEST(Manifest, TitleOnlyReadsWithDefaultsAndWritesSortedPrettyText) {
  auto m = Manifest::from_json_text(R"({"title":"T","slides":[]})");
  ASSERT_TRUE(m) << m.error();
  // The text has no version, so this value is the default of the struct itself.
  EXPECT_EQ(m->version, "1.0.0");
  EXPECT_EQ(m->author.name, "");
  EXPECT_FALSE(m->created);
  EXPECT_TRUE(m->slides.empty());
  EXPECT_EQ(written(*m),
            "{\n"
            "  \"author\": {\n"
            "    \"name\": \"\"\n"
            "  },\n"
            "  \"description\": \"\",\n"
            "  \"slides\": [],\n"
            "  \"title\": \"T\",\n"
            "  \"version\": \"1.0.0\"\n"
            "}");
}

// The input mixes values that must vanish with ones that must stay. Null created, empty tags and
// data, and autoplay false are not written; neither are the false flags and empty comments of the
// second slide. In fields, show_slide_number and skip_first_slide were not given and still come
// out as false. Declared floating-point members gain a point, 12 becoming 12.0, but the integer
// index stays 7 and the unknown key k stays 3, because a kept value is written as it was read.
TEST(Manifest, FullManifestWritesEveryLevelSortedWithWholeFloatsKeepingTheirPoint) {
  const char* text = R"({
    "version": "1.0.0", "title": "Deck", "author": {"name": "Ann", "email": "a@x", "nick": "dropped"},
    "created": null, "modified": "2026-01-02T03:04:05.000000000+00:00", "description": "d",
    "tags": [], "aspect_ratio": "auto", "images": ["img/a.png"], "data": [], "global_css": "global.css",
    "theme": {"accent": "#f00", "radius": "round"},
    "narration": {"file": "audio/n.webm", "autoplay": false, "duration_seconds": 12},
    "fields": {"header": null, "show_date": true, "number_only": true},
    "slide_size": {"mode": "fixed", "width": 1920, "height": 1080, "preset": "16-9"},
    "show": {"loop_show": true, "advance": "timed", "advance_seconds": 2.5},
    "generator": "x", "lastSaved": {"by": "y"},
    "slides": [
      {"index": 7, "file": "s1.html", "title": "One", "hidden": true, "hide_fields": true,
       "duration_seconds": 5, "cue_seconds": 1.5, "cue_end_seconds": 3,
       "advance": {"mode": "after", "seconds": 3, "k": 3},
       "comments": [{"id": "c1", "author": "A", "text": "t", "created": "now", "reply_to": "c0", "z": [1]}],
       "pptxTransition": {"type": "fade"}},
      {"file": "s2.html", "title": "Two", "hidden": false, "hide_fields": false, "comments": []}
    ]
  })";
  auto m = Manifest::from_json_text(text);
  ASSERT_TRUE(m) << m.error();
  // Unknown keys are sorted in among the declared ones: generator lands between fields and
  // global_css, and pptxTransition between index and title. The nick of the author is missing
  // because that record does not keep unknown keys.
  EXPECT_EQ(written(*m),
            "{\n"
            "  \"aspect_ratio\": \"auto\",\n"
            "  \"author\": {\n"
            "    \"email\": \"a@x\",\n"
            "    \"name\": \"Ann\"\n"
            "  },\n"
            "  \"description\": \"d\",\n"
            "  \"fields\": {\n"
            "    \"number_only\": true,\n"
            "    \"show_date\": true,\n"
            "    \"show_slide_number\": false,\n"
            "    \"skip_first_slide\": false\n"
            "  },\n"
            "  \"generator\": \"x\",\n"
            "  \"global_css\": \"global.css\",\n"
            "  \"images\": [\n"
            "    \"img/a.png\"\n"
            "  ],\n"
            "  \"lastSaved\": {\n"
            "    \"by\": \"y\"\n"
            "  },\n"
            "  \"modified\": \"2026-01-02T03:04:05.000000000+00:00\",\n"
            "  \"narration\": {\n"
            "    \"duration_seconds\": 12.0,\n"
            "    \"file\": \"audio/n.webm\"\n"
            "  },\n"
            "  \"show\": {\n"
            "    \"advance\": \"timed\",\n"
            "    \"advance_seconds\": 2.5,\n"
            "    \"loop_show\": true\n"
            "  },\n"
            "  \"slide_size\": {\n"
            "    \"height\": 1080.0,\n"
            "    \"mode\": \"fixed\",\n"
            "    \"preset\": \"16-9\",\n"
            "    \"width\": 1920.0\n"
            "  },\n"
            "  \"slides\": [\n"
            "    {\n"
            "      \"advance\": {\n"
            "        \"k\": 3,\n"
            "        \"mode\": \"after\",\n"
            "        \"seconds\": 3.0\n"
            "      },\n"
            "      \"comments\": [\n"
            "        {\n"
            "          \"author\": \"A\",\n"
            "          \"created\": \"now\",\n"
            "          \"id\": \"c1\",\n"
            "          \"reply_to\": \"c0\",\n"
            "          \"resolved\": false,\n"
            "          \"text\": \"t\",\n"
            "          \"z\": [\n"
            "            1\n"
            "          ]\n"
            "        }\n"
            "      ],\n"
            "      \"cue_end_seconds\": 3.0,\n"
            "      \"cue_seconds\": 1.5,\n"
            "      \"duration_seconds\": 5.0,\n"
            "      \"file\": \"s1.html\",\n"
            "      \"hidden\": true,\n"
            "      \"hide_fields\": true,\n"
            "      \"index\": 7,\n"
            "      \"pptxTransition\": {\n"
            "        \"type\": \"fade\"\n"
            "      },\n"
            "      \"title\": \"One\"\n"
            "    },\n"
            "    {\n"
            "      \"file\": \"s2.html\",\n"
            "      \"title\": \"Two\"\n"
            "    }\n"
            "  ],\n"
            "  \"theme\": {\n"
            "    \"accent\": \"#f00\",\n"
            "    \"radius\": \"round\"\n"
            "  },\n"
            "  \"title\": \"Deck\",\n"
            "  \"version\": \"1.0.0\"\n"
            "}");
  // The written text reads back as the same manifest (the author's unknown key aside, already gone).
  auto again = Manifest::from_json_text(written(*m));
  ASSERT_TRUE(again) << again.error();
  // Compares the manifests and not their texts, so a member that was lost in writing is noticed
  // here even if the second writing would look the same.
  EXPECT_EQ(*again, *m);
}

// Each case pins the whole message with its position. Lines and columns count from 1, and column 0
// means that nothing on the line had been consumed yet, as for the empty text or a leading bracket
// that is refused before it is taken. A missing field is reported once the object has closed, so
// `{}` gives column 2. A duplicate is reported at the end of the second key: in
// `{"title":"a","title":"b"` that key fills columns 14 to 20.
TEST(Manifest, RefusalsNameTheFaultAndItsPosition) {
  struct Case {
    std::string text;
    std::string want;
  } cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"\xEF\xBB\xBF{\"title\":\"T\",\"slides\":[]}", "expected value at line 1 column 1"},
      {R"({"title":"T","slides":[]} x)", "trailing characters at line 1 column 27"},
      {R"({"title":"T","slides":[]}{})", "trailing characters at line 1 column 26"},
      {"[]", "invalid type: sequence, expected struct Manifest at line 1 column 0"},
      {"null", "invalid type: null, expected struct Manifest at line 1 column 4"},
      {"\"T\"", "invalid type: string \"T\", expected struct Manifest at line 1 column 3"},
      {"{}", "missing field `title` at line 1 column 2"},
      {R"({"title":"T"})", "missing field `slides` at line 1 column 13"},
      {R"({"Title":"T","slides":[]})", "missing field `title` at line 1 column 25"},
      {R"({"title":"a","title":"b","slides":[]})", "duplicate field `title` at line 1 column 20"},
      {R"({"title":"a","ti\u0074le":"b","slides":[]})", "duplicate field `title` at line 1 column 25"},
      {R"({"title":null,"slides":[]})", "invalid type: null, expected a string at line 1 column 13"},
      {R"({"title":5,"slides":[]})", "invalid type: integer `5`, expected a string at line 1 column 10"},
      {R"({"title":"T","slides":[],"tags":null})", "invalid type: null, expected a sequence at line 1 column 36"},
      {R"({"title":"T","slides":{}})", "invalid type: map, expected a sequence at line 1 column 22"},
      {R"({"title":"T","slides":[],"author":null})", "invalid type: null, expected struct Author at line 1 column 38"},
      {R"({"title":"T","slides":[],"author":["a",null,null,"x"]})",
       "trailing characters at line 1 column 50"},
      {R"({"title":"T","slides":[],"narration":[]})",
       "invalid type: sequence, expected struct Narration at line 1 column 37"},
      {R"({"title":"T","slides":[],"theme":"dark"})",
       "invalid type: string \"dark\", expected struct Theme at line 1 column 39"},
      {R"({"title":"T","slides":[],"fields":{"header":"a","header":null}})",
       "duplicate field `header` at line 1 column 56"},
      {R"({"title":"T","slides":[],"slide_size":{"css":"x"}})", "missing field `mode` at line 1 column 49"},
      {R"({"title":"T","slides":["a"]})", "invalid type: string \"a\", expected struct SlideEntry at line 1 column 26"},
      {R"({"title":"T","slides":[[]]})", "invalid type: sequence, expected struct SlideEntry at line 1 column 23"},
      {R"({"title":"T","slides":[{}]})", "missing field `file` at line 1 column 25"},
      {R"({"title":"T","slides":[{"file":"a"}]})", "missing field `title` at line 1 column 35"},
      {R"({"title":"T","slides":[{"file":"a","title":"b","index":-1}]})",
       "invalid value: integer `-1`, expected u64 at line 1 column 57"},
      {R"({"title":"T","slides":[{"file":"a","title":"b","index":1.5}]})",
       "invalid type: floating point `1.5`, expected u64 at line 1 column 58"},
      {R"({"title":"T","slides":[{"file":"a","title":"b","hidden":"yes"}]})",
       "invalid type: string \"yes\", expected a boolean at line 1 column 61"},
      {R"({"title":"T","slides":[{"file":"a","title":"b","advance":{"Mode":"at","seconds":1}}]})",
       "missing field `mode` at line 1 column 82"},
      {R"({"title":"T","slides":[{"file":"a","title":"b","advance":{"mode":"at","seconds":"3"}}]})",
       "invalid type: string \"3\", expected f64 at line 1 column 83"},
      {R"({"title":"T","slides":[{"file":"a","title":"b","comments":[{"author":"x","created":"c"}]}]})",
       "missing field `id` at line 1 column 87"},
      {"{\"title\":\"T\",\n\"slides\":[\n{\"file\":\"a\",\"file\":\"b\"}]}", "duplicate field `file` at line 3 column 18"},
  };
  // EXPECT and not ASSERT, so one wrong message does not hide the cases after it; the input is
  // printed because many messages look alike.
  for (const auto& c : cases) EXPECT_EQ(read_error(c.text), c.want) << c.text;
}

// Pins both sides of the limit: 127 levels are read and 128 are refused. The deep part sits under
// the unknown key x, which shows that values merely kept count toward the depth like declared
// ones.
TEST(Manifest, NestingIsLimitedWithTheManifestAsFirstLevel) {
  // Levels: manifest 1, slides 2, entry 3, then a kept value nested further.
  const auto with_depth = [](int levels) {
    // Three levels are already used by the manifest, the slides array and the entry, so 127 levels
    // need 124 brackets and 128 need 125.
    const int inner = levels - 3;
    return R"({"title":"T","slides":[{"file":"a","title":"b","x":)" + std::string(inner, '[') +
           std::string(inner, ']') + "}]}";
  };
  EXPECT_TRUE(Manifest::from_json_text(with_depth(127)));
  // The text before the first bracket is 51 characters long, so the 125th bracket stands at column
  // 176. The refusal comes on the bracket that opens level 128, before any closing bracket is
  // read.
  EXPECT_EQ(read_error(with_depth(128)), "recursion limit exceeded at line 1 column 176");
}

// A null optional and an absent one read the same and both vanish on writing. A repeated unknown
// key is accepted and its last value wins, where a repeated declared key would be refused: x is
// first 1, then an object, and the object is what remains.
TEST(Manifest, AbsentAndNullOptionalsAreNotWrittenAndKeptKeysKeepTheirLastValue) {
  auto m = Manifest::from_json_text(
      R"({"title":"T","slides":[{"file":"a","title":"b","notes":null,"id":"s"}],"created":null,"theme":null,)"
      R"("x":1,"x":{"b":2,"a":1}})");
  ASSERT_TRUE(m) << m.error();
  EXPECT_FALSE(m->created);
  EXPECT_FALSE(m->theme);
  EXPECT_FALSE(m->slides[0].notes);
  // The kept object was given as b, a and comes out as a, b, so sorting reaches inside kept values
  // as well.
  EXPECT_EQ(quor::json::to_compact(m->to_json_value()),
            R"({"author":{"name":""},"description":"","slides":[{"file":"a","id":"s","title":"b"}],"title":"T",)"
            R"("version":"1.0.0","x":{"a":1,"b":2}})");
}

// Fills the kept keys directly, since reading a text never puts a declared name there.
TEST(Manifest, KeptKeysNeverShadowDeclaredOnes) {
  // Code that breaks the rule and files a declared key among the kept ones must not produce a manifest
  // that the reader then refuses as a duplicate.
  Manifest m;
  m.title = "T";
  m.extra["title"] = "other";
  // The value has the wrong type for slides on purpose: if it replaced the real list, reading back
  // would fail with a type error instead of passing unnoticed.
  m.extra["slides"] = 5;
  m.extra["z"] = true;
  const std::string text = written(m);
  auto back = Manifest::from_json_text(text);
  // A title written twice would be refused here as a duplicate field, so this step checks that the
  // declared names occur once in the text.
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(back->title, "T");
  // The declared title and the empty slides list win over the kept values, while z, which clashes
  // with nothing, survives the round trip.
  EXPECT_EQ(quor::json::to_compact(back->to_json_value()),
            R"({"author":{"name":""},"description":"","slides":[],"title":"T","version":"1.0.0","z":true})");
}

// Uses the array form of the author with just a name, which must leave email unset, and a theme
// with an unknown key, which must still reach the presentation info.
TEST(Manifest, PresentationInfoComesFromTheManifest) {
  auto m = Manifest::from_json_text(
      R"({"title":"T","author":["Ann"],"description":"d","slides":[{"file":"a","title":"b"}],"theme":{"x":1,"accent":"#123"}})");
  ASSERT_TRUE(m) << m.error();
  EXPECT_EQ(m->author.name, "Ann");
  EXPECT_FALSE(m->author.email);
  // The keys stand in the fixed order of PresentationInfo, title first, and are not sorted as in
  // the manifest. The author is a plain string here, not an object.
  EXPECT_EQ(quor::deck::presentation_info(*m).to_json_text(),
            R"({"title":"T","author":"Ann","description":"d","total_slides":1,"theme":{"accent":"#123","x":1}})");
}

}  // namespace

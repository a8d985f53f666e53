// Result writers as the page reads them: compact text, key order, null against left-out keys, numbers,
// texts and byte arrays.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "quor/app/answer.h"
#include "quor/app/results.h"
#include "quor/json/reader.h"

namespace quor::app {
namespace {

// Returns the success text only. A failed answer keeps its message in error_json(), which is why
// the Status error below is checked without this helper.
template <class T>
std::string written(const T& v) {
  return json_answer(v).body();
}

TEST(Results, ScalarsListsAndTexts) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // A Status without an error has no value to give, so its body is the JSON null.
  EXPECT_EQ(json_answer(Status()).body(), "null");
  EXPECT_EQ(json_answer(Status(err("No presentation loaded"))).error_json(), "\"No presentation loaded\"");
  EXPECT_EQ(written(true), "true");
  // The largest 64-bit value shows that integers do not pass through a double, which would round
  // it to 18446744073709551616.
  EXPECT_EQ(written(std::uint64_t{18446744073709551615u}), "18446744073709551615");
  EXPECT_EQ(written(std::int32_t{-4}), "-4");
  EXPECT_EQ(written(std::uint16_t{48213}), "48213");
  // A whole double keeps its ".0", which sets it apart from an integer in the text.
  EXPECT_EQ(written(5.0), "5.0");
  EXPECT_EQ(written(0.1), "0.1");
  // The exponent has no plus sign, unlike the "1e+21" that printf would give.
  EXPECT_EQ(written(1e21), "1e21");
  // JSON has no spelling for NaN or the infinities, so they must turn into null for the text to
  // stay parseable.
  EXPECT_EQ(written(nan), "null");
  EXPECT_EQ(written(-std::numeric_limits<double>::infinity()), "null");
  // The quote, the newline and the backslash are escaped, while the two UTF-8 bytes of the
  // accented letter pass through unchanged.
  EXPECT_EQ(written(std::string("say \"hi\"\nto Ren\xC3\xA9\\")), "\"say \\\"hi\\\"\\nto Ren\xC3\xA9\\\\\"");
  EXPECT_EQ(written(std::string("\x01\x1f")), "\"\\u0001\\u001f\"");
  // Empty entries hold their place as null, so "k3x9" stays at index 1.
  EXPECT_EQ(written(std::vector<std::optional<std::string>>{std::nullopt, "k3x9", std::nullopt}),
            R"([null,"k3x9",null])");
  EXPECT_EQ(written(std::vector<std::optional<std::int64_t>>{12, std::nullopt}), "[12,null]");
  EXPECT_EQ(written(std::optional<std::string>()), "null");
  // The length is given because the first byte is zero: a view built from the pointer alone would
  // end there and be empty. The second byte must read as 255, not -1.
  EXPECT_EQ(written(JsonBytes{std::string_view("\x00\xff", 2)}), "[0,255]");
  EXPECT_EQ(written(JsonBytes{""}), "[]");
  // A parsed object is written with its keys sorted, so b before a in the input comes back as a
  // before b. The record writers keep their call order instead.
  EXPECT_EQ(written(quor::json::parse(R"({"b":1,"a":[true,null]})").value()), R"({"a":[true,null],"b":1})");
}

TEST(Results, RecordsWriteTheirKeysInOrderWithTheirNullForms) {
  // Only title is set, which shows both forms of absence at once: notes, transition and section
  // are null, and transition_source has no key.
  SlideInfo plain{.title = "Intro"};
  EXPECT_EQ(written(plain),
            R"({"title":"Intro","notes":null,"transition":null,"has_facilitator":false,"section":null})");
  SlideInfo imported{.title = "T",
                     .notes = "n",
                     .transition = "fade",
                     .transition_source = quor::json::parse(R"({"type":"push"})").value(),
                     .has_facilitator = true,
                     .section = "Part 1"};
  EXPECT_EQ(written(imported),
            R"({"title":"T","notes":"n","transition":"fade","transition_source":{"type":"push"},)"
            R"("has_facilitator":true,"section":"Part 1"})");
  // The optional is filled with a JSON null here, so the key is written, unlike in the plain slide
  // above.
  SlideRawInfo raw{.html = "<p>", .global_css = "", .title = "T", .transition_source = quor::json::Value()};
  EXPECT_EQ(written(raw),
            R"({"html":"<p>","global_css":"","title":"T","notes":null,"transition":null,"transition_source":null,)"
            R"("has_facilitator":false})");

  // The second cue is infinite and the third is missing, and both are expected as null. The lists
  // keep three entries each, except untimed, which holds the index 2 itself.
  NarrationInfo narration{.file = "audio/n.webm",
                          .cues = {0.0, std::numeric_limits<double>::infinity(), std::nullopt},
                          .untimed = {2},
                          .ends = {4.5, std::nullopt, std::nullopt},
                          .hidden = {false, true, false}};
  EXPECT_EQ(written(narration),
            R"({"file":"audio/n.webm","duration_seconds":null,"autoplay":false,"cues":[0.0,null,null],)"
            R"("timed":false,"untimed":[2],"ends":[4.5,null,null],"hidden":[false,true,false]})");

  // seconds is given as 3 but read back as 3.0, since the field is a floating-point number.
  ShowInfo show{.advance = "manual",
                .hidden = {1},
                .durations = {2.0, std::nullopt},
                .advances = {quor::deck::SlideAdvance{.mode = "after", .seconds = 3}, std::nullopt}};
  EXPECT_EQ(written(show),
            R"({"loop_show":false,"advance":"manual","hidden":[1],"durations":[2.0,null],)"
            R"("advances":[{"mode":"after","seconds":3.0},null],"default_seconds":null})");

  CaptionAppearance caption{.platform = "linux", .style = "gnome", .layout = ":close"};
  // Inserted in reverse of the expected order, so the check fails if icons ever keeps insertion
  // order.
  caption.icons["minimize"] = "data:m";
  caption.icons["close"] = "data:c";
  caption.corner_radius = 12;
  EXPECT_EQ(written(caption),
            R"({"platform":"linux","style":"gnome","layout":":close","icons":{"close":"data:c","minimize":"data:m"},)"
            R"("cornerRadius":12})");

  // Just three report fields are set. The rest must still appear: counts as 0, animationsLost as a
  // full nested object of zeros, and notKept as null.
  KeptExport kept{.data = std::string("\x50\x4b", 2), .report = {.whole = 2, .added = 1, .refused = {"vba"}}};
  EXPECT_EQ(written(kept),
            R"({"data":[80,75],"report":{"whole":2,"spliced":0,"new":1,"shapes":0,"animationsDropped":0,)"
            R"("animationsChanged":0,"animationsLost":{"exits":0,"emphasis":0,"paths":0,"other":0,"restarted":0},)"
            R"("notKept":null,"refused":["vba"]}})");

  // No options are given, yet the options object is written whole with its defaults.
  ConvertJob job{.version = 1, .input = "a.pptx", .output = "a.pdf", .from = "pptx", .to = "pdf"};
  EXPECT_EQ(written(job),
            R"({"version":1,"input":"a.pptx","output":"a.pdf","from":"pptx","to":"pdf","overwrite":false,)"
            R"("hidden_window":false,"options":{"pages":null,"paper":null,"backgrounds":null,"notes":false,)"
            R"("sheet":null}})");
  // An absent record is null, not an object filled with defaults.
  EXPECT_EQ(written(std::optional<ConvertJob>()), "null");

  ImportReport report{.info = {.title = "Deck", .total_slides = 3}, .slides = 3, .skipped = {"a video"}};
  EXPECT_EQ(written(report),
            R"({"info":{"title":"Deck","author":"","description":"","total_slides":3,"theme":null},)"
            R"("slides":3,"images":0,"skipped":["a video"]})");

  // The unset texts are expected as "" in their usual places.
  About about{.app = "Vine", .version = "0.1.0", .modified = true, .shell_version = "2.50.6"};
  EXPECT_EQ(written(about),
            R"({"app":"Vine","version":"0.1.0","suiteVersion":"","release":"","build":"","commit":"",)"
            R"("commitDate":"","modified":true,"gitState":"","built":"","target":"","profile":"",)"
            R"("shellVersion":"2.50.6"})");

  EXPECT_EQ(written(SignInCallback{.code = "c"}), R"({"code":"c","state":null,"error":null})");
  EXPECT_EQ(written(AccountReply{.status = 401, .body = quor::json::Value()}), R"({"status":401,"body":null})");
  EXPECT_EQ(written(OriginSave{.path = "/a.pptx"}), R"({"path":"/a.pptx","copy":null})");
  EXPECT_EQ(written(ScreenshotSources{
                .mode = "portal", .sources = {{.kind = "screen", .id = 1, .width = 2, .height = 3, .thumb = "t"}}}),
            R"({"mode":"portal","sources":[{"kind":"screen","id":1,"title":"","app":"","width":2,"height":3,)"
            R"("thumb":"t"}]})");
  // A list of records needs no writer of its own: each entry goes through RecentEntry's writer
  // inside the brackets.
  EXPECT_EQ(written(std::vector<RecentEntry>{{"/a", "A", "2026-01-01T00:00:00.0+00:00"}}),
            R"([{"path":"/a","title":"A","last_opened":"2026-01-01T00:00:00.0+00:00"}])");
  EXPECT_EQ(written(UserTemplate{"i", "n", "<p>", "c"}), R"({"id":"i","name":"n","html":"<p>","created":"c"})");
  EXPECT_EQ(written(LibraryModelInfo{"cube", "Cube", "basic"}), R"({"id":"cube","name":"Cube","category":"basic"})");
}

TEST(Results, AnswersStartInA128ByteBuffer) {
  // Capacity is measured, not length. The text "true" takes four bytes, so a large capacity shows
  // that room was reserved before writing. At least is enough, as a string may allocate more than
  // was asked for.
  EXPECT_GE(json_answer(true).body().capacity(), kAnswerBufferStart);
}

}  // namespace
}  // namespace quor::app

// Calls and answers through the dispatcher's seam: argument reading by the table's types with the exact
// refusal texts, raw buffers, unknown names, poisoned state, tasks with their dialog wait, and replies
// that answer once.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "quor/app/app_commands.h"
#include "quor/app/results.h"
#include "quor/json/reader.h"
#include "test_harness.h"

namespace quor::app {
namespace {

using testing::FakeApp;
using testing::Harness;
using testing::shown;

// Writes the arguments a command received, in parameter order, as one JSON array.
std::string echo(Invocation& inv) {
  // Walks the row's arguments rather than the payload, so unread keys do not show and an absent
  // optional argument shows as null. With html "x" and no index the result is ["x",null].
  std::string out = "[";
  const auto args = inv.row().args();
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i) out += ',';
    const std::string key(args[i].key);
    // Bytes are fetched through their own getter and written as a number array, so the two bytes 0
    // and 255 come out as [0,255].
    if (args[i].type == ArgType::kBytes) {
      write_result(JsonBytes{inv.bytes(key)}, out);
      continue;
    }
    // These two types are held as a ForeignRecord whose value is a std::any. The cast relies on
    // the harness's readers having stored a json Value; any other content would throw and turn the
    // answer into a failure.
    if (args[i].type == ArgType::kOutcome || args[i].type == ArgType::kCommentsBySlide) {
      quor::json::write_compact(std::any_cast<quor::json::Value>(inv.arg<ForeignRecord>(key).value), out);
      continue;
    }
    std::visit(
        [&](const auto& v) {
          using V = std::decay_t<decltype(v)>;
          // The visitor has to compile for every alternative of the variant. The two types
          // excluded here were already written above, so at run time this branch meets the rest.
          if constexpr (!std::is_same_v<V, ArgBytes> && !std::is_same_v<V, ForeignRecord>) write_result(v, out);
        },
        inv.arg_value(key));
  }
  return out + "]";
}

// Fits synchronous commands alone, since register_command refuses a task row. A failed ASSERT
// leaves this helper, not the test that called it, but the failure is still recorded.
void wire_echo(Dispatcher& d, std::initializer_list<const char*> names) {
  for (const char* n : names) {
    Status s = d.register_command(n, [](Invocation& inv) { return Answer::json(echo(inv)); });
    ASSERT_TRUE(s.ok()) << s.error();
  }
}

// googletest builds a new fixture for each test, so a function replaced or a state poisoned in one
// test does not reach the next. Tests that need more than an echo register over these names.
class DispatcherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    register_app_commands(h.dispatcher);
    // Runs after the app's own commands, so for a name present in both the echo would win. Names
    // left out of both lists, such as load_presentation, stay unwired and are answered as not
    // found.
    wire_echo(h.dispatcher, {"get_slide", "get_slide_info", "add_slide", "save_recording", "inline_slide_images",
                             "set_deck_fields", "set_slide_size", "convert_done", "set_setting", "reorder_slides",
                             "add_pptx_transitions", "add_pptx_comments", "add_pdf_presentation_features",
                             "save_slide", "update_manifest_metadata", "set_show_setup", "write_granted_export"});
  }
  Harness h;
};

// want is compared with the text that shown makes of an answer: the JSON body as it stands, or the
// message after "error: ".
struct Case {
  const char* command;
  const char* payload;
  std::string want;
};

// Every case is run twice: on the payload's text, read lazily, and on the same payload parsed first.
const std::vector<Case> kArgumentCases = {
    // index
    {"get_slide_info", "{}",
     "error: invalid args `index` for command `get_slide_info`: command get_slide_info missing required key index"},
    {"get_slide_info", R"({"index":"2"})",
     "error: invalid args `index` for command `get_slide_info`: invalid type: string \"2\", expected u64"},
    {"get_slide", R"({"index":-1})",
     "error: invalid args `index` for command `get_slide`: invalid value: integer `-1`, expected u64"},
    {"get_slide", R"({"index":2.0})",
     "error: invalid args `index` for command `get_slide`: invalid type: floating point `2.0`, expected u64"},
    {"get_slide", R"({"index":null})",
     "error: invalid args `index` for command `get_slide`: invalid type: null, expected u64"},
    {"get_slide", R"({"index":2})", "[2]"},
    {"get_slide", R"({"index":18446744073709551615,"unread":{"x":[1,2]}})", "[18446744073709551615]"},
    {"get_slide", R"({"index":1,"index":3})", "[3]"},  // a repeated key keeps its last value
    {"get_slide", R"([1])",
     "error: invalid args `index` for command `get_slide`: command get_slide missing required key index"},
    // optional index
    {"inline_slide_images", R"({"html":"x"})", R"(["x",null])"},
    {"inline_slide_images", R"({"html":"x","index":null})", R"(["x",null])"},
    {"inline_slide_images", R"({"html":"x","index":4})", R"(["x",4])"},
    // signed 32-bit
    {"add_slide", R"({"afterIndex":-1,"html":"<p>","title":"T"})", R"([-1,"<p>","T"])"},
    {"add_slide", R"({"afterIndex":2147483648,"html":"","title":""})",
     "error: invalid args `afterIndex` for command `add_slide`: invalid value: integer `2147483648`, expected i32"},
    {"add_slide", R"({"afterIndex":-2147483649,"html":"","title":""})",
     "error: invalid args `afterIndex` for command `add_slide`: invalid value: integer `-2147483649`, expected i32"},
    {"add_slide", R"({"after_index":0,"html":"","title":""})",
     "error: invalid args `afterIndex` for command `add_slide`: command add_slide missing required key afterIndex"},
    // bytes; with two bad arguments only the first in parameter order is told
    {"save_recording", R"({"bytes":[0,255],"ext":"webm"})", R"([[0,255],"webm"])"},
    {"save_recording", R"({"bytes":[],"ext":"webm"})", R"([[],"webm"])"},
    {"save_recording", R"({"bytes":[0,256],"ext":"webm"})",
     "error: invalid args `bytes` for command `save_recording`: invalid value: integer `256`, expected u8"},
    {"save_recording", R"({"bytes":[1,-1],"ext":"webm"})",
     "error: invalid args `bytes` for command `save_recording`: invalid value: integer `-1`, expected u8"},
    {"save_recording", R"({"bytes":[1.5],"ext":"webm"})",
     "error: invalid args `bytes` for command `save_recording`: invalid type: floating point `1.5`, expected u8"},
    {"save_recording", R"({"bytes":"AAEC","ext":5})",
     "error: invalid args `bytes` for command `save_recording`: invalid type: string \"AAEC\", expected a "
     "sequence"},
    {"save_recording", R"({"bytes":[1],"ext":5})",
     "error: invalid args `ext` for command `save_recording`: invalid type: integer `5`, expected a string"},
    // lists
    {"reorder_slides", R"({"newOrder":[2,0,1]})", "[[2,0,1]]"},
    {"reorder_slides", R"({"newOrder":[0,null]})",
     "error: invalid args `newOrder` for command `reorder_slides`: invalid type: null, expected u64"},
    {"add_pptx_transitions", R"({"data":[80,75],"transitions":["fade",null],"advanceMs":[null,4294967295]})",
     R"([[80,75],["fade",null],[null,4294967295]])"},
    {"add_pptx_transitions", R"({"data":[],"transitions":[],"advanceMs":[4294967296]})",
     "error: invalid args `advanceMs` for command `add_pptx_transitions`: invalid value: integer `4294967296`, "
     "expected u32"},
    {"update_manifest_metadata", R"({"tags":["a","b"],"theme":null})", R"([null,null,null,["a","b"],null])"},
    {"update_manifest_metadata", R"({"tags":"a"})",
     "error: invalid args `tags` for command `update_manifest_metadata`: invalid type: string \"a\", expected a "
     "sequence"},
    // numbers
    {"add_pdf_presentation_features", R"({"data":[1],"autoAdvanceSeconds":2.5})", "[[1],2.5,null]"},
    {"add_pdf_presentation_features", R"({"data":[1],"autoAdvanceSeconds":null,"deckIndices":[0,2]})",
     "[[1],null,[0,2]]"},
    {"add_pdf_presentation_features", R"({"data":[1],"deckIndices":[-1]})",
     "error: invalid args `deckIndices` for command `add_pdf_presentation_features`: invalid value: integer `-1`, "
     "expected u64"},
    {"set_show_setup", R"({"loopShow":true,"advance":"timed","advanceSeconds":3})", R"([true,"timed",3.0])"},
    {"set_show_setup", R"({"loopShow":1,"advance":"timed"})",
     "error: invalid args `loopShow` for command `set_show_setup`: invalid type: integer `1`, expected a boolean"},
    // optional flag and texts
    {"save_slide", R"({"index":0,"html":"h","title":"t","transitionEdited":false,"notes":null})",
     R"([0,"h","t",null,null,null,false])"},
    // records
    {"set_deck_fields", R"({"fields":[]})",
     "error: invalid args `fields` for command `set_deck_fields`: invalid type: sequence, expected struct "
     "DeckFields"},
    {"set_deck_fields", R"({"fields":{"show_slide_number":true,"zz":1}})",
     R"([{"show_slide_number":true,"show_date":false,"skip_first_slide":false,"zz":1}])"},
    {"set_slide_size", R"({"size":{"mode":"fixed","width":1920,"height":1080}})",
     R"([{"mode":"fixed","width":1920.0,"height":1080.0}])"},
    {"convert_done", R"({"outcome":{"ok":true}})", R"([{"ok":true}])"},
    {"convert_done", R"({"outcome":[true,"done"]})", R"([[true,"done"]])"},
    {"convert_done", R"({"outcome":"done"})",
     "error: invalid args `outcome` for command `convert_done`: invalid type: string \"done\", expected struct "
     "Outcome"},
    {"add_pptx_comments", R"({"data":[],"comments":[[{"text":"a"}],[]]})", R"([[],[[{"text":"a"}],[]]])"},
    {"add_pptx_comments", R"({"data":[],"comments":[{"text":"a"}]})",
     "error: invalid args `comments` for command `add_pptx_comments`: invalid type: map, expected a sequence"},
    // any JSON value: present, null included
    {"set_setting", R"({"key":"uiTheme","value":null})", R"(["uiTheme",null])"},
    {"set_setting", R"({"key":"uiTheme","value":{"b":[1,{"a":2}]}})", R"(["uiTheme",{"b":[1,{"a":2}]}])"},
    {"set_setting", R"({"key":"uiTheme"})",
     "error: invalid args `value` for command `set_setting`: command set_setting missing required key value"},
    // numbers the caption script sends and the command ignores
    {"titlebar_set_max_button", R"({"x":1,"y":2.5,"width":30,"height":20})", "null"},
    {"titlebar_set_max_button", R"({"x":1,"y":2,"width":3})",
     "error: invalid args `height` for command `titlebar_set_max_button`: command titlebar_set_max_button "
     "missing required key height"},
    // names
    {"Get_slide", R"({"index":1})", "error: Command Get_slide not found"},
    {"get_slide ", R"({"index":1})", "error: Command get_slide  not found"},
    {"no_such_command", "{}", "error: Command no_such_command not found"},
    // a row whose subsystem has not wired its function yet
    {"load_presentation", R"({"folder":"/x"})", "error: Command load_presentation not found"},
    {"titlebar_default", R"({"anything":1})", "true"},
    {"titlebar_max_hovered", "{}", "false"},
};

// The limits are tried from both sides where it matters: 18446744073709551615 is 2^64-1 and passes
// as u64, 2147483648 is 2^31 and is one too many for i32, and 4294967295 passes as u32 while
// 4294967296 does not. Float arguments widen, so an integer 3 comes back as 3.0.
TEST_F(DispatcherTest, ReadsArgumentsAsTheTableTypesThem) {
  for (const Case& c : kArgumentCases) {
    EXPECT_EQ(shown(h.call(c.command, c.payload)), c.want) << c.command << " " << c.payload;
    // The second run needs a payload that parses, so a case with broken JSON cannot go in this
    // table; those have their own test below. The parsed value is made anew for each case because
    // the call takes it by move.
    auto parsed = quor::json::parse(c.payload);
    ASSERT_TRUE(parsed.ok()) << c.payload;
    EXPECT_EQ(shown(h.call(c.command, Payload::json_value(std::move(*parsed)))), c.want)
        << "parsed: " << c.command << " " << c.payload;
  }
}

// The reader's complaint is wrapped as a refusal of the first key looked up, even when the fault
// lies elsewhere. With {"index":1,"x":[}]} the index itself is fine, yet the call is refused for
// the stray brace at column 17, so a value is not used until the whole text has been read.
TEST_F(DispatcherTest, PayloadTextThatIsNoJsonIsRefusedInTheReadersWords) {
  const Case cases[] = {
      {"get_slide", R"({"index":1)",
       "error: invalid args `index` for command `get_slide`: EOF while parsing an object at line 1 column 10"},
      {"get_slide", R"({"index":1,})",
       "error: invalid args `index` for command `get_slide`: trailing comma at line 1 column 12"},
      {"get_slide", R"({"index":1,"x":[}]})",
       "error: invalid args `index` for command `get_slide`: expected value at line 1 column 17"},
      {"get_slide", R"({"index":01})",
       "error: invalid args `index` for command `get_slide`: invalid number at line 1 column 11"},
      {"save_recording", R"({"bytes":[1,2,],"ext":"m"})",
       "error: invalid args `bytes` for command `save_recording`: trailing comma at line 1 column 15"},
      // A command that reads no key never looks at the payload.
      {"titlebar_default", "{not json", "true"},
  };
  // Columns count from 1 and name the character that could not be accepted. In {"index":01} the 0
  // sits at column 10 and the 1 after it at column 11, which is the one reported; a text that
  // simply stops after ten characters reports column 10.
  for (const Case& c : cases) EXPECT_EQ(shown(h.call(c.command, c.payload)), c.want) << c.payload;
}

// The refusal of a raw body comes from the loop over the row's arguments in prepare, so a command
// without arguments runs and never notices what kind of body it got.
TEST_F(DispatcherTest, RawBuffersServeOnlyCommandsThatReadNoKey) {
  // The length is given because the literal begins with a zero byte; built from the pointer alone,
  // the string would be empty.
  EXPECT_EQ(shown(h.call("titlebar_default", Payload::raw(std::string("\x00\x01", 2)))), "true");
  EXPECT_EQ(shown(h.call("get_slide", Payload::raw("abc"))),
            "error: invalid args `index` for command `get_slide`: command get_slide expected a value for key "
            "index but the IPC call used a bytes payload");
  // An empty buffer is still a raw one and is refused too. The message names x because it is the
  // first argument of the row, not because the others are acceptable.
  EXPECT_EQ(shown(h.call("titlebar_set_max_button", Payload::raw(""))),
            "error: invalid args `x` for command `titlebar_set_max_button`: command titlebar_set_max_button "
            "expected a value for key x but the IPC call used a bytes payload");
}

// Checks the length and the content of a large array, since a reader that drops or shifts a piece
// could still deliver something of plausible size.
TEST_F(DispatcherTest, BigByteArraysArriveWhole) {
  std::string bytes(300000, '\0');
  // 7 and 256 share no factor, so each run of 256 bytes holds every byte value once, in a
  // scattered order: 0, 7, 14, and at index 37 the product 259 wraps to 3. Values of one, two and
  // three digits all occur.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 % 256);
  std::string text = R"({"path":"/x.pptx","data":)";
  append_byte_array(bytes, text);
  text += "}";
  std::string got;
  // Replaces the echo wired in SetUp, which would have written all the bytes back into the answer.
  // The bytes are kept in got instead and the path alone is answered, showing that the key beside
  // the big array was read as well.
  ASSERT_TRUE(h.dispatcher
                  .register_command("write_granted_export",
                                    [&](Invocation& inv) {
                                      got = inv.bytes("data");
                                      return json_answer(inv.arg<std::string>("path"));
                                    })
                  .ok());
  EXPECT_EQ(shown(h.call("write_granted_export", text)), R"("/x.pptx")");
  EXPECT_EQ(got, bytes);
}

// Byte arrays the page sent beside the text: a value that is exactly a run's placeholder is that run, to
// whatever type reads it; any other placeholder leaves the payload for the shell to write out.
TEST_F(DispatcherTest, ByteRunsBesideTheTextAreTheArraysTheyStandFor) {
  // A raw literal, so the backslash and u0000 stay as six characters of JSON text instead of
  // becoming a zero byte in the source string. The mark includes the opening quote; run adds the
  // index and the closing quote, so run(0) is one complete JSON string.
  const std::string mark = R"("\u0000qbn0n0n0n0:)";
  const auto run = [&](int i) { return mark + std::to_string(i) + "\""; };
  // The explicit length keeps the leading zero byte. The three bytes are 0, 10 and 255, so the
  // echo gives [0,10,255].
  const std::string wide("\x00\x0a\xff", 3);
  // runs holds the bytes that the placeholders in text point to by index. placed says whether all
  // of them could be matched; when it is false the payload is not sent and want stays empty.
  struct RunCase {
    const char* what;
    const char* command;
    std::string text;
    std::vector<std::string> runs;
    bool placed;
    std::string want;
  } cases[] = {
      {"a bytes argument", "save_recording", "{\"bytes\":" + run(0) + ",\"ext\":\"wav\"}", {wide}, true,
       R"([[0,10,255],"wav"])"},
      // Read as text, a run is refused as its array would be.
      {"two runs, one where text belongs", "save_recording", "{\"ext\":" + run(1) + ",\"bytes\":" + run(0) + "}",
       {wide, "A"}, true,
       "error: invalid args `ext` for command `save_recording`: invalid type: sequence, expected a string"},
      {"read as a list of indexes", "reorder_slides", "{\"newOrder\":" + run(0) + "}", {std::string("\x02\x00\x01", 3)},
       true, "[[2,0,1]]"},
      {"another nonce is text", "save_recording", "{\"bytes\":" + run(0) + R"(,"ext":"\u0000qbzzzzzzzz:0"})", {"A"},
       true, R"([[65],"\u0000qbzzzzzzzz:0"])"},
      {"nested", "save_recording", "{\"bytes\":[" + run(0) + "],\"ext\":\"wav\"}", {"A"}, false, ""},
      {"named twice", "save_recording", "{\"bytes\":" + run(0) + ",\"ext\":" + run(0) + "}", {"A"}, false, ""},
      {"out of range", "save_recording", "{\"bytes\":" + run(1) + ",\"ext\":\"wav\"}", {"A"}, false, ""},
      {"no JSON", "save_recording", "{\"bytes\":" + run(0) + ",", {"A"}, false, ""},
  };
  // A payload counts as placed when each placeholder is a whole top-level value, is used once and
  // names a run that exists. Nesting it in an array, naming run 0 twice, or asking for run 1 when
  // there is one run each leaves runs_placed false, and so does text that is not JSON.
  for (const RunCase& c : cases) {
    Payload p = Payload::with_runs(c.text, c.runs, mark);
    ASSERT_EQ(p.runs_placed(), c.placed) << c.what;
    if (c.placed) {
      // The placed cases show that a run behaves as the array it replaces: it reads as a list of
      // indexes for newOrder, and where a string is wanted it is refused as a sequence.
      EXPECT_EQ(shown(h.call(c.command, std::move(p))), c.want) << c.what;
    }
  }
}

// Both commands answer the same two raw bytes, so the difference in the result can come only from
// their rows. checked_reply lets the first through and rewrites the second as the text [0,255].
TEST_F(DispatcherTest, OnlyImportSourceBytesAnswersRawBytes) {
  const std::string two("\x00\xff", 2);
  for (const char* name : {"import_source_bytes", "read_narration_bytes"})
    ASSERT_TRUE(h.dispatcher.register_command(name, [two](Invocation&) { return Answer::raw(two); }).ok());
  Answer raw = h.call("import_source_bytes", "{}");
  EXPECT_EQ(raw.kind(), Answer::Kind::kRaw);
  EXPECT_EQ(raw.body(), two);
  Answer json = h.call("read_narration_bytes", "{}");
  EXPECT_EQ(json.kind(), Answer::Kind::kJson);
  EXPECT_EQ(json.body(), "[0,255]");
}

// A byte answer held as its bytes reads as the JSON array it stands for, wherever its text is read.
TEST_F(DispatcherTest, ByteAnswersHeldAsBytesReadAsTheirArray) {
  // The function answers with JSON from the start, so checked_reply has nothing to convert and the
  // bytes reach the caller still held as bytes.
  ASSERT_TRUE(h.dispatcher
                  .register_command("read_narration_bytes",
                                    [](Invocation&) { return Answer::json_bytes(std::string("\x00\xff\x07", 3)); })
                  .ok());
  Answer a = h.call("read_narration_bytes", "{}");
  EXPECT_EQ(a.kind(), Answer::Kind::kJson);
  // Must be asked before body(): reading the body writes the array out as text, and from then on
  // the answer no longer holds bytes, as the check two lines below shows.
  EXPECT_EQ(a.held_byte_count(), 3u);
  EXPECT_EQ(a.body(), "[0,255,7]");
  EXPECT_FALSE(a.holds_bytes());
  EXPECT_EQ(std::move(a).take_body(), "[0,255,7]");
  // No bytes at all still make a valid JSON array, not an empty text.
  EXPECT_EQ(Answer::json_bytes("").body(), "[]");
}

// The calls at the end depend on their order: the first shows the state in working order, the
// second breaks it, and those after it meet the broken state.
TEST_F(DispatcherTest, AFailureInsideTheStatePoisonsItForEveryLaterCommand) {
  ASSERT_TRUE(h.dispatcher
                  .register_command("deck_file",
                                    [](Invocation& inv) -> Answer {
                                      // The guard is still alive when the exception leaves the
                                      // function, so the lock is released during unwinding; that
                                      // is what marks the state as poisoned.
                                      auto guard = inv.app_state().lock();
                                      // Taken on the second call of deck_file, which therefore
                                      // answers the lock's error and never reaches the throw.
                                      if (!guard) return Answer::error(guard.error());
                                      (**guard).scratch = true;
                                      throw std::runtime_error("half-way");
                                    })
                  .ok());
  ASSERT_TRUE(h.dispatcher
                  .register_command("get_total_slides",
                                    [](Invocation& inv) {
                                      auto guard = inv.app_state().lock();
                                      if (!guard) return Answer::error(guard.error());
                                      return json_answer(std::uint64_t{0});
                                    })
                  .ok());
  testing::TempDir dir;
  // A real folder with a manifest is needed for the launch path to count as a deck. The stream in
  // the braces below is closed at the end of its statement, so the file is complete before any
  // command looks at it.
  std::filesystem::create_directories(dir.path / "deck");
  { std::ofstream(dir.path / "deck" / "manifest.json") << "{}"; }
  h.app.args = {"quorvine", (dir.path / "deck").string()};

  EXPECT_EQ(shown(h.call("get_total_slides", "{}")), "0");
  EXPECT_EQ(shown(h.call("deck_file", "{}")), "error: Command deck_file failed: half-way");
  EXPECT_EQ(shown(h.call("get_total_slides", "{}")), "error: poisoned lock: another task failed inside");
  EXPECT_EQ(shown(h.call("deck_file", "{}")), "error: poisoned lock: another task failed inside");
  // The launch path is still answered, but nothing is granted any more.
  EXPECT_EQ(shown(h.call("get_initial_path", "{}")), "\"" + (dir.path / "deck").string() + "\"");
  // An ordinary lock would return the error seen above, so the test needs this way in to look at
  // what the state holds.
  EXPECT_TRUE(h.app_state().lock_even_if_poisoned()->opened.empty());
}

// Builds its own dispatcher, since the fixture's has all its states. The locals are declared so
// that app and rt outlive d, whose destructor still uses the runtime.
TEST_F(DispatcherTest, AStateThatIsNotManagedIsRefusedBeforeTheCommandRuns) {
  FakeApp app;
  Runtime rt(1);
  States partial = States::fresh();
  // An empty pointer is how prepare recognises a state that is not managed.
  partial.stay_awake.reset();
  Dispatcher d(app, partial, rt);
  bool ran = false;
  // The argument is valid and the function is wired, so the missing state is the one reason left
  // for a refusal. ran stays false because prepare fails before fn is called.
  ASSERT_TRUE(d.register_command("set_stay_awake", [&](Invocation&) {
                 ran = true;
                 return Answer::null();
               }).ok());
  // An optional tells "no answer came" apart from any answer. No waiting is needed: a synchronous
  // command replies before dispatch returns.
  std::optional<Answer> got;
  d.dispatch(Call{"set_stay_awake", Payload::json_text(R"({"on":true})"), "main",
                  Reply([&](Answer a) { got = std::move(a); })});
  ASSERT_TRUE(got);
  EXPECT_EQ(shown(*got),
            "error: state not managed for field `state` on command `set_stay_awake`. You must register it before "
            "using this command");
  EXPECT_FALSE(ran);
}

// The messages are part of what is tested: an unknown name is told apart from a known one
// registered for the wrong way of running.
TEST_F(DispatcherTest, RegistrationKeepsToTheTable) {
  EXPECT_EQ(h.dispatcher.register_command("not_a_command", [](Invocation&) { return Answer::null(); }).error(),
            "no command not_a_command in the command table");
  EXPECT_EQ(h.dispatcher.register_command("import_pptx", [](Invocation&) { return Answer::null(); }).error(),
            "command import_pptx runs as a task");
  // The co_return makes this lambda a coroutine, which is what gives it a Task to return. It never
  // runs here, because the row's mode is checked before anything is stored.
  EXPECT_EQ(h.dispatcher.register_task("deck_file", [](Invocation) -> Task { co_return Answer::null(); }).error(),
            "command deck_file runs synchronously");
  // A command that reads its argument as another type than the row gives fails, and says so.
  ASSERT_TRUE(h.dispatcher
                  .register_command("get_slide",
                                    [](Invocation& inv) { return json_answer(inv.arg<std::string>("index")); })
                  .ok());
  // The index is read correctly by prepare as u64. The mismatch appears when the function asks for
  // a string, and the exception thrown there is turned into the "failed" answer.
  EXPECT_EQ(shown(h.call("get_slide", R"({"index":1})")),
            "error: Command get_slide failed: command get_slide reads `index` as another type than its row gives");
}

// The two ids are plain variables written inside the commands. They can be compared afterwards
// because h.call comes back with the answer, which is sent after the id has been stored.
TEST_F(DispatcherTest, SyncCommandsRunOnTheCallingThreadAndTasksOffIt) {
  std::thread::id sync_thread, task_thread;
  ASSERT_TRUE(h.dispatcher.register_command("deck_origin", [&](Invocation&) {
                 sync_thread = std::this_thread::get_id();
                 return Answer::null();
               }).ok());
  ASSERT_TRUE(h.dispatcher.register_task("screenshot_sources", [&](Invocation) -> Task {
                 task_thread = std::this_thread::get_id();
                 co_return json_answer(ScreenshotSources{"portal", {}});
               }).ok());
  EXPECT_EQ(shown(h.call("deck_origin", "{}")), "null");
  EXPECT_EQ(sync_thread, std::this_thread::get_id());
  EXPECT_EQ(shown(h.call("screenshot_sources", "{}")), R"({"mode":"portal","sources":[]})");
  EXPECT_NE(task_thread, std::this_thread::get_id());
}

// A task in the shape of the dialog commands: wait for the dialog, then grant and answer the choice.
Task open_dialog_task(Invocation inv) {
  // Has three ends: an error if the wait fails, null if the user cancels, and the path if one was
  // chosen. Both tests below register it, so a change here affects what each of them expects.
  DialogRequest request;
  request.title = "Open Presentation";
  // The coroutine is suspended here while the dialog is open and its worker can take other jobs.
  // No lock is held across this line; the state is locked only once a path is there.
  Result<std::optional<std::string>> path = co_await wait_for_dialog(inv.runtime(), inv.app(), std::move(request));
  if (!path) co_return Answer::error(path.error());
  // A cancelled dialog gives an empty optional. It grants nothing and does not touch the state, so
  // it can be answered even when the state is poisoned.
  if (*path) {
    auto guard = inv.app_state().lock();
    if (!guard) co_return Answer::error(guard.error());
    (**guard).authorize_open(**path);
  }
  // The guard's block has ended, so the state is free again before the answer goes out. An empty
  // optional is written as null.
  co_return json_answer(*path);
}

// The fake's mode is set before each call and decides what becomes of the dialog's callback:
// called with a path, called with nothing, or dropped uncalled. The last must still end in an
// answer, or the page would wait for ever.
TEST_F(DispatcherTest, DialogWaitsAnswerThePathNoneOrTheChannelError) {
  ASSERT_TRUE(h.dispatcher.register_task("open_presentation_dialog", open_dialog_task).ok());
  h.app.dialog_mode = FakeApp::DialogMode::kAnswer;
  EXPECT_EQ(shown(h.call("open_presentation_dialog", "{}")), R"("/chosen/deck.qvnx")");
  h.app.dialog_mode = FakeApp::DialogMode::kCancel;
  EXPECT_EQ(shown(h.call("open_presentation_dialog", "{}")), "null");
  h.app.dialog_mode = FakeApp::DialogMode::kDrop;
  EXPECT_EQ(shown(h.call("open_presentation_dialog", "{}")),
            "error: Dialog channel error: receiving on a closed channel");
  // One request per call, so none of the three outcomes makes the task ask again.
  ASSERT_EQ(h.app.requests.size(), 3u);
  EXPECT_EQ(h.app.requests[0].title, "Open Presentation");
}

// With a single worker, two open dialogs would block the third command for good if waiting
// occupied a thread. The test passes only if that command is answered while both dialogs are still
// open.
TEST_F(DispatcherTest, OpenDialogsHoldNoWorker) {
  FakeApp app;
  app.dialog_mode = FakeApp::DialogMode::kHold;
  Runtime one_worker(1);
  Dispatcher d(app, States::fresh(), one_worker);
  ASSERT_TRUE(d.register_task("open_presentation_dialog", open_dialog_task).ok());
  ASSERT_TRUE(d.register_task("screenshot_sources", [](Invocation) -> Task {
                 co_return json_answer(ScreenshotSources{"portal", {}});
               }).ok());

  // One promise for each call, filled by its reply. A promise accepts one value and throws on a
  // second, so the slots also depend on replies answering once.
  std::vector<std::promise<Answer>> answers(3);
  const auto send = [&](const char* name, std::size_t slot) {
    d.dispatch(Call{name, Payload(), "main", Reply([&answers, slot](Answer a) { answers[slot].set_value(a); })});
  };
  send("open_presentation_dialog", 0);
  send("open_presentation_dialog", 1);
  // Polls for up to 500 times 2 ms, about a second, until both dialogs are being held. Without
  // this the third command could be sent before the tasks had begun to wait, and would prove
  // nothing.
  for (int i = 0; i < 500; ++i) {
    {
      // held is filled from another thread, hence the lock. Its block ends before the sleep so
      // that the fake can add a callback in the meantime.
      std::lock_guard lock(app.m);
      if (app.held.size() == 2) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  send("screenshot_sources", 2);
  auto third = answers[2].get_future();
  // The limit turns a blocked worker into a failed test instead of a hang. At this point neither
  // dialog has been answered.
  ASSERT_EQ(third.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_EQ(shown(third.get()), R"({"mode":"portal","sources":[]})");

  auto first = answers[0].get_future();
  auto second = answers[1].get_future();
  {
    std::lock_guard lock(app.m);
    // Checked again under the lock because the loop above also ends when its time runs out.
    ASSERT_EQ(app.held.size(), 2u);
    app.held[0]("/a.qvnx");
    app.held[0]("/twice.qvnx");  // a second answer from the same dialog goes nowhere
    // No choice, as when the user cancels; the second call answers null while the first one
    // answers its path, so each dialog resumes its own task.
    app.held[1](std::nullopt);
    app.held.clear();
  }
  ASSERT_EQ(first.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  ASSERT_EQ(second.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_EQ(shown(first.get()), R"("/a.qvnx")");
  EXPECT_EQ(shown(second.get()), "null");
}

// Shows that a task's caller cannot tell where the arguments were read: on the worker the same
// prepare runs and gives the same wording as for a synchronous command.
TEST_F(DispatcherTest, TasksReadArgumentsAndFailLikeSyncCommands) {
  ASSERT_TRUE(h.dispatcher.register_task("screenshot_take", [](Invocation inv) -> Task {
                 co_return Answer::json(echo(inv));
               }).ok());
  ASSERT_TRUE(h.dispatcher.register_task("import_pptx", [](Invocation inv) -> Task {
                 // Held until the exception leaves the coroutine body, so a failing task poisons
                 // the state just as a failing synchronous command does. The last line of the test
                 // checks this.
                 auto guard = inv.app_state().lock();
                 if (!guard) co_return Answer::error(guard.error());
                 throw std::runtime_error("import broke");
               }).ok());
  EXPECT_EQ(shown(h.call("screenshot_take", R"({"kind":"window","id":7})")), R"(["window",7])");
  EXPECT_EQ(shown(h.call("screenshot_take", R"({"kind":"window"})")),
            "error: invalid args `id` for command `screenshot_take`: command screenshot_take missing required key id");
  // id is a u32, so -3 is refused for its value, whereas leaving the key out is reported as
  // missing.
  EXPECT_EQ(shown(h.call("screenshot_take", R"({"kind":"window","id":-3})")),
            "error: invalid args `id` for command `screenshot_take`: invalid value: integer `-3`, expected u32");
  EXPECT_EQ(shown(h.call("import_pptx", "{}")), "error: Command import_pptx failed: import broke");
  EXPECT_EQ(shown(h.call("get_initial_path", "{}")), "null");  // answers without taking the state
  EXPECT_TRUE(h.app_state().poisoned());
}

// seen is declared outside both blocks because the second answer is sent when a Reply is
// destroyed, at the closing brace, and the list must still exist then.
TEST(Reply, AnswersExactlyOnce) {
  std::vector<std::string> seen;
  {
    Reply r([&](Answer a) { seen.push_back(shown(a)); });
    r.send(Answer::json("1"));
    // Dropped in silence: the first send has used up the reply, so "2" is absent from seen.
    r.send(Answer::json("2"));
    EXPECT_TRUE(r.answered());
  }
  {
    // Moved on and dropped unanswered: the page still hears back, once.
    Reply r([&](Answer a) { seen.push_back(shown(a)); });
    // The duty to answer moves along with the reply. Both objects are destroyed at the end of the
    // block, yet one error is recorded, so the emptied r stays quiet.
    Reply moved = std::move(r);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"1", "error: the command ended without an answer"}));
}

}  // namespace
}  // namespace quor::app

// A deck archive written by another ZIP writer: every command that changes the deck ends in exactly one
// rewrite of the archive file, and the deck dump of the file then shows the change.
#include "support.h"

namespace quor::slides {
namespace {

using namespace testing;

struct Step {
  std::string command;
  std::string args;
  std::string shown;  // a line of the dump after the command, or "manifest:" and a text of manifest.json
};

void run_steps(const std::vector<Step>& steps, const DeckSpec& spec = {}) {
  TempDir d;
  const fs::path deck = make_foreign_archive(d, d.path / "foreign.qvnx", spec);
  ASSERT_TRUE(fs::exists(deck));
  Harness h;
  h.open(deck);
  RewriteCounter rewrites;
  for (const Step& s : steps) {
    const int before = rewrites.writes;
    const auto a = h.call(s.command, s.args);
    ASSERT_FALSE(a.is_error()) << s.command << ": " << a.body();
    EXPECT_EQ(rewrites.writes - before, 1) << s.command;
    if (s.shown.starts_with("manifest:")) {
      auto files = quor::deck::load_zip(deck);
      ASSERT_TRUE(files.ok());
      EXPECT_NE(files->at("manifest.json").bytes().find(s.shown.substr(9)), std::string::npos) << s.command;
    } else {
      EXPECT_NE(dump(deck).find(s.shown), std::string::npos) << s.command << "\n" << dump(deck);
    }
  }
}

TEST(ForeignArchive, EverySlideCommandRewritesItOnce) {
  run_steps({
      {"save_slide", R"({"index":0,"html":"<html><body><h1>Edited</h1></body></html>","title":"First","notes":"Hello",)"
                     R"("transition":"wipe"})",
       "=== slide 1 : First (s0.html) ===\ntransition: \"wipe\"\nnotes: Hello\n\n<html><body><h1>Edited</h1>"},
      {"add_slide", R"({"afterIndex":0,"html":"<p>added</p>","title":"Added"})", "=== slide 2 : Added ("},
      {"duplicate_slide", R"({"index":2})", "=== slide 4 : S1 (copy) ("},
      {"delete_slide", R"({"index":3})", "slides: 4\n"},
      {"reorder_slides", R"({"newOrder":[3,2,1,0]})", "=== slide 1 : S2 (s2.html) ==="},
      {"ensure_slide_id", R"({"index":0})", "manifest:\"id\": \""},
      {"set_slide_section", R"({"index":1,"name":"Part two"})", "manifest:\"section\": \"Part two\""},
      {"set_slide_hidden", R"({"index":1,"hidden":true})", "hidden: true"},
      {"set_slide_duration", R"({"index":0,"seconds":5})", "duration_seconds: 5"},
      {"set_slide_advance", R"({"index":0,"mode":"after","seconds":3})", R"(advance: {"mode":"after","seconds":3)"},
  });
}

}  // namespace
}  // namespace quor::slides

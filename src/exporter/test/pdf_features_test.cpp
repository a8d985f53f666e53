// The PDF presentation pass: the transition table, the show clock's timings, and what a PDF viewer finds
// in the rewritten file (read back with the qpdf program, which also checks the file).
#include "quor/exporter/pdf_features.h"

#include <gtest/gtest.h>

#include "support.h"

namespace quor::exporter::pdf_features {
namespace {

namespace fs = std::filesystem;
using testing::empty_pdf;
using testing::object_of;
using testing::open_deck;
using testing::qpdf_json;
using testing::TempDir;

TEST(TransitionFor, NamesOldNamesAndUnknowns) {
  const struct {
    const char* name;
    std::optional<Transition> row;
  } cases[] = {
      {"Fade ", Transition{"Fade", {}, {}, {}}},
      {"\tPUSH-LEFT", Transition{"Push", 0, {}, {}}},
      {"wipe-top", Transition{"Wipe", 270, {}, {}}},
      {"cover-bottom", Transition{"Cover", 90, {}, {}}},
      {"blinds", Transition{"Blinds", {}, "H", {}}},
      {"split-in", Transition{"Split", {}, "H", "O"}},
      {"split-v", Transition{"Split", {}, "V", "O"}},
      {"slide-right", Transition{"Push", 180, {}, {}}},
      {"zoom", Transition{"Fly", {}, {}, {}}},
      {"box", Transition{"Box", {}, {}, "O"}},
      {"flip", Transition{"Fade", {}, {}, {}}},
      {"none", std::nullopt},
      {"", std::nullopt},
      {"spin", std::nullopt},
      {"push", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(transition_for(c.name), c.row) << '"' << c.name << '"';
}

quor::deck::SlideEntry slide(std::optional<quor::deck::SlideAdvance> advance, std::optional<double> rehearsed = {},
                             bool hidden = false) {
  quor::deck::SlideEntry s;
  s.file = "s.html";
  s.advance = std::move(advance);
  s.duration_seconds = rehearsed;
  s.hidden = hidden;
  return s;
}

quor::deck::SlideAdvance adv(std::string mode, double seconds) {
  quor::deck::SlideAdvance a;
  a.mode = std::move(mode);
  a.seconds = seconds;
  return a;
}

TEST(ShowClock, StartsAndDurations) {
  using Dwells = std::vector<std::optional<double>>;
  const struct {
    const char* what;
    std::vector<quor::deck::SlideEntry> slides;
    std::optional<double> deck_seconds;
    std::vector<double> starts;
    Dwells dwells;
  } cases[] = {
      {"after, at, after",
       {slide(adv("after", 5)), slide(adv("at", 20)), slide(adv("after", 3))},
       {},
       {0, 5, 20},
       {5, 15, 3}},
      {"a hidden slide has its own duration but moves no clock",
       {slide(adv("after", 5)), slide(adv("after", 7), {}, true), slide(adv("at", 20)), slide(adv("after", 3))},
       {},
       {0, 5, 5, 20},
       {5, 7, 15, 3}},
      {"at 4 with the clock at 10",
       {slide(adv("after", 10)), slide(adv("at", 4)), slide(adv("after", 1))},
       {},
       {0, 10, 10},
       {10, std::nullopt, 1}},
      {"manual with seconds stays that long", {slide(adv("manual", 6))}, {}, {0}, {6}},
      {"after 0 falls back to the rehearsed time, then the deck's",
       {slide(adv("after", 0), 9), slide(adv("after", 0))},
       8,
       {0, 9},
       {9, 8}},
      {"a slide without timing adds nothing",
       {slide({}), slide(adv("after", 2)), slide({})},
       {},
       {0, 0, 2},
       {std::nullopt, 2, std::nullopt}},
      {"negative and endless seconds are no timing",
       {slide(adv("after", -1), -3), slide(adv("after", INFINITY))},
       {},
       {0, 0},
       {std::nullopt, std::nullopt}},
  };
  for (const auto& c : cases) {
    quor::deck::Manifest m;
    m.slides = c.slides;
    if (c.deck_seconds) {
      m.show.emplace();
      m.show->advance = "click";
      m.show->advance_seconds = c.deck_seconds;
    }
    EXPECT_EQ(running_starts(m), c.starts) << c.what;
    EXPECT_EQ(resolved_dwells(m), c.dwells) << c.what;
  }
}

// A deck of three slides: fade after 5 s, nothing until 20 s on the clock, old-named blinds after 3 s.
constexpr const char* kDeck =
    R"({"title":"T","slides":[)"
    R"({"file":"a.html","title":"A","transition":"Fade ","advance":{"mode":"after","seconds":5}},)"
    R"({"file":"b.html","title":"B","transition":"none","advance":{"mode":"at","seconds":20}},)"
    R"({"file":"c.html","title":"C","transition":"blinds","advance":{"mode":"after","seconds":3}},)"
    R"({"file":"d.html","title":"D"}]})";

// What a viewer finds on one page: the transition style (or "-") and dimension, and the duration (or -1).
struct Seen {
  std::string style;
  std::string dimension;
  double duration;
  bool operator==(const Seen&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Seen& s) {
  return os << "{" << s.style << " " << s.dimension << " " << s.duration << "}";
}

std::vector<Seen> pages_seen(const nlohmann::json& report) {
  std::vector<Seen> out;
  for (const auto& page : report.at("pages")) {
    const nlohmann::json& dict = object_of(report, page.at("object").get<std::string>());
    Seen s{"-", "-", -1};
    if (dict.contains("/Trans")) {
      const nlohmann::json& t = dict.at("/Trans");
      s.style = t.at("/S").get<std::string>();
      if (t.contains("/Dm")) s.dimension = t.at("/Dm").get<std::string>();
      if (s.style != "/Box") {
        EXPECT_EQ(t.at("/Type"), "/Trans");
        EXPECT_DOUBLE_EQ(t.at("/D").get<double>(), 0.4);
      }
    }
    if (dict.contains("/Dur")) s.duration = dict.at("/Dur").get<double>();
    out.push_back(s);
  }
  return out;
}

TEST(AddPresentationFeatures, PagesCarryTheirSlidesTimingsReadBackByQpdf) {
  // Each PDF page starts out with a Box transition and no duration, so an untouched page shows.
  const std::string kOld = "/Trans << /S /Box >>";
  const struct {
    const char* what;
    int pages;
    std::optional<float> auto_advance;
    std::optional<std::vector<std::uint64_t>> deck_indices;
    std::vector<Seen> seen;
  } cases[] = {
      {"one page per slide",
       4,
       {},
       {},
       {{"/Fade", "-", 5}, {"/Box", "-", 15}, {"/Blinds", "/H", 3}, {"/Box", "-", -1}}},
      {"a default for pages without a duration", 4, 8.0f, {}, {{"/Fade", "-", 5}, {"/Box", "-", 15}, {"/Blinds", "/H", 3}, {"/Box", "-", 8}}},
      {"more pages than slides", 5, {}, {}, {{"/Fade", "-", 5}, {"/Box", "-", 15}, {"/Blinds", "/H", 3}, {"/Box", "-", -1}, {"/Box", "-", -1}}},
      {"fewer pages than slides", 2, {}, {}, {{"/Fade", "-", 5}, {"/Box", "-", 15}}},
      {"the second slide left out of the file", 3, {}, std::vector<std::uint64_t>{0, 2, 3},
       {{"/Fade", "-", 5}, {"/Blinds", "/H", 3}, {"/Box", "-", -1}}},
      {"a page range", 1, {}, std::vector<std::uint64_t>{2}, {{"/Blinds", "/H", 3}}},
      {"an index past the deck leaves its page alone", 2, {}, std::vector<std::uint64_t>{9, 0},
       {{"/Box", "-", -1}, {"/Fade", "-", 5}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    quor::app::Managed<quor::app::AppState> state;
    open_deck(state, kDeck);
    auto out = add_presentation_features(state, empty_pdf(c.pages, kOld, "/PageMode /UseOutlines"), c.auto_advance,
                                         c.deck_indices);
    ASSERT_TRUE(out.ok()) << out.error();
    TempDir dir;
    const fs::path file = dir.path / "out.pdf";
    testing::put(file, *out);
    const testing::Ran check = testing::run("qpdf --check '" + file.string() + "' 2>&1");
    EXPECT_EQ(check.status, 0) << check.out;
    const nlohmann::json report = qpdf_json(file);
    const nlohmann::json& trailer = report.at("qpdf").at(1).at("trailer").at("value");
    EXPECT_EQ(object_of(report, trailer.at("/Root").get<std::string>()).at("/PageMode"), "/FullScreen");
    EXPECT_EQ(pages_seen(report), c.seen);
  }
}

TEST(AddPresentationFeatures, Refusals) {
  quor::app::Managed<quor::app::AppState> closed;
  EXPECT_EQ(add_presentation_features(closed, empty_pdf(1), {}, {}).error(), "No presentation loaded");

  quor::app::Managed<quor::app::AppState> state;
  open_deck(state, kDeck);
  auto junk = add_presentation_features(state, "this is no PDF", {}, {});
  ASSERT_FALSE(junk.ok());
  EXPECT_EQ(junk.error().rfind("Not a readable PDF: ", 0), 0u) << junk.error();
}

}  // namespace
}  // namespace quor::exporter::pdf_features

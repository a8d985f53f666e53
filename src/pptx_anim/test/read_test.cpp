// Reading PowerPoint timing trees: entrances played on the main sequence's clock, and counts of the rest.
#include <gtest/gtest.h>

#include "quor/pptx_anim/read.h"

namespace {

using namespace quor::pptx_anim;

// The defaults describe a fade on shape 4, started by a click and lasting 500 ms. Effects that
// leave spid alone share that shape, so at most one of them can be played.
struct Fx {
  std::uint32_t preset = 10;
  std::string klass = "entr";
  std::uint32_t subtype = 0;
  std::string node = "clickEffect";
  std::string spid = "4";
  std::string dur = "500";
  std::string delay = "0";
  bool text = false;
  std::string set_dur = "1";  // the visibility switch that comes first
};

// Runs on from test to test; the reader does not look at ids, so the values affect no result.
int next_id = 10;

// The outer cTn carries the preset, node type and delay, the two inner ones the durations: set_dur
// on the visibility switch and dur on the fade. An empty string leaves the attribute out
// altogether, which is not the same input as "indefinite".
std::string effect(const Fx& f) {
  const std::string id = std::to_string(next_id++);
  std::string target = "<p:spTgt spid=\"" + f.spid + "\"" +
                       (f.text ? "><p:txEl><p:pRg st=\"0\" end=\"0\"/></p:txEl></p:spTgt>" : "/>");
  return "<p:par><p:cTn id=\"" + id + "\" presetID=\"" + std::to_string(f.preset) + "\" presetClass=\"" + f.klass +
         "\" presetSubtype=\"" + std::to_string(f.subtype) + "\" fill=\"hold\" nodeType=\"" + f.node +
         "\"><p:stCondLst><p:cond delay=\"" + f.delay + "\"/></p:stCondLst><p:childTnLst>"
         "<p:set><p:cBhvr><p:cTn id=\"" + id + "1\"" + (f.set_dur.empty() ? "" : " dur=\"" + f.set_dur + "\"") + " fill=\"hold\"><p:stCondLst><p:cond delay=\"0\"/></p:stCondLst>"
         "</p:cTn><p:tgtEl>" + target + "</p:tgtEl><p:attrNameLst><p:attrName>style.visibility</p:attrName></p:attrNameLst>"
         "</p:cBhvr><p:to><p:strVal val=\"visible\"/></p:to></p:set>"
         "<p:animEffect transition=\"in\" filter=\"fade\"><p:cBhvr><p:cTn id=\"" + id + "2\"" +
         (f.dur.empty() ? "" : " dur=\"" + f.dur + "\"") + "/><p:tgtEl>" + target +
         "</p:tgtEl></p:cBhvr></p:animEffect></p:childTnLst></p:cTn></p:par>";
}

// A click group holding effects, as PowerPoint nests them.
std::string group(const std::vector<Fx>& effects) {
  // Neither wrapping cTn has a presetClass, so they open no effect, and their delays are passed
  // over because no effect is open yet.
  std::string s = "<p:par><p:cTn id=\"3\" fill=\"hold\"><p:stCondLst><p:cond delay=\"indefinite\"/></p:stCondLst><p:childTnLst>"
                  "<p:par><p:cTn id=\"4\" fill=\"hold\"><p:stCondLst><p:cond delay=\"0\"/></p:stCondLst><p:childTnLst>";
  for (const Fx& f : effects) s += effect(f);
  return s + "</p:childTnLst></p:cTn></p:par></p:childTnLst></p:cTn></p:par>";
}

// Sequences can be put on either side of the main one, to show that effects there are counted
// without moving its clock.
std::string slide(const std::string& main_groups, const std::string& extra_seqs = "", const std::string& seqs_before = "") {
  return "<?xml version=\"1.0\"?><p:sld xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\">"
         "<p:cSld><p:spTree/></p:cSld><p:timing><p:tnLst><p:par><p:cTn id=\"1\" dur=\"indefinite\" restart=\"never\" "
         "nodeType=\"tmRoot\"><p:childTnLst>" + seqs_before + "<p:seq concurrent=\"1\" nextAc=\"seek\"><p:cTn id=\"2\" dur=\"indefinite\" "
         "nodeType=\"mainSeq\"><p:childTnLst>" +
         main_groups +
         "</p:childTnLst></p:cTn><p:prevCondLst><p:cond evt=\"onPrev\" delay=\"0\"><p:tgtEl><p:sldTgt/></p:tgtEl></p:cond>"
         "</p:prevCondLst></p:seq>" +
         extra_seqs + "</p:childTnLst></p:cTn></p:par></p:tnLst></p:timing></p:sld>";
}

// Arguments follow the field order of NotPlayed, which the aggregate initialisation relies on.
NotPlayed counts(std::uint64_t exits, std::uint64_t emphasis, std::uint64_t paths, std::uint64_t other, std::uint64_t restarted) {
  return NotPlayed{exits, emphasis, paths, other, restarted};
}

TEST(Anim, NoTimingTree) {
  const auto a = read("<p:sld><p:cSld/></p:sld>");
  EXPECT_TRUE(a.entrances.empty());
  EXPECT_EQ(a.not_played, NotPlayed{});
}

// An after-effect with nothing before it starts at 0. The default click start would have added one
// to `restarted`.
TEST(Anim, OneFade) {
  Fx f;
  f.node = "afterEffect";
  const auto a = read(slide(group({f})));
  EXPECT_EQ(a.entrances, (std::vector<Entrance>{{"4", "fade-in", 0, 500}}));
  EXPECT_EQ(a.not_played, NotPlayed{});
}

// The first fade runs from 0 to 500. The second click starts at 500 and ends at 1500. The
// with-effect shares the base of 500 and adds its delay, giving 750, and its end at 1250 does not
// move the chain. The after-effect therefore starts at 1500.
TEST(Anim, ClickWithAndAfter) {
  Fx first, second, with, after;
  first.spid = "2";
  second.spid = "3";
  second.dur = "1000";
  with.spid = "4";
  with.node = "withEffect";
  with.delay = "250";
  after.spid = "5";
  after.node = "afterEffect";
  after.preset = 2;
  after.subtype = 8;
  const auto a = read(slide(group({first}) + group({second, with, after})));
  EXPECT_EQ(a.entrances, (std::vector<Entrance>{{"2", "fade-in", 0, 500},
                                                {"3", "fade-in", 500, 1000},
                                                {"4", "fade-in", 750, 500},
                                                {"5", "fly-in-left", 1500, 500}}));
  EXPECT_EQ(a.not_played, counts(0, 0, 0, 0, 2));  // the two click effects
}

TEST(Anim, DurationsAndFixedRows) {
  Fx appear, none, huge, indefinite, by_paragraph;
  appear.preset = 1;
  // Replaced by the preset's fixed duration of 0, so the expected entrance lasts no time.
  appear.dur = "2000";
  appear.spid = "2";
  none.dur = "";
  // Left at its default, the 1 ms switch would be the longest duration and the 500 ms fallback
  // would not be reached.
  none.set_dur = "";
  none.spid = "3";
  none.node = "afterEffect";
  // Above the one-hour limit, so it comes back as 3,600,000.
  huge.dur = "5000000";
  huge.spid = "4";
  huge.node = "afterEffect";
  indefinite.dur = "indefinite";
  indefinite.set_dur = "";
  indefinite.spid = "5";
  indefinite.node = "afterEffect";
  by_paragraph.spid = "6";
  by_paragraph.node = "afterEffect";
  // Combined with an after-effect start, so this entrance is counted in `restarted` for its
  // paragraph target alone.
  by_paragraph.text = true;
  const auto a = read(slide(group({appear, none, huge, indefinite, by_paragraph})));
  ASSERT_EQ(a.entrances.size(), 5u);
  EXPECT_EQ(a.entrances[0], (Entrance{"2", "fade-in", 0, 0}));
  EXPECT_EQ(a.entrances[1].duration_ms, 500u);  // no inner duration at all
  EXPECT_EQ(a.entrances[2].duration_ms, 3'600'000u);
  EXPECT_EQ(a.entrances[3].duration_ms, 500u);  // "indefinite" is no duration
  // The longest inner duration counts: the 1 ms visibility switch and the 500 ms fade.
  EXPECT_EQ(a.entrances[4].duration_ms, 500u);
  EXPECT_EQ(a.not_played.restarted, 2u);  // the click and the paragraph run
}

// `other` reaches 3 through a subtype with no row, a second entrance on shape 4 and the unknown
// class "verb". The first of these starts on a click, yet `restarted` stays 0 because it covers
// played entrances alone.
TEST(Anim, WhatIsNotPlayed) {
  Fx bad_subtype, again, exit, emph, path, other_class;
  bad_subtype.preset = 2;
  bad_subtype.subtype = 3;
  bad_subtype.spid = "7";
  again.spid = "4";
  again.node = "afterEffect";
  exit.klass = "exit";
  exit.spid = "4";
  exit.node = "afterEffect";
  emph.klass = "emph";
  emph.node = "withEffect";
  path.klass = "path";
  path.node = "withEffect";
  other_class.klass = "verb";
  other_class.node = "withEffect";
  Fx played;
  played.node = "afterEffect";
  const auto a = read(slide(group({bad_subtype, played, again, exit, emph, path, other_class})));
  EXPECT_EQ(a.entrances.size(), 1u);
  EXPECT_EQ(a.not_played, counts(1, 1, 1, 3, 0));
}

// The trigger is a fade the deck could play, but outside the main sequence it goes to `other`. Its
// 9000 ms would show up in the main effect's start if it reached the clock.
TEST(Anim, InteractiveSequencesMoveNoTime) {
  Fx trigger;
  trigger.spid = "9";
  trigger.dur = "9000";
  const std::string interactive = "<p:seq concurrent=\"1\" nextAc=\"seek\"><p:cTn id=\"90\" restart=\"whenNotActive\" fill=\"hold\" "
                                  "evtFilter=\"cancelBubble\" nodeType=\"interactiveSeq\"><p:childTnLst>" +
                                  group({trigger}) + "</p:childTnLst></p:cTn></p:seq>";
  Fx main;
  main.node = "afterEffect";
  const auto a = read(slide(group({main}), interactive) );
  EXPECT_EQ(a.entrances, (std::vector<Entrance>{{"4", "fade-in", 0, 500}}));
  EXPECT_EQ(a.not_played, counts(0, 0, 0, 1, 0));
  // Before the main sequence it moves no time either.
  Fx main2;
  // A with-effect here also checks that the earlier interactive effect does not count as the first
  // one: the main effect still starts at 0.
  main2.node = "withEffect";
  const auto b = read(slide(group({main2}), "", interactive));
  EXPECT_EQ(b.entrances, (std::vector<Entrance>{{"4", "fade-in", 0, 500}}));
}

TEST(Anim, AtMost2000Effects) {
  std::vector<Fx> many;
  for (int i = 0; i < 2001; ++i) {
    Fx f;
    // Distinct shapes are needed, as repeated entrances on one shape would be counted instead of
    // listed and the limit would not show in the size.
    f.spid = std::to_string(i + 1);
    f.node = "withEffect";
    many.push_back(f);
  }
  const auto a = read(slide(group(many)));
  EXPECT_EQ(a.entrances.size(), 2000u);
  // Shape ids are i + 1, so the last one kept is the 2000th; reading stops at the opening tag of
  // number 2001.
  EXPECT_EQ(a.entrances.back().shape, "2000");
}

TEST(Anim, MalformedKeepsWhatWasRead) {
  Fx f;
  const std::string s = slide(group({f, f}));
  // Cut inside the second effect's tree and close with a wrong tag.
  const std::size_t second = s.find("<p:par><p:cTn id=", s.find("spid=\"4\"") + 1);
  const auto a = read(s.substr(0, second) + "</p:bad>");
  EXPECT_EQ(a.entrances.size(), 1u);
}

TEST(Ms, Table) {
  // The rows cover trimming, a cut fraction, the clamp, and both range errors: "1e400" becomes an
  // hour and "1e-400" becomes 0. "-0" is accepted because it does not compare below zero, while
  // "-1" gives none.
  const std::vector<std::pair<std::optional<std::string>, std::optional<std::uint32_t>>> rows = {
      {std::nullopt, std::nullopt}, {"500", 500},   {" 12 ", 12},          {"1500.7", 1500},
      {"5000000", 3'600'000},       {"inf", 3'600'000}, {"Infinity", 3'600'000}, {"1e400", 3'600'000},
      {"1e3", 1000},                {"+5", 5},       {"-0", 0},             {"1e-400", 0},
      {"-1", std::nullopt},         {"NaN", std::nullopt}, {"indefinite", std::nullopt}, {"", std::nullopt},
      {"0x10", std::nullopt},       {"1 2", std::nullopt}, {"++1", std::nullopt}, {"nan(1)", std::nullopt},
  };
  for (const auto& [in, want] : rows) {
    // Names the failing input, since all rows share one assertion.
    SCOPED_TRACE(in.value_or("(none)"));
    EXPECT_EQ(ms(in ? std::optional<std::string_view>(*in) : std::nullopt), want);
  }
}

TEST(NotPlayedJson, KeysInOrder) {
  std::string out;
  // Five different values, so a count written under the wrong key would change the text.
  counts(1, 2, 3, 4, 5).to_json_text(out);
  EXPECT_EQ(out, R"({"exits":1,"emphasis":2,"paths":3,"other":4,"restarted":5})");
}

}  // namespace

// Original transitions: where they stand, as standalone fragments, their sound links, and their
// replacement in a rebuilt slide.
#include <gtest/gtest.h>

#include "quor/pptx_keep_write/transitions.h"

namespace {

namespace kw = quor::pptx_keep_write;

// The prefixes are bound on the slide's root only, and mc:Ignorable names one of them. A
// transition cut out of the slide loses both unless they are copied along.
const std::string kRoot =
    R"(<p:sld xmlns:a="urn:a" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" )"
    R"(xmlns:p="urn:p" xmlns:mc="urn:mc" xmlns:p14="urn:p14" mc:Ignorable="p14">)";

// For a compatibility block the range covers the whole wrapper, not a transition in it.
TEST(TransitionRange, FindsPlainAndCompatibilityTransitions) {
  const std::string plain = R"(<p:transition spd="slow"><p:fade/></p:transition>)";
  const std::string block =
      R"(<mc:AlternateContent><mc:Choice Requires="p14"><p:transition p14:dur="2"><p14:vortex/></p:transition></mc:Choice>)"
      R"(<mc:Fallback><p:transition><p:fade/></p:transition></mc:Fallback></mc:AlternateContent>)";
  // A block that also holds timing is not a transition, since replacing it would take the timing
  // away. A Choice without any child is refused as well.
  const std::string mixed =
      R"(<mc:AlternateContent><mc:Choice><p:transition/><p:timing/></mc:Choice></mc:AlternateContent>)";
  const std::string empty_choice = R"(<mc:AlternateContent><mc:Choice/></mc:AlternateContent>)";
  struct Row {
    std::string body;
    std::optional<std::string> want;
  } rows[] = {
      {plain, plain}, {block, block}, {mixed, std::nullopt}, {empty_choice, std::nullopt}, {"", std::nullopt}};
  for (const Row& r : rows) {
    const std::string slide = kRoot + "<p:cSld/>" + r.body + "</p:sld>";
    const auto span = kw::transition_range(slide);
    // Stops on a mismatch, so that want is not read below when it is empty.
    ASSERT_EQ(span.has_value(), r.want.has_value()) << r.body;
    if (span) {
      EXPECT_EQ(slide.substr(span->start, span->end - span->start), *r.want);
    }
  }
}

TEST(SourceTransition, CarriesTheRootsNamespacesAndNormalisesValues) {
  // The transition binds p itself, and that binding must win over the root's. The root's other
  // attributes follow its own ones in the root's order, and the value in single quotes comes out
  // in double quotes with the apostrophe escaped.
  const std::string slide = kRoot + R"(<p:cSld/><p:transition xmlns:p="urn:own" a='it&#39;s'><p:fade/></p:transition></p:sld>)";
  EXPECT_EQ(kw::source_transition(slide),
            R"(<p:transition xmlns:p="urn:own" a="it&apos;s" xmlns:a="urn:a" )"
            R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" xmlns:mc="urn:mc" )"
            R"(xmlns:p14="urn:p14" mc:Ignorable="p14"><p:fade/></p:transition>)");
  EXPECT_EQ(kw::source_transition(kRoot + "<p:cSld/></p:sld>"), std::nullopt);
}

TEST(TransitionLinks, CollectsAndRenamesRelationshipIds) {
  const std::string t = kw::source_transition(kRoot + R"(<p:transition><p:sndAc><p:stSnd><p:snd r:embed="rId3" name="a"/></p:stSnd></p:sndAc></p:transition></p:sld>)").value();
  auto plain = kw::transition_links(t);
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->ids, std::vector<std::string>{"rId3"});
  // A map, once given, has to hold every id found. An empty map is therefore not the same as none:
  // without a map the ids are just collected, with an empty one rId3 has no entry and the call
  // fails.
  const std::map<std::string, std::string, std::less<>> good{{"rId3", "rIdKept2"}}, bad{{"rId4", "x"}}, empty;
  auto renamed = kw::transition_links(t, &good);
  ASSERT_TRUE(renamed);
  EXPECT_NE(renamed->xml.find(R"(r:embed="rIdKept2")"), std::string::npos);
  EXPECT_FALSE(kw::transition_links(t, &bad));
  EXPECT_FALSE(kw::transition_links(t, &empty));
  // A prefix bound nowhere, on an element or an attribute.
  EXPECT_FALSE(kw::transition_links(R"(<q:transition/>)"));
  EXPECT_FALSE(kw::transition_links(R"(<transition q:x="1"/>)"));
  // The relationships namespace under another prefix still counts.
  auto other = kw::transition_links(
      R"(<t xmlns:rel="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><s rel:id="rId7"/></t>)");
  ASSERT_TRUE(other);
  EXPECT_EQ(other->ids, std::vector<std::string>{"rId7"});
}

// An existing transition is removed first. The new one goes ahead of the timing, else ahead of the
// extension list, else directly before the slide's end tag.
TEST(ReplaceTransition, GoesBeforeTimingOrExtensionList) {
  const std::string t = "<p:transition><p:cut/></p:transition>";
  struct Row {
    std::string tail, want;
  } rows[] = {
      {"<p:transition/><p:timing/></p:sld>", t + "<p:timing/></p:sld>"},
      {"<p:extLst/></p:sld>", t + "<p:extLst/></p:sld>"},
      {"</p:sld>", t + "</p:sld>"},
  };
  for (const Row& r : rows) EXPECT_EQ(kw::replace_transition(kRoot + "<p:cSld/>" + r.tail, t), kRoot + "<p:cSld/>" + r.want);
}

}  // namespace

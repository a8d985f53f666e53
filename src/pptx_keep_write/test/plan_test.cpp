// Slide plans and the rewritten presentation part.
#include <gtest/gtest.h>

#include "keep_fixture.h"

namespace {

namespace kw = quor::pptx_keep_write;

// The index comes from the unedited deck each time, so a caller varies just the slides, the
// original parts or the deck-wide fields. The default "null" is the fields text with which an
// untouched deck comes out whole.
std::vector<kw::Plan> plans(std::vector<kw::DeckSlide> slides, quor::pptx_keep::PartMap orig = keepfix::original(),
                            std::string fields = "null") {
  return kw::make_plans(slides, keepfix::index_of(keepfix::deck()), kw::Pkg::from_parts(std::move(orig)), fields);
}

// Each row changes one input against the same index and the same original package. A plan's state
// is read from two members: whole is looked at first, then kept, so "spliced" means that an
// original slide was matched but its part cannot go back as it was.
TEST(Plans, DecideWholeSplicedOrNew) {
  auto d = keepfix::deck();
  // The words in want stand in slide order. In the duplicate row the slides {d[0], d[0]} give
  // "whole" then "new": an original slide is claimed by the first slide that names its file, and
  // the second gets no original.
  struct Row {
    const char* what;
    std::vector<kw::DeckSlide> slides;
    std::string fields;
    std::vector<std::string> want;  // "whole", "spliced", "new"
  } rows[] = {
      {"untouched", d, "null", {"whole", "whole", "whole"}},
      {"fields changed deck-wide", d, "{\"footer\":\"x\"}", {"spliced", "spliced", "spliced"}},
      {"a duplicate of a slide", {d[0], d[0]}, "null", {"whole", "new"}},
      {"a slide with a file the index does not know", {{"other.html", d[0].html, "P", "S"}}, "null", {"new"}},
      {"properties changed", {{d[0].file, d[0].html, "P2", "S"}}, "null", {"spliced"}},
  };
  for (const Row& r : rows) {
    const auto got = kw::make_plans(r.slides, keepfix::index_of(d), kw::Pkg::from_parts(keepfix::original()), r.fields);
    // Stops the test on a wrong count, because the loop below indexes want by the position in got.
    ASSERT_EQ(got.size(), r.want.size()) << r.what;
    for (std::size_t i = 0; i < got.size(); ++i)
      EXPECT_EQ(got[i].whole ? "whole" : got[i].kept ? "spliced" : "new", r.want[i]) << r.what << " slide " << i;
  }
  // An external sound on the original's transition keeps the slide from being whole.
  auto orig = keepfix::original();
  // Slide 3 keeps its text and gains only a transition whose sound points to rId7, so nothing in
  // the deck itself differs from the index.
  orig["ppt/slides/slide3.xml"] = keepfix::sld(keepfix::sp(2, "End", "The end"),
      "<p:transition><p:sndAc><p:stSnd><p:snd r:embed=\"rId7\" name=\"s\"/></p:stSnd></p:sndAc></p:transition>");
  // The relationships part is replaced together with the slide, since rId7 has to resolve there to
  // an external target.
  orig["ppt/slides/_rels/slide3.xml.rels"] =
      pkgfix::rels(pkgfix::rel("rId1", "slideLayout", "../slideLayouts/slideLayout1.xml") +
                   pkgfix::rel("rId7", "audio", "http://example.invalid/s.wav", true));
  // Element 2 is slide 3, the one slide whose part was replaced. The first table row shows it
  // whole when this sound is absent.
  EXPECT_FALSE(plans(d, orig)[2].whole);
}

// The number after "#" in an unchanged entry counts the occurrences of a key from 0. Slide 1 holds
// key 1/2 twice and key 3/2 once. The second heading would be "#1" and the paragraph's key names
// slide 3, so a single entry is left.
TEST(Plans, CountOnlyFirstOccurrencesOfTheSlidesOwnKeys) {
  auto d = keepfix::deck();
  // The title twice (a copy), and slide 3's box pasted here.
  d[0].html = keepfix::html(1, "<h1 data-pptx=\"" + keepfix::key(1, "2") + "\">Hello</h1><h1 data-pptx=\"" +
                                   keepfix::key(1, "2") + "\">Hello</h1><p data-pptx=\"" + keepfix::key(3, "2") +
                                   "\">The end</p>");
  const auto p = plans({d[0]});
  // Comparing the whole set also fails the test if the copy or the pasted box slips in.
  EXPECT_EQ(p[0].unchanged, std::set<std::string>{keepfix::key(1, "2") + "#0"});
}

// Results are compared as whole strings, so the rows also check that the bytes outside the
// replaced lists stay untouched.
TEST(PresentationXml, ListsTheSlidesAnewAndTakesTheExportsSections) {
  const std::string ns = pkgfix::kPNs;
  const std::string sections =
      "<p:ext uri=\"{521415D9-36F7-43E2-AB2F-B90AF26B5E84}\"><p14:sectionLst><p14:section name=\"A\"/></p14:sectionLst></p:ext>";
  // It has the same uri as the export's entry but an empty list, so the output tells which of the
  // two was kept.
  const std::string own_sections =
      "<p:ext uri=\"{521415D9-36F7-43E2-AB2F-B90AF26B5E84}\"><p14:sectionLst/></p:ext>";
  // An entry under another uri, which has to survive while the sections are exchanged.
  const std::string guides = "<p:ext uri=\"{EFAFB233-063F-42B5-8137-9DF3F51BA10A}\"><p15:sldGuideLst/></p:ext>";
  // Slide ids are given out anew from 256 in the order of the relationship ids: "a" gets 256 and
  // "b" gets 257. The 300 in the first row's original is not carried over.
  const std::string list2 = "<p:sldIdLst><p:sldId id=\"256\" r:id=\"a\"/><p:sldId id=\"257\" r:id=\"b\"/></p:sldIdLst>";
  const std::string masters = "<p:sldMasterIdLst><p:sldMasterId r:id=\"m\"/></p:sldMasterIdLst>";
  const std::string exported = "<p:presentation><p:extLst>" + sections + "</p:extLst></p:presentation>";
  // An empty exported text brings no sections, and empty notes add no notes master list. When
  // notes are given, their list goes directly after the slide masters, ahead of the handout
  // masters, while the slide list follows the handout masters.
  struct Row {
    const char* what;
    std::string original, exported;
    std::vector<std::string> ids;
    std::optional<std::string> notes;
    std::string want;
  } rows[] = {
      {"list replaced, bytes around kept", "<p:presentation>" + masters + "<p:sldIdLst><p:sldId id=\"300\" r:id=\"x\"/></p:sldIdLst><p:sldSz cx=\"1\"/></p:presentation>",
       "", {"a", "b"}, std::nullopt, "<p:presentation>" + masters + list2 + "<p:sldSz cx=\"1\"/></p:presentation>"},
      {"no slides", "<p:presentation>" + masters + "<p:sldIdLst/></p:presentation>", "", {}, std::nullopt,
       "<p:presentation>" + masters + "<p:sldIdLst></p:sldIdLst></p:presentation>"},
      {"list after the last master list, notes master added",
       "<p:presentation>" + masters + "<p:handoutMasterIdLst/><p:sldSz/></p:presentation>", "", {"a", "b"}, "n",
       "<p:presentation>" + masters + "<p:notesMasterIdLst><p:notesMasterId r:id=\"n\"/></p:notesMasterIdLst><p:handoutMasterIdLst/>" + list2 + "<p:sldSz/></p:presentation>"},
      {"custom shows go, sections come from the export, guides stay",
       "<p:presentation>" + list2 + "<p:custShowLst><p:custShow/></p:custShowLst><p:extLst>" + own_sections + guides + "</p:extLst></p:presentation>",
       exported, {"a", "b"}, std::nullopt,
       "<p:presentation>" + list2 + "<p:extLst>" + guides + sections + "</p:extLst></p:presentation>"},
      {"an extension list with attributes gets a second one",
       "<p:presentation>" + list2 + "<p:extLst a=\"1\">" + guides + "</p:extLst></p:presentation>", exported, {"a", "b"}, std::nullopt,
       "<p:presentation>" + list2 + "<p:extLst a=\"1\">" + guides + "</p:extLst><p:extLst>" + sections + "</p:extLst></p:presentation>"},
  };
  for (const Row& r : rows) EXPECT_EQ(kw::presentation_xml(r.original, r.exported, r.ids, r.notes), r.want) << r.what;
}

}  // namespace

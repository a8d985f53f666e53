// Splicing one slide: what goes back, what stays as exported, where the original's timing lands, and the
// slides that cannot be spliced at all.
#include <gtest/gtest.h>

#include "keep_fixture.h"
#include "quor/pptx_keep_write/refs.h"
#include "quor/pptx_keep_write/scan.h"

namespace {

namespace kw = quor::pptx_keep_write;

// The animation targets spid 3, the picture's id in the original. It can be kept only while the
// spliced slide still has that picture to point to.
constexpr std::string_view kTiming =
    "<p:timing><p:tnLst><p:par><p:cTn id=\"1\"><p:childTnLst><p:par><p:cTn id=\"2\"><p:stCondLst><p:cond delay=\"0\"/>"
    "</p:stCondLst><p:childTnLst><p:set><p:cBhvr><p:cTn id=\"3\"/><p:tgtEl><p:spTgt spid=\"3\"/></p:tgtEl></p:cBhvr>"
    "</p:set></p:childTnLst></p:cTn></p:par></p:childTnLst></p:cTn></p:par></p:tnLst></p:timing>";
// The block holds two p:transition elements inside a wrapper, so a place found right after one of
// them would lie within the block.
constexpr std::string_view kBlock =
    "<mc:AlternateContent xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\"><mc:Choice "
    "Requires=\"p14\"><p:transition/></mc:Choice><mc:Fallback><p:transition/></mc:Fallback></mc:AlternateContent>";

// The entries of unchanged are shape keys with their occurrence, such as the one for shape 3
// followed by "#0".
struct Case {
  std::string original;  // slide 1 of the original
  std::string exported;  // the exported slide text
  std::set<std::string> unchanged;
  bool animations_changed = false;
};

struct Result {
  kw::Spliced spliced;
  std::vector<kw::Rel> rels;
  std::vector<std::string> reasons;
};

// The plan is filled in by hand instead of through make_plans, so a case can combine any set of
// unchanged shapes with any exported text.
Result splice(const Case& c) {
  auto parts = keepfix::original();
  parts["ppt/slides/slide1.xml"] = c.original;
  const kw::Pkg orig = kw::Pkg::from_parts(parts);
  const auto index = keepfix::index_of(keepfix::deck());
  kw::Plan plan;
  // kept has to be set, as a plan without it stands for a new slide. Position 0 in the index and
  // number 1 both mean the first slide.
  plan.kept = 0;
  plan.number = 1;
  plan.unchanged = c.unchanged;
  plan.animations_changed = c.animations_changed;
  kw::Out out;
  Result r;
  // Each link is answered with a copy, so link handling does not influence what these tests see.
  const kw::LinkRule rule = [](const kw::Rel&, const std::string&) { return kw::Link::copy(); };
  // A target counts as carried if the original package has a part of that name.
  const std::function<bool(const kw::Rel&, const std::string&)> carried = [&](const kw::Rel&, const std::string& t) {
    return orig.has(t);
  };
  r.spliced = kw::splice({out, orig, index, plan, c.exported, "ppt/slides/slide1.xml", r.rels, rule, carried, r.reasons});
  return r;
}

const std::string kTitle = keepfix::sp(2, "Title 1", "Hello");
const std::string kPicture = keepfix::pic(3, "Picture 2", "rId2");
// Both shapes of slide 1 as unchanged, each in its first occurrence.
std::set<std::string> both() { return {keepfix::key(1, "2") + "#0", keepfix::key(1, "3") + "#0"}; }

TEST(Splice, PutsUnchangedShapesBackAndKeepsTheirTiming) {
  // Exported shapes have ids of their own, 7 to 9 here, and the mark in the name tells which
  // original shape they came from.
  const std::string exported_box = keepfix::sp(7, "Text 0" + keepfix::mark(1, "2"), "Changed");
  const std::string exported_pic = keepfix::pic(8, "Image 1" + keepfix::mark(1, "3"), "rId2");
  // This copy carries occurrence 1, so an unchanged entry ending in "#0" does not cover it.
  const std::string copy_of_pic = keepfix::pic(9, "Image 2" + keepfix::mark(1, "3", 1), "rId2");
  // shapes is the number of originals put back, and dropped tells whether something of the
  // original, here its timing, was lost. In the first row the edited box returns from id 7 to its
  // original 2 and the picture has its 3 again, which keeps spid 3 valid. In the second row 2 and
  // 3 are taken, so the copy gets 4. The last row counts 2 although a third, skipped shape is
  // carried along.
  struct Row {
    const char* what;
    Case c;
    std::uint64_t shapes;
    bool dropped;
    std::vector<std::string> present, absent;
  } rows[] = {
      {"edited box, unchanged picture with its animation",
       {keepfix::sld(kTitle + kPicture, std::string(kTiming)), keepfix::sld(exported_box + exported_pic),
        {keepfix::key(1, "3") + "#0"}},
       1, false,
       {R"(<p:cNvPr id="3" name="Picture 2"/>)", R"(<p:cNvPr id="2" name="Text 0"/>)", "Changed", R"(spid="3")"},
       {"Image 1"}},
      {"a copy of the picture stays as exported with a fresh id",
       {keepfix::sld(kTitle + kPicture), keepfix::sld(exported_box + exported_pic + copy_of_pic),
        {keepfix::key(1, "3") + "#0"}},
       1, false,
       {R"(<p:cNvPr id="3" name="Picture 2"/>)", R"(<p:cNvPr id="4" name="Image 2"/>)"},
       {"\xEE\x80\x86"}},
      {"the animated picture deleted: its id is gone, and the timing with it",
       {keepfix::sld(kTitle + kPicture, std::string(kTiming)), keepfix::sld(exported_box), {}},
       0, true, {"Changed"}, {"p:timing", "Picture 2"}},
      {"the deck changed the animations",
       {keepfix::sld(kTitle + kPicture, std::string(kTiming)), keepfix::sld(exported_box + exported_pic),
        {keepfix::key(1, "3") + "#0"}, true},
       1, true, {"Picture 2"}, {"p:timing"}},
      {"a shape the import skipped is carried to the back",
       {keepfix::sld(kTitle + kPicture + keepfix::sp(5, "Skipped", "x")), keepfix::sld(exported_box + exported_pic), both()},
       2, false, {"<p:grpSpPr/><p:sp><p:nvSpPr><p:cNvPr id=\"5\" name=\"Skipped\"/>"}, {}},
  };
  for (const Row& r : rows) {
    const Result out = splice(r.c);
    EXPECT_EQ(out.spliced.shapes, r.shapes) << r.what;
    EXPECT_EQ(out.spliced.dropped.has_value(), r.dropped) << r.what;
    // The full slide is printed on a failure, because a missing fragment alone does not show what
    // was written in its place.
    for (const std::string& s : r.present) EXPECT_NE(out.spliced.xml.find(s), std::string::npos) << r.what << ": " << s << "\n" << out.spliced.xml;
    for (const std::string& s : r.absent) EXPECT_EQ(out.spliced.xml.find(s), std::string::npos) << r.what << ": " << s;
  }
}

// The slide's children have a fixed order: transition, timing, extension list. The timing must
// come after the closing tag of the compatibility block, not after a transition inside it.
TEST(Splice, PutsTheKeptTimingAfterTheWholeTransitionBlock) {
  const std::string after = std::string(kBlock) + "<p:extLst><p:ext uri=\"x\"/></p:extLst>";
  const Case c{keepfix::sld(kTitle + kPicture, std::string(kTiming)),
               keepfix::sld(keepfix::sp(7, "Text 0" + keepfix::mark(1, "2"), "Changed") +
                                keepfix::pic(8, "Image 1" + keepfix::mark(1, "3"), "rId2"),
                            after),
               {keepfix::key(1, "3") + "#0"}};
  const std::string xml = splice(c).spliced.xml;
  // The three pieces are searched as one string, so anything between them fails the test too.
  EXPECT_NE(xml.find(std::string(kBlock) + std::string(kTiming) + "<p:extLst>"), std::string::npos) << xml;
}

TEST(Splice, TakesTheExportAsItIsWhenItCannotBeSpliced) {
  // The p:spTree has no end tag, so its children cannot be told apart and there is no place to put
  // shapes back.
  const std::string tree_without_end =
      std::string("<p:sld ") + pkgfix::kPNs + "><p:cSld><p:spTree><p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"A" +
      keepfix::mark(1, "2") + "\"/></p:nvSpPr></p:sp></p:cSld></p:sld>";
  // The first shape has no mark and needs a fresh id, which the original below makes impossible to
  // give.
  const std::string huge = keepfix::sld(keepfix::sp(7, "New", "n") +
                                        keepfix::sp(8, "Text 0" + keepfix::mark(1, "2"), "Changed"));
  // The original carries a shape whose id is the last 64-bit number: new ids would have to wrap.
  const std::string last_id_original =
      keepfix::sld(kTitle + "<p:sp><p:nvSpPr><p:cNvPr id=\"18446744073709551615\" name=\"Far\"/></p:nvSpPr></p:sp>",
                   std::string(kTiming));
  struct Row {
    const char* what;
    Case c;
  } rows[] = {
      {"an exported tree without an end tag", {keepfix::sld(kTitle + kPicture, std::string(kTiming)), tree_without_end, both()}},
      {"ids past the last 64-bit number", {last_id_original, huge, {}}},
  };
  for (const Row& r : rows) {
    const Result out = splice(r.c);
    // Even when nothing is spliced, the marks must not reach the finished slide.
    EXPECT_EQ(out.spliced.xml, kw::strip_marks(r.c.exported)) << r.what;
    EXPECT_EQ(out.spliced.shapes, 0u) << r.what;
    EXPECT_TRUE(out.spliced.dropped) << r.what;
    // A refused splice must leave no relationships behind, since nothing in the slide would refer
    // to them.
    EXPECT_TRUE(out.rels.empty()) << r.what;
  }
}

}  // namespace

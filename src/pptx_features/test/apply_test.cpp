// The transitions-and-fields pass over whole packages: what lands in each slide part, where, and what is
// left alone.
#include <gtest/gtest.h>

#include "../../pptx_keep/test/package_fixture.h"
#include "quor/pptx_features/transitions.h"

namespace {

using quor::pptx_features::apply;
using quor::pptx_features::apply_fields;
using quor::pptx_features::transition_xml;

// Checks the pass from single strings up to whole packages built in memory. The helper here lays
// the given slides over the fixture's base package, zips it, runs apply and hands back one part of
// the result for comparison. It returns early after a failed apply, since EXPECT_TRUE does not
// stop and the result would be dereferenced next. The tests on compression build their own
// archives instead, because they compare packed bytes before and after, which depend on the level
// the input was written with.
std::string run_on(const std::map<std::string, std::string>& slides, const std::vector<std::optional<std::string>>& t,
                   const std::vector<std::optional<std::uint32_t>>& ms, const std::string& part) {
  auto parts = pkgfix::base();
  for (const auto& [name, text] : slides) parts[name] = text;
  auto out = apply(pkgfix::zip_of(parts), t, ms);
  EXPECT_TRUE(out) << out.error();
  if (!out) return {};
  auto back = quor::pptx_keep::read_parts(*out);
  EXPECT_TRUE(back);
  return (*back)[part];
}

// Rows pair a name and an advance time with the exact element, so attribute order counts too:
// orient comes before dir.
TEST(TransitionXml, MapsNamesAndTimings) {
  struct Row {
    std::optional<std::string_view> name;
    std::optional<std::uint32_t> ms;
    std::string_view want;
  };
  // An empty time means no timing attributes, whereas 0 in the "dissolve" row must still appear.
  // "zoom" goes through the older names to "zoom-in", and "none" and "wheel" have no form, so they
  // yield an element only when a time is given.
  const Row rows[] = {
      {"fade", 5000, R"(<p:transition spd="med" advClick="1" advTm="5000"><p:fade/></p:transition>)"},
      {" Split-H ", {}, R"(<p:transition spd="med"><p:split orient="horz" dir="out"/></p:transition>)"},
      {"zoom", {}, R"(<p:transition spd="med"><p:zoom dir="in"/></p:transition>)"},
      {"wipe-left", {}, R"(<p:transition spd="med"><p:wipe dir="r"/></p:transition>)"},
      {"dissolve", 0, R"(<p:transition spd="med" advClick="1" advTm="0"><p:fade/></p:transition>)"},
      {"none", 3000, R"(<p:transition spd="med" advClick="1" advTm="3000"/>)"},
      {"none", {}, ""},
      {"wheel", {}, ""},
      {{}, {}, ""},
  };
  // A missing name is printed as "(null)", since streaming the value of an empty optional would
  // not be valid.
  for (const Row& r : rows) EXPECT_EQ(transition_xml(r.name, r.ms), r.want) << r.name.value_or("(null)");
}

TEST(Apply, PlacesTheTransitionAheadOfTimingAndExtensionListOnly) {
  const std::string head = std::string("<p:sld ") + pkgfix::kPNs + "><p:cSld/>";
  const std::string fade = R"(<p:transition spd="med"><p:fade/></p:transition>)";
  // Each body is compared whole, which shows both where the element lands and that nothing around
  // it moved. The last row has no p:sld at all, so there is no place to insert and the text must
  // come back unchanged.
  struct Row {
    std::string body, want;
  } rows[] = {
      {head + "<p:timing/></p:sld>", head + fade + "<p:timing/></p:sld>"},
      {head + "</p:sld>", head + fade + "</p:sld>"},
      // A slide-level extension list must stay last.
      {head + "<p:extLst><p:ext uri=\"x\"/></p:extLst></p:sld>", head + fade + "<p:extLst><p:ext uri=\"x\"/></p:extLst></p:sld>"},
      // Whatever transition is there already wins, also one inside a compatibility block.
      {head + "<mc:AlternateContent><mc:Choice><p:transition/></mc:Choice></mc:AlternateContent></p:sld>",
       head + "<mc:AlternateContent><mc:Choice><p:transition/></mc:Choice></mc:AlternateContent></p:sld>"},
      {"not a slide", "not a slide"},
  };
  for (const Row& r : rows)
    EXPECT_EQ(run_on({{"ppt/slides/slide1.xml", r.body}}, {"fade"}, {}, "ppt/slides/slide1.xml"), r.want) << r.body;
}

// Covers four slide numbers against a transition list of two: slide 1 has an empty item, slide 2
// gets "push-top", slide 3 lies past the end of the list, and slide 0 has no item at all.
TEST(Apply, IndexesListsBySlidePartNumberAndLeavesOtherPartsAlone) {
  const std::string plain = pkgfix::slide("");
  auto parts = pkgfix::base();
  parts["ppt/slides/slide2.xml"] = plain;
  parts["ppt/slides/slide3.xml"] = plain;
  parts["ppt/slides/slide0.xml"] = plain;
  // The lists differ in length on purpose: three advance times against two transitions, each
  // checked against its own size.
  auto out = apply(pkgfix::zip_of(parts), {std::nullopt, "push-top"}, {std::nullopt, std::nullopt, std::nullopt});
  ASSERT_TRUE(out) << out.error();
  auto back = quor::pptx_keep::read_parts(*out);
  ASSERT_TRUE(back);
  EXPECT_EQ((*back)["ppt/slides/slide1.xml"], plain);
  // "push-top" is written with the direction "d", as the table has it.
  EXPECT_NE((*back)["ppt/slides/slide2.xml"].find(R"(<p:push dir="d"/>)"), std::string::npos);
  EXPECT_EQ((*back)["ppt/slides/slide3.xml"], plain);
  EXPECT_EQ((*back)["ppt/slides/slide0.xml"], plain);
  // Everything outside the slide parts has to come back byte for byte.
  for (const auto& [name, bytes] : parts)
    if (!name.starts_with("ppt/slides/slide")) {
      EXPECT_EQ((*back)[name], bytes) << name;
    }
}

TEST(ApplyFields, TurnsFirstRunsIntoFields) {
  // Builds an input shape with a second run, "9", after the one under test; it must survive as
  // plain text, which shows that a single run per box is converted.
  auto box = [](std::string_view name, std::string_view text) {
    return "<p:sp><p:nvSpPr><p:cNvPr id=\"5\" name=\"" + std::string(name) +
           "\"/></p:nvSpPr><p:txBody><a:p><a:r><a:rPr lang=\"en\"/><a:t>" + std::string(text) +
           "</a:t></a:r><a:r><a:t>9</a:t></a:r></a:p></p:txBody></p:sp>";
  };
  const std::string rp = "<a:rPr lang=\"en\"/>";
  const std::string tail = "<a:r><a:t>9</a:t></a:r></a:p></p:txBody></p:sp>";
  // Builds the expected shape: the new name, the given first run and the untouched second run.
  auto renamed = [&](std::string_view name, const std::string& run) {
    return "<p:sp><p:nvSpPr><p:cNvPr id=\"5\" name=\"" + std::string(name) + "\"/></p:nvSpPr><p:txBody><a:p>" + run +
           tail;
  };
  // Written out here instead of read from the pass, so that a changed id fails the test; exports
  // of an unchanged deck would otherwise differ.
  const std::string id1 = "{4D9A4C1E-6B0D-4E8A-9F1A-1A5C0B2E3D01}", id2 = "{4D9A4C1E-6B0D-4E8A-9F1A-1A5C0B2E3D02}";
  // "Page 7" and the empty date are renamed without gaining a field. "Quorvine title" shares the
  // prefix that lets text past the early exit but is in no table row, so it keeps its name.
  struct Row {
    std::string in, want;
  } rows[] = {
      {box("Quorvine slide number", "7"),
       renamed("Slide Number", "<a:fld id=\"" + id1 + "\" type=\"slidenum\">" + rp + "<a:t>7</a:t></a:fld>")},
      {box("Quorvine slide number", "7 / 12"),
       renamed("Slide Number", "<a:fld id=\"" + id1 + "\" type=\"slidenum\">" + rp + "<a:t>7</a:t></a:fld><a:r>" + rp +
                                   "<a:t xml:space=\"preserve\"> / 12</a:t></a:r>")},
      {box("Quorvine slide number", "Page 7"), renamed("Slide Number", "<a:r>" + rp + "<a:t>Page 7</a:t></a:r>")},
      {box("Quorvine date", "1 May"), renamed("Date", "<a:r>" + rp + "<a:t>1 May</a:t></a:r>")},
      {box("Quorvine date today", "2 May"),
       renamed("Date", "<a:fld id=\"" + id2 + "\" type=\"datetime1\">" + rp + "<a:t>2 May</a:t></a:fld>")},
      {box("Quorvine date today", ""), renamed("Date", "<a:r>" + rp + "<a:t></a:t></a:r>")},
      // Two boxes of one kind are both renamed.
      {box("Quorvine date", "a") + box("Quorvine date", "b"),
       renamed("Date", "<a:r>" + rp + "<a:t>a</a:t></a:r>") + renamed("Date", "<a:r>" + rp + "<a:t>b</a:t></a:r>")},
      {box("Quorvine title", "x"), box("Quorvine title", "x")},
  };
  for (const Row& r : rows) EXPECT_EQ(apply_fields(r.in), r.want) << r.in;
}

TEST(Apply, RefusesWhatIsNoPackage) {
  // Plain words and empty input both have to fail as unreadable, not yield an empty package.
  for (std::string_view bad : {std::string_view("not a zip at all, just words"), std::string_view("")}) {
    auto out = apply(bad, {}, {});
    // ASSERT leaves the test here if apply succeeded, so error() below is read from a failed
    // result only.
    ASSERT_FALSE(out);
    EXPECT_TRUE(out.error().starts_with("Not a readable .pptx: ")) << out.error();
  }
}

}  // namespace

namespace {

// Compares the packed bytes, not just the content, for an entry the pass has no reason to touch
// and for a slide it edits.
TEST(Apply, CopiesEntriesItLeavesAloneAsTheyWereCompressed) {
  quor::zip::StringSink sink;
  quor::zip::ZipWriter w(sink);
  const std::string picture(100000, 'x');
  // The fixture's picture is swapped for a long repetitive one, and every entry is deflated at
  // level 1.
  for (const auto& [name, bytes] : pkgfix::base())
    ASSERT_TRUE(w.add(name, name == "ppt/media/image1.png" ? picture : bytes, quor::zip::Compression::deflate(1)));
  ASSERT_TRUE(w.finish());
  const std::string in = sink.take();
  auto out = quor::pptx_features::apply(in, {"fade"}, {});
  ASSERT_TRUE(out) << out.error();
  auto before = quor::pptx_keep::packed_entries(in), after = quor::pptx_keep::packed_entries(*out);
  ASSERT_TRUE(before && after);
  EXPECT_EQ(after->at("ppt/media/image1.png").bytes, before->at("ppt/media/image1.png").bytes);
  // The slide gained a fade, so equal bytes here would mean the old compressed copy had been
  // written.
  EXPECT_NE(after->at("ppt/slides/slide1.xml").bytes, before->at("ppt/slides/slide1.xml").bytes);
  // Reading the picture back shows that the reused bytes still unpack to the same content in the
  // new archive.
  EXPECT_EQ(quor::pptx_keep::read_parts(*out)->at("ppt/media/image1.png"), picture);
}

// A slide keeps its compressed bytes only when neither a transition nor a field changed it: a stale copy
// would lose what the pass wrote.
TEST(Apply, KeepsCompressedSlidesOnlyWhenNothingChangedThem) {
  // This slide has a field box but gets no transition, so the field is the one thing that changes
  // it.
  const std::string field = pkgfix::slide(
      "<p:sp><p:nvSpPr><p:cNvPr id=\"5\" name=\"Quorvine slide number\"/></p:nvSpPr><p:txBody><a:p><a:r>"
      "<a:rPr lang=\"en\"/><a:t>3</a:t></a:r></a:p></p:txBody></p:sp>");
  // 400 shapes with differing ids and names give the compressor enough varied text for its level
  // to show in the output.
  std::string shapes;
  for (int k = 0; k < 400; ++k)
    shapes += "<p:sp><p:nvSpPr><p:cNvPr id=\"" + std::to_string(k + 2) + "\" name=\"Box " + std::to_string(k * 7) +
              "\"/></p:nvSpPr></p:sp>";
  auto parts = pkgfix::base();
  parts["ppt/slides/slide1.xml"] = pkgfix::slide(shapes);
  parts["ppt/slides/slide2.xml"] = pkgfix::slide("");
  parts["ppt/slides/slide3.xml"] = field;
  // Compressed lighter than the pass compresses, so that bytes written again would differ.
  quor::zip::StringSink sink;
  quor::zip::ZipWriter w(sink);
  for (const auto& [name, bytes] : parts) ASSERT_TRUE(w.add(name, bytes, quor::zip::Compression::deflate(1)));
  ASSERT_TRUE(w.finish());
  const std::string in = sink.take();
  // One slide for each case: slide 1 has neither change, slide 2 gets a transition, slide 3 gets a
  // field.
  auto out = apply(in, {std::nullopt, "fade", std::nullopt}, {});
  ASSERT_TRUE(out) << out.error();
  auto before = quor::pptx_keep::packed_entries(in), after = quor::pptx_keep::packed_entries(*out);
  // The same parts zipped by the fixture, as a measure of what fresh compression of slide 1 looks
  // like.
  auto again = quor::pptx_keep::packed_entries(pkgfix::zip_of(parts));
  auto back = quor::pptx_keep::read_parts(*out);
  ASSERT_TRUE(before && after && again && back);
  // A precondition for the next check: if fresh compression gave the same bytes as the input,
  // equality below could not tell reuse from rewriting.
  ASSERT_NE(again->at("ppt/slides/slide1.xml").bytes, before->at("ppt/slides/slide1.xml").bytes);
  EXPECT_EQ(after->at("ppt/slides/slide1.xml").bytes, before->at("ppt/slides/slide1.xml").bytes);
  EXPECT_EQ(back->at("ppt/slides/slide1.xml"), parts["ppt/slides/slide1.xml"]);
  EXPECT_NE(back->at("ppt/slides/slide2.xml").find("<p:fade/>"), std::string::npos);
  EXPECT_NE(back->at("ppt/slides/slide3.xml").find("type=\"slidenum\""), std::string::npos);
  // With no transition in slide 3, its new bytes must come from the field alone, so that kind of
  // change also has to drop the compressed copy.
  EXPECT_EQ(back->at("ppt/slides/slide3.xml").find("<p:transition"), std::string::npos);
}

}  // namespace

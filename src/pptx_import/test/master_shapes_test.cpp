// What slides draw of their layouts and masters: the shapes besides placeholders, in PowerPoint's order,
// honouring showMasterSp, second masters, pictures of the part's own, and the report of what was not drawn.
#include <gtest/gtest.h>

#include <regex>

#include "deck_fixture.h"
#include "quor/pptx_import/import.h"
#include "quor/pptx_import/master_shapes.h"

// A named namespace: the tests are compiled batched with others that have helpers of the same names.
namespace master_shapes_test {

using namespace deckfix;
using quor::pptx_import::import;
using quor::pptx_import::ImportOptions;
using quor::pptx_import::shows_master_shapes;

const ImportOptions kFixedId{[] { return std::string("deckid0001"); }};

std::string head(const std::string& root, const std::string& attrs = "") {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<p:" + root + " " + kNs + attrs + ">";
}

std::string tree(const std::string& shapes) {
  return "<p:spTree><p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>" +
         shapes + "</p:spTree>";
}

std::string band(int id, const std::string& colour, long y) {
  return "<p:sp><p:nvSpPr><p:cNvPr id=\"" + std::to_string(id) + "\" name=\"Band\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr>"
         "<p:spPr><a:xfrm><a:off x=\"0\" y=\"" + std::to_string(y) + "\"/><a:ext cx=\"12192000\" cy=\"500000\"/></a:xfrm>"
         "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom><a:solidFill><a:srgbClr val=\"" + colour +
         "\"/></a:solidFill></p:spPr></p:sp>";
}

std::string picture(int id, const std::string& rel_id) {
  return "<p:pic><p:nvPicPr><p:cNvPr id=\"" + std::to_string(id) + "\" name=\"Logo\"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr>"
         "<p:blipFill><a:blip r:embed=\"" + rel_id + "\"/><a:stretch/></p:blipFill><p:spPr><a:xfrm>"
         "<a:off x=\"100\" y=\"100\"/><a:ext cx=\"914400\" cy=\"914400\"/></a:xfrm></p:spPr></p:pic>";
}

const std::string kChartFrame =
    "<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"8\" name=\"C\"/><p:cNvGraphicFramePr/><p:nvPr/>"
    "</p:nvGraphicFramePr><p:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"10\" cy=\"10\"/></p:xfrm><a:graphic>"
    "<a:graphicData><c:chart xmlns:c=\"c\" r:id=\"rId7\"/></a:graphicData></a:graphic></p:graphicFrame>";

// A text box that shows the slide's number, as masters often have one besides their slide-number placeholder.
const std::string kNumberBox =
    "<p:sp><p:nvSpPr><p:cNvPr id=\"6\" name=\"N\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr><a:xfrm><a:off x=\"0\" "
    "y=\"6200000\"/><a:ext cx=\"500000\" cy=\"300000\"/></a:xfrm></p:spPr><p:txBody><a:bodyPr/><a:p><a:r><a:t>No. </a:t>"
    "</a:r><a:fld id=\"{F}\" type=\"slidenum\"><a:t>&lt;number&gt;</a:t></a:fld></a:p></p:txBody></p:sp>";

// A diamond filled with a picture: the shape has nothing else to draw.
const std::string kPictureFilled =
    "<p:sp><p:nvSpPr><p:cNvPr id=\"9\" name=\"F\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr><a:xfrm><a:off x=\"0\" "
    "y=\"0\"/><a:ext cx=\"500000\" cy=\"500000\"/></a:xfrm><a:prstGeom prst=\"diamond\"><a:avLst/></a:prstGeom>"
    "<a:blipFill><a:blip r:embed=\"rId4\"/><a:stretch/></a:blipFill></p:spPr></p:sp>";

const std::string kPrompt = text_box(2, "Click to edit the title", 838200, 365125, 10515600, 1325563, "<p:ph type=\"title\"/>");

// Two masters, three layouts and six slides:
//   master 1: a picture (its rId2), the words "Master words", the slide's number, a chart, and a prompt in its
//   title placeholder;
//   master 2: a background picture, a diamond filled with that picture and the words "Second master";
//   layout 1 (master 1): a red band; layout 2 (master 2): a green band;
//   layout 3 (master 2, showMasterSp="0"): a blue band.
//   Slides 1 and 5 on layout 1, slide 2 on layout 1 with showMasterSp="0", slide 3 on layout 2, slide 4 on
//   layout 3, slide 6 without a layout. Each slide has its own title; slide 1 also a picture of its own rId2.
Parts two_masters() {
  std::vector<std::string> slides;
  for (int k = 1; k <= 6; ++k) {
    const std::string own = text_box(2, "Own title " + std::to_string(k), 914400, 914400, 3657600, 914400,
                                     "<p:ph type=\"title\"/>") +
                            (k == 1 ? picture(3, "rId2") : "");
    slides.push_back(k == 2 ? head("sld", " showMasterSp=\"0\"") + "<p:cSld>" + tree(own) + "</p:cSld></p:sld>"
                            : slide(own));
  }
  Parts p = deck(slides);
  const std::string layout_ph = text_box(2, "Click to edit layout title", 0, 0, 0, 0, "<p:ph type=\"title\"/>");
  p["ppt/slideMasters/slideMaster1.xml"] =
      head("sldMaster") + "<p:cSld>" + tree(picture(4, "rId2") + text_box(5, "Master words", 0, 6000000) + kNumberBox + kChartFrame + kPrompt) +
      "</p:cSld><p:clrMap bg1=\"lt1\" tx1=\"dk1\" bg2=\"lt2\" tx2=\"dk2\" accent1=\"accent1\" accent2=\"accent2\" "
      "accent3=\"accent3\" accent4=\"accent4\" accent5=\"accent5\" accent6=\"accent6\" hlink=\"hlink\" "
      "folHlink=\"folHlink\"/></p:sldMaster>";
  p["ppt/slideMasters/_rels/slideMaster1.xml.rels"] =
      rels(rel("rId1", "slideLayout", "../slideLayouts/slideLayout1.xml") + rel("rId2", "image", "../media/logo.png") +
           rel("rId3", "theme", "../theme/theme1.xml") + rel("rId7", "chart", "../charts/chart1.xml"));
  p["ppt/slideMasters/slideMaster2.xml"] =
      head("sldMaster") +
      "<p:cSld><p:bg><p:bgPr><a:blipFill><a:blip r:embed=\"rId4\"/><a:stretch/></a:blipFill></p:bgPr></p:bg>" +
      tree(kPictureFilled + text_box(3, "Second master", 0, 6000000) + kPrompt) + "</p:cSld></p:sldMaster>";
  p["ppt/slideMasters/_rels/slideMaster2.xml.rels"] =
      rels(rel("rId1", "slideLayout", "../slideLayouts/slideLayout2.xml") + rel("rId4", "image", "../media/photo.jpeg"));
  p["ppt/slideLayouts/slideLayout1.xml"] = head("sldLayout") + "<p:cSld>" + tree(band(7, "FF0000", 100000) + layout_ph) +
                                           "</p:cSld></p:sldLayout>";
  p["ppt/slideLayouts/slideLayout2.xml"] = head("sldLayout") + "<p:cSld>" + tree(band(7, "00FF00", 200000) + layout_ph) +
                                           "</p:cSld></p:sldLayout>";
  p["ppt/slideLayouts/slideLayout3.xml"] = head("sldLayout", " showMasterSp=\"0\"") + "<p:cSld>" +
                                           tree(band(7, "0000FF", 300000) + layout_ph) + "</p:cSld></p:sldLayout>";
  p["ppt/slideLayouts/_rels/slideLayout2.xml.rels"] = rels(rel("rId1", "slideMaster", "../slideMasters/slideMaster2.xml"));
  p["ppt/slideLayouts/_rels/slideLayout3.xml.rels"] = rels(rel("rId1", "slideMaster", "../slideMasters/slideMaster2.xml"));
  p["ppt/media/logo.png"] = "logo bytes";
  p["ppt/media/photo.jpeg"] = "photo bytes";
  p["ppt/media/own.png"] = "own bytes";
  p["ppt/slides/_rels/slide1.xml.rels"] = slide_rels(rel("rId2", "image", "../media/own.png"));
  p["ppt/slides/_rels/slide3.xml.rels"] = rels(rel("rId1", "slideLayout", "../slideLayouts/slideLayout2.xml"));
  p["ppt/slides/_rels/slide4.xml.rels"] = rels(rel("rId1", "slideLayout", "../slideLayouts/slideLayout3.xml"));
  p["ppt/slides/_rels/slide6.xml.rels"] = rels("");
  return p;
}

// What a slide document draws, in its order: "master:" or "layout:" and the shape's words, colour or picture
// for the inherited shapes, "own:" for the slide's own, "bg:" for its background.
std::vector<std::string> drawn(const std::string& html, const std::vector<std::pair<std::string, std::string>>& images) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while ((at = html.find("\n  <div ", at)) != std::string::npos) {
    const std::size_t end = html.find("</div>\n", at);
    const std::string line = html.substr(at, end - at);
    at = end;
    std::string who = "own:";
    if (line.find("data-qv-inherited=\"master\"") != std::string::npos) who = "master:";
    if (line.find("data-qv-inherited=\"layout\"") != std::string::npos) who = "layout:";
    if (line.find("/bg\"") != std::string::npos) who = "bg:";
    const std::string words = std::regex_replace(line, std::regex("<[^>]*>"), "");
    std::string what;
    for (const char* word : {"Master words", "Second master", "Own title", "Click to edit", "#FF0000", "#00FF00", "#0000FF",
                             "No. 1", "No. 5", "number"})
      if (line.find(word) != std::string::npos || words.find(word) != std::string::npos) what = word;
    for (const auto& [member, bytes] : images)
      if (line.find(member) != std::string::npos) what = bytes;
    out.push_back(who + what);
  }
  return out;
}

TEST(MasterShapes, SlidesDrawTheirMastersAndLayoutsUnderTheirOwnShapes) {
  const auto r = import(zip_of(two_masters()), kFixedId);
  ASSERT_TRUE(r) << r.error();
  ASSERT_EQ(r->slides.size(), 6u);
  using V = std::vector<std::string>;
  const V want[] = {
      {"master:logo bytes", "master:Master words", "master:No. 1", "layout:#FF0000", "own:Own title", "own:own bytes"},
      {"own:Own title"},
      {"bg:photo bytes", "master:photo bytes", "master:Second master", "layout:#00FF00", "own:Own title"},
      {"bg:photo bytes", "layout:#0000FF", "own:Own title"},
      {"master:logo bytes", "master:Master words", "master:No. 5", "layout:#FF0000", "own:Own title"},
      {"own:Own title"},
  };
  for (std::size_t k = 0; k < 6; ++k) EXPECT_EQ(drawn(r->slides[k].html, r->images), want[k]) << "slide " << k + 1;

  // Every picture once, however many slides draw it; the slide's and the master's rId2 are two pictures.
  ASSERT_EQ(r->images.size(), 3u);
  // A master's shapes carry no origin key: the kept original's index knows only the slides' own shapes.
  for (const auto& s : r->slides) EXPECT_EQ(s.title.rfind("Own title", 0), 0u) << s.title;
  EXPECT_EQ(r->kept.slides[0].drawn, (std::vector<std::string>{"2", "3"}));
  EXPECT_EQ(r->kept.slides[3].drawn, (std::vector<std::string>{"bg", "2"}));
  // What a master could not draw is said once, with where it stands, after the slides' own lines.
  EXPECT_EQ(r->skipped, (std::vector<std::string>{"a chart, on a slide master"}));
}

TEST(MasterShapes, ShowMasterShapesReadsTheRootElementOnly) {
  struct Case {
    std::string xml;
    bool shows;
  } cases[] = {
      {head("sld") + "</p:sld>", true},
      {head("sld", " showMasterSp=\"0\"") + "</p:sld>", false},
      {head("sldLayout", " showMasterSp=\"false\"") + "</p:sldLayout>", false},
      {head("sld", " showMasterSp=\"1\"") + "</p:sld>", true},
      {head("sld") + "<p:cSld showMasterSp=\"0\"/></p:sld>", true},
      {"", true},
      {"<p:sld showMasterSp=\"0\"", true},  // no tag was read
  };
  for (const auto& c : cases) EXPECT_EQ(shows_master_shapes(c.xml), c.shows) << c.xml;
}

}  // namespace master_shapes_test

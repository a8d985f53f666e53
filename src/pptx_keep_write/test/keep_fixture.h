// A kept original of three slides with its index and deck slides as the import would have left them, and
// exports of that deck made the way the page makes them (shape names carrying origin marks), for the keep
// writer's tests to edit one thing at a time.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "../../pptx_keep/test/package_fixture.h"
#include "quor/pptx_keep/fingerprints.h"
#include "quor/pptx_keep/index.h"
#include "quor/pptx_keep_write/keep.h"

namespace keepfix {

namespace kw = quor::pptx_keep_write;

inline constexpr const char* kDeck = "abcdefghij";

inline std::string mark(int slide, const std::string& id, int n = 0) {
  return "\xEE\x80\x86" + std::string(kDeck) + "/" + std::to_string(slide) + "/" + id + "#" + std::to_string(n) +
         "\xEE\x80\x87";
}

inline std::string sp(int id, const std::string& name, const std::string& text, const std::string& extra = "") {
  return "<p:sp><p:nvSpPr><p:cNvPr id=\"" + std::to_string(id) + "\" name=\"" + name +
         "\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr/>" + extra + "<p:txBody><a:bodyPr/><a:p><a:r><a:t>" + text +
         "</a:t></a:r></a:p></p:txBody></p:sp>";
}

inline std::string pic(int id, const std::string& name, const std::string& rid) {
  return "<p:pic><p:nvPicPr><p:cNvPr id=\"" + std::to_string(id) + "\" name=\"" + name +
         "\"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr><p:blipFill><a:blip r:embed=\"" + rid +
         "\"/></p:blipFill><p:spPr/></p:pic>";
}

inline std::string sld(const std::string& shapes, const std::string& after_tree = "") {
  return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<p:sld ") + pkgfix::kPNs +
         "><p:cSld><p:spTree><p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>"
         "<p:grpSpPr/>" +
         shapes + "</p:spTree></p:cSld>" + after_tree + "</p:sld>";
}

inline std::string pres(int slides) {
  std::string ids, rels;
  for (int i = 1; i <= slides; ++i) {
    ids += "<p:sldId id=\"" + std::to_string(255 + i) + "\" r:id=\"rId" + std::to_string(10 + i) + "\"/>";
  }
  return std::string("<p:presentation ") + pkgfix::kPNs +
         "><p:sldMasterIdLst><p:sldMasterId id=\"2147483648\" r:id=\"rId1\"/></p:sldMasterIdLst><p:sldIdLst>" + ids +
         "</p:sldIdLst><p:sldSz cx=\"12192000\" cy=\"6858000\"/></p:presentation>";
}

inline std::string pres_rels(int slides, const std::string& extra = "") {
  std::string r = pkgfix::rel("rId1", "slideMaster", "slideMasters/slideMaster1.xml") +
                  pkgfix::rel("rId3", "theme", "theme/theme1.xml") + extra;
  for (int i = 1; i <= slides; ++i)
    r += pkgfix::rel("rId" + std::to_string(10 + i), "slide", "slides/slide" + std::to_string(i) + ".xml");
  return pkgfix::rels(r);
}

inline std::string types(int slides) {
  std::string extra;
  for (int i = 2; i <= slides; ++i)
    extra += "<Override PartName=\"/ppt/slides/slide" + std::to_string(i) + ".xml\" ContentType=\"" +
             std::string(pkgfix::kPml) + "slide+xml\"/>";
  return pkgfix::types(extra);
}

// Three slides: 1 has a title (2) and a picture (3), 2 has a box (2) that links to slide 3 and a note (4),
// 3 a box (2).
inline quor::pptx_keep::PartMap original() {
  auto p = pkgfix::base();
  p["[Content_Types].xml"] = types(3);
  p["ppt/presentation.xml"] = pres(3);
  p["ppt/_rels/presentation.xml.rels"] = pres_rels(3);
  p["ppt/slides/slide1.xml"] = sld(sp(2, "Title 1", "Hello") + pic(3, "Picture 2", "rId2"));
  p["ppt/slides/slide2.xml"] =
      sld(sp(2, "Box", "Go on", "<a:hlinkClick r:id=\"rId5\" action=\"ppaction://hlinksldjump\"/>") +
          sp(4, "Note", "Side note"));
  p["ppt/slides/_rels/slide2.xml.rels"] = pkgfix::rels(
      pkgfix::rel("rId1", "slideLayout", "../slideLayouts/slideLayout1.xml") + pkgfix::rel("rId5", "slide", "slide3.xml"));
  p["ppt/slides/slide3.xml"] = sld(sp(2, "End", "The end"));
  p["ppt/slides/_rels/slide3.xml.rels"] = pkgfix::rels(pkgfix::rel("rId1", "slideLayout", "../slideLayouts/slideLayout1.xml"));
  return p;
}

inline std::string html(int slide, const std::string& body) {
  (void)slide;
  return "<!DOCTYPE html><html><head><title>s</title></head><body>" + body + "</body></html>";
}

inline std::string key(int slide, const std::string& id) {
  return std::string(kDeck) + "/" + std::to_string(slide) + "/" + id;
}

// The deck slides as imported.
inline std::vector<kw::DeckSlide> deck() {
  return {
      {"s1.html", html(1, "<h1 data-pptx=\"" + key(1, "2") + "\">Hello</h1><img data-pptx=\"" + key(1, "3") + "\" src=\"images/a.png\">"), "P", "S"},
      {"s2.html", html(2, "<p data-pptx=\"" + key(2, "2") + "\">Go on</p><p data-pptx=\"" + key(2, "4") + "\">Side note</p>"), "P", "S"},
      {"s3.html", html(3, "<p data-pptx=\"" + key(3, "2") + "\">The end</p>"), "P", "S"},
  };
}

inline quor::pptx_keep::Index index_of(const std::vector<kw::DeckSlide>& slides) {
  quor::pptx_keep::Index index;
  index.deck = kDeck;
  index.fields = "null";
  for (std::size_t i = 0; i < slides.size(); ++i) {
    quor::pptx_keep::KeptSlide k;
    k.part = "ppt/slides/slide" + std::to_string(i + 1) + ".xml";
    k.file = slides[i].file;
    k.body = quor::pptx_keep::body_fingerprint(slides[i].html);
    k.props = slides[i].props;
    k.show_props = slides[i].show_props;
    for (const auto& [key, print] : quor::pptx_keep::fingerprints(slides[i].html)) {
      index.shapes[key] = print;
      const std::string id = key.substr(key.rfind('/') + 1);
      if (id == "bg") continue;
      k.drawn.push_back(id);
      k.members[id].push_back(key);
    }
    index.slides.push_back(std::move(k));
  }
  return index;
}

// The page's export of deck slides given by their original numbers: marked shapes with its own ids.
struct ExportSlide {
  std::string shapes;  // inside the tree
  std::string rels;    // relationship elements besides the layout
  std::string after_tree;
};

inline std::string export_of(const std::vector<ExportSlide>& slides, const std::string& pres_xml = "") {
  quor::pptx_keep::PartMap p;
  p["[Content_Types].xml"] = types(static_cast<int>(slides.size()));
  p["_rels/.rels"] = pkgfix::rels(pkgfix::rel("rId1", "officeDocument", "ppt/presentation.xml"));
  p["ppt/presentation.xml"] = pres_xml.empty() ? pres(static_cast<int>(slides.size())) : pres_xml;
  p["ppt/_rels/presentation.xml.rels"] = pres_rels(static_cast<int>(slides.size()));
  p["ppt/slideLayouts/slideLayout1.xml"] = std::string("<p:sldLayout ") + pkgfix::kPNs + "/>";
  p["ppt/slideLayouts/_rels/slideLayout1.xml.rels"] =
      pkgfix::rels(pkgfix::rel("rId1", "slideMaster", "../slideMasters/slideMaster1.xml"));
  p["ppt/slideMasters/slideMaster1.xml"] = pkgfix::master();
  p["ppt/slideMasters/_rels/slideMaster1.xml.rels"] =
      pkgfix::rels(pkgfix::rel("rId1", "slideLayout", "../slideLayouts/slideLayout1.xml") +
                   pkgfix::rel("rId2", "theme", "../theme/theme1.xml"));
  p["ppt/theme/theme1.xml"] = "<a:theme xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" name=\"E\"/>";
  for (std::size_t i = 0; i < slides.size(); ++i) {
    const std::string n = std::to_string(i + 1);
    p["ppt/slides/slide" + n + ".xml"] = sld(slides[i].shapes, slides[i].after_tree);
    p["ppt/slides/_rels/slide" + n + ".xml.rels"] =
        pkgfix::rels(pkgfix::rel("rId1", "slideLayout", "../slideLayouts/slideLayout1.xml") + slides[i].rels);
  }
  p["ppt/media/image9.png"] = "exported picture";
  return pkgfix::zip_of(p);
}

// Export slides of the imported deck as they stand, with the page's own ids and names.
inline ExportSlide exported(int original, const std::string& text_override = "") {
  switch (original) {
    case 1:
      return {sp(2, "Text 0" + mark(1, "2"), text_override.empty() ? "Hello" : text_override) +
                  pic(3, "Image 1" + mark(1, "3"), "rId2"),
              pkgfix::rel("rId2", "image", "../media/image9.png")};
    case 2:
      return {sp(2, "Text 0" + mark(2, "2"), text_override.empty() ? "Go on" : text_override) +
              sp(3, "Text 1" + mark(2, "4"), "Side note")};
    default: return {sp(2, "Text 0" + mark(3, "2"), text_override.empty() ? "The end" : text_override)};
  }
}

}  // namespace keepfix

// A small PowerPoint package as a part map (theme, master, one layout, slides), for the import tests to
// change one part at a time, and its ZIP form written by our own writer.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "quor/zip/sink.h"
#include "quor/zip/writer.h"

namespace deckfix {

using Parts = std::map<std::string, std::string>;

inline constexpr const char* kNs =
    "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
    "xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"";
inline constexpr const char* kRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
inline constexpr const char* kPml = "application/vnd.openxmlformats-officedocument.presentationml.";

inline std::string rel(const std::string& id, const std::string& type, const std::string& target) {
  return "<Relationship Id=\"" + id + "\" Type=\"" + kRel + type + "\" Target=\"" + target + "\"/>";
}

inline std::string rels(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Relationships "
         "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
         body + "</Relationships>";
}

// A slide part around `shapes` (children of the shape tree); `after` follows p:cSld (transition, timing).
inline std::string slide(const std::string& shapes, const std::string& after = "", const std::string& bg = "") {
  return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<p:sld ") + kNs + "><p:cSld>" +
         bg +
         "<p:spTree><p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>" +
         shapes + "</p:spTree></p:cSld>" + after + "</p:sld>";
}

// A text box at (x, y) EMU of w x h with one run of text; `ph` a placeholder tag such as <p:ph type="title"/>.
inline std::string text_box(int id, const std::string& text, long x = 914400, long y = 914400, long w = 3657600,
                            long h = 914400, const std::string& ph = "", const std::string& rpr = "<a:rPr lang=\"en-US\"/>") {
  const std::string xfrm = w > 0 ? "<a:xfrm><a:off x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) +
                                       "\"/><a:ext cx=\"" + std::to_string(w) + "\" cy=\"" + std::to_string(h) +
                                       "\"/></a:xfrm>"
                                 : "";
  return "<p:sp><p:nvSpPr><p:cNvPr id=\"" + std::to_string(id) + "\" name=\"Box " + std::to_string(id) +
         "\"/><p:cNvSpPr/><p:nvPr>" + ph + "</p:nvPr></p:nvSpPr><p:spPr>" + xfrm +
         "</p:spPr><p:txBody><a:bodyPr/><a:lstStyle/><a:p><a:r>" + rpr + "<a:t>" + text +
         "</a:t></a:r></a:p></p:txBody></p:sp>";
}

inline std::string theme() {
  auto slot = [](const std::string& name, const std::string& hex) {
    return "<a:" + name + "><a:srgbClr val=\"" + hex + "\"/></a:" + name + ">";
  };
  return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<a:theme ") + kNs +
         " name=\"Office\"><a:themeElements><a:clrScheme name=\"Office\">"
         "<a:dk1><a:sysClr val=\"windowText\" lastClr=\"000000\"/></a:dk1>"
         "<a:lt1><a:sysClr val=\"window\" lastClr=\"FFFFFF\"/></a:lt1>" +
         slot("dk2", "44546A") + slot("lt2", "E7E6E6") + slot("accent1", "4472C4") + slot("accent2", "ED7D31") +
         slot("accent3", "A5A5A5") + slot("accent4", "FFC000") + slot("accent5", "5B9BD5") + slot("accent6", "70AD47") +
         slot("hlink", "0563C1") + slot("folHlink", "954F72") +
         "</a:clrScheme><a:fontScheme name=\"Office\"><a:majorFont><a:latin typeface=\"Calibri Light\"/></a:majorFont>"
         "<a:minorFont><a:latin typeface=\"Calibri\"/></a:minorFont></a:fontScheme><a:fmtScheme name=\"Office\">"
         "<a:fillStyleLst><a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill>"
         "<a:solidFill><a:schemeClr val=\"phClr\"><a:tint val=\"50000\"/></a:schemeClr></a:solidFill>"
         "<a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill></a:fillStyleLst>"
         "<a:lnStyleLst><a:ln w=\"6350\"><a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill></a:ln></a:lnStyleLst>"
         "<a:effectStyleLst><a:effectStyle><a:effectLst/></a:effectStyle></a:effectStyleLst>"
         "<a:bgFillStyleLst><a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill>"
         "<a:solidFill><a:srgbClr val=\"202020\"/></a:solidFill></a:bgFillStyleLst>"
         "</a:fmtScheme></a:themeElements></a:theme>";
}

inline std::string master() {
  return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<p:sldMaster ") + kNs +
         "><p:cSld><p:bg><p:bgRef idx=\"1001\"><a:schemeClr val=\"bg1\"/></p:bgRef></p:bg><p:spTree>"
         "<p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>"
         "<p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"Title\"/><p:cNvSpPr/><p:nvPr><p:ph type=\"title\"/></p:nvPr>"
         "</p:nvSpPr><p:spPr><a:xfrm><a:off x=\"838200\" y=\"365125\"/><a:ext cx=\"10515600\" cy=\"1325563\"/></a:xfrm>"
         "</p:spPr></p:sp>"
         "<p:sp><p:nvSpPr><p:cNvPr id=\"3\" name=\"Body\"/><p:cNvSpPr/><p:nvPr><p:ph type=\"body\" idx=\"1\"/></p:nvPr>"
         "</p:nvSpPr><p:spPr><a:xfrm><a:off x=\"838200\" y=\"1825625\"/><a:ext cx=\"10515600\" cy=\"4351338\"/></a:xfrm>"
         "</p:spPr></p:sp></p:spTree></p:cSld>"
         "<p:clrMap bg1=\"lt1\" tx1=\"dk1\" bg2=\"lt2\" tx2=\"dk2\" accent1=\"accent1\" accent2=\"accent2\" "
         "accent3=\"accent3\" accent4=\"accent4\" accent5=\"accent5\" accent6=\"accent6\" hlink=\"hlink\" "
         "folHlink=\"folHlink\"/>"
         "<p:txStyles><p:titleStyle><a:lvl1pPr algn=\"l\"><a:defRPr sz=\"4400\" b=\"0\"><a:solidFill>"
         "<a:schemeClr val=\"tx1\"/></a:solidFill><a:latin typeface=\"+mj-lt\"/></a:defRPr></a:lvl1pPr></p:titleStyle>"
         "<p:bodyStyle><a:lvl1pPr><a:defRPr sz=\"2800\"><a:solidFill><a:schemeClr val=\"tx1\"/></a:solidFill>"
         "<a:latin typeface=\"+mn-lt\"/></a:defRPr></a:lvl1pPr></p:bodyStyle><p:otherStyle/></p:txStyles></p:sldMaster>";
}

inline std::string layout() {
  return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<p:sldLayout ") + kNs +
         "><p:cSld><p:spTree><p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>"
         "<p:grpSpPr/><p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"Title\"/><p:cNvSpPr/><p:nvPr><p:ph type=\"title\"/>"
         "</p:nvPr></p:nvSpPr><p:spPr/></p:sp>"
         "<p:sp><p:nvSpPr><p:cNvPr id=\"3\" name=\"Body\"/><p:cNvSpPr/><p:nvPr><p:ph idx=\"1\"/></p:nvPr></p:nvSpPr>"
         "<p:spPr><a:xfrm><a:off x=\"1000000\" y=\"2000000\"/><a:ext cx=\"5000000\" cy=\"3000000\"/></a:xfrm></p:spPr>"
         "<p:txBody><a:bodyPr/><a:lstStyle><a:lvl1pPr algn=\"ctr\"><a:defRPr sz=\"2000\"/></a:lvl1pPr></a:lstStyle>"
         "</p:txBody></p:sp></p:spTree></p:cSld></p:sldLayout>";
}

// A deck of `slides.size()` slides, each slide's part text given.
inline Parts deck(const std::vector<std::string>& slides) {
  Parts p;
  std::string types =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Types "
      "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
      "<Default Extension=\"png\" ContentType=\"image/png\"/>"
      "<Override PartName=\"/ppt/presentation.xml\" ContentType=\"" +
      std::string(kPml) + "presentation.main+xml\"/>";
  std::string ids, pres_rels = rel("rId1", "slideMaster", "slideMasters/slideMaster1.xml") +
                               rel("rId2", "theme", "theme/theme1.xml");
  for (std::size_t k = 0; k < slides.size(); ++k) {
    const std::string n = std::to_string(k + 1);
    ids += "<p:sldId id=\"" + std::to_string(256 + k) + "\" r:id=\"rId" + std::to_string(10 + k) + "\"/>";
    pres_rels += rel("rId" + std::to_string(10 + k), "slide", "slides/slide" + n + ".xml");
    p["ppt/slides/slide" + n + ".xml"] = slides[k];
    p["ppt/slides/_rels/slide" + n + ".xml.rels"] = rels(rel("rId1", "slideLayout", "../slideLayouts/slideLayout1.xml"));
    types += "<Override PartName=\"/ppt/slides/slide" + n + ".xml\" ContentType=\"" + std::string(kPml) + "slide+xml\"/>";
  }
  types += "<Override PartName=\"/ppt/slideLayouts/slideLayout1.xml\" ContentType=\"" + std::string(kPml) +
           "slideLayout+xml\"/><Override PartName=\"/ppt/slideMasters/slideMaster1.xml\" ContentType=\"" +
           std::string(kPml) +
           "slideMaster+xml\"/><Override PartName=\"/ppt/theme/theme1.xml\" "
           "ContentType=\"application/vnd.openxmlformats-officedocument.theme+xml\"/></Types>";
  p["[Content_Types].xml"] = types;
  p["_rels/.rels"] = rels(rel("rId1", "officeDocument", "ppt/presentation.xml"));
  p["ppt/presentation.xml"] = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<p:presentation ") +
                              kNs + "><p:sldMasterIdLst><p:sldMasterId id=\"2147483648\" r:id=\"rId1\"/></p:sldMasterIdLst>"
                              "<p:sldIdLst>" + ids + "</p:sldIdLst><p:sldSz cx=\"12192000\" cy=\"6858000\"/>"
                              "<p:notesSz cx=\"6858000\" cy=\"9144000\"/></p:presentation>";
  p["ppt/_rels/presentation.xml.rels"] = rels(pres_rels);
  p["ppt/slideLayouts/slideLayout1.xml"] = layout();
  p["ppt/slideLayouts/_rels/slideLayout1.xml.rels"] = rels(rel("rId1", "slideMaster", "../slideMasters/slideMaster1.xml"));
  p["ppt/slideMasters/slideMaster1.xml"] = master();
  p["ppt/slideMasters/_rels/slideMaster1.xml.rels"] =
      rels(rel("rId1", "slideLayout", "../slideLayouts/slideLayout1.xml") + rel("rId2", "theme", "../theme/theme1.xml"));
  p["ppt/theme/theme1.xml"] = theme();
  return p;
}

inline std::string zip_of(const Parts& parts) {
  quor::zip::StringSink sink;
  quor::zip::ZipWriter w(sink);
  for (const auto& [name, bytes] : parts) EXPECT_TRUE(w.add(name, bytes, quor::zip::Compression::deflate()));
  EXPECT_TRUE(w.finish());
  return sink.take();
}

// The slide's relationships part with `extra` relationships after its layout.
inline std::string slide_rels(const std::string& extra) {
  return rels(rel("rId1", "slideLayout", "../slideLayouts/slideLayout1.xml") + extra);
}

}  // namespace deckfix

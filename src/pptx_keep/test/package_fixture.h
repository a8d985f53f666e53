// A small, sound PowerPoint package as a part map, for the tests to spoil one part at a time, and its ZIP
// form written by our own writer.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "quor/pptx_keep/check.h"
#include "quor/zip/sink.h"
#include "quor/zip/writer.h"

namespace pkgfix {

inline constexpr const char* kRelNs = "http://schemas.openxmlformats.org/package/2006/relationships";
inline constexpr const char* kOfficeRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
inline constexpr const char* kPml = "application/vnd.openxmlformats-officedocument.presentationml.";

inline std::string rels(const std::string& body) {
  return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Relationships xmlns=\"") +
         kRelNs + "\">" + body + "</Relationships>";
}

inline std::string rel(const std::string& id, const std::string& type, const std::string& target, bool external = false) {
  return "<Relationship Id=\"" + id + "\" Type=\"" + kOfficeRel + type + "\" Target=\"" + target + "\"" +
         (external ? " TargetMode=\"External\"" : "") + "/>";
}

inline std::string types(const std::string& extra = "") {
  return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                     "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                     "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                     "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                     "<Default Extension=\"png\" ContentType=\"image/png\"/>"
                     "<Default Extension=\"bin\" ContentType=\"application/vnd.openxmlformats-officedocument.oleObject\"/>"
                     "<Override PartName=\"/ppt/presentation.xml\" ContentType=\"") +
         kPml + "presentation.main+xml\"/>" + "<Override PartName=\"/ppt/slides/slide1.xml\" ContentType=\"" + kPml +
         "slide+xml\"/>" + "<Override PartName=\"/ppt/slideLayouts/slideLayout1.xml\" ContentType=\"" + kPml +
         "slideLayout+xml\"/>" + "<Override PartName=\"/ppt/slideMasters/slideMaster1.xml\" ContentType=\"" + kPml +
         "slideMaster+xml\"/>" +
         "<Override PartName=\"/ppt/theme/theme1.xml\" "
         "ContentType=\"application/vnd.openxmlformats-officedocument.theme+xml\"/>" +
         "<Override PartName=\"/ppt/notesSlides/notesSlide1.xml\" ContentType=\"" + kPml + "notesSlide+xml\"/>" + extra +
         "</Types>";
}

inline const char* kPNs =
    "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
    "xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"";

inline std::string slide(const std::string& shapes) {
  return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<p:sld ") + kPNs +
         "><p:cSld><p:spTree><p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>"
         "<p:grpSpPr/>" +
         shapes + "</p:spTree></p:cSld></p:sld>";
}

inline std::string master(const std::string& extra = "") {
  return std::string("<p:sldMaster ") + kPNs + "><p:cSld><p:spTree>" + extra + "</p:spTree></p:cSld></p:sldMaster>";
}

inline quor::pptx_keep::PartMap base() {
  quor::pptx_keep::PartMap p;
  p["[Content_Types].xml"] = types();
  p["_rels/.rels"] = rels(rel("rId1", "officeDocument", "ppt/presentation.xml"));
  p["ppt/presentation.xml"] = std::string("<p:presentation ") + kPNs +
                              "><p:sldMasterIdLst><p:sldMasterId id=\"2147483648\" r:id=\"rId1\"/></p:sldMasterIdLst>"
                              "<p:sldIdLst><p:sldId id=\"256\" r:id=\"rId2\"/></p:sldIdLst></p:presentation>";
  p["ppt/_rels/presentation.xml.rels"] =
      rels(rel("rId1", "slideMaster", "slideMasters/slideMaster1.xml") + rel("rId2", "slide", "slides/slide1.xml") +
           rel("rId3", "theme", "theme/theme1.xml"));
  p["ppt/slides/slide1.xml"] = slide("");
  p["ppt/slides/_rels/slide1.xml.rels"] =
      rels(rel("rId1", "slideLayout", "../slideLayouts/slideLayout1.xml") + rel("rId2", "image", "../media/image1.png") +
           rel("rId3", "notesSlide", "../notesSlides/notesSlide1.xml"));
  p["ppt/notesSlides/notesSlide1.xml"] = std::string("<p:notes ") + kPNs + "/>";
  p["ppt/slideLayouts/slideLayout1.xml"] = std::string("<p:sldLayout ") + kPNs + "/>";
  p["ppt/slideLayouts/_rels/slideLayout1.xml.rels"] = rels(rel("rId1", "slideMaster", "../slideMasters/slideMaster1.xml"));
  p["ppt/slideMasters/slideMaster1.xml"] = master();
  p["ppt/slideMasters/_rels/slideMaster1.xml.rels"] =
      rels(rel("rId1", "slideLayout", "../slideLayouts/slideLayout1.xml") + rel("rId2", "theme", "../theme/theme1.xml"));
  p["ppt/theme/theme1.xml"] = "<a:theme xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" name=\"T\"/>";
  p["ppt/media/image1.png"] = std::string("\x89PNG\r\n\x1a\n", 8) + "not really a picture";
  return p;
}

inline std::string zip_of(const quor::pptx_keep::PartMap& parts) {
  quor::zip::StringSink sink;
  quor::zip::ZipWriter w(sink);
  for (const auto& [name, bytes] : parts) EXPECT_TRUE(w.add(name, bytes, quor::zip::Compression::deflate()));
  EXPECT_TRUE(w.finish());
  return sink.take();
}

}  // namespace pkgfix

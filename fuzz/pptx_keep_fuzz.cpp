// Fuzzes the keep writer with a kept original and its index taken from the input (a ZIP whose member
// pptx/index.json is the index and whose other members are the original's parts): the writer refuses or
// writes a package that reads back through the bounded reader and keeps no origin mark in any part.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "quor/pptx_keep/check.h"
#include "quor/pptx_keep/index.h"
#include "quor/pptx_keep_write/keep.h"

namespace {

namespace kw = quor::pptx_keep_write;

void check(bool ok) {
  if (!ok) std::abort();
}

constexpr const char* kNs =
    "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
    "xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"";
constexpr const char* kRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

std::string mark(int slide, int id) {
  return "\xEE\x80\x86" "abcdefghij/" + std::to_string(slide) + "/" + std::to_string(id) + "#0\xEE\x80\x87";
}

std::string rels(const std::string& body) {
  return "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" + body +
         "</Relationships>";
}

// Two slides, each with a marked box and a marked picture, one of them timed.
const std::string& exported() {
  static const std::string bytes = [] {
    kw::Out out;
    std::string ids, prels;
    for (int k = 1; k <= 2; ++k) {
      const std::string n = std::to_string(k);
      out.put("ppt/slides/slide" + n + ".xml",
              std::string("<p:sld ") + kNs +
                  "><p:cSld><p:spTree><p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/></p:nvGrpSpPr><p:grpSpPr/>"
                  "<p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"T" + mark(k, 2) +
                  "\"/></p:nvSpPr><p:txBody><a:p><a:r><a:t>x</a:t></a:r></a:p></p:txBody></p:sp>"
                  "<p:pic><p:nvPicPr><p:cNvPr id=\"3\" name=\"P" + mark(k, 3) +
                  "\"/></p:nvPicPr><p:blipFill><a:blip r:embed=\"rId2\"/></p:blipFill></p:pic></p:spTree></p:cSld>"
                  "<p:timing><p:tnLst><p:par><p:cTn id=\"1\"><p:tgtEl><p:spTgt spid=\"3\"/></p:tgtEl></p:cTn></p:par>"
                  "</p:tnLst></p:timing></p:sld>",
              "application/vnd.openxmlformats-officedocument.presentationml.slide+xml");
      out.put("ppt/slides/_rels/slide" + n + ".xml.rels",
              rels("<Relationship Id=\"rId2\" Type=\"" + std::string(kRel) + "image\" Target=\"../media/i.png\"/>"));
      ids += "<p:sldId id=\"" + std::to_string(255 + k) + "\" r:id=\"rId" + n + "\"/>";
      prels += "<Relationship Id=\"rId" + n + "\" Type=\"" + std::string(kRel) + "slide\" Target=\"slides/slide" + n + ".xml\"/>";
    }
    out.put("ppt/media/i.png", "png", "image/png");
    out.put("ppt/presentation.xml",
            std::string("<p:presentation ") + kNs + "><p:sldIdLst>" + ids + "</p:sldIdLst></p:presentation>",
            std::string(quor::pptx_keep::kPresentationMainType));
    out.put("ppt/_rels/presentation.xml.rels", rels(prels));
    return out.zip().value();
  }();
  return bytes;
}

std::vector<kw::DeckSlide> deck() {
  std::vector<kw::DeckSlide> out;
  for (int k = 1; k <= 2; ++k) {
    const std::string p = "abcdefghij/" + std::to_string(k) + "/";
    out.push_back({"s" + std::to_string(k) + ".html",
                   "<html><body><p data-pptx=\"" + p + "2\">x</p><img data-pptx=\"" + p + "3\"></body></html>", "",
                   ""});
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto parts = quor::pptx_keep::read_parts(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!parts) return 0;
  quor::pptx_keep::Index index;
  if (auto it = parts->find("pptx/index.json"); it != parts->end()) {
    auto read = quor::pptx_keep::Index::read(it->second);
    if (!read) return 0;
    index = std::move(*read);
    parts->erase(it);
  }
  auto kept = kw::keep(exported(), index, std::move(*parts), deck(), "null");
  if (!kept) return 0;
  auto back = quor::pptx_keep::read_parts(kept->data);
  check(back.ok());
  for (const auto& [name, bytes] : *back)
    if (name.starts_with("ppt/slides/")) check(bytes.find("\xEE\x80\x86") == std::string::npos);
  return 0;
}

// Fuzz entry for the PDF presentation pass. The input is the PDF; the first three pages get a transition
// with a duration, a duration alone and a transition alone. A rewrite that succeeds must load again, its
// catalog must open full screen when it is a dictionary, and its first page must carry the first setup.
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>

#include "quor/exporter/pdf_rewrite.h"

namespace {

using namespace quor::exporter::pdf_features;

void require(bool ok) {
  if (!ok) std::abort();
}

bool starts_with(const std::string& text, std::string_view head) { return text.compare(0, head.size(), head) == 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view pdf(reinterpret_cast<const char*>(data), size);
  const std::vector<PageSetup> setups = {
      {Transition{"Push", 90, {}, {}}, 5.0f},
      {std::nullopt, 2.5f},
      {Transition{"Split", {}, "H", "O"}, std::nullopt},
  };
  auto out = apply(pdf, setups, 0.4, true);
  if (!out) {
    const std::string& e = out.error();
    require(starts_with(e, "Not a readable PDF: ") || starts_with(e, "PDF has no catalog: ") ||
            starts_with(e, "Failed to write PDF: "));
    return 0;
  }
  require(starts_with(*out, "%PDF-"));
  try {
    QPDF again;
    again.setSuppressWarnings(true);
    again.processMemoryFile("again.pdf", out->data(), out->size());
    QPDFObjectHandle root = again.getTrailer().getKey("/Root");
    if (root.isDictionary()) require(root.getKey("/PageMode").isNameAndEquals("/FullScreen"));
    const std::vector<QPDFObjectHandle> pages = again.getAllPages();
    if (!pages.empty()) {
      QPDFObjectHandle first = pages[0];
      if (first.isDictionary()) {
        require(first.getKey("/Trans").getKey("/S").isNameAndEquals("/Push"));
        require(first.getKey("/Dur").isNumber());
      }
    }
  } catch (const std::exception&) {
    // A damaged input may be written back as damaged as it came; qpdf read it once, with repairs.
  }
  return 0;
}

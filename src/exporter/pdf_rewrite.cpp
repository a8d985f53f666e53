// The PDF rewrite: qpdf loads the document, the catalog and pages get their keys, qpdf's writer writes it.
#include "quor/exporter/pdf_rewrite.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <cstdio>
#include <exception>

namespace quor::exporter::pdf_features {

namespace {

// A PDF real: always with a decimal point, so that no reader takes it for an integer.
QPDFObjectHandle real(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.6f", value);
  std::string s(text);
  while (s.size() > 2 && s.back() == '0' && s[s.size() - 2] != '.') s.pop_back();
  return QPDFObjectHandle::newReal(s);
}

QPDFObjectHandle trans_dictionary(const Transition& t, double seconds) {
  QPDFObjectHandle d = QPDFObjectHandle::newDictionary();
  d.replaceKey("/Type", QPDFObjectHandle::newName("/Trans"));
  d.replaceKey("/S", QPDFObjectHandle::newName("/" + std::string(t.style)));
  d.replaceKey("/D", real(seconds));
  if (t.direction) d.replaceKey("/Di", QPDFObjectHandle::newInteger(*t.direction));
  if (t.dimension) d.replaceKey("/Dm", QPDFObjectHandle::newName("/" + std::string(*t.dimension)));
  if (t.motion) d.replaceKey("/M", QPDFObjectHandle::newName("/" + std::string(*t.motion)));
  return d;
}

}  // namespace

Result<std::string> apply(std::string_view pdf, const std::vector<PageSetup>& setups, double transition_seconds,
                          bool full_screen) {
  QPDF doc;
  try {
    doc.setSuppressWarnings(true);
    doc.processMemoryFile("export.pdf", pdf.data(), pdf.size());
  } catch (const std::exception& e) {
    return err("Not a readable PDF: " + std::string(e.what()));
  }
  try {
    if (full_screen) {
      QPDFObjectHandle root = doc.getTrailer().getKey("/Root");
      if (!root.isIndirect()) return err("PDF has no catalog: the trailer holds no /Root reference");
      if (root.isDictionary()) root.replaceKey("/PageMode", QPDFObjectHandle::newName("/FullScreen"));
    }
    const std::vector<QPDFObjectHandle>& pages = doc.getAllPages();
    const std::size_t n = std::min(pages.size(), setups.size());
    for (std::size_t k = 0; k < n; ++k) {
      const PageSetup& setup = setups[k];
      if (!setup.transition && !setup.duration) continue;
      QPDFObjectHandle page = pages[k];
      if (!page.isDictionary()) continue;
      if (setup.transition) page.replaceKey("/Trans", trans_dictionary(*setup.transition, transition_seconds));
      if (setup.duration) page.replaceKey("/Dur", real(*setup.duration));
    }
  } catch (const std::exception& e) {
    return err("Not a readable PDF: " + std::string(e.what()));
  }
  try {
    QPDFWriter w(doc);
    w.setOutputMemory();
    w.write();
    auto buf = w.getBufferSharedPointer();
    return std::string(reinterpret_cast<const char*>(buf->getBuffer()), buf->getSize());
  } catch (const std::exception& e) {
    return err("Failed to write PDF: " + std::string(e.what()));
  }
}

}  // namespace quor::exporter::pdf_features

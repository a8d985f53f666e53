// Small PDFs for the export tests, made with qpdf's API (kept apart so that it builds as C++17 too).
#include "pdf_maker.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

namespace quor::exporter::testing {

std::string empty_pdf(int pages, const std::string& page_extra, const std::string& catalog_extra) {
  QPDF pdf;
  pdf.emptyPDF();
  for (int i = 0; i < pages; ++i) {
    QPDFObjectHandle page = pdf.makeIndirectObject(
        QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 1440 810] /Resources << >> " + page_extra + " >>"));
    QPDFPageDocumentHelper(pdf).addPage(page, false);
  }
  if (!catalog_extra.empty()) {
    QPDFObjectHandle extra = QPDFObjectHandle::parse("<< " + catalog_extra + " >>");
    for (const std::string& key : extra.getKeys()) pdf.getRoot().replaceKey(key, extra.getKey(key));
  }
  QPDFWriter w(pdf);
  w.setOutputMemory();
  w.write();
  auto buf = w.getBufferSharedPointer();
  return std::string(reinterpret_cast<const char*>(buf->getBuffer()), buf->getSize());
}

}  // namespace quor::exporter::testing

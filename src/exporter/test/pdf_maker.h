// Small PDFs for the export tests.
#pragma once

#include <string>

namespace quor::exporter::testing {

// A PDF of `pages` empty 1440 x 810 pages, each page dictionary with `page_extra` keys added, and the
// catalog with `catalog_extra`; written by qpdf with a classic cross-reference table.
std::string empty_pdf(int pages, const std::string& page_extra = "", const std::string& catalog_extra = "");

}  // namespace quor::exporter::testing

// Producer, dates, title, author and the XMP packet stamped into a PDF file.
#pragma once

#include <string>
#include <string_view>

#include "quor/base/result.h"
#include "quor/container/meta.h"

class QPDF;
class QPDFObjectHandle;

namespace quor::container::pdf_meta {

// The stamped file as new bytes; the input is not changed.
quor::Result<std::string> stamp_bytes(std::string_view pdf, const PdfProps& props);

// Stamps a loaded document in place.
quor::Status stamp(QPDF& document, const PdfProps& props);

// A PDF text string: literal for printable ASCII, otherwise FE FF and UTF-16 big-endian.
QPDFObjectHandle text(std::string_view text);

}  // namespace quor::container::pdf_meta

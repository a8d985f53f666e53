// PDF stamping on the qpdf object model. qpdf reports faults as exceptions; they end here as messages.
#include "quor/container/pdf_meta.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>

#include <exception>

namespace quor::container::pdf_meta {

namespace {

// UTF-8 to UTF-16BE code units; bytes that are not UTF-8 become U+FFFD.
std::string utf16be(std::string_view s) {
  // The byte order mark marks a PDF text string as UTF-16BE; without it readers would take the
  // bytes as single-byte characters.
  std::string out = "\xFE\xFF";
  std::size_t i = 0;
  auto push = [&](unsigned u) {
    out += static_cast<char>((u >> 8) & 0xFF);
    out += static_cast<char>(u & 0xFF);
  };
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    unsigned cp = 0xFFFD;
    // These defaults cover a byte that starts no sequence and one cut short by the end of the
    // input: one U+FFFD goes out and the scan resumes at the very next byte.
    std::size_t w = 1;
    if (b < 0x80) {
      cp = b;
    } else if ((b & 0xE0) == 0xC0 && i + 1 < s.size()) {
      cp = ((b & 0x1Fu) << 6) | (static_cast<unsigned char>(s[i + 1]) & 0x3Fu);
      w = 2;
    } else if ((b & 0xF0) == 0xE0 && i + 2 < s.size()) {
      cp = ((b & 0x0Fu) << 12) | ((static_cast<unsigned char>(s[i + 1]) & 0x3Fu) << 6) |
           (static_cast<unsigned char>(s[i + 2]) & 0x3Fu);
      w = 3;
    } else if ((b & 0xF8) == 0xF0 && i + 3 < s.size()) {
      cp = ((b & 0x07u) << 18) | ((static_cast<unsigned char>(s[i + 1]) & 0x3Fu) << 12) |
           ((static_cast<unsigned char>(s[i + 2]) & 0x3Fu) << 6) | (static_cast<unsigned char>(s[i + 3]) & 0x3Fu);
      w = 4;
    }
    i += w;
    if (cp >= 0x10000) {
      // Code points past the 16-bit range become a surrogate pair: U+1F600 leaves 0xF600, whose
      // upper bits 0x3D give D83D and lower ten bits 0x200 give DE00.
      cp -= 0x10000;
      push(0xD800 + (cp >> 10));
      push(0xDC00 + (cp & 0x3FF));
    } else {
      push(cp);
    }
  }
  return out;
}

// An empty value counts as absent.
bool given(const std::optional<std::string_view>& v) { return v && !v->empty(); }

}  // namespace

// Printable ASCII reads the same in PDF's single-byte encoding and is stored as it is. One
// character outside 0x20 to 0x7E, even a tab or newline, turns the whole string into UTF-16.
QPDFObjectHandle text(std::string_view t) {
  bool ascii = true;
  for (char c : t)
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) ascii = false;
  return QPDFObjectHandle::newString(ascii ? std::string(t) : utf16be(t));
}

quor::Status stamp(QPDF& doc, const PdfProps& props) {
  // Checked before the document is touched, so a bad time leaves it unchanged.
  const auto mod_date = pdf_date(props.modified);
  if (!mod_date) return quor::err(std::string(props.modified) + " is not a W3CDTF time");
  try {
    QPDFObjectHandle trailer = doc.getTrailer();
    QPDFObjectHandle info = QPDFObjectHandle::newDictionary();
    std::optional<QPDFObjGen> info_og;
    QPDFObjectHandle old = trailer.getKey("/Info");
    if (old.isIndirect()) {
      info_og = old.getObjGen();
      // Working on a copy carries over entries that are not set below, such as /Keywords.
      if (old.isDictionary()) info = old.shallowCopy();
    }
    info.replaceKey("/Producer", text(props.producer));
    info.replaceKey("/Creator", text(props.producer));
    info.replaceKey("/ModDate", QPDFObjectHandle::newString(*mod_date));
    // Without a new title the old one stays, whereas a missing author removes the old author.
    if (given(props.title)) info.replaceKey("/Title", text(*props.title));
    if (given(props.author))
      info.replaceKey("/Author", text(*props.author));
    else
      info.removeKey("/Author");
    // Unlike the modification time, a creation time that does not parse is no error; the existing
    // entry stays.
    if (props.created)
      if (auto c = pdf_date(*props.created)) info.replaceKey("/CreationDate", QPDFObjectHandle::newString(*c));
    if (info_og) {
      // Reusing the object number keeps other references to the old dictionary valid.
      doc.replaceObject(*info_og, info);
      trailer.replaceKey("/Info", doc.getObject(*info_og));
    } else {
      trailer.replaceKey("/Info", doc.makeIndirectObject(info));
    }

    const std::string packet = meta::xmp_packet(props);
    QPDFObjectHandle stream = QPDFObjectHandle::newStream(&doc, packet);
    QPDFObjectHandle sdict = stream.getDict();
    sdict.replaceKey("/Type", QPDFObjectHandle::newName("/Metadata"));
    sdict.replaceKey("/Subtype", QPDFObjectHandle::newName("/XML"));
    QPDFObjectHandle root = doc.getRoot();
    QPDFObjectHandle old_meta = root.getKey("/Metadata");
    if (old_meta.isIndirect()) {
      // Streams are always indirect, so the new one trades places with the old object: the old number now
      // names the new stream, and what it named before is left unreferenced for the writer to drop.
      const QPDFObjGen og = old_meta.getObjGen();
      doc.swapObjects(og, stream.getObjGen());
      root.replaceKey("/Metadata", doc.getObject(og));
    } else {
      // The stream already belongs to the document as an indirect object, so it needs no
      // makeIndirectObject.
      root.replaceKey("/Metadata", stream);
    }
    return {};
  } catch (const std::exception& e) {
    return quor::err(e.what());
  }
}

quor::Result<std::string> stamp_bytes(std::string_view pdf, const PdfProps& props) {
  try {
    QPDF doc;
    doc.setSuppressWarnings(true);
    // qpdf loads objects from this buffer on demand, so it must stay alive until the writer has
    // finished.
    const std::string copy(pdf);
    doc.processMemoryFile("document.pdf", copy.data(), copy.size());
    if (auto s = stamp(doc, props); !s) return std::move(s).take_error();
    QPDFWriter w(doc);
    w.setOutputMemory();
    w.write();
    auto buf = w.getBufferSharedPointer();
    // Built with an explicit length because PDF data may contain zero bytes.
    return std::string(reinterpret_cast<const char*>(buf->getBuffer()), buf->getSize());
  } catch (const std::exception& e) {
    return quor::err(e.what());
  }
}

}  // namespace quor::container::pdf_meta

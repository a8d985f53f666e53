// Decoding of character data and attribute values: the five predefined entities and numeric character
// references only. A doctype is never read, so no other entity can be defined and none is ever expanded.
#include <cstdint>

#include "internal.h"
#include "quor/base/utf8.h"
#include "quor/xml/reader.h"

namespace quor::xml {

namespace {

// The characters XML 1.0 allows in a document; a reference to anything else (NUL, surrogates, U+FFFE...)
// is not well-formed.
bool is_xml_char(std::uint32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}



std::optional<std::uint32_t> char_number(std::string_view digits, bool hex) {
  if (digits.empty()) return std::nullopt;
  std::uint32_t v = 0;
  for (char c : digits) {
    std::uint32_t d;
    if (c >= '0' && c <= '9') {
      d = c - '0';
    } else if (hex && c >= 'a' && c <= 'f') {
      d = c - 'a' + 10;
    } else if (hex && c >= 'A' && c <= 'F') {
      d = c - 'A' + 10;
    } else {
      return std::nullopt;
    }
    v = v * (hex ? 16 : 10) + d;
    // Stop before the value can wrap: "&#4294967361;" must not come out as 'A'.
    if (v > 0x10FFFF) return std::nullopt;
  }
  return v;
}

}  // namespace

std::optional<std::string> resolve_reference(std::string_view name) {
  if (name == "lt") return "<";
  if (name == "gt") return ">";
  if (name == "amp") return "&";
  if (name == "apos") return "'";
  if (name == "quot") return "\"";
  if (!name.starts_with('#')) return std::nullopt;
  name.remove_prefix(1);
  const bool hex = name.starts_with('x');
  if (hex) name.remove_prefix(1);
  auto v = char_number(name, hex);
  if (!v || !is_xml_char(*v)) return std::nullopt;
  std::string out;
  quor::append_utf8(out, static_cast<char32_t>(*v));
  return out;
}

namespace detail {

std::optional<std::string> decode_into(std::string_view raw, std::size_t base, bool lossy, bool attr,
                                       std::string& out) {
  out.reserve(out.size() + raw.size());
  std::size_t run = 0;  // start of the bytes not yet copied
  std::size_t i = 0;
  while (i < raw.size()) {
    const char c = raw[i];
    if (c != '&' && c != '\r' && !(attr && (c == '\n' || c == '\t'))) {
      ++i;
      continue;
    }
    out.append(raw, run, i - run);
    if (c == '&') {
      auto end = reference_end(raw, i);
      if (!end) {
        if (!lossy) return error_at(base + i, "'&' not followed by a reference");
        run = i = i + 1;
        continue;
      }
      std::string_view name = raw.substr(i + 1, *end - i - 2);
      if (auto r = resolve_reference(name)) {
        out += *r;
      } else if (!lossy) {
        return error_at(base + i, (name.starts_with('#') ? "bad character reference &" : "undefined entity &") +
                                      shorten(name) + ";");
      }
      run = i = *end;
      continue;
    }
    // XML line ends: "\r\n" and a lone "\r" read as "\n"; in attribute values every literal line end and
    // tab then reads as a space.
    if (c == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
    out += attr ? ' ' : (c == '\t' ? '\t' : '\n');
    run = i = i + 1;
  }
  out.append(raw, run, raw.size() - run);
  return std::nullopt;
}

}  // namespace detail

quor::Result<std::string> decode_text(std::string_view raw) {
  std::string out;
  if (auto e = detail::decode_into(raw, 0, false, false, out)) return quor::err(*e);
  return out;
}

std::string decode_text_lossy(std::string_view raw) {
  std::string out;
  detail::decode_into(raw, 0, true, false, out);
  return out;
}

quor::Result<std::string> decode_attr(std::string_view raw) {
  std::string out;
  if (auto e = detail::decode_into(raw, 0, false, true, out)) return quor::err(*e);
  return out;
}

std::string decode_attr_lossy(std::string_view raw) {
  std::string out;
  detail::decode_into(raw, 0, true, true, out);
  return out;
}

}  // namespace quor::xml

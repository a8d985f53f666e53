// Escaping and tag building for writers that copy a document and change a little of it.
#include "quor/xml/writer.h"

namespace quor::xml {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

enum class Mode { Five, Text, Attr };

std::string escape_as(std::string_view s, Mode mode) {
  std::string out;
  out.reserve(s.size() + s.size() / 8);
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += mode == Mode::Text ? "\"" : "&quot;"; break;
      case '\'': out += mode == Mode::Text ? "'" : "&apos;"; break;
      case '\t': out += mode == Mode::Attr ? "&#9;" : "\t"; break;
      case '\n': out += mode == Mode::Attr ? "&#10;" : "\n"; break;
      // A literal CR would read back as a line feed; as a reference it survives.
      case '\r': out += mode == Mode::Five ? "\r" : "&#13;"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          out += kReplacement;
        } else {
          out += c;
        }
    }
  }
  return out;
}

}  // namespace

std::string escape(std::string_view text) { return escape_as(text, Mode::Five); }
std::string escape_text(std::string_view text) { return escape_as(text, Mode::Text); }
std::string escape_attr(std::string_view value) { return escape_as(value, Mode::Attr); }

std::string with_attribute(std::string_view source, const Event& start, std::string_view name,
                           std::string_view value) {
  if (start.kind != EventKind::StartTag || start.begin > start.attributes_end ||
      start.attributes_end > start.end || start.end > source.size())
    return std::string(start.raw);
  std::string out(source.substr(start.begin, start.attributes_end - start.begin));
  out += ' ';
  out += name;
  out += "=\"";
  out += escape_attr(value);
  out += '"';
  out += source.substr(start.attributes_end, start.end - start.attributes_end);
  return out;
}

std::string start_tag(std::string_view name,
                      const std::vector<std::pair<std::string_view, std::string_view>>& attributes,
                      bool self_closing) {
  std::string out = "<";
  out += name;
  for (const auto& [n, v] : attributes) {
    out += ' ';
    out += n;
    out += "=\"";
    out += escape_attr(v);
    out += '"';
  }
  out += self_closing ? "/>" : ">";
  return out;
}

std::string end_tag(std::string_view name) {
  std::string out = "</";
  out += name;
  out += '>';
  return out;
}

std::string element(std::string_view name, std::string_view text,
                    const std::vector<std::pair<std::string_view, std::string_view>>& attributes) {
  return start_tag(name, attributes) + escape(text) + end_tag(name);
}

}  // namespace quor::xml

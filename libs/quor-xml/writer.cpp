// Escaping and tag building for writers that copy a document and change a little of it.
#include "quor/xml/writer.h"
#include "quor/base/text.h"

namespace quor::xml {

namespace {

using Controls = quor::MarkupRules::Controls;

// XML cannot carry the other C0 controls even as references. A literal CR would read back as a line feed,
// so text and attribute values write it as a reference; attribute values do so for tab and LF too, which
// would otherwise be read back as spaces.
constexpr quor::MarkupRules kFive{.quot = true, .apos = true, .controls = Controls::Replace};
constexpr quor::MarkupRules kText{.quot = false, .apos = false, .cr_ref = true, .controls = Controls::Replace};
constexpr quor::MarkupRules kAttr{.quot = true, .apos = true, .tab_lf_refs = true, .cr_ref = true, .controls = Controls::Replace};

}  // namespace

std::string escape(std::string_view text) { return quor::escape_markup(text, kFive); }
std::string escape_text(std::string_view text) { return quor::escape_markup(text, kText); }
std::string escape_attr(std::string_view value) { return quor::escape_markup(value, kAttr); }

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

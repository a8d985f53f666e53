// White space classes, trimming over UTF-8 and markup escaping.
#include "quor/base/text.h"

#include "quor/base/white_space.h"

namespace quor {

namespace {
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
}  // namespace

bool is_ascii_space(char32_t c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

bool is_html_space(char32_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

std::string_view trim_start(std::string_view text, bool (*is_space)(char32_t)) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t next = start;
    if (!is_space(next_code_point(text, next))) break;
    start = next;
  }
  return text.substr(start);
}

std::string_view trim_end(std::string_view text, bool (*is_space)(char32_t)) {
  std::size_t end = 0;
  for (std::size_t i = 0; i < text.size();) {
    if (!is_space(next_code_point(text, i))) end = i;
  }
  return text.substr(0, end);
}

std::string_view trim(std::string_view text, bool (*is_space)(char32_t)) {
  return trim_end(trim_start(text, is_space), is_space);
}

void append_escaped(std::string& out, std::string_view text, const MarkupRules& rules) {
  out.reserve(out.size() + text.size());
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; continue;
      case '<': out += "&lt;"; continue;
      case '>': out += "&gt;"; continue;
      case '"':
        out += rules.quot ? "&quot;" : "\"";
        continue;
      case '\'':
        out += rules.apos ? "&apos;" : "'";
        continue;
      case '\t':
        out += rules.tab_lf_refs ? "&#9;" : "\t";
        continue;
      case '\n':
        out += rules.tab_lf_refs ? "&#10;" : "\n";
        continue;
      case '\r':
        out += rules.cr_ref ? "&#13;" : "\r";
        continue;
      default:
        break;
    }
    if (static_cast<unsigned char>(c) < 0x20) {
      if (rules.controls == MarkupRules::Controls::Keep) out += c;
      if (rules.controls == MarkupRules::Controls::Replace) out += kReplacement;
      continue;
    }
    out += c;
  }
}

std::string escape_markup(std::string_view text, const MarkupRules& rules) {
  std::string out;
  append_escaped(out, text, rules);
  return out;
}

}  // namespace quor

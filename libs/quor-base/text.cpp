// White space classes, trimming over UTF-8 and markup escaping.
#include "quor/base/text.h"

#include "quor/base/white_space.h"

namespace quor {

namespace {
// Trims text and escapes it for markup. The trims take their white space class as a function
// pointer and step by whole code points through next_code_point, so a multi-byte blank goes or
// stays as one. Escaping works byte by byte, since each character it changes is ASCII and no byte
// of a longer UTF-8 sequence is below 0x80.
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
  // The scan runs forward because code points are decoded from their first byte; end follows the
  // last one that is no blank, so " a b " gives 4 and an all-blank text gives 0.
  for (std::size_t i = 0; i < text.size();) {
    if (!is_space(next_code_point(text, i))) end = i;
  }
  return text.substr(0, end);
}

std::string_view trim(std::string_view text, bool (*is_space)(char32_t)) {
  return trim_end(trim_start(text, is_space), is_space);
}

namespace {

// The reference that stands for `c` under `rules`, or null when `c` is written as it is.
const char* reference_for(char c, const MarkupRules& rules) {
  switch (c) {
    case '&': return "&amp;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '"': return rules.quot ? "&quot;" : nullptr;
    case '\'': return rules.apos ? "&apos;" : nullptr;
    case '\t': return rules.tab_lf_refs ? "&#9;" : nullptr;
    case '\n': return rules.tab_lf_refs ? "&#10;" : nullptr;
    case '\r': return rules.cr_ref ? "&#13;" : nullptr;
    default: return nullptr;
  }
}

}  // namespace

void append_escaped(std::string& out, std::string_view text, const MarkupRules& rules) {
  out.reserve(out.size() + text.size());
  for (const char c : text) {
    if (const char* ref = reference_for(c, rules)) {
      out += ref;
      continue;
    }
    // Tab, line feed and carriage return get here only when their reference is switched off, and
    // are then kept whatever the controls setting.
    const bool control = static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r';
    if (control && rules.controls != MarkupRules::Controls::Keep) {
      // With neither Keep nor Replace the control byte is dropped.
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

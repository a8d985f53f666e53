// Text helpers every part shares: white space by the class each format uses, trimming, and escaping text
// for markup (HTML, SVG, XML).
#pragma once

#include <string>
#include <string_view>

namespace quor {

// C's isspace in the "C" locale: space, tab, LF, VT, FF, CR.
bool is_ascii_space(char32_t c);
// HTML's white space: space, tab, LF, FF, CR (no vertical tab).
bool is_html_space(char32_t c);
// (Unicode's White_Space property is is_white_space, in white_space.h.)

// `text` without the leading, the trailing, or both, code points that `is_space` accepts. A byte that
// starts no valid UTF-8 sequence is never white space, so trimming stops there.
std::string_view trim_start(std::string_view text, bool (*is_space)(char32_t) = is_ascii_space);
std::string_view trim_end(std::string_view text, bool (*is_space)(char32_t) = is_ascii_space);
std::string_view trim(std::string_view text, bool (*is_space)(char32_t) = is_ascii_space);

inline bool is_blank(std::string_view text, bool (*is_space)(char32_t) = is_ascii_space) {
  return trim(text, is_space).empty();
}

// Which characters markup escaping replaces beyond & < and >.
struct MarkupRules {
  enum class Controls {
    Keep,     // C0 controls other than tab, LF and CR pass as they are (HTML text)
    Drop,     // ... are left out (an SVG that must stay readable as XML)
    Replace,  // ... become U+FFFD (XML cannot carry them, even as references)
  };
  bool quot = true;        // " as &quot;
  bool apos = false;       // ' as &apos;
  bool tab_lf_refs = false;  // tab and LF as &#9; and &#10; (attribute values would fold them to spaces)
  bool cr_ref = false;     // CR as &#13; (a literal one reads back as a line feed)
  Controls controls = Controls::Keep;
};

// Text and attribute values of HTML pages and slides: & < > " escaped, nothing else touched.
inline constexpr MarkupRules kHtmlText{};

void append_escaped(std::string& out, std::string_view text, const MarkupRules& rules = kHtmlText);
std::string escape_markup(std::string_view text, const MarkupRules& rules = kHtmlText);

}  // namespace quor

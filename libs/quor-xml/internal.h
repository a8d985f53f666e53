// Lexical rules shared by the tokenizer and the decoders: character classes, names, reference syntax and
// the wording of error texts.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quor::xml::detail {

inline bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Names follow XML's ASCII rules; every non-ASCII code point is let through (after a UTF-8 check) instead of
// carrying the full Unicode tables, since Office names are ASCII and nothing here depends on the finer rule.
inline bool is_name_start(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 0x80;
}
inline bool is_name_char(unsigned char c) {
  return is_name_start(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// End of the name starting at `p` (== p when no name starts there).
std::size_t scan_name(std::string_view s, std::size_t p);
bool is_utf8_name(std::string_view name);

// For the '&' at `amp`: the offset just past the ';' of a well-formed reference, or nothing.
std::optional<std::size_t> reference_end(std::string_view s, std::size_t amp);

// Appends the decoded `raw` (text, or an attribute value when `attr`) to `out`. Answers the error text
// (offsets counted from `base`) at the first reference that cannot be resolved, unless `lossy`, where such
// a reference adds nothing.
std::optional<std::string> decode_into(std::string_view raw, std::size_t base, bool lossy, bool attr,
                                       std::string& out);

// A name for an error text: at most a few dozen bytes, cut at a character boundary.
std::string shorten(std::string_view name);
// "XML error at byte {}: {}"
std::string error_at(std::size_t at, std::string_view message);

}  // namespace quor::xml::detail

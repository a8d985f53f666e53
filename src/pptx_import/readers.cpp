// The value readers of the PowerPoint import.
#include "quor/pptx_import/readers.h"

#include <cmath>
#include <limits>

#include "quor/base/utf8.h"
#include "quor/pptx_import/numbers.h"
#include "text_util.h"

namespace quor::pptx_import {

namespace {

// The running value is 64 bits wide and is checked against the 32-bit limit after every digit, so
// the multiplication itself cannot wrap. "4294967295" passes and "4294967296" gives nothing. An
// empty text, a sign or a space gives nothing too; callers strip a leading plus themselves.
std::optional<std::uint64_t> digits_of(std::string_view s, int base) {
  if (s.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (const char c : s) {
    int d = -1;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    if (d < 0) return std::nullopt;
    v = v * base + static_cast<std::uint64_t>(d);
    if (v > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  }
  return v;
}

}  // namespace

// Takes what stands between the ampersand and the semicolon. "#x41" switches to base 16, reads
// "41" as 65 and returns "A". An unknown name gives nothing and the caller decides what that
// means: unescape_text then keeps its whole input, while the slide reader adds no text.
std::optional<std::string> resolve_entity(std::string_view name) {
  if (name == "lt") return "<";
  if (name == "gt") return ">";
  if (name == "amp") return "&";
  if (name == "apos") return "'";
  if (name == "quot") return "\"";
  if (!name.starts_with('#')) return std::nullopt;
  name.remove_prefix(1);
  int base = 10;
  if (!name.empty() && (name.front() == 'x' || name.front() == 'X')) {
    base = 16;
    name.remove_prefix(1);
  }
  // One plus sign is accepted after the base marker, so "#+65" is 65; a second sign fails in
  // digits_of.
  if (!name.empty() && name.front() == '+') name.remove_prefix(1);
  const auto code = digits_of(name, base);
  // Surrogates and values above 0x10FFFF are not Unicode scalar values and have no valid UTF-8
  // form, so they must be turned away before append_utf8.
  if (!code || *code > 0x10FFFF || (*code >= 0xD800 && *code <= 0xDFFF)) return std::nullopt;
  std::string out;
  quor::append_utf8(out, static_cast<char32_t>(*code));
  return out;
}

// All or nothing: one ill-formed sequence empties the result, which then looks the same as empty
// input.
std::string decode_text(std::string_view raw) { return quor::is_utf8(raw) ? std::string(raw) : std::string(); }

// Copies the stretches between unfit characters; kept is where the stretch not yet copied begins.
// For "a", byte 01, "b" the loop appends "a", sets kept to 2, and the tail adds "b".
std::string xml_chars(std::string_view text) {
  // The width must be set on both outcomes, because the loop advances by it.
  auto unfit = [&](std::size_t i, std::size_t& width) {
    const auto c = static_cast<unsigned char>(text[i]);
    width = 1;
    if (c < 0x20) return c != '\t' && c != '\n' && c != '\r';
    // U+FFFE and U+FFFF are EF BF BE and EF BF BF.
    if (c == 0xEF && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xBF &&
        (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xBE) {
      width = 3;
      return true;
    }
    return false;
  };
  std::string out;
  std::size_t kept = 0, width = 1;
  for (std::size_t i = 0; i < text.size(); i += width) {
    if (!unfit(i, width)) continue;
    out.append(text.substr(kept, i - kept));
    kept = i + width;
  }
  // Dropping a character sets kept to at least 1, so zero means that nothing was dropped.
  if (kept == 0) return std::string(text);
  out.append(text.substr(kept));
  return out;
}

// Decodes in one pass, so "&amp;lt;" becomes "&lt;" and is not decoded again. One unknown or
// unterminated reference returns the input unchanged, including the references before it that had
// already been resolved.
std::string unescape_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto amp = text.find('&', i);
    if (amp == std::string_view::npos) {
      out.append(text.substr(i));
      break;
    }
    out.append(text.substr(i, amp - i));
    const auto semi = text.find(';', amp);
    if (semi == std::string_view::npos) return std::string(text);
    const auto value = resolve_entity(text.substr(amp + 1, semi - amp - 1));
    if (!value) return std::string(text);
    out += *value;
    i = semi + 1;
  }
  return out;
}

// Decodes a text that is one reference from end to end, such as "&#8226;" for a bullet. With
// anything before or after the reference the text comes back as it is.
std::string char_entity(std::string_view text) {
  if (text.size() > 1 && text.front() == '&' && text.back() == ';') {
    if (auto v = resolve_entity(text.substr(1, text.size() - 2))) return std::move(*v);
  }
  return std::string(text);
}

// Infinities and NaN count as unreadable, so callers start their arithmetic from finite numbers.
std::optional<double> number_of(std::string_view text) {
  const auto v = parse_number(text);
  if (!v || !std::isfinite(*v)) return std::nullopt;
  return v;
}

std::optional<double> number_in(const std::optional<std::string>& text) {
  return text ? number_of(std::string_view(*text)) : std::nullopt;
}

// A minus sign, a space or a decimal point gives nothing. The cast loses nothing, since digits_of
// stays within 32 bits.
std::optional<std::uint32_t> unsigned_of(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  const auto v = digits_of(text, 10);
  if (!v) return std::nullopt;
  return static_cast<std::uint32_t>(*v);
}

// Reads both notations: "90000" is divided by 100000 and "90%" by 100, each giving 0.9. A failure
// returns 0 with false, so the flag must be tested before the value is used.
std::pair<double, bool> percent_of(std::string_view text) {
  text = detail::trim(text);
  double divisor = 100000;
  if (text.ends_with('%')) {
    text = detail::trim(text.substr(0, text.size() - 1));
    divisor = 100;
  }
  const auto v = number_of(text);
  if (!v) return {0, false};
  const double r = *v / divisor;
  return {r, std::isfinite(r)};
}

// Not the opposite of is_false: an absent or odd value is false for both. Callers choose the
// default by the function they use, is_true for off and !is_false for on.
bool is_true(const std::optional<std::string>& value) { return value && (*value == "1" || *value == "true"); }
bool is_false(const std::optional<std::string>& value) { return value && (*value == "0" || *value == "false"); }

std::optional<std::string> plain_scheme(std::optional<std::string> text) {
  if (!text || text->size() > 40) return std::nullopt;
  for (const char c : *text)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return std::nullopt;
  return text;
}

bool is_package(std::string_view text) {
  text = detail::trim(text);
  if (text.size() != 7) return false;
  constexpr std::string_view kWord = "package";
  for (std::size_t k = 0; k < 7; ++k) {
    char c = text[k];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kWord[k]) return false;
  }
  return true;
}

// Looks from the innermost element outwards. "lvl3pPr" has the least length of 7, and the middle
// part "3" gives 3. The range is left to the caller.
std::optional<std::uint32_t> list_level(const std::vector<std::string_view>& stack) {
  for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
    const std::string_view name = *it;
    if (name.size() < 7 || !name.starts_with("lvl") || !name.ends_with("pPr")) continue;
    if (const auto n = unsigned_of(name.substr(3, name.size() - 6))) return n;
  }
  return std::nullopt;
}

// The flags come out in the order of this list, not in the order of the tag's attributes.
std::vector<std::string> table_flags_of(std::string_view tag) {
  std::vector<std::string> out;
  for (const std::string_view name : {"firstRow", "firstCol", "lastRow", "lastCol"})
    if (is_true(attr(tag, name))) out.emplace_back(name);
  return out;
}

std::optional<std::string> first_font(const std::vector<Run>& runs) {
  for (const auto& r : runs)
    if (r.font) return r.font;
  return std::nullopt;
}

// A plain lookup by key; the slide reader also fetches fonts with it, under keys that begin with
// "font:".
std::optional<std::string> theme_colour(const ThemeMap& theme, std::string_view key) {
  const auto it = theme.find(key);
  if (it == theme.end()) return std::nullopt;
  return it->second;
}

// Tests just the leading "#", not the digits after it.
std::optional<std::string> hex_only(std::optional<std::string> text) {
  if (!text || text->empty() || text->front() != '#') return std::nullopt;
  return text;
}

// Goes from the particular to the general. A ctrTitle tries "colour:ph:ctrTitle", then
// "colour:ph:title", then "colour:title", and last the shape style's colour. Date, footer and
// slide number placeholders take the style's colour at once.
std::optional<std::string> placeholder_colour(const std::optional<std::string>& ph_type,
                                              const std::optional<std::string>& style_text, const ThemeMap& theme) {
  if (!ph_type || *ph_type == "dt" || *ph_type == "ftr" || *ph_type == "sldNum") return style_text;
  const std::string& t = *ph_type;
  const bool title = t == "title" || t == "ctrTitle";
  if (auto c = theme_colour(theme, "colour:ph:" + t)) return c;
  const std::string other = t == "ctrTitle" ? "title" : t == "title" ? "ctrTitle" : t;
  if (auto c = theme_colour(theme, "colour:ph:" + other)) return c;
  if (auto c = theme_colour(theme, title ? "colour:title" : "colour:body")) return c;
  return style_text;
}

}  // namespace quor::pptx_import

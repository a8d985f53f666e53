// The tokens of an equation run: numbers, identifiers and operators read character by character.
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

#include "node.h"

namespace quor::omml::detail {

namespace {

struct Range {
  std::uint32_t first, last;
};

constexpr Range kAlphabetic[] = {
#include "unicode_alphabetic.inc"
};

// The Unicode White_Space property: tabs, line breaks, the no-break and the typographic spaces.
bool is_white(std::uint32_t c) {
  return (c >= 0x9 && c <= 0xD) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
         c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_letter(std::uint32_t c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
  if (c < 0xAA) return false;
  auto it = std::upper_bound(std::begin(kAlphabetic), std::end(kAlphabetic), c,
                             [](std::uint32_t v, const Range& r) { return v < r.first; });
  return it != std::begin(kAlphabetic) && c <= std::prev(it)->last;
}

// Length in bytes and value of the character at `at`. Node text is valid UTF-8 (the reader replaced bad
// sequences), but a stray byte still counts as one character rather than running past the end.
std::uint32_t decode_at(std::string_view s, std::size_t at, std::size_t& len) {
  const auto b = static_cast<unsigned char>(s[at]);
  len = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
  if (at + len > s.size()) len = 1;
  if (len == 1) return b;
  std::uint32_t c = b & (0x3F >> (len - 1));
  for (std::size_t k = 1; k < len; ++k) c = (c << 6) | (static_cast<unsigned char>(s[at + k]) & 0x3F);
  return c;
}

void emit_token(std::string& out, std::string_view tag, std::string_view attr, std::string_view text) {
  out += '<';
  out += tag;
  out += attr;
  out += '>';
  append_esc(out, text);
  out += "</";
  out += tag;
  out += '>';
}

}  // namespace

void append_run(const Node& run, std::string& out) {
  std::string text;
  for (const Node* t : run.all("t")) text += t->text;

  const std::string_view sty = run.prop("rPr", "sty").value_or("i");
  const Node* rpr = run.child("rPr");
  const bool normal = sty == "p" || (rpr && rpr->child("nor"));
  const std::string_view variant = sty == "b"    ? " mathvariant=\"bold\""
                                   : sty == "bi" ? " mathvariant=\"bold-italic\""
                                                 : "";

  const std::string_view s = text;
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t len = 1;
    const std::uint32_t c = decode_at(s, i, len);
    if (is_white(c)) {
      i += len;
    } else if (is_digit(s[i]) || (s[i] == '.' && i + 1 < s.size() && is_digit(s[i + 1]))) {
      std::size_t j = i;
      while (j < s.size() && (is_digit(s[j]) || s[j] == '.' || s[j] == ',')) ++j;
      std::string_view number = s.substr(i, j - i);
      // "3." ends a sentence rather than a number: the point becomes an operator of its own.
      while (number.size() > 1 && (number.back() == '.' || number.back() == ',')) number.remove_suffix(1);
      emit_token(out, "mn", variant, number);
      i += number.size();
    } else if (is_letter(c)) {
      std::size_t j = i + len;
      if (normal) {
        // Upright text such as "sin" or "max" is one word, not a product of italic letters.
        while (j < s.size()) {
          std::size_t next = 1;
          if (!is_letter(decode_at(s, j, next))) break;
          j += next;
        }
      }
      const std::string_view attr = normal && variant.empty() ? " mathvariant=\"normal\"" : variant;
      emit_token(out, "mi", attr, s.substr(i, j - i));
      i = j;
    } else {
      emit_token(out, "mo", "", s.substr(i, len));
      i += len;
    }
  }
}

}  // namespace quor::omml::detail

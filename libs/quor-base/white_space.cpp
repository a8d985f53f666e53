// Unicode white space over UTF-8 text.
#include "quor/base/white_space.h"

#include "quor/base/text.h"

namespace quor {

// Decodes UTF-8 one code point at a time, and trims and splits at Unicode white space. The trims
// hand is_white_space to the general functions of text.h, which step with next_code_point, while
// split_white walks the text itself. Trimmed texts and pieces are views into the caller's text and
// last only as long as its storage.
bool is_white_space(char32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
         cp == 0x3000;
}

// The caller must keep i below the size of s. Each path advances i, so loops that step with it
// come to an end.
char32_t next_code_point(std::string_view s, std::size_t& i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int width = 0;
  char32_t cp = 0;
  char32_t min = 0;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    width = 2, cp = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    width = 3, cp = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    width = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    ++i;
    return 0xFFFD;
  }
  if (s.size() - i < static_cast<std::size_t>(width)) {
    ++i;
    return 0xFFFD;
  }
  for (int k = 1; k < width; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  // Catches what the byte checks let through: E0 80 80 decodes to 0, below the 0x800 that three
  // bytes need, and ED A0 80 to the surrogate U+D800.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return 0xFFFD;
  }
  i += width;
  return cp;
}

std::string_view trim_white_start(std::string_view s) { return trim_start(s, is_white_space); }
std::string_view trim_white_end(std::string_view s) { return trim_end(s, is_white_space); }
std::string_view trim_white(std::string_view s) { return trim(s, is_white_space); }

std::vector<std::string_view> split_white(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  std::size_t piece = std::string_view::npos;
  while (i < s.size()) {
    const std::size_t at = i;
    if (is_white_space(next_code_point(s, i))) {
      if (piece != std::string_view::npos) out.push_back(s.substr(piece, at - piece));
      piece = std::string_view::npos;
    } else if (piece == std::string_view::npos) {
      piece = at;
    }
  }
  // A piece that runs to the end of the text has no white space after it to close it.
  if (piece != std::string_view::npos) out.push_back(s.substr(piece));
  return out;
}

}  // namespace quor

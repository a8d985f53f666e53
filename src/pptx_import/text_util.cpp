// Splitting text at Unicode white space for the writers.
#include "text_util.h"

#include "quor/base/text.h"

namespace quor::pptx_import::detail {

// Steps through the text one decoded code point at a time and returns views into it, so the
// caller's buffer must outlive the result. Runs of white space, and white space at either end,
// give no empty pieces.
std::vector<std::string_view> split_white(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  std::size_t piece = std::string_view::npos;
  while (i < s.size()) {
    const std::size_t at = i;
    const char32_t cp = quor::decode_utf8(s, i);
    if (quor::is_unicode_space(cp)) {
      if (piece != std::string_view::npos) out.push_back(s.substr(piece, at - piece));
      piece = std::string_view::npos;
    } else if (piece == std::string_view::npos) {
      piece = at;
    }
  }
  if (piece != std::string_view::npos) out.push_back(s.substr(piece));
  return out;
}

}  // namespace quor::pptx_import::detail

// Any bytes as a stored slide, and as a stored theme. The single-pass strip must answer as its definition
// (strip the first block, start again) does; a theme that reads must give CSS whose every line is one
// declaration holding a hex colour or a table value.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "quor/json/reader.h"
#include "quor/slides/slide_doc.h"
#include "quor/slides/theme.h"

namespace {

using namespace quor::slides;

// The definition is quadratic; longer inputs are only run through the helpers.
constexpr std::size_t kDefinitionLimit = 8192;

std::string strip_by_definition(std::string html, std::string_view begin, std::string_view end) {
  for (;;) {
    const std::size_t b = html.find(begin);
    if (b == std::string::npos) return html;
    const std::size_t e = html.find(end, b);
    if (e == std::string::npos) return html;
    std::size_t cut_end = e + end.size();
    if (cut_end < html.size() && html[cut_end] == '\n') ++cut_end;
    const std::size_t cut_start = (b > 0 && html[b - 1] == '\n') ? b - 1 : b;
    html.erase(cut_start, cut_end - cut_start);
  }
}

bool is_safe_line(std::string_view line) {
  if (!line.starts_with("  --qv-") || !line.ends_with(";")) return false;
  const std::string_view body = line.substr(2, line.size() - 3);
  return body.find_first_of(";{}<>") == std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view html(reinterpret_cast<const char*>(data), size);

  for (const BlockMarkers& kind : kCleaningOrder) {
    const std::string fast = strip_marked_block(html, kind);
    if (size <= kDefinitionLimit && fast != strip_by_definition(std::string(html), kind.begin, kind.end)) {
      std::abort();
    }
  }
  // Short markers make the joins and overlaps that the real ones make rarely.
  if (size <= kDefinitionLimit &&
      strip_marked_block(html, "<s", "s>") != strip_by_definition(std::string(html), "<s", "s>")) {
    std::abort();
  }
  (void)strip_generated_blocks(html);
  (void)apply_slide_css(html, html.substr(0, size / 3), default_theme(), html.substr(size / 3, size / 3),
                        std::nullopt);
  (void)apply_slide_css(html, "", std::nullopt, std::nullopt, html.substr(0, size / 2));
  (void)append_marked_block(html, html);
  (void)escape_html(html);

  if (auto theme = quor::json::read_text<quor::deck::Theme>(html)) {
    const std::string css = theme_css(*theme);
    if (!css.starts_with(":root {\n") || !css.ends_with("\n}")) std::abort();
    std::size_t at = 8;
    while (at < css.size() - 2) {
      const std::size_t nl = css.find('\n', at);
      if (!is_safe_line(std::string_view(css).substr(at, nl - at))) std::abort();
      at = nl + 1;
    }
  }
  return 0;
}

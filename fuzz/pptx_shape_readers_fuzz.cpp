// Fuzzes fill and background resolution, colour maps, colour text readers and bullet-rule tidying over
// the same bytes: none may crash, and what they give must keep its stated form.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "quor/pptx_import/backgrounds.h"
#include "quor/pptx_import/bullet_rules.h"
#include "quor/pptx_import/colours.h"
#include "quor/pptx_import/fills.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

void check_paint(const std::optional<quor::pptx_import::Paint>& p) {
  if (!p) return;
  if (const auto* s = p->solid()) check(quor::pptx_import::is_css_colour(*s));
  if (const auto* g = p->gradient()) {
    check(g->stops.size() >= 2 && g->stops.size() <= quor::pptx_import::kMaxGradientStops);
    check(g->angle >= 0 && g->angle < 360);
    for (const auto& s : g->stops) check(s.pos >= 0 && s.pos <= 1 && quor::pptx_import::is_css_colour(s.colour));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const quor::pptx_import::ThemeMap theme = {{"accent1", "4472C4"}, {"tx1", "000000"}, {"+mn-lt", "Calibri"}};
  check_paint(quor::pptx_import::paint_of(text, theme, "#FF0000"));
  const quor::pptx_import::FillStyles styles{{std::string(text)}, {std::string(text)}};
  const auto bg = quor::pptx_import::background_of(text, theme, styles);
  if (bg.kind == quor::pptx_import::Background::Kind::paint) check_paint(bg.paint);
  if (const auto map = quor::pptx_import::colour_map(text, "<p:clrMap")) check(map->size() <= 4);
  (void)quor::pptx_import::seen_luminance(text);
  (void)quor::pptx_import::rgba_of(text);
  (void)quor::pptx_import::modified_colour(text, {{"lumMod", 0.5}, {"lumOff", 0.1}, {"alpha", 0.3}});
  const std::string tidied = quor::pptx_import::tidy_bullet_styles(text);
  // Tidying only removes rules and blocks.
  check(tidied.size() <= text.size());
  return 0;
}

// Fuzzes the PowerPoint import. An input that starts like a ZIP archive is imported whole: it fails with one
// of the import's own sentences or gives slide documents in their fixed frame, without a script element,
// with one kept-slide record per slide and pictures under harmless member names. Any other input is taken
// as the XML of one slide (and of a layout, a master and a notes page), so that the readers behind the
// package are reached without a ZIP wrapper in the way.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "quor/pptx_import/document.h"
#include "quor/pptx_import/import.h"
#include "quor/pptx_import/placeholders.h"
#include "quor/pptx_import/show.h"
#include "quor/pptx_import/slide_reader.h"
#include "quor/pptx_import/theme.h"
#include "quor/pptx_import/titles.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

using namespace quor::pptx_import;

void import_package(std::string_view bytes) {
  const auto r = import(bytes, ImportOptions{[] { return std::string("fuzzdeck01"); }});
  if (!r) {
    const std::string& e = r.error();
    check(e.starts_with(kNotReadable) || e.ends_with(kNotOpened) || e == kNoPresentation || e == kNoSlides);
    return;
  }
  check(!r->slides.empty());
  check(r->kept.slides.size() == r->slides.size());
  for (const auto& s : r->slides) {
    check(s.html.starts_with("<!DOCTYPE html>\n") && s.html.ends_with("</body>\n</html>\n"));
    check(s.html.find("<script") == std::string::npos);
    check(!s.title.empty());
  }
  for (std::size_t k = 0; k < r->images.size(); ++k) {
    const std::string& name = r->images[k].first;
    const std::string prefix = "images/pptx-" + std::to_string(k + 1) + ".";
    check(name.starts_with(prefix));
    check(media_extension("x." + name.substr(prefix.size())) == name.substr(prefix.size()));
  }
  for (std::size_t k = 0; k < r->data.size(); ++k)
    check(r->data[k].first == "data/pptx-chart-" + std::to_string(k + 1) + ".csv");
}

void read_parts(std::string_view xml) {
  const ThemeMap theme = theme_map(xml, xml);
  (void)fill_style_lists(xml);
  (void)layout_entry(xml);
  (void)read_table_styles(xml);
  (void)level_indents(xml);
  SlideShapes read = parse_slide_themed(xml, slide_theme(theme, xml, layout_entry(xml)));
  const PlaceholderDefs defs = placeholder_defs(xml);
  inherit_placeholders(read.shapes, defs, defs);
  apply_text_defaults(read.shapes, default_text_size(xml), level_indents(xml));
  fix_text_sizes(read.shapes);
  apply_entrances(read.shapes, xml);
  std::vector<std::string> report;
  (void)show_settings(read_slide_show(xml), 1, report);
  (void)notes_text(xml);
  check(!slide_title(read.shapes, 1).empty());
  SlideDraft draft{std::move(read.shapes), {}, {}};
  draft.furniture = furniture_of(draft.shapes);
  quor::pptx_keep::KeptSlide kept;
  const SlideDocument doc = slide_document(draft, 1, deck_fields({draft.furniture}), {"fuzzdeck01", 12192000, 6858000}, kept);
  check(doc.html.find("<script") == std::string::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (bytes.starts_with("PK")) import_package(bytes);
  else read_parts(bytes);
  return 0;
}

// Deck properties and asset lists.
#include "quor/lifecycle/properties.h"

#include <cmath>

#include "quor/base/time.h"
#include "quor/deck/archive.h"
#include "quor/deck/manifest.h"
#include "quor/deck/source.h"
#include "quor/slides/slide_doc.h"
#include "quor/base/text.h"

namespace quor::lifecycle {

namespace {

bool all_finite(const quor::json::Value& v) {
  if (v.is_number_float()) return std::isfinite(v.get<double>());
  if (v.is_array() || v.is_object()) {
    for (const auto& item : v)
      if (!all_finite(item)) return false;
  }
  return true;
}

bool all_finite(const quor::deck::Theme& theme) {
  for (const auto& [key, value] : theme.extra)
    if (!all_finite(value)) return false;
  return true;
}

}  // namespace

Status update_manifest_metadata(SharedState& state, MetadataUpdate update) {
  auto guard = state.lock();
  if (!guard) return std::move(guard).take_error();
  auto deck = (**guard).loaded_mut();
  if (!deck) return std::move(deck).take_error();
  quor::deck::PresentationSource& source = *deck->first;
  quor::deck::Manifest& manifest = *deck->second;
  // Refused before anything changes.
  if (update.theme && !all_finite(*update.theme)) return err(kThemeNumberNotFinite);

  if (update.title) manifest.title = std::move(*update.title);
  if (update.description) manifest.description = std::move(*update.description);
  if (update.author_name) manifest.author.name = std::move(*update.author_name);
  if (update.tags) manifest.tags = std::move(*update.tags);
  if (update.theme) {
    manifest.theme = std::move(*update.theme);
    const std::string global_css = quor::deck::read_optional_css(source);
    std::optional<std::string_view> size_css;
    if (manifest.slide_size && manifest.slide_size->css && !quor::is_blank(*manifest.slide_size->css, quor::is_unicode_space))
      size_css = *manifest.slide_size->css;
    // Companion slides (`facilitator`) keep their own blocks: only each entry's main file is passed.
    for (const quor::deck::SlideEntry& slide : manifest.slides) {
      auto html = quor::deck::read_file_string(source, slide.file);
      if (!html) return std::move(html).take_error();
      std::string regenerated = quor::slides::apply_slide_css(*html, global_css, manifest.theme, std::nullopt, size_css);
      if (auto s = quor::deck::write_file(source, slide.file, std::move(regenerated)); !s) return s;
    }
  }
  manifest.modified = quor::rfc3339_now();
  if (auto s = quor::deck::save_manifest_to_source(source, manifest); !s) return s;
  if (auto* a = std::get_if<quor::deck::ArchiveSource>(&source)) return quor::deck::rebuild_qvlg(a->path, a->files);
  return {};
}

Result<std::vector<std::string>> list_assets(SharedState& state, const std::string& kind) {
  auto guard = state.lock();
  if (!guard) return std::move(guard).take_error();
  const quor::app::AppState& s = **guard;
  if (!s.source || !s.manifest) return std::vector<std::string>();
  const quor::deck::Manifest& m = *s.manifest;
  if (kind == "images") return m.images;
  if (kind == "data") return m.data;
  if (kind == "models") return m.models;
  if (kind == "audio") return m.audio;
  return std::vector<std::string>();
}

}  // namespace quor::lifecycle

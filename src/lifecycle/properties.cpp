// Deck properties and asset lists.
#include "quor/lifecycle/properties.h"

#include <cmath>

#include "quor/deck/archive.h"
#include "quor/deck/manifest.h"
#include "quor/deck/source.h"
#include "quor/slides/deck_change.h"
#include "quor/slides/slide_doc.h"
#include "text.h"

namespace quor::lifecycle {

namespace {

// Walks arrays and objects to any depth and stops at the first bad number: {"a": [1, NaN]} goes
// object, array, NaN and gives false. Integers, strings, booleans and null pass, since only a
// float can be NaN or infinite.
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

// The order matters: refuse a bad theme, collect every edit in a DeckChange, then commit. Each
// early return drops the collected change with nothing installed.
Status update_manifest_metadata(SharedState& state, MetadataUpdate update) {
  auto guard = state.lock();
  if (!guard) return std::move(guard).take_error();
  auto deck = (**guard).loaded_mut();
  if (!deck) return std::move(deck).take_error();
  quor::deck::PresentationSource& source = *deck->first;
  // Refused before anything changes.
  if (update.theme && !all_finite(*update.theme)) return err(kThemeNumberNotFinite);

  // Built aside and installed whole: a slide that cannot be read or written leaves every slide, the
  // manifest in memory and the file on disk as they were.
  quor::slides::DeckChange change(source, *deck->second);
  quor::deck::Manifest& manifest = change.manifest();
  // Present but empty is still a change: an empty title or tag list replaces the old one, and only
  // an absent field leaves it.
  if (update.title) manifest.title = std::move(*update.title);
  if (update.description) manifest.description = std::move(*update.description);
  if (update.author_name) manifest.author.name = std::move(*update.author_name);
  if (update.tags) manifest.tags = std::move(*update.tags);
  if (update.theme) {
    manifest.theme = std::move(*update.theme);
    // Read once before the loop, as every slide gets the same global style text.
    const std::string global_css = quor::deck::read_optional_css(source);
    std::optional<std::string_view> size_css;
    // A blank size style counts as none. Otherwise size_css is a view into the manifest's own
    // string, so slide_size must not be altered while the loop runs.
    if (manifest.slide_size && manifest.slide_size->css && !detail::is_blank(*manifest.slide_size->css))
      size_css = *manifest.slide_size->css;
    // Companion slides (`facilitator`) keep their own blocks: only each entry's main file is passed.
    for (const quor::deck::SlideEntry& slide : manifest.slides) {
      // Read through the change rather than from the source, so the text is the one this update is
      // working on.
      auto html = change.read_text(slide.file);
      if (!html) return std::move(html).take_error();
      if (auto s = change.write_if_changed(
              slide.file, quor::slides::apply_slide_css(*html, global_css, manifest.theme, std::nullopt, size_css));
          !s)
        return s;
    }
  }
  return change.commit(*deck->second);
}

Result<std::vector<std::string>> list_assets(SharedState& state, const std::string& kind) {
  auto guard = state.lock();
  if (!guard) return std::move(guard).take_error();
  const quor::app::AppState& s = **guard;
  // With no deck open the answer is an empty list, not an error, unlike update_manifest_metadata,
  // which fails then.
  if (!s.source || !s.manifest) return std::vector<std::string>();
  const quor::deck::Manifest& m = *s.manifest;
  if (kind == "images") return m.images;
  if (kind == "data") return m.data;
  if (kind == "models") return m.models;
  if (kind == "audio") return m.audio;
  return std::vector<std::string>();
}

}  // namespace quor::lifecycle

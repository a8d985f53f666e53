// The transition table, the show clock's timings, and the page setups they give the open deck's export.
#include "quor/exporter/pdf_features.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace quor::exporter::pdf_features {

namespace {

struct NamedTransition {
  std::string_view name;
  Transition row;
};

// Di gives the edge the incoming page enters from: 0 left, 90 bottom, 180 right, 270 top.
const std::array<NamedTransition, 22> kTransitions = {{
    {"fade", {"Fade", {}, {}, {}}},
    {"dissolve", {"Dissolve", {}, {}, {}}},
    {"push-left", {"Push", 0, {}, {}}},
    {"push-right", {"Push", 180, {}, {}}},
    {"push-top", {"Push", 270, {}, {}}},
    {"push-bottom", {"Push", 90, {}, {}}},
    {"wipe-left", {"Wipe", 0, {}, {}}},
    {"wipe-right", {"Wipe", 180, {}, {}}},
    {"wipe-top", {"Wipe", 270, {}, {}}},
    {"wipe-bottom", {"Wipe", 90, {}, {}}},
    {"cover-left", {"Cover", 0, {}, {}}},
    {"cover-right", {"Cover", 180, {}, {}}},
    {"cover-top", {"Cover", 270, {}, {}}},
    {"cover-bottom", {"Cover", 90, {}, {}}},
    {"split-h", {"Split", {}, "H", "O"}},
    {"split-v", {"Split", {}, "V", "O"}},
    {"blinds-h", {"Blinds", {}, "H", {}}},
    {"blinds-v", {"Blinds", {}, "V", {}}},
    {"box", {"Box", {}, {}, "O"}},
    // PDF has no zoom; Fly is the nearest a viewer shows.
    {"zoom-in", {"Fly", {}, {}, {}}},
    {"zoom-out", {"Fly", {}, {}, {}}},
    // Nor a flip: the page fades instead.
    {"flip", {"Fade", {}, {}, {}}},
}};

const std::array<std::pair<std::string_view, std::string_view>, 5> kOldNames = {{
    {"slide-left", "push-left"},
    {"slide-right", "push-right"},
    {"zoom", "zoom-in"},
    {"split-in", "split-h"},
    {"blinds", "blinds-h"},
}};

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

bool usable(double seconds) { return std::isfinite(seconds) && seconds >= 0; }

std::optional<double> deck_seconds(const quor::deck::Manifest& manifest) {
  if (!manifest.show) return std::nullopt;
  return manifest.show->advance_seconds;
}

}  // namespace

std::optional<Transition> transition_for(std::string_view name) {
  while (!name.empty() && is_space(name.front())) name.remove_prefix(1);
  while (!name.empty() && is_space(name.back())) name.remove_suffix(1);
  std::string key(name);
  for (char& c : key)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  for (const auto& [old_name, current] : kOldNames)
    if (key == old_name) key = current;
  for (const NamedTransition& t : kTransitions)
    if (t.name == key) return t.row;
  return std::nullopt;
}

std::optional<Timing> timing_of(const quor::deck::SlideEntry& slide, std::optional<double> deck_default) {
  if (slide.advance && usable(slide.advance->seconds)) {
    const double s = slide.advance->seconds;
    if (slide.advance->mode == "at") return Timing{Timing::Kind::kAt, s};
    if (s > 0) return Timing{Timing::Kind::kAfter, s};
  }
  if (slide.duration_seconds && std::isfinite(*slide.duration_seconds) && *slide.duration_seconds > 0)
    return Timing{Timing::Kind::kAfter, *slide.duration_seconds};
  if (deck_default && std::isfinite(*deck_default) && *deck_default > 0)
    return Timing{Timing::Kind::kAfter, *deck_default};
  return std::nullopt;
}

std::vector<double> running_starts(const quor::deck::Manifest& manifest) {
  std::vector<double> starts;
  starts.reserve(manifest.slides.size());
  double clock = 0;
  const std::optional<double> fallback = deck_seconds(manifest);
  for (const quor::deck::SlideEntry& slide : manifest.slides) {
    starts.push_back(clock);
    if (slide.hidden) continue;
    const std::optional<Timing> t = timing_of(slide, fallback);
    if (!t) continue;
    if (t->kind == Timing::Kind::kAfter)
      clock += t->seconds;
    else
      clock = std::max(clock, t->seconds);
  }
  return starts;
}

std::vector<std::optional<double>> resolved_dwells(const quor::deck::Manifest& manifest) {
  const std::vector<double> starts = running_starts(manifest);
  const std::optional<double> fallback = deck_seconds(manifest);
  std::vector<std::optional<double>> out;
  out.reserve(manifest.slides.size());
  for (std::size_t i = 0; i < manifest.slides.size(); ++i) {
    const std::optional<Timing> t = timing_of(manifest.slides[i], fallback);
    if (!t) {
      out.emplace_back();
    } else if (t->kind == Timing::Kind::kAfter) {
      out.emplace_back(t->seconds);
    } else {
      const double left = t->seconds - starts[i];
      out.push_back(left > 0 ? std::optional<double>(left) : std::nullopt);
    }
  }
  return out;
}

std::vector<PageSetup> page_setups(const quor::deck::Manifest& manifest, std::optional<float> auto_advance) {
  const std::vector<std::optional<double>> dwells = resolved_dwells(manifest);
  std::vector<PageSetup> out;
  out.reserve(manifest.slides.size());
  for (std::size_t i = 0; i < manifest.slides.size(); ++i) {
    PageSetup setup;
    if (const auto& name = manifest.slides[i].transition) setup.transition = transition_for(*name);
    setup.duration = dwells[i] ? std::optional<float>(static_cast<float>(*dwells[i])) : auto_advance;
    out.push_back(setup);
  }
  return out;
}

std::vector<PageSetup> setups_by_deck_index(const std::vector<PageSetup>& slides,
                                            const std::vector<std::uint64_t>& deck_indices) {
  std::vector<PageSetup> out;
  out.reserve(deck_indices.size());
  for (std::uint64_t index : deck_indices) out.push_back(index < slides.size() ? slides[index] : PageSetup{});
  return out;
}

Result<std::string> add_presentation_features(quor::app::Managed<quor::app::AppState>& state, std::string_view pdf,
                                              std::optional<float> auto_advance,
                                              const std::optional<std::vector<std::uint64_t>>& deck_indices) {
  auto guard = state.lock();
  if (!guard) return std::move(guard).take_error();
  const quor::app::AppState& s = **guard;
  if (!s.manifest || !s.source) return err("No presentation loaded");
  std::vector<PageSetup> setups = page_setups(*s.manifest, auto_advance);
  // The page's own list of which slide each page shows: a slide left out shifts nothing after it.
  if (deck_indices) setups = setups_by_deck_index(setups, *deck_indices);
  return apply(pdf, setups, kTransitionSeconds, true);
}

}  // namespace quor::exporter::pdf_features

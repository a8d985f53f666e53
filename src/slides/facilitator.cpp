// Presenter-only companion slides: made from a starter document, read for display and for editing, saved
// through the slide save's steps without title, notes, transition, effects or fields, and removed.
#include "quor/base/random.h"
#include "quor/base/warn.h"
#include "quor/pptx_import/bullet_rules.h"
#include "quor/slides/inline.h"
#include "quor/slides/seams.h"
#include "quor/slides/show_ops.h"
#include "quor/slides/slide_doc.h"

namespace quor::slides {

using quor::deck::Manifest;
using quor::deck::SlideEntry;

namespace {

constexpr std::string_view kTitlePlaceholder = "__TITLE__";

constexpr std::string_view kStarter = R"(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="UTF-8">
<meta name="viewport" content="width=device-width, initial-scale=1.0">
<title>Facilitator</title>
<style>
*, *::before, *::after { margin: 0; padding: 0; box-sizing: border-box; }
html, body { width: 100%; height: 100%; overflow: hidden; background: var(--qv-background); }
.facilitator { width: 100vw; height: 100vh; padding: 5vmin 6vmin; overflow: hidden; font-family: 'Segoe UI', system-ui, sans-serif; color: var(--qv-foreground); display: flex; flex-direction: column; gap: 3vmin; }
.facilitator h2 { font-size: 3.4vmin; font-weight: 700; }
.facilitator .cue { font-size: 1.7vmin; letter-spacing: .12em; text-transform: uppercase; color: var(--qv-muted); margin-bottom: .8vmin; }
.facilitator p { font-size: 2.2vmin; line-height: 1.5; }
.facilitator .row { display: flex; flex-direction: row; gap: 6vmin; margin-top: auto; }
</style>
</head>
<body>
<div class="facilitator">
  <h2>__TITLE__</h2>
  <div>
    <div class="cue">Say</div>
    <p>Click to edit</p>
  </div>
  <div class="row">
    <div>
      <div class="cue">Timing</div>
      <p>3 min</p>
    </div>
    <div>
      <div class="cue">Watch for</div>
      <p>Click to edit</p>
    </div>
  </div>
</div>
</body>
</html>
)";

// The deck's global CSS, theme and size regenerated; the effects block stays as the document has it
// (a companion is never transitioned to).
std::string with_deck_styles(std::string_view html, const quor::deck::PresentationSource& source, const Manifest& m) {
  const std::string global_css = quor::deck::read_optional_css(source);
  const auto size = size_css(m);
  return apply_slide_css(html, global_css, m.theme, std::nullopt,
                         size ? std::optional<std::string_view>(*size) : std::nullopt);
}

// The companion's text, or none with the warning line when its member cannot be read: a deleted member
// reads as no companion, and the presenter window then shows the audience slide.
std::optional<std::string> read_companion(const quor::deck::PresentationSource& source, const std::string& member) {
  auto text = quor::deck::read_file_string(source, member);
  if (!text) {
    quor::warn("facilitator slide " + member + " is missing: " + text.error());
    return std::nullopt;
  }
  return std::move(*text);
}

// The loaded deck and the slide at `index`, with the slide commands' messages.
Result<std::pair<quor::deck::PresentationSource*, Manifest*>> deck_with_slide(quor::app::AppState& s,
                                                                              std::uint64_t index) {
  auto deck = s.loaded_mut();
  if (!deck) return deck;
  if (index >= deck->second->slides.size()) return err(out_of_range(index));
  return deck;
}

}  // namespace

std::string facilitator_starter(std::string_view title) {
  std::string html(kStarter);
  html.replace(html.find(kTitlePlaceholder), kTitlePlaceholder.size(), escape_html(title));
  return html;
}

Result<std::string> create_facilitator_slide(SharedState& state, std::uint64_t index) {
  auto guard = state.lock();
  if (!guard) return std::move(guard).take_error();
  auto deck = deck_with_slide(**guard, index);
  if (!deck) return std::move(deck).take_error();
  auto& [source, manifest] = *deck;
  // A second press never replaces a companion and whatever was written on it.
  if (const auto& existing = manifest->slides[index].facilitator) return *existing;
  std::string html = with_deck_styles(facilitator_starter(manifest->slides[index].title), *source, *manifest);
  std::string name = quor::random_name(8) + ".html";
  DeckChange change(*source, *manifest);
  change.write(name, std::move(html));
  change.manifest().slides[index].facilitator = name;
  if (Status s = change.commit(*manifest); !s) return std::move(s).take_error();
  return name;
}

Result<std::optional<std::string>> get_facilitator_slide(SharedState& state, std::uint64_t index) {
  auto guard = state.lock();
  if (!guard) return std::move(guard).take_error();
  auto deck = deck_with_slide(**guard, index);
  if (!deck) return std::move(deck).take_error();
  auto& [source, manifest] = *deck;
  const auto& member = manifest->slides[index].facilitator;
  if (!member) return std::optional<std::string>();
  auto html = read_companion(*source, *member);
  if (!html) return std::optional<std::string>();
  return std::optional<std::string>(inline_assets(*html, *source));
}

Result<std::optional<quor::app::SlideRawInfo>> get_facilitator_slide_raw(SharedState& state, std::uint64_t index) {
  auto guard = state.lock();
  if (!guard) return std::move(guard).take_error();
  auto deck = deck_with_slide(**guard, index);
  if (!deck) return std::move(deck).take_error();
  auto& [source, manifest] = *deck;
  const SlideEntry& slide = manifest->slides[index];
  if (!slide.facilitator) return std::optional<quor::app::SlideRawInfo>();
  auto html = read_companion(*source, *slide.facilitator);
  if (!html) return std::optional<quor::app::SlideRawInfo>();
  quor::app::SlideRawInfo info;
  info.html = strip_generated_blocks(*html);
  info.global_css = quor::deck::read_optional_css(*source);
  // The companion has no title, notes or transition of its own.
  info.title = slide.title;
  // Written as null rather than left out: the companion's record always carries every key.
  info.transition_source = quor::json::Value(nullptr);
  info.has_facilitator = true;
  return std::optional<quor::app::SlideRawInfo>(std::move(info));
}

Status save_facilitator_slide(SharedState& state, std::uint64_t index, std::string html) {
  auto guard = state.lock();
  if (!guard) return std::move(guard).take_error();
  auto deck = deck_with_slide(**guard, index);
  if (!deck) return std::move(deck).take_error();
  auto& [source, manifest] = *deck;
  const auto& member = manifest->slides[index].facilitator;
  if (!member) return err("This slide has no facilitator slide");
  std::string doc = with_deck_styles(quor::pptx_import::tidy_bullet_styles(html), *source, *manifest);
  if (const auto viewer = model_viewer_hooks(); viewer && viewer->inject_model_viewer)
    doc = viewer->inject_model_viewer(doc);
  DeckChange change(*source, *manifest);
  if (Status s = stage_model_members(change, doc); !s) return s;
  change.write(*member, std::move(doc));
  return change.commit(*manifest);
}

Status remove_facilitator_slide(SharedState& state, std::uint64_t index) {
  auto guard = state.lock();
  if (!guard) return std::move(guard).take_error();
  auto deck = deck_with_slide(**guard, index);
  if (!deck) return std::move(deck).take_error();
  auto& [source, manifest] = *deck;
  if (!manifest->slides[index].facilitator) return {};
  DeckChange change(*source, *manifest);
  const std::string member = *manifest->slides[index].facilitator;
  change.manifest().slides[index].facilitator.reset();
  // The member goes last, once the manifest no longer names it.
  change.remove(member, "failed to delete facilitator slide");
  return change.commit(*manifest);
}

}  // namespace quor::slides

// Reading slides: the count, the display copy, the editor's clean copy, the properties, the ids, text not
// yet saved made ready for a frame, and the theme CSS.
#include "quor/base/white_space.h"
#include "quor/base/random.h"
#include "quor/slides/fields.h"
#include "quor/slides/inline.h"
#include "quor/slides/seams.h"
#include "quor/slides/slide_doc.h"
#include "quor/slides/slide_ops.h"
#include "quor/slides/theme.h"

namespace quor::slides {

using quor::deck::Manifest;
using quor::deck::SlideEntry;

std::string out_of_range(std::uint64_t index) { return "Slide index " + std::to_string(index) + " out of range"; }

// A section of white space alone counts as none, which is what lets pass_on and moved_opener treat
// such a slide as lying inside the section before it. The name is returned as stored, not trimmed.
std::optional<std::string> section_name(const SlideEntry& slide) {
  if (!slide.section || quor::trim_white(*slide.section).empty()) return std::nullopt;
  return slide.section;
}

// No slide size, a size without CSS and blank CSS all answer none, so callers have one test to
// make before adding a size block.
std::optional<std::string> size_css(const Manifest& manifest) {
  if (!manifest.slide_size || !manifest.slide_size->css || trim(*manifest.slide_size->css).empty())
    return std::nullopt;
  return manifest.slide_size->css;
}

void renumber(Manifest& manifest) {
  for (std::size_t i = 0; i < manifest.slides.size(); ++i) manifest.slides[i].index = i;
}

// Reads and writes through the change, so a slide staged earlier in the same change, such as the
// one add_slide has just written, is redrawn too. An error returns before the caller commits. A
// deck without fields leaves the slides as they are.
Status refresh_all_fields(DeckChange& change) {
  const Manifest& m = change.manifest();
  if (!m.fields) return {};
  const std::uint64_t total = m.slides.size();
  for (std::size_t i = 0; i < m.slides.size(); ++i) {
    const SlideEntry& slide = m.slides[i];
    auto html = change.read_text(slide.file);
    if (!html) return std::move(html).take_error();
    // A slide that hides its fields is still passed on, with null for the fields, and is not
    // skipped. The number comes from the position i and not from the stored index.
    if (Status s = change.write_if_changed(slide.file, inject_fields(*html, slide.hide_fields ? nullptr : &*m.fields, i, total));
        !s)
      return s;
  }
  return {};
}

Result<std::uint64_t> get_total_slides(SharedState& state) {
  auto guard = state.lock();
  if (!guard) return std::move(guard).take_error();
  if (!(**guard).manifest) return err(kNoPresentation);
  return static_cast<std::uint64_t>((**guard).manifest->slides.size());
}

namespace {

// The open deck's stored text of slide `index`, with the checks every reading command makes in order.
Result<std::string> stored_slide(quor::app::AppState& s, std::uint64_t index, const SlideEntry** entry = nullptr) {
  // Both must be there: the manifest names the slide's member and the source holds its bytes.
  if (!s.manifest || !s.source) return err(kNoPresentation);
  if (index >= s.manifest->slides.size()) return err(out_of_range(index));
  const SlideEntry& slide = s.manifest->slides[index];
  // Points into the open manifest, so the caller may use it only while it holds the lock and the
  // list of slides is unchanged. It is set before the read and so says nothing about whether the
  // read worked.
  if (entry) *entry = &slide;
  return quor::deck::read_file_string(*s.source, slide.file);
}

}  // namespace

Result<std::string> get_slide(SharedState& state, std::uint64_t index) {
  auto guard = state.lock();
  if (!guard) return std::move(guard).take_error();
  auto html = stored_slide(**guard, index);
  if (!html) return html;
  // The source can be dereferenced without a test, since stored_slide has answered an error if
  // there was none.
  return inline_assets(*html, *(**guard).source);
}

Result<quor::app::SlideRawInfo> get_slide_raw(SharedState& state, std::uint64_t index) {
  auto guard = state.lock();
  if (!guard) return std::move(guard).take_error();
  const SlideEntry* slide = nullptr;
  auto html = stored_slide(**guard, index, &slide);
  if (!html) return std::move(html).take_error();
  const quor::app::AppState& s = **guard;
  quor::app::SlideRawInfo info;
  // The editor gets the text without the generated blocks; save_slide builds them again from the
  // deck's current CSS, theme and size. The global CSS travels beside the text instead of inside
  // it.
  info.html = strip_generated_blocks(*html);
  info.global_css = quor::deck::read_optional_css(*s.source);
  info.title = slide->title;
  info.notes = slide->notes;
  info.transition = slide->transition;
  info.transition_source = imported_transition_source(*s.source, *s.manifest, *slide);
  info.has_facilitator = slide->facilitator.has_value();
  return info;
}

namespace {

// The caller must have checked that a manifest is open, because it is dereferenced here. The
// source may be missing; the row then has no transition source.
quor::app::SlideInfo info_of(const quor::app::AppState& s, const SlideEntry& slide) {
  quor::app::SlideInfo info;
  info.title = slide.title;
  info.notes = slide.notes;
  info.transition = slide.transition;
  if (s.source) info.transition_source = imported_transition_source(*s.source, *s.manifest, slide);
  info.has_facilitator = slide.facilitator.has_value();
  info.section = section_name(slide);
  return info;
}

}  // namespace

Result<std::vector<quor::app::SlideListRow>> get_slide_list(SharedState& state, bool with_html) {
  auto guard = state.lock();
  if (!guard) return std::move(guard).take_error();
  const quor::app::AppState& s = **guard;
  if (!s.manifest) return err(kNoPresentation);
  std::vector<quor::app::SlideListRow> rows;
  rows.reserve(s.manifest->slides.size());
  for (std::uint64_t i = 0; i < s.manifest->slides.size(); ++i) {
    quor::app::SlideListRow row;
    row.info = info_of(s, s.manifest->slides[i]);
    row.with_html = with_html;
    // Without a source the rows still come back, with their properties but no pictures.
    if (with_html && s.source) {
      // One slide that cannot be read leaves its own picture empty, not the list.
      auto html = stored_slide(**guard, i);
      if (html) row.html = inline_assets(*html, *s.source);
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

Result<quor::app::SlideInfo> get_slide_info(SharedState& state, std::uint64_t index) {
  auto guard = state.lock();
  if (!guard) return std::move(guard).take_error();
  const quor::app::AppState& s = **guard;
  if (!s.manifest) return err(kNoPresentation);
  if (index >= s.manifest->slides.size()) return err(out_of_range(index));
  return info_of(s, s.manifest->slides[index]);
}

// One element for each slide, in order, with none where a slide has no id, so that position i
// always speaks of slide i. With no deck open the answer is an empty list and not an error.
Result<std::vector<std::optional<std::string>>> get_slide_ids(SharedState& state) {
  auto guard = state.lock();
  if (!guard) return std::move(guard).take_error();
  std::vector<std::optional<std::string>> ids;
  if (!(**guard).manifest) return ids;
  for (const SlideEntry& slide : (**guard).manifest->slides) ids.push_back(slide.id);
  return ids;
}

// Asking again gives the same id: one that is already there is returned without a commit, and only
// a slide without one changes the deck.
Result<std::string> ensure_slide_id(SharedState& state, std::uint64_t index) {
  auto guard = state.lock();
  if (!guard) return std::move(guard).take_error();
  auto deck = (**guard).loaded_mut();
  if (!deck) return std::move(deck).take_error();
  auto& [source, manifest] = *deck;
  if (index >= manifest->slides.size()) return err(out_of_range(index));
  // An empty id could never be linked to ("slide:" alone is no action): it counts as none.
  if (const auto& id = manifest->slides[index].id; id && !id->empty()) return *id;
  DeckChange change(*source, *manifest);
  std::string id = quor::random_name(8);
  change.manifest().slides[index].id = id;
  // Committed before the id is handed out, so a caller never holds a link target that the deck
  // failed to store.
  if (Status s = change.commit(*manifest); !s) return std::move(s).take_error();
  return id;
}

// Works on the text passed in and stores nothing. Fields are drawn only if an index is given, then
// the size block is added, and assets are inlined last so that the pass sees the finished text.
Result<std::string> inline_slide_images(SharedState& state, std::string html, std::optional<std::uint64_t> index) {
  auto guard = state.lock();
  if (!guard) return std::move(guard).take_error();
  const quor::app::AppState& s = **guard;
  if (!s.source) return err(kNoPresentation);
  // A source without a manifest is accepted: the text then gets its assets inlined and nothing
  // else.
  if (const Manifest* m = s.manifest ? &*s.manifest : nullptr) {
    if (index) {
      // The range test guards the lookup: index 5 in a deck of 5 slides is not refused, it just
      // counts as not hiding its fields.
      const bool hides = *index < m->slides.size() && m->slides[*index].hide_fields;
      html = inject_fields(html, m->fields && !hides ? &*m->fields : nullptr, *index, m->slides.size());
    }
    if (const auto css = size_css(*m)) html = append_marked_block(html, *css);
  }
  return inline_assets(html, *s.source);
}

Result<std::string> get_theme_css(SharedState& state) {
  auto guard = state.lock();
  if (!guard) return std::move(guard).take_error();
  const auto& m = (**guard).manifest;
  return quor::slides::get_theme_css(m ? &*m : nullptr);
}

}  // namespace quor::slides

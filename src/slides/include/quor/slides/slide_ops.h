// The slide commands as functions over the application state: reading slides, saving one, changing the
// list of slides and the per-slide properties. Each holds the state's lock for its whole run, and a
// command that changes the deck installs the change whole (see DeckChange) or leaves the deck as it was.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "quor/app/managed.h"
#include "quor/app/results.h"
#include "quor/app/state.h"
#include "quor/base/result.h"
#include "quor/slides/deck_change.h"

namespace quor::slides {

using SharedState = quor::app::Managed<quor::app::AppState>;

inline constexpr const char* kNoPresentation = "No presentation loaded";
// "Slide index {} out of range" with the index as sent.
std::string out_of_range(std::uint64_t index);

// ---- reading ----

Result<std::uint64_t> get_total_slides(SharedState& state);
// The stored slide with its pictures, models and viewer inlined.
Result<std::string> get_slide(SharedState& state, std::uint64_t index);
Result<quor::app::SlideRawInfo> get_slide_raw(SharedState& state, std::uint64_t index);
Result<quor::app::SlideInfo> get_slide_info(SharedState& state, std::uint64_t index);
// Every slide's row of the slide list in one reading; with `with_html` each slide ready to show too.
Result<std::vector<quor::app::SlideListRow>> get_slide_list(SharedState& state, bool with_html);
// One entry per slide, its id or none; an empty list with no deck open.
Result<std::vector<std::optional<std::string>>> get_slide_ids(SharedState& state);
// The slide's id, given now (and written) when it has none.
Result<std::string> ensure_slide_id(SharedState& state, std::uint64_t index);
// Text the editor has not saved, ready for a frame: FIELDS for slide `index`, the deck's SIZE block, then
// the assets inlined.
Result<std::string> inline_slide_images(SharedState& state, std::string html, std::optional<std::uint64_t> index);
// The THEME block's CSS of the open deck, or the default theme's.
Result<std::string> get_theme_css(SharedState& state);

// ---- saving ----

struct SlideSave {
  std::uint64_t index = 0;
  std::string html;
  std::string title;
  std::optional<std::string> notes;
  std::optional<std::string> transition;
  // None keeps the EFFECTS block the text carries; an empty text removes it.
  std::optional<std::string> effects_css;
  bool transition_edited = false;
};

// Actions that break the rule taken out, bullet styles tidied, style blocks regenerated, model viewer,
// FIELDS last; the member, the entry's title, notes and transition (with the PowerPoint transition mark)
// and the deck written.
Status save_slide(SharedState& state, SlideSave save);
// What a saved slide that shows a model brings with it, staged on `change`: the viewer script and the
// sidecar of each named model the deck does not hold yet. The companion slide save stages the same.
Status stage_model_members(DeckChange& change, std::string_view html);

// Whether the text shows a 3D model (an attribute data-qv-model with a value).
bool shows_model(std::string_view html);

// ---- the list of slides ----

// The new slide's position.
Result<std::uint64_t> add_slide(SharedState& state, std::int32_t after_index, std::string html, std::string title);
Result<std::uint64_t> duplicate_slide(SharedState& state, std::uint64_t index);
Status delete_slide(SharedState& state, std::uint64_t index);
// `new_order[i]` is the old index of the slide that goes to place i; it must name every slide once.
Status reorder_slides(SharedState& state, const std::vector<std::uint64_t>& new_order);

// ---- per-slide properties ----

inline constexpr std::size_t kMaxSectionChars = 200;

Result<std::optional<std::string>> set_slide_section(SharedState& state, std::uint64_t index,
                                                     std::optional<std::string> name);
Result<bool> set_slide_hidden(SharedState& state, std::uint64_t index, bool hidden);
Status set_slide_duration(SharedState& state, std::uint64_t index, double seconds);
Status set_slide_advance(SharedState& state, std::uint64_t index, std::optional<std::string> mode,
                         std::optional<double> seconds);

// ---- helpers shared with the deck settings ----

// The section rules the page's DeckSections applies too. A name counts when it is not blank.
std::optional<std::string> section_name(const quor::deck::SlideEntry& slide);
// A slide leaving its place hands the section it opens to the next slide, unless that one opens its own.
void pass_on(std::vector<quor::deck::SlideEntry>& slides, std::size_t index);
// The old index of the one slide moved by `order` that opens a section, or none.
std::optional<std::size_t> moved_opener(const std::vector<std::uint64_t>& order,
                                        const std::vector<quor::deck::SlideEntry>& slides);

// The deck's size stylesheet when its slide size has one that is not blank.
std::optional<std::string> size_css(const quor::deck::Manifest& manifest);
// Every entry's `index` set to its position.
void renumber(quor::deck::Manifest& manifest);
// The FIELDS block of every main slide redrawn on the change (nothing without a fields record); members
// whose text does not change are not written.
Status refresh_all_fields(DeckChange& change);

}  // namespace quor::slides

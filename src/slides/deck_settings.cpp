// Deck settings kept in the manifest and, for fields, size and global CSS, in every main slide's generated
// blocks. Companion slides keep their own blocks: only each entry's main file is rewritten.
#include <cmath>

#include "quor/slides/fields.h"
#include "quor/slides/settings_ops.h"
#include "quor/slides/slide_doc.h"

namespace quor::slides {

using quor::deck::Manifest;
using quor::deck::SlideEntry;

namespace {

// The name the CSS is stored under and, while the CSS is not blank, the value of the manifest's
// `global_css`.
constexpr std::string_view kGlobalCssMember = "global.css";

// Locks and hands `edit` a change of the open deck, which it commits or drops.
template <class Edit>
auto with_open_deck(SharedState& state, Edit edit) -> decltype(edit(std::declval<DeckChange&>(), std::declval<Manifest&>())) {
  // The guard lives until `edit` has returned, so reading the slides, staging and committing all
  // happen under one lock.
  auto guard = state.lock();
  if (!guard) return std::move(guard).take_error();
  auto deck = (**guard).loaded_mut();
  if (!deck) return std::move(deck).take_error();
  // The change edits its own copy of the manifest. An `edit` that returns early with an error,
  // before `commit`, therefore leaves both the deck's members and the installed manifest as they
  // were.
  DeckChange change(*deck->first, *deck->second);
  return edit(change, *deck->second);
}

// Every main slide's text through `rewrite`; only changed texts are written unless `always`.
template <class Rewrite>
Status rewrite_slides(DeckChange& change, Rewrite rewrite, bool always = false) {
  const std::vector<SlideEntry> slides = change.manifest().slides;
  for (const SlideEntry& slide : slides) {
    // `read_text` prefers text already staged in this change. If two entries name the same file,
    // the second pass works on the first pass's result instead of overwriting it from the old
    // content.
    auto html = change.read_text(slide.file);
    if (!html) return std::move(html).take_error();
    std::string next = rewrite(*html);
    if (always) {
      change.write(slide.file, std::move(next));
    } else if (next != *html) {
      change.write(slide.file, std::move(next));
    }
  }
  return {};
}

}  // namespace

// ---- header and footer fields ----

Result<quor::deck::DeckFields> get_deck_fields(SharedState& state) {
  auto guard = state.lock();
  if (!guard) return std::move(guard).take_error();
  const auto& m = (**guard).manifest;
  if (m && m->fields) return *m->fields;
  return quor::deck::DeckFields{};
}

Status set_deck_fields(SharedState& state, quor::deck::DeckFields fields) {
  return with_open_deck(state, [&](DeckChange& change, Manifest& installed) -> Status {
    // The test comes before the move because `fields` is spent afterwards. `refresh_all_fields`
    // receives only the change, so the new fields have to be in its manifest before the call.
    if (fields_wanted(fields)) {
      change.manifest().fields = std::move(fields);
      if (Status s = refresh_all_fields(change); !s) return s;
    } else {
      // Fields that ask for nothing are stored as no entry, and the generated block is cut out of
      // each main slide so that no old header or footer stays behind.
      change.manifest().fields.reset();
      if (Status s = rewrite_slides(change, [](const std::string& html) { return strip_marked_block(html, kFieldsBlock); });
          !s)
        return s;
    }
    return change.commit(installed);
  });
}

Result<bool> get_slide_hide_fields(SharedState& state, std::uint64_t index) {
  auto guard = state.lock();
  if (!guard) return std::move(guard).take_error();
  const quor::app::AppState& s = **guard;
  if (!s.manifest || !s.source) return err(kNoPresentation);
  // An index past the last slide reads as false here, whereas `set_slide_hide_fields` reports it
  // as an error.
  return index < s.manifest->slides.size() && s.manifest->slides[index].hide_fields;
}

Result<bool> set_slide_hide_fields(SharedState& state, std::uint64_t index, bool hide) {
  return with_open_deck(state, [&](DeckChange& change, Manifest& installed) -> Result<bool> {
    if (index >= change.manifest().slides.size()) return err(out_of_range(index));
    change.manifest().slides[index].hide_fields = hide;
    if (Status s = refresh_all_fields(change); !s) return std::move(s).take_error();
    if (Status s = change.commit(installed); !s) return std::move(s).take_error();
    return hide;
  });
}

// ---- slide size ----

Result<std::optional<quor::deck::SlideSize>> get_slide_size(SharedState& state) {
  auto guard = state.lock();
  if (!guard) return std::move(guard).take_error();
  const auto& m = (**guard).manifest;
  if (!m) return std::optional<quor::deck::SlideSize>();
  return m->slide_size;
}

Status set_slide_size(SharedState& state, quor::deck::SlideSize size) {
  return with_open_deck(state, [&](DeckChange& change, Manifest& installed) -> Status {
    Manifest& m = change.manifest();
    // A size is kept if its mode is "fixed" or it names a preset, whatever the mode. Any other
    // mode without a preset clears the setting. This has to precede `size_css(m)`, which reads the
    // staged manifest.
    if (size.mode == "fixed" || size.preset) {
      m.slide_size = std::move(size);
    } else {
      m.slide_size.reset();
    }
    const std::string global_css = quor::deck::read_optional_css(change.source());
    // An empty size CSS takes every SIZE block out, also those of slides written when the size was done
    // inside the slide.
    const std::string css = size_css(m).value_or("");
    if (Status s = rewrite_slides(change, [&](const std::string& html) {
          return apply_slide_css(html, global_css, m.theme, std::nullopt, std::string_view(css));
        });
        !s)
      return s;
    return change.commit(installed);
  });
}

// ---- show setup ----

Result<quor::app::ShowInfo> get_show_setup(SharedState& state) {
  auto guard = state.lock();
  if (!guard) return std::move(guard).take_error();
  quor::app::ShowInfo info;
  info.advance = "manual";
  const auto& m = (**guard).manifest;
  if (!m) return info;
  if (m->show) {
    info.loop_show = m->show->loop_show;
    if (m->show->advance) info.advance = *m->show->advance;
    info.default_seconds = m->show->advance_seconds;
  }
  // `durations` and `advances` get one entry per slide, so their positions match slide indexes,
  // while `hidden` holds the indexes themselves. With three slides and the second hidden, `hidden`
  // is {1} and the other two lists have three entries.
  for (std::size_t i = 0; i < m->slides.size(); ++i) {
    const SlideEntry& slide = m->slides[i];
    if (slide.hidden) info.hidden.push_back(i);
    info.durations.push_back(slide.duration_seconds);
    info.advances.push_back(slide.advance);
  }
  return info;
}

Status set_show_setup(SharedState& state, bool loop_show, std::string advance, std::optional<double> advance_seconds) {
  return with_open_deck(state, [&](DeckChange& change, Manifest& installed) -> Status {
    // Zero, negative, infinite and NaN seconds are dropped without an error, and the rest of the
    // setup is still saved. This runs before the default test: "manual", no loop and 0 seconds
    // becomes "manual" with no seconds, which removes the entry.
    if (advance_seconds && !(std::isfinite(*advance_seconds) && *advance_seconds > 0)) advance_seconds.reset();
    // The default setup is stored as no entry, which `get_show_setup` reads back as "manual".
    if (advance == "manual" && !loop_show && !advance_seconds) {
      change.manifest().show.reset();
    } else {
      change.manifest().show = quor::deck::ShowSetup{loop_show, std::move(advance), advance_seconds, {}};
    }
    return change.commit(installed);
  });
}

// ---- global CSS ----

Result<std::string> get_global_css(SharedState& state) {
  auto guard = state.lock();
  if (!guard) return std::move(guard).take_error();
  if (!(**guard).source) return err(kNoPresentation);
  return quor::deck::read_optional_css(*(**guard).source);
}

Status save_global_css(SharedState& state, std::string css) {
  return with_open_deck(state, [&](DeckChange& change, Manifest& installed) -> Status {
    Manifest& m = change.manifest();
    // Blank CSS is written too, replacing the rules the member held, while the manifest entry is
    // cleared below. `css` is copied, not moved, because the blank test and the slide rewrite
    // still need it.
    change.write(kGlobalCssMember, css);
    if (trim(css).empty()) {
      m.global_css.reset();
    } else {
      m.global_css = std::string(kGlobalCssMember);
    }
    // `size` must outlive the rewrite, since `size_arg` only views its text.
    const auto size = size_css(m);
    // Without a size stylesheet a slide keeps the SIZE block it has.
    const std::optional<std::string_view> size_arg = size ? std::optional<std::string_view>(*size) : std::nullopt;
    // The final `true` stages every main slide, even one whose text comes out the same.
    if (Status s = rewrite_slides(
            change, [&](const std::string& html) { return apply_slide_css(html, css, m.theme, std::nullopt, size_arg); },
            true);
        !s)
      return s;
    return change.commit(installed);
  });
}

}  // namespace quor::slides

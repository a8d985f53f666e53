// One property of one slide entry: the section it opens, hidden from the show, the rehearsed duration and
// the authored advance. No slide member changes.
#include <cmath>

#include "quor/base/white_space.h"
#include "quor/slides/slide_ops.h"

namespace quor::slides {

namespace {

// Counts the bytes that do not have the form 10xxxxxx, which in UTF-8 only continue a character.
// "é" is C3 A9: C3 counts, A9 does not, so the answer is 1 and the section limit is in characters,
// not bytes.
std::size_t code_points(std::string_view text) {
  std::size_t n = 0;
  for (char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

// Locks, checks the open deck, lets `edit` change the slide's entry on a change and installs it. `edit`
// answers an error to refuse, nothing else changed.
template <class Edit>
Status edit_entry(SharedState& state, std::uint64_t index, Edit edit) {
  auto guard = state.lock();
  if (!guard) return std::move(guard).take_error();
  auto deck = (**guard).loaded_mut();
  if (!deck) return std::move(deck).take_error();
  auto& [source, manifest] = *deck;
  if (index >= manifest->slides.size()) return err(out_of_range(index));
  DeckChange change(*source, *manifest);
  // The edit works on the change's manifest, so returning here drops the change before commit and
  // the open deck keeps its old entry.
  if (Status s = edit(change.manifest().slides[index]); !s) return s;
  return change.commit(*manifest);
}

}  // namespace

// No name, or one of white space alone, clears the section. The answer is what was stored, so "
// Intro " comes back as "Intro".
Result<std::optional<std::string>> set_slide_section(SharedState& state, std::uint64_t index,
                                                     std::optional<std::string> name) {
  std::optional<std::string> stored;
  if (name) {
    const std::string_view trimmed = quor::trim_white(*name);
    if (!trimmed.empty()) stored = std::string(trimmed);
  }
  auto guard = state.lock();
  if (!guard) return std::move(guard).take_error();
  auto deck = (**guard).loaded_mut();
  if (!deck) return std::move(deck).take_error();
  auto& [source, manifest] = *deck;
  // Measured after trimming, so outer white space does not use up the limit, and after the deck
  // check, so a missing deck is reported first.
  if (stored && code_points(*stored) > kMaxSectionChars) return err("A section name can be at most 200 characters");
  if (index >= manifest->slides.size()) return err(out_of_range(index));
  DeckChange change(*source, *manifest);
  change.manifest().slides[index].section = stored;
  if (Status s = change.commit(*manifest); !s) return std::move(s).take_error();
  return stored;
}

Result<bool> set_slide_hidden(SharedState& state, std::uint64_t index, bool hidden) {
  auto guard = state.lock();
  if (!guard) return std::move(guard).take_error();
  auto deck = (**guard).loaded_mut();
  if (!deck) return std::move(deck).take_error();
  auto& [source, manifest] = *deck;
  if (hidden) {
    // A show needs one slide to show.
    bool others_hidden = true;
    // With hidden flags [true, false, true], hiding slide 1 is refused since both others are
    // hidden. In a deck of one slide the loop finds no other, the flag stays true, and that is
    // refused too.
    for (std::size_t i = 0; i < manifest->slides.size(); ++i)
      if (i != index) others_hidden = others_hidden && manifest->slides[i].hidden;
    if (others_hidden) return err("That is the last slide still showing");
  }
  if (index >= manifest->slides.size()) return err(out_of_range(index));
  DeckChange change(*source, *manifest);
  change.manifest().slides[index].hidden = hidden;
  if (Status s = change.commit(*manifest); !s) return std::move(s).take_error();
  return hidden;
}

Status set_slide_duration(SharedState& state, std::uint64_t index, double seconds) {
  return edit_entry(state, index, [&](quor::deck::SlideEntry& slide) -> Status {
    // Zero, a negative number and NaN all fail this test and clear the stored duration.
    if (seconds > 0) {
      slide.duration_seconds = seconds;
    } else {
      slide.duration_seconds.reset();
    }
    return {};
  });
}

Status set_slide_advance(SharedState& state, std::uint64_t index, std::optional<std::string> mode,
                         std::optional<double> seconds) {
  return edit_entry(state, index, [&](quor::deck::SlideEntry& slide) -> Status {
    // Manual advance is stored as no advance at all, and any seconds passed with it are ignored.
    if (!mode || mode->empty() || *mode == "manual") {
      slide.advance.reset();
      return {};
    }
    if (*mode != "at" && *mode != "after") return err("Unknown advance mode: " + *mode);
    // Missing seconds count as 0: "at" accepts that, while "after" is refused below.
    const double at = seconds.value_or(0);
    // NaN needs the isfinite test, because NaN < 0 is false and would let it through.
    if (!std::isfinite(at) || at < 0) return err("A timing must be zero or more seconds");
    if (*mode == "after" && at <= 0) return err("A slide has to be held for longer than that");
    slide.advance = quor::deck::SlideAdvance{*mode, at, {}};
    return {};
  });
}

}  // namespace quor::slides

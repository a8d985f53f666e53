// Changing the list of slides: adding, duplicating, deleting and reordering, with sections passed on,
// links to a deleted slide taken off, and every slide's number redrawn.
#include <set>

#include "quor/actions/actions.h"
#include "quor/slides/slide_doc.h"
#include "quor/slides/slide_ops.h"

namespace quor::slides {

using quor::deck::Manifest;
using quor::deck::SlideEntry;

namespace {

// A random member name that no slide, companion slide or member of the deck has: a name drawn twice would
// put two slides in one file.
std::string new_slide_file(DeckChange& change) {
  std::set<std::string> taken;
  for (const std::string& f : quor::deck::deck_slide_files(change.manifest().slides))
    taken.insert(std::string(quor::deck::strip_dot_slash(f)));
  for (;;) {
    std::string name = quor::deck::generate_slide_filename();
    if (taken.count(name)) continue;
    if (quor::deck::read_file(change.source(), name)) continue;
    return name;
  }
}

// Renumbered, every FIELDS block redrawn, and the change installed.
Status finish_list_change(DeckChange& change, Manifest& installed) {
  renumber(change.manifest());
  if (Status s = refresh_all_fields(change); !s) return s;
  return change.commit(installed);
}

}  // namespace

void pass_on(std::vector<SlideEntry>& slides, std::size_t index) {
  if (index >= slides.size()) return;
  const auto name = section_name(slides[index]);
  if (!name) return;
  slides[index].section.reset();
  // A next slide with a section of its own, or none at all, means the section held only this slide.
  if (index + 1 < slides.size() && !section_name(slides[index + 1])) slides[index + 1].section = *name;
}

std::optional<std::size_t> moved_opener(const std::vector<std::uint64_t>& order, const std::vector<SlideEntry>& slides) {
  const std::size_t n = order.size();
  bool identity = true;
  for (std::size_t i = 0; i < n; ++i) identity = identity && order[i] == i;
  if (identity) return std::nullopt;
  // A candidate is a place whose removal leaves the other old indexes increasing; prefix and suffix flags
  // make each candidate one check.
  std::vector<bool> prefix_ok(n, true), suffix_ok(n, true);
  for (std::size_t i = 1; i < n; ++i) prefix_ok[i] = prefix_ok[i - 1] && order[i - 1] <= order[i];
  for (std::size_t i = n - 1; i-- > 0;) suffix_ok[i] = suffix_ok[i + 1] && order[i] <= order[i + 1];
  for (std::size_t p = 0; p < n; ++p) {
    if (order[p] >= slides.size() || !section_name(slides[order[p]])) continue;
    const bool before = p == 0 || prefix_ok[p - 1];
    const bool after = p == n - 1 || suffix_ok[p + 1];
    const bool joins = p == 0 || p == n - 1 || order[p - 1] <= order[p + 1];
    if (before && after && joins) return static_cast<std::size_t>(order[p]);
  }
  return std::nullopt;
}

Result<std::uint64_t> add_slide(SharedState& state, std::int32_t after_index, std::string html, std::string title) {
  auto guard = state.lock();
  if (!guard) return std::move(guard).take_error();
  auto deck = (**guard).loaded_mut();
  if (!deck) return std::move(deck).take_error();
  auto& [source, manifest] = *deck;

  DeckChange change(*source, *manifest);
  const std::string file = new_slide_file(change);
  const std::string global_css = quor::deck::read_optional_css(*source);
  const auto size = size_css(*manifest);
  change.write(file, apply_slide_css(html, global_css, manifest->theme, std::nullopt,
                                     size ? std::optional<std::string_view>(*size) : std::nullopt));

  auto& slides = change.manifest().slides;
  const std::size_t at =
      after_index < 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(after_index) + 1, slides.size());
  SlideEntry entry;
  entry.index = at;
  entry.file = file;
  entry.title = std::move(title);
  entry.transition = "fade";
  slides.insert(slides.begin() + static_cast<std::ptrdiff_t>(at), std::move(entry));
  if (Status s = finish_list_change(change, *manifest); !s) return std::move(s).take_error();
  return static_cast<std::uint64_t>(at);
}

Result<std::uint64_t> duplicate_slide(SharedState& state, std::uint64_t index) {
  auto guard = state.lock();
  if (!guard) return std::move(guard).take_error();
  auto deck = (**guard).loaded_mut();
  if (!deck) return std::move(deck).take_error();
  auto& [source, manifest] = *deck;
  if (index >= manifest->slides.size()) return err(out_of_range(index));

  DeckChange change(*source, *manifest);
  const SlideEntry& from = manifest->slides[index];
  auto html = change.read_text(from.file);
  if (!html) return std::move(html).take_error();
  const std::string file = new_slide_file(change);
  change.write(file, std::move(*html));

  // The copy sits inside its source slide's section and opens none; its comments, companion slide and id
  // belong to the source slide.
  SlideEntry copy;
  copy.file = file;
  copy.title = from.title + " (copy)";
  copy.notes = from.notes;
  copy.transition = from.transition;
  copy.duration_seconds = from.duration_seconds;
  copy.advance = from.advance;
  copy.hidden = from.hidden;
  copy.hide_fields = from.hide_fields;
  copy.extra = from.extra;
  auto& slides = change.manifest().slides;
  slides.insert(slides.begin() + static_cast<std::ptrdiff_t>(index + 1), std::move(copy));
  if (Status s = finish_list_change(change, *manifest); !s) return std::move(s).take_error();
  return index + 1;
}

Status delete_slide(SharedState& state, std::uint64_t index) {
  auto guard = state.lock();
  if (!guard) return std::move(guard).take_error();
  auto deck = (**guard).loaded_mut();
  if (!deck) return std::move(deck).take_error();
  auto& [source, manifest] = *deck;
  if (manifest->slides.size() <= 1) return err("Cannot delete the last slide");
  if (index >= manifest->slides.size()) return err(out_of_range(index));

  DeckChange change(*source, *manifest);
  auto& slides = change.manifest().slides;
  const SlideEntry gone = slides[index];
  change.remove(gone.file, "failed to delete slide file");
  if (gone.facilitator) change.remove(*gone.facilitator, "failed to delete facilitator slide");
  pass_on(slides, index);
  slides.erase(slides.begin() + static_cast<std::ptrdiff_t>(index));
  if (gone.id && !gone.id->empty()) {
    for (const SlideEntry& slide : slides) {
      auto html = change.read_text(slide.file);
      if (!html) return std::move(html).take_error();
      if (Status s = change.write_if_changed(slide.file, quor::actions::strip_actions_to(*html, *gone.id)); !s) return s;
    }
  }
  return finish_list_change(change, *manifest);
}

Status reorder_slides(SharedState& state, const std::vector<std::uint64_t>& new_order) {
  auto guard = state.lock();
  if (!guard) return std::move(guard).take_error();
  auto deck = (**guard).loaded_mut();
  if (!deck) return std::move(deck).take_error();
  auto& [source, manifest] = *deck;
  const std::size_t count = manifest->slides.size();
  if (new_order.size() != count) return err("New order length doesn't match slide count");
  for (std::uint64_t old : new_order)
    if (old >= count) return err("Invalid index " + std::to_string(old) + " in new_order");
  // Two places naming one slide would list it twice (two entries sharing one member, so deleting either
  // later removes the other's file) and drop another slide from the deck.
  std::vector<bool> named(count, false);
  for (std::uint64_t old : new_order) {
    if (named[old]) return err("Index " + std::to_string(old) + " appears twice in new_order");
    named[old] = true;
  }

  DeckChange change(*source, *manifest);
  std::vector<SlideEntry> old = change.manifest().slides;
  if (const auto opener = moved_opener(new_order, old)) pass_on(old, *opener);
  std::vector<SlideEntry> reordered;
  reordered.reserve(count);
  for (std::uint64_t i : new_order) reordered.push_back(old[i]);
  change.manifest().slides = std::move(reordered);
  return finish_list_change(change, *manifest);
}

}  // namespace quor::slides

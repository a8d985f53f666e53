// What the page has not saved yet, handed over as it changes and kept here, per deck, for as long as the
// process lives: a page whose web process ends or stops answering takes it back after its reload, with the
// deck the back end still holds open.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "quor/app/managed.h"
#include "quor/app/state.h"
#include "quor/base/result.h"
#include "quor/deck/records.h"

namespace quor::lifecycle {

// A page's state beyond this is refused rather than held: the panes of one slide never come near it.
inline constexpr std::size_t kMaxUnsavedBytes = 32u << 20;

// What a reloaded page gets back: the deck that is open (its file, none for a scratch deck, and its
// `PresentationInfo`), the state the page last handed over for that deck, and the slides (their indexes
// now) that were running when a page of the program stopped or ended, whose scripts stay off.
struct UnsavedRecovery {
  std::optional<std::string> path;
  quor::deck::PresentationInfo info;
  std::string state;
  std::vector<std::uint64_t> stopped;
  void to_json_text(std::string& out) const;
};

// Keeps `state` (the page's own text, not read here) for the open deck, or forgets it when none.
// "No presentation loaded" with no deck open.
Status keep_unsaved(quor::app::Managed<quor::app::AppState>& app, std::optional<std::string> state);

// The open deck and the state kept for it; none when no deck is open or nothing is kept for it.
Result<std::optional<UnsavedRecovery>> unsaved_recovery(quor::app::Managed<quor::app::AppState>& app);

// Remembers the open deck's slides at these indexes as ones that stopped a page, for as long as they are in
// the deck and it is not opened again: they follow their slides when slides move. Indexes past the deck's
// end and no deck open are no harm.
void note_stopped_slides(quor::app::Managed<quor::app::AppState>& app, const std::vector<std::uint64_t>& indexes);

// Forgets them for the open deck: it was opened again, and its slides may run.
void forget_stopped_slides(quor::app::Managed<quor::app::AppState>& app);

}  // namespace quor::lifecycle

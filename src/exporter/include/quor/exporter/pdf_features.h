// The presentation behaviour of an exported PDF in native PDF terms: full-screen opening, each page's
// slide transition as a page transition dictionary, and a display duration after which viewers advance.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quor/app/managed.h"
#include "quor/app/state.h"
#include "quor/base/result.h"
#include "quor/deck/manifest.h"
#include "quor/exporter/pdf_rewrite.h"

namespace quor::exporter::pdf_features {

// The row for a transition name (trimmed, ASCII lower-cased, old names taken as their current ones), or
// none for "none", an empty name or a name the table does not hold.
std::optional<Transition> transition_for(std::string_view name);

// How long a slide stays: "after" d seconds, or until the show clock reaches "at" t.
struct Timing {
  enum class Kind { kAfter, kAt } kind;
  double seconds;
};

// The slide's own advance, then its rehearsed duration, then the deck's default seconds.
std::optional<Timing> timing_of(const quor::deck::SlideEntry& slide, std::optional<double> deck_seconds);

// Each slide's place on the show clock, in manifest order; hidden slides get one but do not move it.
std::vector<double> running_starts(const quor::deck::Manifest& manifest);

// Each slide's display duration in seconds, hidden ones included, or none.
std::vector<std::optional<double>> resolved_dwells(const quor::deck::Manifest& manifest);

// One setup per slide in manifest order; a slide without a duration takes `auto_advance`.
std::vector<PageSetup> page_setups(const quor::deck::Manifest& manifest, std::optional<float> auto_advance);

// The setup of each page when page k shows deck slide `deck_indices[k]`; a page whose index names no
// slide gets an empty setup and so is left as it is.
std::vector<PageSetup> setups_by_deck_index(const std::vector<PageSetup>& slides,
                                            const std::vector<std::uint64_t>& deck_indices);

// How long a page transition itself takes, in seconds.
inline constexpr double kTransitionSeconds = 0.4;

// add_pdf_presentation_features: the open deck's transitions and timings on the export's pages. Without
// `deck_indices` page k shows slide k.
Result<std::string> add_presentation_features(quor::app::Managed<quor::app::AppState>& state, std::string_view pdf,
                                              std::optional<float> auto_advance,
                                              const std::optional<std::vector<std::uint64_t>>& deck_indices);

}  // namespace quor::exporter::pdf_features

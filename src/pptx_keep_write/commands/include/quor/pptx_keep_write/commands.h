// The PowerPoint round trip's commands: the export's transitions and comments passes, and the rebuild of
// an export on the original the open deck keeps. Also what start-up installs for the slide commands.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "quor/app/dispatcher.h"
#include "quor/app/managed.h"
#include "quor/app/results.h"
#include "quor/app/state.h"
#include "quor/base/result.h"

namespace quor::pptx_keep_write {

using SharedState = quor::app::Managed<quor::app::AppState>;

inline constexpr std::string_view kNoDeck = "no deck is open";
inline constexpr std::string_view kKeepsNoOriginal = "the deck keeps no original";

quor::Result<bool> keeps_pptx_source(SharedState& state);

// `slides`: for each slide of the exported file, the 0-based position of the deck slide it was made from.
quor::Result<quor::app::KeptExport> keep_pptx_source(SharedState& state, const std::string& data,
                                                     const std::vector<std::uint64_t>& slides);

// The four commands, the strict reader of the comments argument, and the imported-transition source of
// the slide commands.
void register_keep_commands(quor::app::Dispatcher& d);

}  // namespace quor::pptx_keep_write

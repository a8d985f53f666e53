// Scratch decks: a new deck held as a folder in the system's temporary folder until it is saved as a
// file, and the removal of that folder when the page leaves it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "quor/base/result.h"
#include "quor/deck/records.h"
#include "quor/lifecycle/open.h"

namespace quor::lifecycle {

// The scratch folder's name before its 8 random characters.
inline constexpr std::string_view kScratchPrefix = "quorvine-scratch-";

// The first slide of a new deck with `heading` (escaped here) as its one heading, before its generated
// style blocks.
std::string title_slide_template(std::string_view heading);

// Builds a new scratch folder with one title slide (its heading the trimmed `title`, else "New
// Presentation") and makes it the open deck. The folder is made fresh with mode 0700 and written without
// the lock; the lock is taken only to install it.
Result<quor::deck::PresentationInfo> create_scratch_presentation(SharedState& state,
                                                                 const std::optional<std::string>& title);

// Removes the open scratch deck's folder (a failure is a warning line only), ends its scratch state and
// clears the origin.
Status cleanup_scratch(SharedState& state);

}  // namespace quor::lifecycle

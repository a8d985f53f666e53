// Writing what the PowerPoint import made into a new deck: pictures, chart data, the slide documents with
// their links to each other resolved and their generated blocks, the kept original with its index, and
// last the manifest.
#pragma once

#include <string_view>

#include "quor/base/result.h"
#include "quor/deck/manifest.h"
#include "quor/deck/source.h"
#include "quor/pptx_import/import.h"

namespace quor::pptx_import {

// The warning when links between slides named a slide the file does not have.
inline constexpr std::string_view kLinksLeftOut = "import: {} link(s) to a slide that is not in the file were left out";

// Writes `deck` into `source` and answers the new deck's manifest, titled `title`. A folder source must be
// a deck folder made for this import that nothing else knows yet: its members are written plainly and made
// durable together at the end. Any other source takes them through the deck's member writer. The first
// failing step's message is answered unchanged; members written before it stay (in a new deck folder the
// kept original's parts, written alongside the slides, may be there too).
Result<quor::deck::Manifest> import_into(quor::deck::PresentationSource& source, const ImportedDeck& deck,
                                         std::string_view title);

// The page an imported deck keeps: the original's `p:sldSz` (EMU) as a fixed slide size, the preset of
// the same shape when there is one ("4-3"), else a custom size in CSS pixels (96 to the inch). None for a
// page no presentation program makes (a side under a tenth of an inch or over a thousand inches, or not a
// number): such a deck fills the screen as a deck without a size does.
std::optional<quor::deck::SlideSize> slide_size_of(double width_emu, double height_emu);

// The header and footer settings a deck gets from what its imported slides showed; none when it shows
// nothing.
std::optional<quor::deck::DeckFields> deck_fields_of(const ImportedFields& fields);

}  // namespace quor::pptx_import

// The header and footer furniture of a slide: the FIELDS block written from the deck's DeckFields for one
// slide's place in the deck. Pure text functions; the page's SlideFields writes the same text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "quor/base/time.h"
#include "quor/deck/records.h"

namespace quor::slides {

// "%-d %B %Y" in UTC with English month names whatever the process locale: "5 March 2026".
std::string fields_date(SystemTime t);

// The forms a deck's date can take besides the one above (the record's `date_format`, kept with the deck's
// other keys): PowerPoint's date and time fields in their English (United States) forms, from "M/d/yyyy"
// (12/17/2026) to "h:mm:ss AM/PM". Tokens: yyyy, yy, MMMM, MMM, M, dddd, d, H, h, mm, ss, AM/PM.
inline constexpr std::string_view kDatePatterns[] = {
    "M/d/yyyy", "dddd, MMMM d, yyyy", "d MMMM yyyy", "MMMM d, yyyy", "d-MMM-yy", "MMMM yy", "MMM-yy",
    "M/d/yyyy h:mm AM/PM", "M/d/yyyy h:mm:ss AM/PM", "H:mm", "H:mm:ss", "h:mm AM/PM", "h:mm:ss AM/PM",
};

// The record's `date_format` when it is one of kDatePatterns; none otherwise (the date then takes the
// form of fields_date, and in "today" mode the viewing device's long date).
std::optional<std::string_view> date_pattern(const quor::deck::DeckFields& fields);

// `t` in UTC written in one of kDatePatterns, with English names.
std::string pattern_date(std::string_view pattern, SystemTime t);

// The block (begin marker to end marker, each line ending in a line feed) for slide `index` of `total`,
// or the empty text when the slide carries no furniture. `now` stands in for a blank fixed date.
std::string fields_block(const quor::deck::DeckFields& fields, std::uint64_t index, std::uint64_t total,
                         SystemTime now);

// The slide with its FIELDS block replaced: every old block removed, then the new one, when there is one,
// just before the last "</body>" (at the end of a text without one). `fields` null: no block.
std::string inject_fields(std::string_view html, const quor::deck::DeckFields* fields, std::uint64_t index,
                          std::uint64_t total, SystemTime now);
std::string inject_fields(std::string_view html, const quor::deck::DeckFields* fields, std::uint64_t index,
                          std::uint64_t total);

// Whether a record says anything worth storing: a header or footer that is not blank, or the date or the
// slide number shown.
bool fields_wanted(const quor::deck::DeckFields& fields);

}  // namespace quor::slides

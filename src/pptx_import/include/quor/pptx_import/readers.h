// The small readers of the PowerPoint import: references in text, numbers, percentages, whole numbers,
// flags and names read from attribute texts, and the colour lookups of the slide reader. None of them
// fails: each absent or malformed input has one settled outcome.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quor/pptx_import/colours.h"
#include "quor/pptx_import/shape_model.h"

namespace quor::pptx_import {

// What stands between '&' and ';': the five predefined entities (case-sensitive) and decimal or
// hexadecimal character references with one optional '+', for a Unicode scalar value within 32 bits
// (code 0 is accepted). Anything else gives none.
std::optional<std::string> resolve_entity(std::string_view name);

// A raw text event as text: its bytes when they are UTF-8, else empty (the import reads every part as
// UTF-8 with invalid sequences replaced first, so its own text events always are).
std::string decode_text(std::string_view raw);

// The text without the characters XML 1.0 cannot hold (NUL and the other C0 controls but tab, line feed
// and carriage return; U+FFFE and U+FFFF): a reference such as "&#0;" may name one, and nothing the
// import writes into a deck may carry it on into a slide or an exported part.
std::string xml_chars(std::string_view text);

// XML entity and character references decoded; the text unchanged when one of them cannot be decoded.
std::string unescape_text(std::string_view text);

// For a text that starts with '&', ends with ';' and is longer than one character: what resolve_entity
// gives for the text between them, or the text unchanged when that is none. Any other text unchanged.
std::string char_entity(std::string_view text);

// A decimal number (sign, fraction and exponent allowed); none for anything else and for values beyond
// the double range.
std::optional<double> number_of(std::string_view text);
// The same for an attribute that may be absent.
std::optional<double> number_in(const std::optional<std::string>& text);

// An unsigned 32-bit whole number with one optional leading '+'; none for anything else or an overflow.
std::optional<std::uint32_t> unsigned_of(std::string_view text);

// Trimmed; a number ending in '%' (trimmed again) divided by 100, otherwise divided by 100000; with
// whether the result is a finite number ((0, false) when it does not parse).
std::pair<double, bool> percent_of(std::string_view text);

// True only for "1" and "true", the xsd:boolean forms of true; `is_false` for "0" and "false".
bool is_true(const std::optional<std::string>& value);
bool is_false(const std::optional<std::string>& value);

// Kept only when at most 40 bytes, all ASCII letters or digits.
std::optional<std::string> plain_scheme(std::optional<std::string> text);
// True when, trimmed of white space, it is "package" in any ASCII letter case.
bool is_package(std::string_view text);

// N of the innermost entry of the form "lvl", decimal digits N (one optional '+'), "pPr"; none when no
// entry has that form or N does not fit 32 bits.
std::optional<std::uint32_t> list_level(const std::vector<std::string_view>& stack);

// Those of "firstRow", "firstCol", "lastRow", "lastCol", in this order, whose attribute is "1" or "true".
std::vector<std::string> table_flags_of(std::string_view tbl_pr_tag);

// A copy of the first run's typeface that is set.
std::optional<std::string> first_font(const std::vector<Run>& runs);

// The theme map's value for the key (none for an absent key or an empty map).
std::optional<std::string> theme_colour(const ThemeMap& theme, std::string_view key);
// Kept only when not empty and starting with '#'.
std::optional<std::string> hex_only(std::optional<std::string> text);

// The default text colour of a placeholder of type `ph_type` whose shape style gives `style_text`:
// footer-like placeholders ("dt", "ftr", "sldNum") and shapes without a type keep `style_text`; the others
// take "colour:ph:{type}" (with "title" and "ctrTitle" standing in for each other), else "colour:title" or
// "colour:body", else `style_text`.
std::optional<std::string> placeholder_colour(const std::optional<std::string>& ph_type,
                                              const std::optional<std::string>& style_text, const ThemeMap& theme);

}  // namespace quor::pptx_import

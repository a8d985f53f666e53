// Escaping and the few tag builders that writers need when they copy a document event by event and change
// only a little of it.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quor/xml/reader.h"

namespace quor::xml {

// All three escape functions replace C0 control characters other than tab, LF and CR (and a NUL) with
// U+FFFD: XML 1.0 cannot carry them even as character references, and one would make the whole part
// unreadable. Other bytes, invalid UTF-8 included, pass through unchanged.

// The five predefined entities: & as "&amp;", < as "&lt;", > as "&gt;", ' as "&apos;", " as "&quot;".
// Safe in text and in attribute values with either quote.
std::string escape(std::string_view text);
// Character data: &, < and >, and CR as "&#13;" so that it does not read back as a line feed (quotes stay
// readable).
std::string escape_text(std::string_view text);
// An attribute value for either quote: the five entities, and tab, LF and CR as character references so
// that attribute value normalisation does not turn them into spaces on reading.
std::string escape_attr(std::string_view value);

// The start tag `start` (a StartTag event of a Reader or of parse_start_tag over `source`) with one more
// attribute, ` name="escape_attr(value)"`, put after its last attribute; every other byte of the tag is
// copied as written. `source` is the text the event's offsets refer to.
std::string with_attribute(std::string_view source, const Event& start, std::string_view name,
                           std::string_view value);

// Fresh markup. Names are the caller's and are written as given; values and text are escaped.
std::string start_tag(std::string_view name,
                      const std::vector<std::pair<std::string_view, std::string_view>>& attributes = {},
                      bool self_closing = false);
std::string end_tag(std::string_view name);
// <name>escaped text</name>
std::string element(std::string_view name, std::string_view text,
                    const std::vector<std::pair<std::string_view, std::string_view>>& attributes = {});

}  // namespace quor::xml

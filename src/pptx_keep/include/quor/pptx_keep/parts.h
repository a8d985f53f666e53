// The strict readers through which the PowerPoint round trip looks into package parts: attribute
// unescaping, the well-formedness test, content types, relationship parts, white-space collapsing. All are
// pure; where a part cannot be read in full they answer none (or false), never a partial result.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quor/xml/reader.h"

namespace quor::pptx_keep {

// How every reader of the round trip runs the pull reader: end tags must match, repeated attributes are
// errors, and what stands around the root element is not judged (the callers count elements themselves).
quor::xml::Options reader_options();

// The five predefined entities and decimal or hexadecimal character references (a '+' may lead the
// digits) resolved; none for bytes that are not UTF-8 and for any other reference, an '&' without ';',
// a number past 32 bits, a surrogate or a value above U+10FFFF.
std::optional<std::string> unescape_strict(std::string_view bytes);

// Exactly one top-level element, everything closed, no document type declaration, no reader error.
bool well_formed(std::string_view text);

// A part name ending in ".xml" or ".rels", or a content type ending in "xml" (ASCII case ignored).
bool is_xml(std::string_view part_name, std::string_view content_type);

// [Content_Types].xml: Default by lower-case extension, Override by lower-case part name without its
// leading '/'. Content types are kept as written.
struct ContentTypes {
  std::map<std::string, std::string> defaults;
  std::map<std::string, std::string> overrides;

  // The override for the lower-cased name, else the default for its extension (the text after the last
  // '.', or the whole name), else none.
  std::optional<std::string> type_of(std::string_view part_name) const;
};

// None when the text is not well formed or any attribute value fails to unescape.
std::optional<ContentTypes> content_types(std::string_view text);

// One relationship of a part.
struct Rel {
  std::string id;
  std::string type;
  std::string target;
  bool external = false;

  bool operator==(const Rel&) const = default;
};

// Every Relationship element in document order. None for a part that is not well formed, a prefixed
// attribute or namespace declaration on a Relationship, or a value that fails to unescape.
std::optional<std::vector<Rel>> parse_rels_checked(std::string_view text);

// Runs of Unicode white space become one space; leading and trailing white space go.
std::string collapse(std::string_view text);

inline constexpr std::string_view kPresentationMainType =
    "application/vnd.openxmlformats-officedocument.presentationml.presentation.main+xml";

// A macro-enabled presentation type becomes the plain one; anything else stays.
std::optional<std::string> presentation_type(std::optional<std::string_view> content_type);

// ASCII lower case, the only case folding part names and content types get.
std::string ascii_lower(std::string_view text);

}  // namespace quor::pptx_keep

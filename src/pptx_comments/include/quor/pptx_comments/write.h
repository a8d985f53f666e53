// Classic PowerPoint comments written into an exported package: one authors part, one comment list per
// slide with comments, their relationships and content types. Threads are one level deep: a reply names
// its parent through the threading extension, and a resolved thread says so only by a prefix on its text.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quor/base/result.h"
#include "quor/json/value.h"

namespace quor::pptx_comments {

// One comment as the deck hands it over.
struct Out {
  std::string id;
  std::string author;
  std::string text;
  std::string created;  // RFC 3339
  bool resolved = false;
  std::optional<std::string> reply_to;

};

// Per slide, counted from 1 as the export numbers its slide parts.
using BySlide = std::vector<std::vector<Out>>;

// The command argument: an array per slide of comment objects. Other keys of a comment are ignored; a
// key given twice, a missing required key, a mistyped value and a null `resolved` are refused with the
// reader's reason. The text form is the one that sees repeated keys.
quor::Result<BySlide> read_by_slide(std::string_view json_text);
quor::Result<BySlide> read_by_slide_value(const quor::json::Value& value);

inline constexpr std::string_view kResolvedPrefix = "[Resolved] ";
inline constexpr std::string_view kUnparsedTime = "2000-01-01T00:00:00.000";

// The package with the comments added, or the error text; all lists empty gives the bytes unchanged.
quor::Result<std::string> write(std::string_view data, const BySlide& comments);

// The first letters of the first two words, upper-cased; empty for a blank name.
std::string initials(std::string_view name);
// " & < > as entities, the apostrophe kept, controls below U+0020 but tab and LF dropped.
std::string escape(std::string_view text);
// The text before the last `marker`, then `insertion`, then the rest; "A part has no {}" without one.
quor::Result<std::string> insert_before(std::string_view part, std::string_view marker, std::string_view insertion);
// An RFC 3339 time in UTC as "%Y-%m-%dT%H:%M:%S" with three fraction digits (cut), no zone.
std::string comment_time(std::string_view created);

}  // namespace quor::pptx_comments

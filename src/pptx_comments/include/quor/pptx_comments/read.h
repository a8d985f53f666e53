// Comments of one PowerPoint slide, read from classic comment lists (ppt/comments/, authors in
// ppt/commentAuthors.xml) and modern comment parts (names containing "modernComment", authors in
// ppt/authors.xml), flattened into threads one level deep. Nothing here fails: what cannot be read adds
// no comments.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quor/xml/reader.h"

namespace quor::pptx_comments {

struct Imported {
  std::string id;        // "s{slide}-{authorId}-{idx}" (classic) or "s{slide}-{id without braces}" (modern)
  std::string author;    // the display name, or "Unknown"
  std::string text;      // trimmed
  std::string created;   // the file's time text with a zone (see zoned), or empty
  std::optional<std::string> reply_to;  // the thread's first comment, for a reply
  bool resolved = false;

  bool operator==(const Imported&) const = default;
};

// A package part's bytes by name (no leading "/"), or nothing when it is absent or may not be read.
using PartReader = std::function<std::optional<std::string>(std::string_view)>;

inline constexpr std::string_view kClassicAuthors = "ppt/commentAuthors.xml";
inline constexpr std::string_view kModernAuthors = "ppt/authors.xml";
inline constexpr std::string_view kUnknownAuthor = "Unknown";

// The comments of the slide's comment parts, part after part in the order given.
std::vector<Imported> read_for_slide(const PartReader& parts, const std::vector<std::string>& names, std::size_t slide);

// Author id -> display name from the author and cmAuthor elements of an authors part (a later id wins).
std::map<std::string, std::string> read_authors(std::string_view text);

// The decoded value of the start tag's attribute whose local name (after the last ":") is `name`.
std::optional<std::string> attr(const quor::xml::Event& start_tag, std::string_view name);

// The time text with a zone: "Z" appended unless it ends in "Z" or carries an offset after the date.
std::string zoned(std::string_view time);

// One part of either format, read with `authors` from its authors part.
std::vector<Imported> read_classic(std::string_view text, const std::map<std::string, std::string>& authors, std::size_t slide);
std::vector<Imported> read_modern(std::string_view text, const std::map<std::string, std::string>& authors, std::size_t slide);

}  // namespace quor::pptx_comments

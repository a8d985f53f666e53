// Finding things in a PowerPoint package without an XML model: element texts cut by plain search, the
// slide list of the presentation, relationship parts, the slide order with its fallback, sections, and the
// names of a package's entries.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quor/container/zip_reader.h"

namespace quor::pptx_import {

// Relationship id -> target, both as written.
using Rels = std::map<std::string, std::string, std::less<>>;

// The text from the first occurrence of `open` through the first occurrence of `close` at or after it.
// A byte-exact search: no parsing, no entities, no nesting.
std::optional<std::string_view> element(std::string_view text, std::string_view open, std::string_view close);

// The presentation's sldId entries as (slide id, relationship id), in document order; entries without
// both are skipped. The scan stops quietly at the first XML error.
std::vector<std::pair<std::string, std::string>> slide_ids(std::string_view presentation);

// Every Relationship element (local name) with both an Id and a Target, values as written; a later
// duplicate id replaces an earlier one; an XML error ends the reading and keeps what was read.
Rels parse_rels(std::string_view text);

// The folder and file name of a part name; a name without '/' lies in `default_folder`.
std::pair<std::string, std::string> split_part(std::string_view part, std::string_view default_folder = "ppt/slides");

// "{folder}/_rels/{file}.rels".
std::string rels_part_of(std::string_view part, std::string_view default_folder = "ppt/slides");

// The target of the relationship (in id order) whose target contains `needle`, resolved against `folder`.
std::optional<std::string> target_containing(const Rels& rels, std::string_view needle, std::string_view folder);

// The target of each pair's relationship id, resolved against "ppt", in order; pairs whose id the map
// lacks are dropped.
std::vector<std::string> slide_order(const std::vector<std::pair<std::string, std::string>>& ids, const Rels& rels);

// The package's "ppt/slides/slide{n}.xml" names in directory order, stably sorted by n (names whose n is
// not an unsigned 32-bit number last).
std::vector<std::string> fallback_slide_parts(const std::vector<std::string>& names);

// (slide id, section name) pairs of the presentation's section list: the first slide of each section.
std::vector<std::pair<std::string, std::string>> section_starts(std::string_view presentation);

// Slide part name -> section name for the recorded pairs whose name is not blank and whose slide id and
// relationship resolve.
std::map<std::string, std::string> section_map(const std::vector<std::pair<std::string, std::string>>& starts,
                                               const std::vector<std::pair<std::string, std::string>>& ids,
                                               const Rels& rels);

// How many places of the text could begin a tag whose local name is `local` ("<bg", "<p:bg" followed by
// white space, '/' or '>'), counting up to `most`. Never fewer than the real tags, so a scan that would find
// nothing can be skipped when this is 0.
std::size_t tag_mentions(std::string_view text, std::string_view local, std::size_t most);

// The name of entry `index` when it can be opened and is not a folder.
std::optional<std::string> package_entry_name(quor::container::ZipArchive& archive, std::uint64_t index);

}  // namespace quor::pptx_import

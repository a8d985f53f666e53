// Reading slide XML as text, so that everything the keep writer does not mean to change reaches the
// written package byte for byte: element spans and children, tags by local name, attribute values,
// origin marks, shape ids and their rewriting. Positions are byte offsets; spans are half-open.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quor::pptx_keep_write {

struct Span {
  std::size_t start = 0;
  std::size_t end = 0;
  bool operator==(const Span&) const = default;
};

// Where the end tag of the element whose start tag begins at `pos` begins; none for an empty-element tag,
// an element that never ends, or a reader error.
std::optional<std::size_t> element_end(std::string_view text, std::size_t pos);

// The first element named `qname` (prefix included), through its end tag or "/>".
std::optional<Span> find_element(std::string_view text, std::string_view qname);

// Where that element's start tag begins, its end not looked for: for callers that read the element
// through `children`, which finds no children in an element that does not end.
std::optional<std::size_t> find_start(std::string_view text, std::string_view qname);

// The child elements of the element whose start tag begins at `pos`, in order; what stands between them
// (white space, comments) belongs to none.
std::vector<Span> children(std::string_view text, std::size_t pos);

// Start and empty-element tags whose local name is `local_name`, nested ones included, as tag texts.
std::vector<std::string_view> tags(std::string_view text, std::string_view local_name);

// "<p:sp>" gives "sp", "a:b:c d" gives "c", "</p:sp>" gives "".
std::string_view local(std::string_view tag_or_name);

// The value of ` name="..."` (or with apostrophes) in a tag, the five entities decoded once; none when
// the attribute is not preceded by a space, or its value is not closed.
std::optional<std::string> attr_of(std::string_view tag, std::string_view name);

// "&", "<", ">" and '"' as entities, the apostrophe kept.
std::string escape(std::string_view text);

// The part a relationship target of `part` names: from the package root for a target beginning with
// "/", otherwise from the part's folder.
std::string resolve(std::string_view part, std::string_view target);

// The texts between each U+E006 and the next U+E007; an unclosed U+E006 is no mark.
std::vector<std::string_view> marks(std::string_view text);

// An unsigned 64-bit decimal: an optional "+", digits only, no overflow.
std::optional<std::uint64_t> shape_id(std::string_view text);

// The ids of the text's cNvPr tags that have a readable id, in document order.
std::vector<std::uint64_t> cnvpr_ids(std::string_view text);

// The id after `used`: the largest plus 1, or 2 when there are none (or the largest is 0). None when the
// largest is the last 64-bit number: counting on would wrap to ids already in use.
std::optional<std::uint64_t> next_shape_id(const std::vector<std::uint64_t>& used);

// The id of every "<p:cNvPr " tag rewritten: `first` for the first one when given, the counter's value
// for the others (the counter moves on). None when the counter would have to hand out the last 64-bit
// number, so that no id is ever given twice by wrapping.
std::optional<std::string> renumber_ids(std::string_view shape, std::optional<std::uint64_t> first, std::uint64_t& counter);

// Every spid value replaced through `map`; none when one is not a number or not in the map.
std::optional<std::string> remap_spids(std::string_view timing,
                                       const std::unordered_map<std::uint64_t, std::uint64_t>& map);

}  // namespace quor::pptx_keep_write

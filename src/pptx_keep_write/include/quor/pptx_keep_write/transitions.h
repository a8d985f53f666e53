// The transition PowerPoint gave a kept slide: where it stands in the slide part, the same element as a
// standalone fragment carrying the namespace declarations it needs, the relationship ids it uses (sounds),
// and what the editor is told about it.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quor/deck/manifest.h"
#include "quor/deck/source.h"
#include "quor/json/value.h"
#include "quor/pptx_keep_write/scan.h"

namespace quor::pptx_keep_write {

inline constexpr std::string_view kRelationshipsNs =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// A p:transition child of p:sld, or a compatibility block holding nothing but transitions.
std::optional<Span> transition_range(std::string_view slide);

// The transition with the slide root's xmlns, xmlns:… and mc:Ignorable attributes added to its outer
// element where it lacks them, every tag written again with escaped values.
std::optional<std::string> source_transition(std::string_view slide);

struct Links {
  std::string xml;
  std::vector<std::string> ids;  // in the order met, repeats kept
};
// The fragment written again with the values of attributes in the relationships namespace collected and,
// given a map, replaced through it; none for unbound prefixes, values that do not unescape, or an id the
// map lacks.
std::optional<Links> transition_links(std::string_view fragment,
                                      const std::map<std::string, std::string, std::less<>>* map = nullptr);

// The slide's imported transition record with `settingsChanged` (or `retained` false) added; a record
// that is no object as it is; none without one.
std::optional<quor::json::Value> imported_transition_source(const quor::deck::PresentationSource& source,
                                                            const quor::deck::Manifest& manifest,
                                                            const quor::deck::SlideEntry& entry);

// The slide with every transition removed and `transition` put before the first p:timing or slide-level
// p:extLst child, else before the last "</p:sld>", else at the end.
std::string replace_transition(std::string_view slide, std::string_view transition);

}  // namespace quor::pptx_keep_write

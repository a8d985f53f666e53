// Fingerprints of what an import wrote, compared at export with fingerprints of the deck as it is then:
// equal means unchanged. Each is the FNV-1a 64 hash of a canonical text, as 16 lower-case hex digits. The
// canonical text of slide HTML ignores what the editor adds while a slide is selected or edited.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quor/deck/manifest.h"
#include "quor/pptx_keep/html.h"

namespace quor::pptx_keep {

// 16 lower-case hexadecimal digits, zero-padded.
std::string fnv64(std::string_view bytes);

// Class tokens sorted, editor-state tokens dropped: "b a qv-selected" gives "a b".
std::string canonical_class(std::string_view value);
// Declarations trimmed, property names lower-cased, values collapsed, sorted, joined with ";".
std::string canonical_style(std::string_view value);

// Appends the node's canonical text: elements with sorted, cleaned attributes and an end tag each, text
// collapsed, comments and other nodes left out.
void canonical_into(const html::Node* node, std::string& out);

// (origin key, fingerprint) per element with a data-pptx attribute, in document order, repeats included.
std::vector<std::pair<std::string, std::string>> fingerprints(std::string_view slide_html);

// The body without generated header/footer fields, scripts, styles, links, meta and title elements.
std::string body_fingerprint(std::string_view slide_html);

// The animated elements of the body: origin key, effect and the animation-delay and -duration
// declarations, one line each.
std::string anim_fingerprint(std::string_view slide_html);

// The three prints above of one slide, from one parse of it.
struct SlidePrints {
  std::vector<std::pair<std::string, std::string>> shapes;
  std::string body;
  std::string anims;
};
SlidePrints slide_prints(std::string_view slide_html);

// The deck's header/footer fields record as the record writes itself, or "null".
std::string fields_fingerprint(const quor::deck::Manifest& manifest);

// Narration, show setup and the slides' cue times.
std::string show_clock_fingerprint(const quor::deck::Manifest& manifest);

// One slide's timing and transition settings, under the deck's show clock.
std::string slide_show_fingerprint(const quor::deck::SlideEntry& slide, std::string_view show_clock);

// One slide's editable properties: advance, comments, hidden, hidden fields, notes, section, transition.
std::string slide_props_fingerprint(const quor::deck::SlideEntry& slide);

}  // namespace quor::pptx_keep

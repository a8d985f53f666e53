// The deck transitions that have a PowerPoint form: the transition element, its direction and its
// orientation; and the reading of an imported slide's transition element back into a deck name.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quor/base/result.h"

namespace quor::pptx_features {

struct TransitionForm {
  std::string_view name;     // the deck's name
  std::string_view element;  // local name of the p: element inside p:transition
  std::optional<std::string_view> dir;
  std::optional<std::string_view> orient;
};

// Searched in this order; the direction letters are PowerPoint's own (wipe-left is written "r").
inline constexpr std::array<TransitionForm, 22> kTransitionForms = {{
    {"fade", "fade", std::nullopt, std::nullopt},
    {"dissolve", "fade", std::nullopt, std::nullopt},
    {"push-left", "push", "l", std::nullopt},
    {"push-right", "push", "r", std::nullopt},
    {"push-top", "push", "d", std::nullopt},
    {"push-bottom", "push", "u", std::nullopt},
    {"wipe-left", "wipe", "r", std::nullopt},
    {"wipe-right", "wipe", "l", std::nullopt},
    {"wipe-top", "wipe", "d", std::nullopt},
    {"wipe-bottom", "wipe", "u", std::nullopt},
    {"cover-left", "cover", "l", std::nullopt},
    {"cover-right", "cover", "r", std::nullopt},
    {"cover-top", "cover", "d", std::nullopt},
    {"cover-bottom", "cover", "u", std::nullopt},
    {"split-h", "split", "out", "horz"},
    {"split-v", "split", "out", "vert"},
    {"blinds-h", "blinds", "horz", std::nullopt},
    {"blinds-v", "blinds", "vert", std::nullopt},
    {"box", "fade", std::nullopt, std::nullopt},
    {"zoom-in", "zoom", "in", std::nullopt},
    {"zoom-out", "zoom", "out", std::nullopt},
    {"flip", "fade", std::nullopt, std::nullopt},
}};

// The deck transition for an effect element (local name) with its dir and orient attributes, PowerPoint's
// defaults filled in for absent ones; none when the deck has no such transition. A fade always reads back
// as "fade": dissolve, box and flip are written as fades but never read from one.
std::optional<std::string_view> name_for_element(std::string_view element, std::optional<std::string_view> dir,
                                                 std::optional<std::string_view> orient);

// The export's slide parts given their deck transitions and advance times (item N-1 for
// ppt/slides/slideN.xml), and its header/footer boxes renamed and turned into PowerPoint fields. Every
// other entry keeps its bytes and its place. The export is read as a package from outside.
quor::Result<std::string> apply(std::string_view data, const std::vector<std::optional<std::string>>& transitions,
                                const std::vector<std::optional<std::uint32_t>>& advance_ms);

// The transition element for slide text, or empty; exposed for the writer's tests.
std::string transition_xml(std::optional<std::string_view> name, std::optional<std::uint32_t> advance_ms);
// Where a new transition goes in a slide: before the first of p:timing and the slide's own p:extLst, else
// before the last "</p:sld>"; none when the slide has no such place.
std::optional<std::size_t> transition_place(std::string_view slide);
// The slide text with its field boxes renamed and their first runs turned into fields.
std::string apply_fields(std::string text);

}  // namespace quor::pptx_features

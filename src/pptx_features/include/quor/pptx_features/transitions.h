// The deck transitions that have a PowerPoint form: the transition element, its direction and its
// orientation; and the reading of an imported slide's transition element back into a deck name.
#pragma once

#include <array>
#include <optional>
#include <string_view>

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

}  // namespace quor::pptx_features

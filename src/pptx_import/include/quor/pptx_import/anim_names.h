// The element animation names of the page's animation library that an imported shape may carry in
// data-qv-anim: entrance effects first, then emphasis effects, in the library's order.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace quor::pptx_import {

inline constexpr std::array<std::string_view, 18> kEntranceEffects = {
    "fade-in",      "rise",         "sink",         "fly-in-left", "fly-in-right", "fly-in-up",
    "fly-in-down",  "zoom-in",      "grow-turn",    "wipe-in-up",  "wipe-in-down", "wipe-in-left",
    "wipe-in-right", "split-in-h",  "split-in-v",   "swivel",      "bounce-in",    "stretch"};

inline constexpr std::array<std::string_view, 6> kEmphasisEffects = {"pulse", "grow",   "shrink",
                                                                      "spin",  "teeter", "shake"};

// The canonical name of an effect: trimmed of ASCII blanks, lower-cased, the older "slide-in" read as
// "fly-in-left"; none for a name the library does not know.
std::optional<std::string_view> resolve_effect(std::string_view name);

inline bool is_entrance_effect(std::string_view name) {
  for (auto e : kEntranceEffects)
    if (e == name) return true;
  return false;
}

}  // namespace quor::pptx_import

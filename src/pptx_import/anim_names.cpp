// Effect name lookup against the animation library's vocabulary.
#include "quor/pptx_import/anim_names.h"

#include <string>

namespace quor::pptx_import {

// Trims and lower-cases an effect name, then searches the entrance effects before the emphasis
// effects; the view returned comes from those tables, not from the local copy.
std::optional<std::string_view> resolve_effect(std::string_view name) {
  while (!name.empty() && (name.front() == ' ' || name.front() == '\t' || name.front() == '\n' || name.front() == '\r'))
    name.remove_prefix(1);
  while (!name.empty() && (name.back() == ' ' || name.back() == '\t' || name.back() == '\n' || name.back() == '\r'))
    name.remove_suffix(1);
  std::string lower(name);
  for (auto& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  // This alias is tied to a position, so reordering kEntranceEffects changes what slide-in gives.
  if (lower == "slide-in") return kEntranceEffects[3];
  for (auto e : kEntranceEffects)
    if (e == lower) return e;
  for (auto e : kEmphasisEffects)
    if (e == lower) return e;
  return std::nullopt;
}

}  // namespace quor::pptx_import

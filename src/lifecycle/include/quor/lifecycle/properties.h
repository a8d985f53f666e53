// The deck-level properties the page edits as a group (title, description, author's name, tags, theme),
// and the asset lists of the manifest.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "quor/base/result.h"
#include "quor/deck/records.h"
#include "quor/lifecycle/open.h"

namespace quor::lifecycle {

// Each field present changes its manifest field; an absent one leaves it.
struct MetadataUpdate {
  std::optional<std::string> title;
  std::optional<std::string> description;
  std::optional<std::string> author_name;
  std::optional<std::vector<std::string>> tags;
  std::optional<quor::deck::Theme> theme;
};

// The text refusing a theme that holds a number JSON cannot write (NaN or an infinity): the manifest
// would carry null there.
inline constexpr const char* kThemeNumberNotFinite = "The theme holds a number that is not finite";

// Applies the update, stamps `modified`, writes manifest.json and rewrites an archive deck. A theme
// regenerates the style blocks of every main slide (companion slides are left alone); its colours reach
// the slides only as colour syntax. Holds the lock throughout; a slide that cannot be read or written, or a
// failed manifest or archive write, ends the command with the deck in memory and on disk as it was.
Status update_manifest_metadata(SharedState& state, MetadataUpdate update);

// The manifest's list of "images", "data", "models" or "audio" (exact, case-sensitive); any other kind,
// or no open deck, gives an empty list.
Result<std::vector<std::string>> list_assets(SharedState& state, const std::string& kind);

}  // namespace quor::lifecycle

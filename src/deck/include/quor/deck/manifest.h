// The deck manifest ("manifest.json") and its slide entries: reading the member's text, and the JSON
// value the manifest writer prints with sorted keys and a two-space indent.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quor/base/result.h"
#include "quor/deck/records.h"
#include "quor/json/reader.h"
#include "quor/json/value.h"

namespace quor::deck {

// The format version new decks carry and a manifest without one reads as.
inline constexpr std::string_view kManifestVersion = "1.0.0";

// One slide, in show order. `file` and `title` are required; flags and the comment list are written only
// when set; `index` is the entry's position in the program's own manifests (not checked on reading).
struct SlideEntry {
  std::optional<std::uint64_t> index;
  bool hide_fields = false;
  std::optional<std::string> id;
  std::string file;
  std::string title;
  std::optional<std::string> notes;
  std::optional<std::string> transition;
  std::optional<double> duration_seconds;
  std::optional<SlideAdvance> advance;
  std::optional<double> cue_seconds;
  std::optional<double> cue_end_seconds;
  bool hidden = false;
  std::optional<std::string> section;
  std::optional<std::string> facilitator;
  std::vector<Comment> comments;
  // `pptxTransition` and `pptxTransitionEdited` live here, among other kept keys.
  Extra extra;

  static Result<SlideEntry> from_json_text(quor::json::TextReader& r);
  Value to_json_value() const;
  bool operator==(const SlideEntry&) const = default;
};

// The whole manifest. `title` and `slides` are required; `version` defaults to "1.0.0"; the four asset
// lists and `tags` are written only when not empty. The stamps `generator` and `lastSaved` are kept keys.
struct Manifest {
  std::string version{kManifestVersion};
  std::string title;
  Author author;
  std::optional<std::string> created;
  std::optional<std::string> modified;
  std::string description;
  std::vector<std::string> tags;
  std::optional<std::string> aspect_ratio;
  std::vector<SlideEntry> slides;
  std::optional<Theme> theme;
  std::vector<std::string> images;
  std::vector<std::string> data;
  std::vector<std::string> models;
  std::vector<std::string> audio;
  std::optional<Narration> narration;
  std::optional<DeckFields> fields;
  std::optional<SlideSize> slide_size;
  std::optional<ShowSetup> show;
  // Member name of the shared stylesheet ("global.css"), present while the deck has shared CSS.
  std::optional<std::string> global_css;
  Extra extra;

  // The whole text of the member; nothing but white space may follow the object. Errors end with
  // " at line {} column {}".
  static Result<Manifest> from_json_text(std::string_view text);
  static Result<Manifest> from_json_text(quor::json::TextReader& r);
  Value to_json_value() const;
  bool operator==(const Manifest&) const = default;
};

// The answer to opening, creating or importing the deck.
PresentationInfo presentation_info(const Manifest& m);

}  // namespace quor::deck

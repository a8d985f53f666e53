// The manifest's and slide entries' key tables: read from the member's text, written as a value whose
// objects come out with sorted keys.
#include "quor/deck/manifest.h"

#include <tuple>

#include "quor/json/record.h"

namespace quor::deck {

namespace {

using quor::json::field;
using quor::json::kOmitDefault;
using quor::json::kRequired;

// One table drives both reading and writing, so a key added here is both accepted and written. An
// entry without file or title is refused, and for an empty entry the message names `file`, which
// stands before title here. The kOmitDefault keys are left out while they hold their default:
// hidden false or an empty comments list leaves no key behind.
constexpr auto kSlideEntryFields = std::make_tuple(             //
    field("index", &SlideEntry::index),                         //
    field("hide_fields", &SlideEntry::hide_fields, kOmitDefault),  //
    field("id", &SlideEntry::id),                               //
    field("file", &SlideEntry::file, kRequired),                //
    field("title", &SlideEntry::title, kRequired),              //
    field("notes", &SlideEntry::notes),                         //
    field("transition", &SlideEntry::transition),               //
    field("duration_seconds", &SlideEntry::duration_seconds),   //
    field("advance", &SlideEntry::advance),                     //
    field("cue_seconds", &SlideEntry::cue_seconds),             //
    field("cue_end_seconds", &SlideEntry::cue_end_seconds),     //
    field("hidden", &SlideEntry::hidden, kOmitDefault),         //
    field("section", &SlideEntry::section),                     //
    field("facilitator", &SlideEntry::facilitator),             //
    field("comments", &SlideEntry::comments, kOmitDefault));

// Version, author and description carry no flag and are written even at their defaults, so a
// manifest read from just a title and slides comes back with "1.0.0", an empty author name and an
// empty description. Empty tags, images, data, models and audio are left out instead.
constexpr auto kManifestFields = std::make_tuple(          //
    field("version", &Manifest::version),                  //
    field("title", &Manifest::title, kRequired),           //
    field("author", &Manifest::author),                    //
    field("created", &Manifest::created),                  //
    field("modified", &Manifest::modified),                //
    field("description", &Manifest::description),          //
    field("tags", &Manifest::tags, kOmitDefault),          //
    field("aspect_ratio", &Manifest::aspect_ratio),        //
    field("slides", &Manifest::slides, kRequired),         //
    field("theme", &Manifest::theme),                      //
    field("images", &Manifest::images, kOmitDefault),      //
    field("data", &Manifest::data, kOmitDefault),          //
    field("models", &Manifest::models, kOmitDefault),      //
    field("audio", &Manifest::audio, kOmitDefault),        //
    field("narration", &Manifest::narration),              //
    field("fields", &Manifest::fields),                    //
    field("slide_size", &Manifest::slide_size),            //
    field("show", &Manifest::show),                        //
    field("global_css", &Manifest::global_css));

}  // namespace

// The quoted name goes into the refusal when the value is not an object, as in `expected struct
// SlideEntry`, so it is part of the message text the tests compare.
Result<SlideEntry> SlideEntry::from_json_text(quor::json::TextReader& r) {
  return quor::json::read_record<SlideEntry>(r, "struct SlideEntry", kSlideEntryFields);
}

Value SlideEntry::to_json_value() const { return quor::json::record_to_value(*this, kSlideEntryFields); }

Result<Manifest> Manifest::from_json_text(quor::json::TextReader& r) {
  return quor::json::read_record<Manifest>(r, "struct Manifest", kManifestFields);
}

// For a complete document: anything but the one manifest is refused, so a second `{}` after it
// gives a trailing characters error.
Result<Manifest> Manifest::from_json_text(std::string_view text) { return quor::json::read_text<Manifest>(text); }

Value Manifest::to_json_value() const { return quor::json::record_to_value(*this, kManifestFields); }

// The initializer is positional and must follow the member order of PresentationInfo. The author
// is reduced to the name, and the slide count takes in hidden slides too.
PresentationInfo presentation_info(const Manifest& m) {
  return PresentationInfo{m.title, m.author.name, m.description, m.slides.size(), m.theme};
}

}  // namespace quor::deck

// The manifest's member records (author, slide advance, narration, deck fields, comments, show setup,
// slide size, theme) and PresentationInfo, the answer to opening a deck, with their JSON forms. Keys are
// snake_case and matched exactly; absent optionals are not written (empty texts are); keys a record does
// not declare are kept in `extra` and written back, except in Author, which drops them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "quor/base/result.h"
#include "quor/json/reader.h"
#include "quor/json/value.h"

namespace quor::deck {

using quor::json::Value;
// Kept keys: key to any JSON value, in key byte order.
using Extra = quor::json::Map;

// The deck's author. Also read from an array [name, email, url], missing trailing values defaulted.
struct Author {
  std::string name;
  std::optional<std::string> email;
  std::optional<std::string> url;

  static Result<Author> from_json_text(quor::json::TextReader& r);
  Value to_json_value() const;
  bool operator==(const Author&) const = default;
};

// How one slide moves on by itself: `mode` "after" (shown for `seconds`) or "at" (show clock reaches
// `seconds`). The reader takes any mode text.
struct SlideAdvance {
  std::string mode;
  double seconds = 0;
  Extra extra;

  static Result<SlideAdvance> from_json_text(quor::json::TextReader& r);
  Value to_json_value() const;
  void to_json_text(std::string& out) const;
  std::string to_json_text() const;
  bool operator==(const SlideAdvance&) const = default;
};

// The deck's narration track; `autoplay` is written only when true.
struct Narration {
  std::string file;
  std::optional<double> duration_seconds;
  bool autoplay = false;
  Extra extra;

  static Result<Narration> from_json_text(quor::json::TextReader& r);
  Value to_json_value() const;
  bool operator==(const Narration&) const = default;
};

// The running header, footer, date and slide number; `number_only` is written only when true.
struct DeckFields {
  std::optional<std::string> header;
  std::optional<std::string> footer;
  bool show_slide_number = false;
  bool show_date = false;
  std::optional<std::string> date_mode;
  std::optional<std::string> fixed_date;
  bool skip_first_slide = false;
  bool number_only = false;
  Extra extra;

  static Result<DeckFields> from_json_text(quor::json::TextReader& r);
  static Result<DeckFields> from_json_object(const Value& v);
  Value to_json_value() const;
  void to_json_text(std::string& out) const;
  std::string to_json_text() const;
  bool operator==(const DeckFields&) const = default;
};

// One review comment on a slide; replies name the comment they answer in `reply_to`.
struct Comment {
  std::string id;
  std::string author;
  std::string text;
  std::string created;
  bool resolved = false;
  std::optional<std::string> reply_to;
  Extra extra;

  static Result<Comment> from_json_text(quor::json::TextReader& r);
  Value to_json_value() const;
  void to_json_text(std::string& out) const;
  std::string to_json_text() const;
  bool operator==(const Comment&) const = default;
};

// How the whole deck is shown: looping, and the deck's way of moving on ("manual" or "timed").
struct ShowSetup {
  bool loop_show = false;
  std::optional<std::string> advance;
  std::optional<double> advance_seconds;
  Extra extra;

  static Result<ShowSetup> from_json_text(quor::json::TextReader& r);
  Value to_json_value() const;
  bool operator==(const ShowSetup&) const = default;
};

// The deck's page size: `mode` "responsive" or "fixed", pixels, the preset chosen and the size block's CSS.
struct SlideSize {
  std::string mode;
  double width = 0;
  double height = 0;
  std::optional<std::string> preset;
  std::optional<std::string> css;
  Extra extra;

  static Result<SlideSize> from_json_text(quor::json::TextReader& r);
  static Result<SlideSize> from_json_object(const Value& v);
  Value to_json_value() const;
  void to_json_text(std::string& out) const;
  std::string to_json_text() const;
  bool operator==(const SlideSize&) const = default;
};

// The deck's colours as CSS colour text. Fonts, corners and shadow (`font_heading`, `font_body`, `radius`,
// `shadow`) travel among the kept keys.
struct Theme {
  std::optional<std::string> background;
  std::optional<std::string> foreground;
  std::optional<std::string> accent;
  std::optional<std::string> secondary;
  Extra extra;

  static Result<Theme> from_json_text(quor::json::TextReader& r);
  static Result<Theme> from_json_object(const Value& v);
  Value to_json_value() const;
  void to_json_text(std::string& out) const;
  std::string to_json_text() const;
  bool operator==(const Theme&) const = default;
};

// What the page learns when a deck is opened, created or imported; written only, every key always
// (`theme` as null when the deck has none).
struct PresentationInfo {
  std::string title;
  std::string author;  // the author's name
  std::string description;
  std::uint64_t total_slides = 0;
  std::optional<Theme> theme;

  void to_json_text(std::string& out) const;
  std::string to_json_text() const;
  bool operator==(const PresentationInfo&) const = default;
};

}  // namespace quor::deck

// The member records' key tables and their four JSON forms; the reading and writing rules themselves
// live in the JSON layer's record helpers.
#include "quor/deck/records.h"

#include <tuple>

#include "quor/json/record.h"

namespace quor::deck {

namespace {

using quor::json::field;
using quor::json::kOmitDefault;
using quor::json::kRequired;

// Nothing is required, so an empty object is a valid author. On writing, name appears even when
// empty, while an unset email or url is left out.
constexpr auto kAuthorFields = std::make_tuple(  //
    field("name", &Author::name),                //
    field("email", &Author::email),              //
    field("url", &Author::url));

// Both keys are required, so an advance with a misspelled key, such as `Mode`, is refused for the
// missing `mode` and not filled with a default.
constexpr auto kSlideAdvanceFields = std::make_tuple(  //
    field("mode", &SlideAdvance::mode, kRequired),     //
    field("seconds", &SlideAdvance::seconds, kRequired));

// autoplay is written just when true; a narration read with false comes back without the key.
constexpr auto kNarrationFields = std::make_tuple(              //
    field("file", &Narration::file, kRequired),                 //
    field("duration_seconds", &Narration::duration_seconds),    //
    field("autoplay", &Narration::autoplay, kOmitDefault));

// The booleans differ on writing: show_slide_number, show_date and skip_first_slide appear even
// when false, number_only just when true.
constexpr auto kDeckFieldsFields = std::make_tuple(                 //
    field("header", &DeckFields::header),                           //
    field("footer", &DeckFields::footer),                           //
    field("show_slide_number", &DeckFields::show_slide_number),     //
    field("show_date", &DeckFields::show_date),                     //
    field("date_mode", &DeckFields::date_mode),                     //
    field("fixed_date", &DeckFields::fixed_date),                   //
    field("skip_first_slide", &DeckFields::skip_first_slide),       //
    field("number_only", &DeckFields::number_only, kOmitDefault));

// The first four keys must be present. resolved may be absent and is then written as false, so a
// comment can gain that key by being read and written. With several keys missing, the message
// names the one listed first here: a comment with just author and created is refused for `id`.
constexpr auto kCommentFields = std::make_tuple(       //
    field("id", &Comment::id, kRequired),              //
    field("author", &Comment::author, kRequired),      //
    field("text", &Comment::text, kRequired),          //
    field("created", &Comment::created, kRequired),    //
    field("resolved", &Comment::resolved),             //
    field("reply_to", &Comment::reply_to));

constexpr auto kShowSetupFields = std::make_tuple(           //
    field("loop_show", &ShowSetup::loop_show),               //
    field("advance", &ShowSetup::advance),                   //
    field("advance_seconds", &ShowSetup::advance_seconds));

// mode, width and height are required even when css is given: `{"css":"x"}` is refused for the
// missing `mode`.
constexpr auto kSlideSizeFields = std::make_tuple(     //
    field("mode", &SlideSize::mode, kRequired),        //
    field("width", &SlideSize::width, kRequired),      //
    field("height", &SlideSize::height, kRequired),    //
    field("preset", &SlideSize::preset),               //
    field("css", &SlideSize::css));

// All four colors are optional, and other keys, such as radius, are kept with the theme and
// written back.
constexpr auto kThemeFields = std::make_tuple(     //
    field("background", &Theme::background),       //
    field("foreground", &Theme::foreground),       //
    field("accent", &Theme::accent),               //
    field("secondary", &Theme::secondary));

// Gives the appending writer a fresh string, for the callers that want the text returned.
template <class Rec, class Fields>
std::string text_of(const Rec& rec, const Fields& fields) {
  std::string out;
  quor::json::record_to_text(rec, fields, out);
  return out;
}

}  // namespace

// ---- Author ----

Result<Author> Author::from_json_text(quor::json::TextReader& r) {
  // Looks at the next character without consuming it, so whichever form is chosen still reads the
  // value from its start.
  Result<std::optional<char>> next = r.peek();
  if (!next) return std::move(next).take_error();
  // Anything but an opening bracket goes to the record reader, which also words the refusal: a
  // null author gives `invalid type: null, expected struct Author`.
  if (*next != std::optional<char>('[')) return quor::json::read_record<Author>(r, "struct Author", kAuthorFields);

  // The positional form: name, email, url; elements beyond the third are refused by end_seq.
  if (Status s = r.begin_seq("struct Author"); !s) return std::move(s).take_error();
  Author a;
  Status st;
  // Reads one positional member. Once st holds an error the remaining calls do nothing, so the
  // first error is the one returned. When the array has ended the member keeps its default:
  // `["Ann"]` sets name, and the calls for email and url find no element.
  const auto element = [&](auto& member) {
    if (!st) return;
    Result<bool> more = r.next_element();
    if (!more) {
      st = std::move(more).take_error();
      return;
    }
    if (*more) st = quor::json::read_into(r, member);
  };
  // The order of these three calls is the format itself; swapping them would put values into the
  // wrong members without any error.
  element(a.name);
  element(a.email);
  element(a.url);
  if (!st) return std::move(st).take_error();
  if (Status s = r.end_seq(); !s) return std::move(s).take_error();
  return a;
}

// Writes an object whichever form was read, so `["Ann"]` is stored again as an object with the key
// name.
Value Author::to_json_value() const { return quor::json::record_to_value(*this, kAuthorFields); }

// ---- SlideAdvance ----

Result<SlideAdvance> SlideAdvance::from_json_text(quor::json::TextReader& r) {
  return quor::json::read_record<SlideAdvance>(r, "struct SlideAdvance", kSlideAdvanceFields);
}
Value SlideAdvance::to_json_value() const { return quor::json::record_to_value(*this, kSlideAdvanceFields); }
// Appends to out and leaves what is already there, so a record can be written into the middle of a
// larger text.
void SlideAdvance::to_json_text(std::string& out) const { quor::json::record_to_text(*this, kSlideAdvanceFields, out); }
std::string SlideAdvance::to_json_text() const { return text_of(*this, kSlideAdvanceFields); }

// ---- Narration ----

Result<Narration> Narration::from_json_text(quor::json::TextReader& r) {
  return quor::json::read_record<Narration>(r, "struct Narration", kNarrationFields);
}
Value Narration::to_json_value() const { return quor::json::record_to_value(*this, kNarrationFields); }

// ---- DeckFields ----

Result<DeckFields> DeckFields::from_json_text(quor::json::TextReader& r) {
  return quor::json::read_record<DeckFields>(r, "struct DeckFields", kDeckFieldsFields);
}
// Reads from an already parsed value with the same table as the text form, so both accept the same
// keys and require the same ones.
Result<DeckFields> DeckFields::from_json_object(const Value& v) {
  quor::json::ObjectReader r(v);
  return quor::json::read_record<DeckFields>(r, "struct DeckFields", kDeckFieldsFields);
}
Value DeckFields::to_json_value() const { return quor::json::record_to_value(*this, kDeckFieldsFields); }
void DeckFields::to_json_text(std::string& out) const { quor::json::record_to_text(*this, kDeckFieldsFields, out); }
std::string DeckFields::to_json_text() const { return text_of(*this, kDeckFieldsFields); }

// ---- Comment ----

Result<Comment> Comment::from_json_text(quor::json::TextReader& r) {
  return quor::json::read_record<Comment>(r, "struct Comment", kCommentFields);
}
Value Comment::to_json_value() const { return quor::json::record_to_value(*this, kCommentFields); }
void Comment::to_json_text(std::string& out) const { quor::json::record_to_text(*this, kCommentFields, out); }
std::string Comment::to_json_text() const { return text_of(*this, kCommentFields); }

// ---- ShowSetup ----

Result<ShowSetup> ShowSetup::from_json_text(quor::json::TextReader& r) {
  return quor::json::read_record<ShowSetup>(r, "struct ShowSetup", kShowSetupFields);
}
Value ShowSetup::to_json_value() const { return quor::json::record_to_value(*this, kShowSetupFields); }

// ---- SlideSize ----

Result<SlideSize> SlideSize::from_json_text(quor::json::TextReader& r) {
  return quor::json::read_record<SlideSize>(r, "struct SlideSize", kSlideSizeFields);
}
// Shares its table with the text form above; a key changed there changes both readers and all the
// writers of this record.
Result<SlideSize> SlideSize::from_json_object(const Value& v) {
  quor::json::ObjectReader r(v);
  return quor::json::read_record<SlideSize>(r, "struct SlideSize", kSlideSizeFields);
}
Value SlideSize::to_json_value() const { return quor::json::record_to_value(*this, kSlideSizeFields); }
void SlideSize::to_json_text(std::string& out) const { quor::json::record_to_text(*this, kSlideSizeFields, out); }
std::string SlideSize::to_json_text() const { return text_of(*this, kSlideSizeFields); }

// ---- Theme ----

Result<Theme> Theme::from_json_text(quor::json::TextReader& r) {
  return quor::json::read_record<Theme>(r, "struct Theme", kThemeFields);
}
Result<Theme> Theme::from_json_object(const Value& v) {
  quor::json::ObjectReader r(v);
  return quor::json::read_record<Theme>(r, "struct Theme", kThemeFields);
}
Value Theme::to_json_value() const { return quor::json::record_to_value(*this, kThemeFields); }
void Theme::to_json_text(std::string& out) const { quor::json::record_to_text(*this, kThemeFields, out); }
std::string Theme::to_json_text() const { return text_of(*this, kThemeFields); }

// ---- PresentationInfo ----

void PresentationInfo::to_json_text(std::string& out) const {
  // Written by hand, so the key order is fixed by these lines, and each literal after the first
  // brings the comma that separates it from the value before. The strings go through write_string,
  // which adds the quotes and escapes; appending them directly would break the JSON on a title
  // containing a quote.
  out += "{\"title\":";
  quor::json::write_string(title, out);
  out += ",\"author\":";
  quor::json::write_string(author, out);
  out += ",\"description\":";
  quor::json::write_string(description, out);
  out += ",\"total_slides\":";
  quor::json::write_u64(total_slides, out);
  out += ",\"theme\":";
  // A missing theme is written as null and not left out, unlike the unset optionals of the
  // table-driven records, so a consumer finds all five keys each time.
  if (theme) {
    // Appends to the same string, right after the key; this works because the theme writer does
    // not clear out.
    theme->to_json_text(out);
  } else {
    out += "null";
  }
  out += '}';
}

std::string PresentationInfo::to_json_text() const {
  std::string out;
  to_json_text(out);
  return out;
}

}  // namespace quor::deck

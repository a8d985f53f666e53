// Click actions on slide elements: the attribute `data-qv-action` with its optional tooltip
// `data-qv-action-tip`, the rule a value must meet, and the text operations on a slide's markup that find,
// remove and resolve them. Pure functions over the text: no deck access, no errors.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quor::actions {

inline constexpr std::string_view kActionAttr = "data-qv-action";
inline constexpr std::string_view kTipAttr = "data-qv-action-tip";

// "next", "previous", "first", "last"; "slide:" and an id of ASCII letters, digits, "_", "-" and "#";
// "url:" and an http, https or mailto address (scheme in any case) with no control character, white space,
// double quote, "<" or ">". A mailto address may carry only the subject, body, cc and bcc fields: others
// (attach, attachment, ...) reach some mail clients as instructions, such as a file to send along.
bool is_valid(std::string_view value);

// One attribute as written: [start of its name, just after its closing quote) and the value between the
// quotes, undecoded.
struct Attr {
  std::size_t start = 0;
  std::size_t end = 0;
  std::string_view value;
};

// The first `name="value"` at or after `from` whose name is preceded by white space; an occurrence at the
// very start of the text or right after another character, and one whose value never closes, are passed
// over.
std::optional<Attr> find_attr(std::string_view text, std::string_view name, std::size_t from);

// Removes the action attribute spanning [start, end) with the white space before it, and the tooltip of
// the same tag with its white space. Answers where a search for the next action goes on.
std::size_t remove_action(std::string& text, std::size_t start, std::size_t end);

// The text without every action "slide:{slide_id}" and their tooltips; other actions stay. A removal can
// join the text on its two sides into another attribute, or change how later quotes pair up: the text is
// searched again until nothing more is removed.
std::string strip_actions_to(std::string_view text, std::string_view slide_id);

// The text without every action whose value breaks the rule (checked as written and, when it holds
// character references, as a browser reads it), and without their tooltips: what a save keeps out of a
// slide, so that no show is handed an address it would have to refuse.
std::string strip_invalid_actions(std::string_view text);

struct Resolution {
  // Per slide, in file order: the id it was given, or none.
  std::vector<std::optional<std::string>> ids;
  // Placeholders that named no slide of the file, removed.
  std::size_t removed = 0;
};

// The import's placeholders "slide:#{n}" (n the 1-based slide number of the imported file) in every slide
// text turned into "slide:{id}", each target slide getting one id from `new_id`; placeholders that name no
// slide are removed with their tooltips and counted.
Resolution resolve_import_placeholders(std::vector<std::string>& texts, const std::function<std::string()>& new_id);

}  // namespace quor::actions

// Fingerprints of slide HTML and deck settings. They are compared with fingerprints stored by earlier
// imports, so every rule here is part of a stored format: change one and every kept slide looks changed.
#include "quor/pptx_keep/fingerprints.h"

#include <gumbo.h>

#include <algorithm>
#include <optional>
#include <unordered_set>

#include "quor/base/white_space.h"
#include "quor/json/writer.h"
#include "quor/pptx_import/shape_model.h"
#include "quor/pptx_keep/parts.h"

namespace quor::pptx_keep {

namespace {

using quor::json::Value;
using NodeSet = std::unordered_set<const html::Node*>;

// A slide too large or too deeply nested for the parser still gets a stable fingerprint of its own text:
// unchanged text then still reads as unchanged, and any change as a change.
constexpr std::string_view kUnparsedPrefix = "unparsed:";

// Each match leaves the body print with its whole subtree. The shape prints do not use this list,
// so a generated element inside a shape still counts towards that shape's print.
constexpr std::string_view kBodyNoise = "[data-qv-field], [data-qv-generated], script, style, link, meta, title";

// Attributes left out of every canonical text. The last test is a prefix test, so data-qv-sel and
// any longer name starting with it go too; the others must match in full.
bool editor_attribute(std::string_view name) {
  return name == "draggable" || name == "spellcheck" || name == "contenteditable" || name == "data-qv-export-id" ||
         name == "tabindex" || name == "aria-selected" || name.starts_with("data-qv-sel");
}

// The two plain words must match in full and the qv- ones by prefix: "selected" is dropped,
// "selected-row" stays, "qv-selected-row" is dropped.
bool editor_class(std::string_view token) {
  return token == "selected" || token == "editing" || token.starts_with("qv-selected") || token.starts_with("qv-editing");
}

void start_tag(const html::Node* e, const std::string& name, std::string& out) {
  std::vector<std::pair<std::string, std::string>> attrs;
  for (const auto& [key, value] : html::attributes(e)) {
    if (editor_attribute(key)) continue;
    if (key == "class" || key == "style") {
      std::string v = key == "class" ? canonical_class(value) : canonical_style(value);
      // A class or style with nothing left is not written, so class="selected" prints the same as
      // no class at all. Other attributes stay even when empty.
      if (!v.empty()) attrs.emplace_back(std::string(key), std::move(v));
    } else {
      attrs.emplace_back(std::string(key), collapse(value));
    }
  }
  // Sorting by name makes the order in which the attributes were written irrelevant to the print.
  std::sort(attrs.begin(), attrs.end());
  out += '<';
  out += name;
  for (const auto& [key, value] : attrs) {
    out += ' ';
    out += key;
    out += "=\"";
    out += value;
    out += '"';
  }
  out += '>';
}

const GumboVector* children_of(const html::Node* n) {
  if (n->type == GUMBO_NODE_DOCUMENT) return &n->v.document.children;
  if (html::is_element(n)) return &n->v.element.children;
  return nullptr;
}

// Depth first without recursion, leaving out the nodes of `skip` with their subtrees.
void canonical(const html::Node* node, std::string& out, const NodeSet* skip) {
  // One open node: the index of its next child to visit, and its name kept from the start tag for
  // writing the end tag.
  struct Frame {
    const html::Node* node;
    unsigned next;
    std::string name;
  };
  std::vector<Frame> stack;
  // Writes what a node contributes on the way in and pushes only nodes that can have children. A
  // skipped node returns before its start tag is written, so no tag or text of it remains.
  const auto enter = [&](const html::Node* n) {
    if (skip && skip->count(n)) return;
    switch (n->type) {
      case GUMBO_NODE_TEXT:
      case GUMBO_NODE_WHITESPACE:
      case GUMBO_NODE_CDATA: out += collapse(n->v.text.text); return;
      case GUMBO_NODE_ELEMENT:
      case GUMBO_NODE_TEMPLATE: {
        std::string name = html::element_name(n);
        start_tag(n, name, out);
        stack.push_back({n, 0, std::move(name)});
        return;
      }
      case GUMBO_NODE_DOCUMENT: stack.push_back({n, 0, {}}); return;
      default: return;  // comments leave nothing
    }
  };
  enter(node);
  while (!stack.empty()) {
    Frame& f = stack.back();
    const GumboVector* kids = children_of(f.node);
    if (kids && f.next < kids->length) {
      // The push inside enter may move the stack's storage, so f is advanced before the call and
      // must not be touched after it.
      enter(static_cast<const html::Node*>(kids->data[f.next++]));
      continue;
    }
    // A document node has no tag of its own. Void elements do get an end tag here: <p>a<br></p>
    // becomes <p>a<br></br></p>.
    if (f.node->type != GUMBO_NODE_DOCUMENT) {
      out += "</";
      out += f.name;
      out += '>';
    }
    stack.pop_back();
  }
}

std::string hash_json(const Value& v) { return fnv64(quor::json::to_compact(v)); }

template <class T>
Value or_null(const std::optional<T>& v) {
  // An absent value becomes an explicit JSON null, which keeps an unset cue distinct from a cue at
  // 0.
  if (!v) return Value();
  if constexpr (requires { v->to_json_value(); }) {
    return v->to_json_value();
  } else {
    return Value(*v);
  }
}

}  // namespace

// The shape writer derives ids from content with the same hash, printed the same way.
std::string fnv64(std::string_view bytes) { return quor::pptx_import::fnv64(bytes); }

// Drops editor tokens, sorts the rest and joins them with one space: "title selected big" becomes
// "big title". Repeated tokens are kept, so "a a" and "a" differ.
std::string canonical_class(std::string_view value) {
  std::vector<std::string_view> tokens;
  for (const std::string_view t : split_white(value))
    if (!editor_class(t)) tokens.push_back(t);
  std::sort(tokens.begin(), tokens.end());
  std::string out;
  for (const std::string_view t : tokens) {
    if (!out.empty()) out += ' ';
    out.append(t);
  }
  return out;
}

// Sorts the declarations and lowercases only the property names: "TOP:1px;color:red;" becomes
// "color:red;top:1px". The case of a value still counts.
std::string canonical_style(std::string_view value) {
  std::vector<std::string> pieces;
  std::size_t at = 0;
  // Equality is allowed so that empty text or a trailing ';' gives one last empty piece, which is
  // skipped. After the last piece, at is size + 1 and the loop ends.
  while (at <= value.size()) {
    const std::size_t semi = std::min(value.find(';', at), value.size());
    const std::string_view piece = trim_white(value.substr(at, semi - at));
    at = semi + 1;
    if (piece.empty()) continue;
    const std::size_t colon = piece.find(':');
    // Text without a colon is kept as it stands, so a change in a broken declaration still shows.
    if (colon == std::string_view::npos) {
      pieces.emplace_back(piece);
    } else {
      pieces.push_back(ascii_lower(trim_white(piece.substr(0, colon))) + ":" + collapse(piece.substr(colon + 1)));
    }
  }
  std::sort(pieces.begin(), pieces.end());
  std::string out;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (i) out += ';';
    out += pieces[i];
  }
  return out;
}

void canonical_into(const html::Node* node, std::string& out) { canonical(node, out, nullptr); }

namespace {

// Each print from a document parsed once; `doc` is empty when the slide could not be parsed.
std::vector<std::pair<std::string, std::string>> shape_prints(const std::optional<html::Document>& doc) {
  std::vector<std::pair<std::string, std::string>> out;
  if (!doc) return out;
  // Shapes come in document order, and nested ones are printed both alone and inside their parent,
  // so a change in an inner shape changes both prints. Repeated ids give repeated entries.
  for (const html::Node* e : doc->select("[data-pptx]")) {
    std::string text;
    canonical_into(e, text);
    out.emplace_back(std::string(*html::attribute(e, "data-pptx")), fnv64(text));
  }
  return out;
}

std::string body_print(const std::optional<html::Document>& doc, std::string_view slide_html) {
  if (!doc) return fnv64(std::string(kUnparsedPrefix) + std::string(slide_html));
  const auto noise = doc->select(kBodyNoise);
  const NodeSet removed(noise.begin(), noise.end());
  for (const html::Node* body : doc->select("body")) {
    bool gone = false;
    // The mark may sit on the body itself or on an element above it, so the whole chain of
    // ancestors is checked. A body removed this way leaves the print of empty text.
    for (const html::Node* up = body; up && !gone; up = up->parent) gone = removed.count(up) > 0;
    if (gone) continue;
    std::string text;
    canonical(body, text, &removed);
    return fnv64(text);
  }
  return fnv64("");
}

// Hashes one line per animated element, made of shape id, animation and timing. Id 7 with
// animation "fade" and style "color:red;animation-delay:1s" gives
// "anims:7|fade|animation-delay:1s". Other styling has no effect, but the order of the elements
// does.
std::string anim_print(const std::optional<html::Document>& doc, std::string_view slide_html) {
  if (!doc) return fnv64("anims:" + std::string(kUnparsedPrefix) + std::string(slide_html));
  std::string text = "anims:";
  bool first = true;
  for (const html::Node* e : doc->select("body [data-qv-anim]")) {
    std::string timing;
    const std::string_view style = html::attribute(e, "style").value_or("");
    std::size_t at = 0;
    while (at <= style.size()) {
      const std::size_t semi = std::min(style.find(';', at), style.size());
      const std::string_view piece = trim_white(style.substr(at, semi - at));
      at = semi + 1;
      // Timing pieces keep their written order and case, unlike those of canonical_style.
      if (!piece.starts_with("animation-delay") && !piece.starts_with("animation-duration")) continue;
      if (!timing.empty()) timing += ';';
      timing.append(piece);
    }
    // The text already holds "anims:", so a flag, not an emptiness test, decides where the line
    // break goes.
    if (!first) text += '\n';
    first = false;
    text.append(html::attribute(e, "data-pptx").value_or(""));
    text += '|';
    text.append(html::attribute(e, "data-qv-anim").value_or(""));
    text += '|';
    text += timing;
  }
  return fnv64(text);
}

}  // namespace

std::vector<std::pair<std::string, std::string>> fingerprints(std::string_view slide_html) {
  return shape_prints(html::Document::parse(slide_html));
}

// The source goes along with the parsed document because the fallback for an unparsed slide hashes
// it directly.
std::string body_fingerprint(std::string_view slide_html) {
  return body_print(html::Document::parse(slide_html), slide_html);
}

std::string anim_fingerprint(std::string_view slide_html) {
  return anim_print(html::Document::parse(slide_html), slide_html);
}

// One parse serves all three prints. They must stay equal to what the three separate functions
// return for the same slide.
SlidePrints slide_prints(std::string_view slide_html) {
  const auto doc = html::Document::parse(slide_html);
  return {shape_prints(doc), body_print(doc, slide_html), anim_print(doc, slide_html)};
}

std::string fields_fingerprint(const quor::deck::Manifest& manifest) {
  return fnv64(manifest.fields ? manifest.fields->to_json_text() : "null");
}

// A print of the timing the slides share: narration, show settings and the cues of the whole deck.
std::string show_clock_fingerprint(const quor::deck::Manifest& manifest) {
  Value timings = Value::array();
  bool cued = false;
  for (const auto& s : manifest.slides) cued = cued || s.cue_seconds.has_value();
  // Without narration or any cue start the list stays empty, so adding a slide to such a deck
  // leaves this print alone. A cue end by itself does not fill it.
  if (manifest.narration || cued) {
    // Slides without cues still add a pair of nulls, so the number and position of slides count
    // once the deck is timed.
    for (const auto& s : manifest.slides) timings.push_back(Value::array({or_null(s.cue_seconds), or_null(s.cue_end_seconds)}));
  }
  Value v = Value::object();
  v["narration"] = or_null(manifest.narration);
  v["show"] = or_null(manifest.show);
  v["timings"] = std::move(timings);
  return hash_json(v);
}

// Including the clock print makes a change in the shared timing change the print of every slide
// given that clock, even where the slide's own values are the same.
std::string slide_show_fingerprint(const quor::deck::SlideEntry& slide, std::string_view show_clock) {
  Value v = Value::object();
  v["advance"] = or_null(slide.advance);
  v["clock"] = std::string(show_clock);
  v["cue"] = or_null(slide.cue_seconds);
  v["cueEnd"] = or_null(slide.cue_end_seconds);
  v["duration"] = or_null(slide.duration_seconds);
  const auto edited = slide.extra.find("pptxTransitionEdited");
  // A missing key and a stored null print alike, while a stored false differs from both.
  v["explicitEdit"] = edited == slide.extra.end() ? Value() : edited->second;
  v["transition"] = or_null(slide.transition);
  return hash_json(v);
}

// Covers what belongs to the slide outside its HTML. Advance and transition are also in
// slide_show_fingerprint, so a change to either shows in both prints; cue times and duration count
// only there.
std::string slide_props_fingerprint(const quor::deck::SlideEntry& slide) {
  Value comments = Value::array();
  for (const auto& c : slide.comments) comments.push_back(c.to_json_value());
  Value v = Value::object();
  v["advance"] = or_null(slide.advance);
  v["comments"] = std::move(comments);
  v["hidden"] = slide.hidden;
  v["hideFields"] = slide.hide_fields;
  v["notes"] = or_null(slide.notes);
  v["section"] = or_null(slide.section);
  v["transition"] = or_null(slide.transition);
  return hash_json(v);
}

}  // namespace quor::pptx_keep

// Original transitions move between packages as fragments: their tags are written again through the
// reader's events, so a fragment is well formed on its own and its relationship ids can be renamed.
#include "quor/pptx_keep_write/transitions.h"

#include "quor/base/utf8.h"
#include "quor/pptx_keep/fingerprints.h"
#include "quor/pptx_keep/index.h"
#include "quor/pptx_keep/parts.h"
#include "quor/xml/namespaces.h"
#include "quor/xml/writer.h"

namespace quor::pptx_keep_write {

namespace {

namespace xml = quor::xml;

// The result is a view into the text, so it must not be used after that text has changed.
std::string_view span_text(std::string_view text, Span s) { return text.substr(s.start, s.end - s.start); }

// Compares local names, so the prefix does not matter. An element without children passes unless
// need_one is set.
bool all_children(std::string_view text, Span s, std::string_view want, bool need_one) {
  const auto kids = children(text, s.start);
  if (need_one && kids.empty()) return false;
  for (const Span& k : kids)
    if (local(span_text(text, k)) != want) return false;
  return true;
}

// Accepts a compatibility block only if its branches hold nothing but transitions, because callers
// take out or replace the block as a whole. A Choice needs at least one transition, while a
// Fallback may be empty.
bool only_transitions(std::string_view text, Span block) {
  bool any = false;
  for (const Span& c : children(text, block.start)) {
    const std::string_view name = local(span_text(text, c));
    if (name != "Choice" && name != "Fallback") return false;
    if (!all_children(text, c, "transition", name == "Choice")) return false;
    // The children's names were checked just above, so any child here is a transition. Without
    // this flag a block with no branches, or with just an empty Fallback, would pass.
    any = any || !children(text, c.start).empty();
  }
  return any;
}

// Takes the values unescaped and escapes them here, so passing a raw attribute value would escape
// it twice.
std::string tag_text(std::string_view name, const std::vector<std::pair<std::string, std::string>>& attrs,
                     bool empty) {
  std::string out = "<" + std::string(name);
  for (const auto& [k, v] : attrs) out += " " + k + "=\"" + xml::escape(v) + "\"";
  out += empty ? "/>" : ">";
  return out;
}

}  // namespace

std::optional<Span> transition_range(std::string_view slide) {
  // Most slides have none, and a transition element cannot be written without its name.
  if (slide.find("transition") == std::string_view::npos) return std::nullopt;
  const auto sld = find_start(slide, "p:sld");
  if (!sld) return std::nullopt;
  // Only direct children of the slide element are looked at and the first match is returned, so a
  // second transition shows up only after the first has been erased, which replace_transition
  // relies on.
  for (const Span& c : children(slide, *sld)) {
    const std::string_view name = local(span_text(slide, c));
    if (name == "transition") return c;
    if (name == "AlternateContent" && only_transitions(slide, c)) return c;
  }
  return std::nullopt;
}

// Works in two passes: the first reads the slide's root tag for its namespace declarations, the
// second writes the transition again with those declarations added to its outermost element.
std::optional<std::string> source_transition(std::string_view slide) {
  const auto span = transition_range(slide);
  if (!span) return std::nullopt;
  std::vector<std::pair<std::string, std::string>> root_ns;
  {
    xml::Reader reader(slide, quor::pptx_keep::reader_options());
    while (true) {
      auto ev = reader.next();
      // Reaching the end before any start tag means that there is no root to take declarations
      // from.
      if (!ev || ev->kind == xml::EventKind::Doctype || ev->kind == xml::EventKind::End) return std::nullopt;
      if (!ev->is_start()) continue;
      for (const xml::Attribute& a : ev->attributes) {
        // mc:Ignorable lists prefixes, so it is carried together with the declarations that bind
        // them.
        if (a.name != "xmlns" && !a.name.starts_with("xmlns:") && a.name != "mc:Ignorable") continue;
        auto v = quor::pptx_keep::unescape_strict(a.value);
        // An unreadable value on the root only loses that one declaration, whereas one inside the
        // fragment gives up the whole transition.
        if (!v) continue;
        root_ns.emplace_back(std::string(a.name), std::move(*v));
      }
      break;
    }
  }
  const std::string_view fragment = span_text(slide, *span);
  xml::Reader reader(fragment, quor::pptx_keep::reader_options());
  std::string out;
  bool first = true;
  while (true) {
    auto ev = reader.next();
    if (!ev || ev->kind == xml::EventKind::Doctype) return std::nullopt;
    if (ev->kind == xml::EventKind::End) break;
    if (!ev->is_start()) {
      // End tags, text and comments are copied byte for byte; only start tags are built anew.
      out += ev->raw;
      continue;
    }
    std::vector<std::pair<std::string, std::string>> attrs;
    for (const xml::Attribute& a : ev->attributes) {
      if (!quor::is_utf8(a.name)) return std::nullopt;
      auto v = quor::pptx_keep::unescape_strict(a.value);
      if (!v) return std::nullopt;
      attrs.emplace_back(std::string(a.name), std::move(*v));
    }
    // Inner elements inherit from the outermost one, so it alone gets the root's attributes. A
    // name it already has is skipped, which keeps its own binding and avoids a duplicate
    // attribute.
    if (first) {
      for (const auto& [k, v] : root_ns) {
        bool has = false;
        for (const auto& [ak, av] : attrs) has = has || ak == k;
        if (!has) attrs.emplace_back(k, v);
      }
      first = false;
    }
    out += tag_text(ev->name, attrs, ev->self_closing);
  }
  // The raw pieces were copied unchecked, so the finished text is tested as a whole.
  if (!quor::is_utf8(out)) return std::nullopt;
  return out;
}

// Without a map this collects the relationship ids; with one it also renames them, and fails on an
// id that the map lacks. The ids are listed in document order, repeats included, and with their
// old values even when renamed.
std::optional<Links> transition_links(std::string_view fragment, const std::map<std::string, std::string, std::less<>>* map) {
  xml::Reader reader(fragment, quor::pptx_keep::reader_options());
  xml::NamespaceScope scope;
  Links out;
  while (true) {
    auto ev = reader.next();
    if (!ev || ev->kind == xml::EventKind::Doctype) return std::nullopt;
    if (ev->kind == xml::EventKind::End) break;
    if (ev->is_end()) {
      scope.pop();
      out.xml += ev->raw;
      continue;
    }
    if (!ev->is_start()) {
      out.xml += ev->raw;
      continue;
    }
    // Pushed before any prefix is looked up, because an element may declare the prefix that it
    // uses itself.
    scope.push(*ev);
    const std::string_view element_prefix = xml::prefix(ev->name);
    // An unbound prefix would leave a fragment that cannot be read on its own.
    if (!element_prefix.empty() && !scope.uri(element_prefix)) return std::nullopt;
    std::vector<std::pair<std::string, std::string>> attrs;
    for (const xml::Attribute& a : ev->attributes) {
      if (!quor::is_utf8(a.name)) return std::nullopt;
      auto v = quor::pptx_keep::unescape_strict(a.value);
      if (!v) return std::nullopt;
      std::string value = std::move(*v);
      if (a.name != "xmlns" && !a.name.starts_with("xmlns:")) {
        // An attribute without a prefix belongs to no namespace, not even to a default one, so it
        // is never taken for a relationship id.
        const std::string_view p = a.name.find(':') == std::string_view::npos ? std::string_view() : xml::prefix(a.name);
        if (!p.empty()) {
          const auto uri = scope.uri(p);
          if (!uri) return std::nullopt;
          // Compares the namespace, not the spelling "r:", so rel:id counts as well when rel is
          // bound to it.
          if (*uri == kRelationshipsNs) {
            out.ids.push_back(value);
            if (map) {
              auto it = map->find(value);
              if (it == map->end()) return std::nullopt;
              value = it->second;
            }
          }
        }
      }
      attrs.emplace_back(std::string(a.name), std::move(value));
    }
    out.xml += tag_text(ev->name, attrs, ev->self_closing);
    // A self-closing element gets no pop from an end event, so its scope is closed here to keep
    // pushes and pops paired.
    if (ev->self_closing) scope.pop();
  }
  return out;
}

// Gives nothing if the entry has no pptxTransition, and a value that is not an object is returned
// unchanged. For an object the result is a copy with settingsChanged if the index has a
// fingerprint for the slide's file, and otherwise with retained set to false.
std::optional<quor::json::Value> imported_transition_source(const quor::deck::PresentationSource& source,
                                                            const quor::deck::Manifest& manifest,
                                                            const quor::deck::SlideEntry& entry) {
  auto it = entry.extra.find("pptxTransition");
  if (it == entry.extra.end()) return std::nullopt;
  if (!it->second.is_object()) return it->second;
  quor::json::Value copy = it->second;
  if (auto text = quor::deck::read_file_string(source, quor::pptx_keep::kIndexMember)) {
    if (auto index = quor::pptx_keep::Index::read(*text)) {
      for (const auto& kept : index->slides) {
        if (kept.file != entry.file) continue;
        // With no stored fingerprint there is nothing to compare, so this ends like a slide that
        // the index does not list.
        if (kept.show_props.empty()) break;
        const std::string now = quor::pptx_keep::slide_show_fingerprint(
            entry, quor::pptx_keep::show_clock_fingerprint(manifest));
        copy["settingsChanged"] = kept.show_props != now;
        return copy;
      }
    }
  }
  copy["retained"] = false;
  return copy;
}

std::string replace_transition(std::string_view slide, std::string_view transition) {
  // Works on a copy and erases until transition_range finds nothing more, so a slide with several
  // transitions ends up with just the new one.
  std::string text(slide);
  while (auto r = transition_range(text)) text.erase(r->start, r->end - r->start);
  std::optional<std::size_t> place;
  // Children found mean the slide element ends, so only a slide without them needs the element's end
  // looked for (one that does not end has its place searched from the start of the text).
  const auto start = find_start(text, "p:sld");
  std::vector<Span> kids = start ? children(text, *start) : std::vector<Span>{};
  if (kids.empty()) {
    const auto sld = find_element(text, "p:sld");
    kids = children(text, sld ? sld->start : 0);
  }
  // The spans were taken after the erasing and are offsets into the present text, so nothing may
  // be changed between here and the insert.
  for (const Span& c : kids) {
    const std::string_view name = local(span_text(text, c));
    if (name == "timing" || name == "extLst") {
      place = c.start;
      break;
    }
  }
  // With neither timing nor extension list the transition becomes the last child, before the final
  // end tag. A text without that tag gets it appended.
  if (!place) {
    const std::size_t end = text.rfind("</p:sld>");
    place = end == std::string::npos ? text.size() : end;
  }
  text.insert(*place, transition);
  return text;
}

}  // namespace quor::pptx_keep_write

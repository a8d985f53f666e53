// Package-level lookups of the PowerPoint import: element cuts, slide lists, relationships, sections.
#include "quor/pptx_import/package.h"

#include <algorithm>
#include <limits>

#include "quor/base/utf8.h"
#include "quor/pptx_import/readers.h"
#include "quor/pptx_import/shape_model.h"
#include "quor/xml/reader.h"
#include "text_util.h"

namespace quor::pptx_import {

namespace {

// Calls `each` with every start, empty-element and end tag until the end or the first XML error.
template <class F>
void scan_tags(std::string_view text, F&& each) {
  quor::xml::Reader reader(text);
  while (true) {
    auto ev = reader.next();
    // Callers cannot tell an XML error from the normal end; they keep whatever was gathered before
    // it.
    if (!ev || ev->kind == quor::xml::EventKind::End) return;
    if (ev->is_start() || ev->is_end()) each(*ev);
  }
}

std::optional<std::string> raw_attr(const quor::xml::Event& ev, std::string_view local) {
  const auto v = ev.attr_local(local);
  if (!v) return std::nullopt;
  return quor::lossy_utf8(*v);
}

// The number of "ppt/slides/slide{n}.xml", after every leading prefix and trailing ".xml" is taken off.
std::uint32_t slide_number_key(std::string_view name) {
  constexpr std::string_view kPrefix = "ppt/slides/slide";
  constexpr std::string_view kSuffix = ".xml";
  while (name.starts_with(kPrefix)) name.remove_prefix(kPrefix.size());
  while (name.ends_with(kSuffix)) name.remove_suffix(kSuffix.size());
  // A name without a readable number gets the largest key, which places it behind the numbered
  // slides.
  return unsigned_of(name).value_or(std::numeric_limits<std::uint32_t>::max());
}

}  // namespace

// Cuts by plain text search, from the first open text through the first close text after it, both
// included. Nesting is not tracked, so an inner element with the same close text ends the cut. The
// result is a view into text and is valid only as long as that text.
std::optional<std::string_view> element(std::string_view text, std::string_view open, std::string_view close) {
  const auto start = text.find(open);
  if (start == std::string_view::npos) return std::nullopt;
  const auto end = text.find(close, start);
  if (end == std::string_view::npos) return std::nullopt;
  return text.substr(start, end + close.size() - start);
}

// Lists the id and relationship id of the sldId entries in document order. An entry that lacks
// either one is left out.
std::vector<std::pair<std::string, std::string>> slide_ids(std::string_view presentation) {
  std::vector<std::pair<std::string, std::string>> out;
  scan_tags(presentation, [&](const quor::xml::Event& ev) {
    if (!ev.is_start() || quor::xml::local_name(ev.name) != "sldId") return;
    std::optional<std::string> id, rel;
    for (const auto& a : ev.attributes) {
      // Compares full attribute names because both have the local name id: in id="256"
      // r:id="rId2", the first is the slide's id and the second its relationship.
      if (a.name == "id") id = quor::lossy_utf8(a.value);
      else if (a.name.size() >= 3 && a.name.ends_with(":id")) rel = quor::lossy_utf8(a.value);
    }
    if (id && rel) out.emplace_back(std::move(*id), std::move(*rel));
  });
  return out;
}

Rels parse_rels(std::string_view text) {
  Rels out;
  scan_tags(text, [&](const quor::xml::Event& ev) {
    if (!ev.is_start() || ev.local() != "Relationship") return;
    auto id = raw_attr(ev, "Id");
    auto target = raw_attr(ev, "Target");
    // When an Id is repeated, the last target replaces the earlier one.
    if (id && target) out.insert_or_assign(std::move(*id), std::move(*target));
  });
  return out;
}

std::pair<std::string, std::string> split_part(std::string_view part, std::string_view default_folder) {
  const auto slash = part.rfind('/');
  if (slash == std::string_view::npos) return {std::string(default_folder), std::string(part)};
  return {std::string(part.substr(0, slash)), std::string(part.substr(slash + 1))};
}

// Inserts the _rels folder before the file name: ppt/slides/slide1.xml gives
// ppt/slides/_rels/slide1.xml.rels. A part without a slash is taken to lie in default_folder.
std::string rels_part_of(std::string_view part, std::string_view default_folder) {
  const auto [folder, file] = split_part(part, default_folder);
  return folder + "/_rels/" + file + ".rels";
}

// Returns the first target holding needle, in the iteration order of rels, resolved against
// folder. The relationship id plays no part in the choice.
std::optional<std::string> target_containing(const Rels& rels, std::string_view needle, std::string_view folder) {
  for (const auto& [id, target] : rels)
    if (target.find(needle) != std::string::npos) return resolve(folder, target);
  return std::nullopt;
}

std::vector<std::string> slide_order(const std::vector<std::pair<std::string, std::string>>& ids, const Rels& rels) {
  std::vector<std::string> out;
  for (const auto& [slide, rel] : ids) {
    const auto it = rels.find(rel);
    // An entry whose relationship is unknown is skipped, so positions in the result need not line
    // up with positions in ids.
    if (it != rels.end()) out.push_back(resolve("ppt", it->second));
  }
  return out;
}

std::vector<std::string> fallback_slide_parts(const std::vector<std::string>& names) {
  std::vector<std::pair<std::uint32_t, std::string>> keyed;
  for (const auto& n : names)
    if (n.size() >= 16 && n.starts_with("ppt/slides/slide") && n.ends_with(".xml")) keyed.emplace_back(slide_number_key(n), n);
  // Sorts by number and not by text, so slide2.xml comes before slide10.xml. The stable sort keeps
  // names with equal keys in their incoming order.
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> out;
  out.reserve(keyed.size());
  for (auto& k : keyed) out.push_back(std::move(k.second));
  return out;
}

// Pairs the first slide id of a section with the section's name. The variable current is set only
// between a section's start and end tags, so sldId entries elsewhere in the presentation are
// passed over.
std::vector<std::pair<std::string, std::string>> section_starts(std::string_view presentation) {
  std::vector<std::pair<std::string, std::string>> out;
  std::optional<std::string> current;
  bool taken = false;
  scan_tags(presentation, [&](const quor::xml::Event& ev) {
    const std::string_view local = ev.local();
    if (ev.is_end()) {
      if (local == "section") current.reset();
      return;
    }
    if (local == "section") {
      current = raw_attr(ev, "name").value_or("");
      taken = false;
    } else if (local == "sldId" && current && !taken) {
      if (auto id = raw_attr(ev, "id")) out.emplace_back(std::move(*id), *current);
      // Set even if the id was missing, so that the section's second slide is not mistaken for its
      // start.
      taken = true;
    }
  });
  return out;
}

// Follows each section start through two lookups, slide id to relationship id and relationship id
// to target, and keys the name by the resolved part. A blank name or a failed lookup drops that
// section.
std::map<std::string, std::string> section_map(const std::vector<std::pair<std::string, std::string>>& starts,
                                               const std::vector<std::pair<std::string, std::string>>& ids,
                                               const Rels& rels) {
  std::map<std::string, std::string> out;
  std::map<std::string_view, std::string_view> rel_of;
  // The keys and values are views into ids, which outlives this map. For a repeated slide id the
  // first entry is kept.
  for (const auto& [slide, rel] : ids) rel_of.try_emplace(slide, rel);
  for (const auto& [slide, name] : starts) {
    if (detail::is_blank(name)) continue;
    const auto entry = rel_of.find(slide);
    if (entry == rel_of.end()) continue;
    const auto rel = rels.find(entry->second);
    if (rel == rels.end()) continue;
    // If two sections lead to the same part, the later name wins.
    out.insert_or_assign(resolve("ppt", rel->second), name);
  }
  return out;
}

// Counts tag-like mentions of local without parsing, and stops once most is reached, which bounds
// the work on large texts. The character before must be an opening bracket or a colon, and the one
// after must end a tag name. Searching for sp therefore counts p:sp but not p:spPr, and a prefixed
// closing tag counts as well.
std::size_t tag_mentions(std::string_view text, std::string_view local, std::size_t most) {
  std::size_t count = 0;
  for (std::size_t at = text.find(local); at != std::string_view::npos && count < most; at = text.find(local, at + 1)) {
    if (at == 0 || (text[at - 1] != '<' && text[at - 1] != ':')) continue;
    const std::size_t after = at + local.size();
    if (after >= text.size()) continue;
    const char c = text[after];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '/' || c == '>') ++count;
  }
  return count;
}

std::optional<std::string> package_entry_name(quor::container::ZipArchive& archive, std::uint64_t index) {
  if (index >= archive.size()) return std::nullopt;
  // The location itself is not used; an entry whose data cannot be located is treated like one
  // that does not exist.
  if (!archive.locate_data(index)) return std::nullopt;
  auto info = archive.entry(index);
  if (!info || info->is_folder()) return std::nullopt;
  return std::move(info->name);
}

}  // namespace quor::pptx_import

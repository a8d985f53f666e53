// Opening packages for a rebuild and writing the rebuilt one.
#include "quor/pptx_keep_write/package.h"

#include <unordered_set>

#include "quor/base/utf8.h"
#include "quor/pptx_keep/index.h"
#include "quor/pptx_keep_write/refs.h"
#include "quor/pptx_keep_write/scan.h"

namespace quor::pptx_keep_write {

namespace {

// Models an OOXML package as a map from part names to bytes, read through Pkg and rebuilt through
// Out. A rebuild opens its source with from_zip, puts or copies parts into an Out, and ends with
// zip, which writes a new content type table from the types gathered on the way. Packed entries
// travel beside the parts, so an unchanged part can be handed to the zip writer in that form.
// strip_package runs this whole path for one file.
constexpr std::string_view kContentTypes = "[Content_Types].xml";

}  // namespace

quor::Result<Pkg> Pkg::from_zip(std::string_view bytes, bool keep_packed) {
  auto parts = quor::pptx_keep::read_parts(bytes);
  if (!parts) return std::move(parts).take_error();
  Pkg p = from_parts(std::move(*parts));
  // Packed entries are only a shortcut: if they cannot be read, the map stays empty and the
  // package still opens.
  if (keep_packed)
    if (auto packed = quor::pptx_keep::packed_entries(bytes)) p.packed = std::move(*packed);
  return p;
}

Pkg Pkg::from_parts(PartMap parts) {
  Pkg p;
  // Must run before parts is moved away below. A missing or unreadable table leaves both maps
  // empty, so content_type then answers nothing.
  if (auto it = parts.find(std::string(kContentTypes)); it != parts.end()) {
    if (auto table = quor::pptx_keep::content_types(quor::lossy_utf8(it->second))) {
      p.defaults = std::move(table->defaults);
      p.overrides = std::move(table->overrides);
    }
  }
  p.parts = std::move(parts);
  return p;
}

std::optional<std::string> Pkg::content_type(std::string_view name) const {
  const std::string lower = quor::pptx_keep::ascii_lower(name);
  // An override for the part wins over the default for its extension: ppt/media/Image1.PNG is
  // looked up as ppt/media/image1.png, then as png.
  if (auto it = overrides.find(lower); it != overrides.end()) return it->second;
  const std::size_t dot = lower.rfind('.');
  const std::string ext = dot == std::string::npos ? lower : lower.substr(dot + 1);
  if (auto it = defaults.find(ext); it != defaults.end()) return it->second;
  return std::nullopt;
}

// A missing relationships part and one that does not parse both give an empty list; copy tells
// them apart with had_rels.
std::vector<Rel> Pkg::rels(std::string_view name) const {
  auto it = parts.find(rels_name(name));
  if (it == parts.end()) return {};
  auto parsed = quor::pptx_keep::parse_rels_checked(quor::lossy_utf8(it->second));
  return parsed ? std::move(*parsed) : std::vector<Rel>{};
}

std::optional<std::string> Pkg::text(std::string_view name) const {
  auto it = parts.find(std::string(name));
  if (it == parts.end()) return std::nullopt;
  return quor::lossy_utf8(it->second);
}

void Out::put(const std::string& name, std::string bytes, std::optional<std::string> content_type) {
  // A packed form noted for this name belongs to the old bytes, so callers call put_packed after
  // put, not before.
  reuse_.erase(name);
  parts_.insert_or_assign(name, std::move(bytes));
  if (content_type) types_.insert_or_assign(name, std::move(*content_type));
}

std::optional<std::string> Out::copied_name(Origin origin, const std::string& name) const {
  auto it = copied_.find(Key{origin, name});
  if (it == copied_.end()) return std::nullopt;
  return it->second;
}

std::string Out::free_name(const std::string& name) const {
  // An existing relationships part also makes the name taken, or the links of the new part would
  // replace it.
  if (!parts_.count(name) && !parts_.count(rels_name(name))) return name;
  const std::size_t dot = name.rfind('.');
  std::string stem = name, ext;
  if (dot == 0) {
    stem.clear();
    ext = name;
  } else if (dot != std::string::npos && name[dot - 1] != '/') {
    stem = name.substr(0, dot);
    ext = name.substr(dot);
  }
  // Numbering starts at 2, before the extension: a taken ppt/slides/slide1.xml becomes
  // ppt/slides/slide1-2.xml, then slide1-3.xml.
  for (std::size_t k = 2;; ++k) {
    std::string candidate = stem + "-" + std::to_string(k) + ext;
    if (!parts_.count(candidate)) return candidate;
  }
}

std::optional<std::string> Out::copy(Origin origin, const Pkg& source, const std::string& name, const LinkRule& rule) {
  struct Frame {
    std::string source_name, new_name;
    std::vector<Rel> rels;
    std::size_t next = 0;
    std::vector<Rel> kept;
    bool had_rels = false;
  };
  // Steps up to the reserved name: a cycle then finds the name taken and ends.
  auto begin = [&](const std::string& src) -> Frame {
    Frame f;
    f.source_name = src;
    f.new_name = free_name(src);
    copied_.emplace(Key{origin, src}, f.new_name);
    parts_.insert_or_assign(f.new_name, std::string());
    f.had_rels = source.parts.count(rels_name(src)) != 0;
    f.rels = source.rels(src);
    return f;
  };
  if (auto done = copied_name(origin, name)) return done;
  if (!source.has(name)) return std::nullopt;
  std::vector<Frame> stack;
  stack.push_back(begin(name));
  // Walks the links depth first on an explicit stack. Each turn handles one relationship of the
  // top part; its bytes replace the empty placeholder only when its list is used up.
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.next == f.rels.size()) {
      put(f.new_name, source.parts.at(f.source_name), source.content_type(f.source_name));
      if (auto packed = source.packed.find(f.source_name); packed != source.packed.end())
        put_packed(f.new_name, packed->second);
      if (f.had_rels || !f.kept.empty()) put(rels_name(f.new_name), quor::pptx_keep::write_rels(f.kept));
      stack.pop_back();
      continue;
    }
    const Rel rel = f.rels[f.next++];
    // External targets lie outside the package, so they are kept unchanged and the rule is not
    // asked.
    if (rel.external) {
      f.kept.push_back(rel);
      continue;
    }
    const std::string target = resolve(f.source_name, rel.target);
    const Link link = rule(rel, target);
    std::optional<std::string> chosen;
    if (link.kind == Link::Kind::To) {
      chosen = link.to;
    } else if (link.kind == Link::Kind::Copy) {
      if (auto done = copied_name(origin, target)) {
        chosen = *done;
      } else if (source.has(target)) {
        Frame child = begin(target);
        chosen = child.new_name;
        Rel kept = rel;
        kept.target = relative(f.new_name, *chosen);
        kept.external = false;
        f.kept.push_back(std::move(kept));
        stack.push_back(std::move(child));  // f is not used past this point: the push may move it
        continue;
      }
    }
    if (!chosen) continue;
    // The relationship id stays and only the target changes, so references inside the copied bytes
    // still match. The target is written from the new name, which may differ from the source name.
    Rel kept = rel;
    kept.target = relative(f.new_name, *chosen);
    kept.external = false;
    f.kept.push_back(std::move(kept));
  }
  return copied_name(origin, name);
}

quor::Result<std::string> Out::zip() const {
  std::string types =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>";
  for (const auto& [name, type] : types_) {
    if (name.ends_with(".rels")) continue;
    types += "<Override PartName=\"/" + escape(name) + "\" ContentType=\"" + escape(type) + "\"/>";
  }
  types += "</Types>";
  quor::pptx_keep::PartList list;
  list.reserve(parts_.size() + 1);
  list.emplace_back(std::string(kContentTypes), std::move(types));
  // The table built above stands in for a content type part that was put in, as strip_package does
  // when it passes on each part.
  for (const auto& [name, bytes] : parts_)
    if (name != kContentTypes) list.emplace_back(name, bytes);
  return quor::pptx_keep::write_package(list, &reuse_);
}

bool refs_resolve(const Pkg& pkg, std::string_view name) {
  std::unordered_set<std::string> ids;
  // Relationships that do not parse give no ids, so a single reference in the part is then enough
  // to fail.
  for (const Rel& r : pkg.rels(name)) ids.insert(r.id);
  const std::string text = pkg.text(name).value_or("");
  for (std::string_view ref : rel_refs(text))
    if (!ids.count(std::string(ref))) return false;
  return true;
}

quor::Result<std::string> strip_package(std::string_view bytes) {
  auto pkg = Pkg::from_zip(bytes, true);
  if (!pkg) return std::move(pkg).take_error();
  Out out;
  for (const auto& [name, data] : pkg->parts) {
    // The suffix test keeps out ppt/slides/_rels/slide1.xml.rels. Slides get new bytes here, so
    // their packed form is not carried over.
    const bool slide = name.starts_with("ppt/slides/") && name.ends_with(".xml");
    out.put(name, slide ? strip_marks(quor::lossy_utf8(data)) : data, pkg->content_type(name));
    if (!slide)
      if (auto packed = pkg->packed.find(name); packed != pkg->packed.end()) out.put_packed(name, packed->second);
  }
  return out.zip();
}

}  // namespace quor::pptx_keep_write

// The package check. Parts are judged by name, content type, XML content and, for embedded objects, by
// the embedded-object check; relationships by where they lead. Nothing is repaired: a part is kept whole
// or taken out, a relationship kept or dropped.
#include "quor/pptx_keep/check.h"

#include <set>

#include "quor/base/parallel.h"
#include "quor/base/utf8.h"
#include "quor/base/white_space.h"
#include "quor/container/bounded.h"
#include "quor/container/zip_reader.h"
#include "quor/embed/check.h"
#include "quor/container/zip_end.h"
#include "quor/zip/reader.h"
#include "quor/zip/writer.h"
#include "quor/pptx_import/shape_model.h"
#include "quor/pptx_keep/index.h"
#include "quor/pptx_keep/parts.h"

namespace quor::pptx_keep {

namespace {

namespace xml = quor::xml;

// Decides which parts and relationships of a presentation package are kept, and reads and writes
// such packages. The check applies the size limits, judges ordinary parts on several threads,
// takes out the refused ones, and only then filters relationships, since their verdicts depend on
// which parts are left and which were removed. A refusal in a structural part fails the whole
// check; elsewhere the item is left out and its reason, if it has one, is collected for a summary.
// When writing, compressed data from an earlier package can be used again instead of being
// deflated anew.
constexpr std::string_view kContentTypesPart = "[Content_Types].xml";
constexpr std::string_view kPresentationPart = "ppt/presentation.xml";
constexpr std::string_view kPackageRels = "_rels/.rels";

// A part's text: valid UTF-8 is used where it lies, anything else gets U+FFFD replacements.
std::string_view text_of(const std::string& bytes, std::string& scratch) {
  // The view points into bytes or into scratch, so both must stay alive and unchanged while it is
  // used.
  if (is_utf8(bytes)) return bytes;
  scratch = lossy_utf8(bytes);
  return scratch;
}

bool contains(std::string_view s, std::string_view what) { return s.find(what) != std::string_view::npos; }

// Lower case makes the comparisons ignore ASCII case. A type ending in /relationships/Hyperlink
// gives "hyperlink"; one without a slash is used whole.
std::string last_segment(std::string_view type) {
  const std::size_t slash = type.rfind('/');
  return ascii_lower(slash == std::string_view::npos ? type : type.substr(slash + 1));
}

// The reason a relationship's type alone gives.
std::optional<std::string_view> type_reason(std::string_view type) {
  const std::string last = last_segment(type);
  if (last == "control" || last == "activexcontrol" || last == "activexcontrolbinary") return kReasonActiveX;
  if (last == "vbaproject" || last == "wordvbadata" || last == "vbaprojectsignature" ||
      last == "vbaprojectsignaturev3" || last == "vbaprojectsignatureagile")
    return kReasonMacros;
  return std::nullopt;
}

// The source part of a relationship part: empty for the package itself, none when it has none.
std::optional<std::string> source_of(std::string_view rels_name) {
  if (rels_name == kPackageRels) return std::string();
  // The folder before _rels and the file name without its suffix are joined:
  // ppt/slides/_rels/slide1.xml.rels gives ppt/slides/slide1.xml.
  const std::size_t at = rels_name.rfind("_rels/");
  if (at == std::string_view::npos) return std::nullopt;
  const std::string_view folder = rels_name.substr(0, at);
  const std::string_view rest = rels_name.substr(at + 6);
  if (!rest.ends_with(".rels")) return std::nullopt;
  const std::string_view file = rest.substr(0, rest.size() - 5);
  // A further slash means that the file does not lie directly in the _rels folder, so it has no
  // source.
  if (contains(file, "/")) return std::nullopt;
  return std::string(folder) + std::string(file);
}

enum class Verdict { Keep, Drop };

struct Judged {
  Verdict verdict;
  std::optional<std::string_view> reason;
};

// The order of the tests decides which reason is reported. A drop without a reason is silent, used
// for targets that were already removed or do not exist in the package.
Judged judge(const Rel& rel, std::string_view base, const PartMap& parts, const std::set<std::string>& removed) {
  if (rel.external) {
    if (auto r = type_reason(rel.type)) return {Verdict::Drop, r};
    const std::string target = ascii_lower(trim_white_start(rel.target));
    const bool web = target.starts_with("http://") || target.starts_with("https://") || target.starts_with("mailto:");
    // Both the scheme and the type must fit: an image linked over https is dropped as outside the
    // package.
    if (web && last_segment(rel.type) == "hyperlink") return {Verdict::Keep, std::nullopt};
    return {Verdict::Drop, kReasonOutside};
  }
  // A leading slash counts from the package root; any other target is resolved against the folder
  // of the source part.
  const std::string resolved = rel.target.starts_with('/') ? rel.target.substr(1)
                                                            : quor::pptx_import::resolve(base, rel.target);
  // check_package has already recorded why this part went, so its links add no second reason.
  if (removed.count(resolved)) return {Verdict::Drop, std::nullopt};
  // Tested before the lookup below, which would otherwise drop such a target without a reason.
  if (contains(rel.target, ":") || contains(rel.target, "\\")) return {Verdict::Drop, kReasonOutside};
  if (!parts.count(resolved)) return {Verdict::Drop, std::nullopt};
  if (auto r = type_reason(rel.type)) return {Verdict::Drop, r};
  const std::string_view trimmed = trim_white(rel.target);
  if (contains(trimmed, ":") || contains(trimmed, "\\") || trimmed.starts_with("//")) return {Verdict::Drop, kReasonOutside};
  if (auto r = refused_part(resolved)) return {Verdict::Drop, r};
  return {Verdict::Keep, std::nullopt};
}

std::optional<std::string_view> embedded_reason(std::string_view content_type, std::string_view bytes) {
  quor::embed::Limits limits;
  limits.zip_entries = kMostKeptParts;
  switch (quor::embed::check(content_type, bytes, limits)) {
    case quor::embed::kMacros: return kReasonMacros;
    case quor::embed::kPackageObject: return kReasonPackageObject;
    case quor::embed::kUnreadable: return kReasonUnreadableObject;
    case quor::embed::kAcceptable: break;
  }
  return std::nullopt;
}

// The reason an ordinary (not relationship) part is not kept, in the order the tests apply.
std::optional<std::string_view> part_reason(const std::string& name, const std::string& bytes,
                                            const std::string& content_type) {
  // Name and content type come before the XML tests, so a macro part is reported as such even when
  // its content is malformed.
  if (auto r = refused_part(name)) return r;
  const std::string type = ascii_lower(content_type);
  if (contains(type, "vbaproject") || contains(type, "vbadata") || contains(type, "ms-office.vba")) return kReasonMacros;
  if (contains(type, "activex")) return kReasonActiveX;
  if (is_xml(name, content_type)) {
    std::string scratch;
    const std::string_view text = text_of(bytes, scratch);
    if (!well_formed(text)) return kReasonMalformed;
    // Slides are tested by the keep writer itself, shape by shape.
    if (!type.ends_with("presentationml.slide+xml")) {
      if (auto r = unsafe_content(text)) return r;
    }
  }
  // Any other part that passed the tests above gets here, XML or not; structural parts are exempt
  // from the embedded-object check.
  if (!structural(name, content_type)) return embedded_reason(content_type, bytes);
  return std::nullopt;
}

}  // namespace

// Works on the name alone and ignores ASCII case, so ppt/VBAProject.bin is refused whatever
// content type it declares. It is asked both for parts and for the targets of relationships.
std::optional<std::string_view> refused_part(std::string_view name) {
  const std::string n = ascii_lower(name);
  if (n.ends_with("vbaproject.bin") || n.ends_with("vbadata.xml")) return kReasonMacros;
  if (contains(n, "/vbaproject")) return kReasonMacros;
  if (n.starts_with("ppt/activex/")) return kReasonActiveX;
  return std::nullopt;
}

// Names the parts that cannot simply be left out: check_package turns a refusal in one of them
// into an error. Slides are not among them, so a refused slide is removed instead.
bool structural(std::string_view name, std::string_view content_type) {
  if (name == kContentTypesPart || name == kPresentationPart) return true;
  const std::string type = ascii_lower(content_type);
  return type.ends_with("presentationml.slidemaster+xml") || type.ends_with("presentationml.slidelayout+xml") ||
         type.ends_with("officedocument.theme+xml") || contains(type, "presentation.main+xml");
}

// Returns the first reason met in document order, or none once the end is reached. A read error or
// a document type declaration counts as malformed.
std::optional<std::string_view> unsafe_content(std::string_view text) {
  xml::Reader reader(text, reader_options());
  while (true) {
    auto ev = reader.next();
    if (!ev) return kReasonMalformed;
    if (ev->kind == xml::EventKind::Doctype) return kReasonMalformed;
    if (ev->kind == xml::EventKind::End) return std::nullopt;
    if (ev->kind != xml::EventKind::StartTag) continue;
    const std::string_view local = ev->local();
    if (local == "oleObj") {
      const auto* a = ev->find_attribute_local("progId");
      // An object that does not name its class is treated like a package object, as is one with a
      // blank progId below.
      if (!a) return kReasonPackageObject;
      // Escapes are undone before the comparison, so a value written with character references is
      // judged by the text it stands for.
      const auto value = unescape_strict(a->value);
      if (!value) return kReasonMalformed;
      const std::string_view id = trim_white(*value);
      if (id.empty() || ascii_lower(id).starts_with("package")) return kReasonPackageObject;
    } else if (local == "hlinkClick" || local == "hlinkHover" || local == "hlinkMouseOver") {
      const auto* a = ev->find_attribute_local("action");
      if (!a) continue;
      const auto value = unescape_strict(a->value);
      if (!value) return kReasonMalformed;
      const std::string action = ascii_lower(trim_white(*value));
      // Only the beginning is compared, because parameters may follow the verb. A slide jump,
      // hlinksldjump, matches none of these and passes.
      if (action.starts_with("ppaction://program") || action.starts_with("ppaction://ole") ||
          action.starts_with("ppaction://macro") || action.starts_with("ppaction://hlinkfile"))
        return kReasonAction;
    }
  }
}

quor::Result<CheckedPackage> check_package(PartMap parts, const KeptLimits& limits) {
  // Limits first: an oversized original costs no parsing.
  if (parts.size() > limits.parts) return quor::err(std::string(kRefusedTooLarge));
  std::uint64_t total = 0;
  for (const auto& [name, bytes] : parts) {
    total += bytes.size();
    // Tested inside the loop, so the sum stops at the first part that goes over the limit. A total
    // equal to the limit still passes.
    if (total > limits.bytes) return quor::err(std::string(kRefusedTooLarge));
  }

  const auto table_part = parts.find(std::string(kContentTypesPart));
  if (table_part == parts.end()) return quor::err(std::string(kRefusedContentTypes));
  std::optional<ContentTypes> table;
  {
    std::string scratch;
    // The scratch text ends with this block while the table is used further down, so the table
    // must not keep views into it.
    table = content_types(text_of(table_part->second, scratch));
  }
  if (!table) return quor::err(std::string(kRefusedContentTypes));

  // Each part is judged on its own (its XML read, an embedded workbook opened), so the judging runs on a
  // few threads; the verdicts are then taken in name order, as one pass would take them.
  struct Judging {
    // These iterators are held while other parts are erased, so PartMap must keep them valid
    // across erasure, as std::map does.
    PartMap::iterator part;
    std::string type;
    std::optional<std::string_view> reason;
  };
  std::vector<Judging> judging;
  for (auto it = parts.begin(); it != parts.end(); ++it) {
    const std::string& name = it->first;
    // Relationship parts wait for the second pass, when the removals are known; the content type
    // table was read above.
    if (name.ends_with(".rels") || name == kContentTypesPart) continue;
    // A part whose type the table does not give is judged with an empty one.
    judging.push_back({it, table->type_of(name).value_or(""), std::nullopt});
  }
  // Each call writes only the reason of its own element, and neither the vector nor the parts
  // change size meanwhile, so no lock is needed.
  quor::for_each_index(judging.size(), quor::threads_for(judging.size(), 32), [&](std::size_t i) {
    Judging& j = judging[i];
    j.reason = part_reason(j.part->first, j.part->second, j.type);
  });

  CheckedPackage out;
  std::set<std::string> removed;
  for (Judging& j : judging) {
    if (!j.reason) continue;
    // Copied because the erase below destroys the key, while the name is still needed for the
    // error text and the removed set.
    const std::string name = j.part->first;
    if (structural(name, j.type)) return quor::err(std::string(*j.reason) + " in " + name);
    out.reasons.emplace_back(*j.reason);
    removed.insert(name);
    parts.erase(j.part);
  }

  for (auto it = parts.begin(); it != parts.end();) {
    if (!it->first.ends_with(".rels")) {
      ++it;
      continue;
    }
    const auto source = source_of(it->first);
    // A relationship part whose source is gone or cannot be told is taken out without a reason. An
    // empty source stands for the package itself and needs no part.
    if (!source || (!source->empty() && !parts.count(*source))) {
      it = parts.erase(it);
      continue;
    }
    std::string scratch;
    const auto rels = parse_rels_checked(text_of(it->second, scratch));
    // Links that cannot be parsed cannot be judged one by one, so the whole package is refused.
    if (!rels) return quor::err(std::string(kRefusedLinks));
    const std::size_t slash = source->rfind('/');
    // For ppt/slides/slide1.xml the base is ppt/slides; for a source in the root, or the package
    // itself, it is empty.
    const std::string base = slash == std::string::npos ? std::string() : source->substr(0, slash);
    std::vector<Rel> kept;
    for (const Rel& rel : *rels) {
      const Judged j = judge(rel, base, parts, removed);
      if (j.verdict == Verdict::Keep) {
        kept.push_back(rel);
      } else if (j.reason) {
        out.reasons.emplace_back(*j.reason);
      }
    }
    // Written anew from the kept links even when none was dropped, so the bytes may differ from
    // those read.
    it->second = write_rels(kept);
    ++it;
  }
  out.parts = std::move(parts);
  return out;
}

std::vector<std::string> refused_lines(const std::vector<std::string>& reasons) {
  std::vector<std::pair<std::string, std::size_t>> counts;
  for (const std::string& r : reasons) {
    // A linear search in a vector keeps the reasons in order of first appearance: A, B, A gives a
    // line for A with 2 times, then one for B.
    auto it = std::find_if(counts.begin(), counts.end(), [&](const auto& c) { return c.first == r; });
    if (it == counts.end()) {
      counts.emplace_back(r, 1);
    } else {
      ++it->second;
    }
  }
  std::vector<std::string> out;
  for (const auto& [reason, n] : counts)
    out.push_back(n == 1 ? reason + " (not kept, for safety)"
                         : reason + " " + std::to_string(n) + " times (not kept, for safety)");
  return out;
}

// Keeps the entries in archive order, without folders, where read_parts gives a map. One entry
// that fails to read fails the whole call.
quor::Result<PartList> read_entries(std::string_view package) {
  namespace bounded = quor::container::bounded;
  auto archive = quor::container::ZipArchive::open_checked(package);
  if (!archive) return std::move(archive).take_error();
  auto zip = bounded::BoundedZip::open(std::move(*archive), bounded::package_limits());
  if (!zip) return quor::err(zip.error().text());
  PartList parts;
  const std::uint64_t count = zip->archive().size();
  parts.reserve(static_cast<std::size_t>(count));
  for (std::uint64_t i = 0; i < count; ++i) {
    auto info = zip->archive().entry(i);
    if (!info) return std::move(info).take_error();
    if (info->is_folder()) continue;
    auto bytes = zip->bytes(info->name);
    if (!bytes) return quor::err(bytes.error().text());
    parts.emplace_back(info->name, std::string(bytes->begin(), bytes->end()));
  }
  return parts;
}

quor::Result<PartMap> read_parts(std::string_view package) {
  auto list = read_entries(package);
  if (!list) return std::move(list).take_error();
  PartMap parts;
  // If a name occurs twice in the list, the later entry replaces the earlier one.
  for (auto& [name, bytes] : *list) parts.insert_or_assign(std::move(name), std::move(bytes));
  return parts;
}

quor::Result<Packed> packed_entries(std::string_view package) {
  auto bounds = quor::container::zip_end::bounds(package);
  if (!bounds) return std::move(bounds).take_error();
  const std::string_view archive = package.substr(bounds->start, bounds->end - bounds->start);
  auto raw = quor::zip::read_raw_entries(archive, bounds->directory);
  if (!raw) return std::move(raw).take_error();
  Packed out;
  // Only deflated entries are collected, and flag bit 0 marks an encrypted entry in ZIP, so those
  // are passed over.
  for (const auto& e : *raw)
    if (e.method == static_cast<std::uint16_t>(quor::zip::Method::Deflate) && !(e.flags & 1)) out.emplace(e.name, e.packed());
  return out;
}

// Writes the parts in list order. reuse may be null, in which case every part is compressed here.
quor::Result<std::string> write_package(const PartList& parts, const Packed* reuse) {
  quor::zip::StringSink sink;
  quor::zip::ZipWriter writer(sink);
  for (const auto& [name, bytes] : parts) {
    if (reuse) {
      auto it = reuse->find(name);
      // Matched by name and uncompressed size alone, so the caller must not offer a packed entry
      // for a part whose bytes changed at the same length.
      if (it != reuse->end() && it->second.uncompressed_size == bytes.size()) {
        if (auto added = writer.add_packed(name, it->second); !added) return std::move(added).take_error();
        continue;
      }
    }
    if (auto added = writer.add(name, bytes, quor::zip::Compression::deflate()); !added) return std::move(added).take_error();
  }
  // Finishing writes the central directory, without which the archive cannot be read, so it has to
  // precede taking the bytes.
  if (auto done = writer.finish(); !done) return std::move(done).take_error();
  return sink.take();
}

}  // namespace quor::pptx_keep

// Property stamping of PowerPoint packages: the core and extended-properties parts rewritten event by event
// (untouched markup copied byte for byte), fresh text for parts that cannot be rewritten, and the package
// copied with every other entry in its compressed form.
#include "quor/container/office_props.h"

#include <functional>
#include <set>
#include <utility>

#include "quor/base/utf8.h"
#include "quor/container/meta.h"
#include "quor/container/zip_end.h"
#include "quor/container/zip_reader.h"
#include "quor/xml/reader.h"
#include "quor/xml/writer.h"
#include "quor/zip/reader.h"
#include "quor/zip/sink.h"
#include "quor/zip/writer.h"

namespace quor::container::meta {

namespace {

using quor::xml::Event;
using quor::xml::EventKind;

constexpr std::string_view kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>";

// The reader must not word the end of the text itself: a text ending inside an element has messages of
// its own here.
quor::xml::Options part_options() {
  quor::xml::Options o;
  o.report_unclosed = false;
  return o;
}


// The tag as an opening tag: an empty-element tag loses its "/" so that content can follow.
std::string opening(const Event& tag) {
  if (!tag.self_closing) return std::string(tag.raw);
  std::string s(tag.raw.substr(0, tag.raw.size() - 2));
  s += '>';
  return s;
}

std::string end_tag(std::string_view name) { return "</" + std::string(name) + ">"; }

// An empty prefix ("xmlns:"), one with a colon in it or one that cannot begin a name ("xmlns:1a") cannot
// name an element: an element written with it would not read back, or not in the namespace meant.
bool usable_prefix(std::string_view prefix) {
  if (prefix.empty() || prefix.find(':') != std::string_view::npos) return false;
  const unsigned char c = static_cast<unsigned char>(prefix.front());
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 0x80;
}

struct RootPrefixes {
  PrefixMap by_uri;                                            // namespace -> the prefix new elements use
  std::map<std::string, std::string, std::less<>> by_prefix;  // prefix -> namespace, for reading names
  std::set<std::string, std::less<>> declared;                 // every prefix declared, usable or not
};

// The reader has already parsed the root's attributes, so nothing here can fail.
RootPrefixes root_prefixes(const Event& root) {
  RootPrefixes p;
  for (const auto& d : quor::xml::namespace_declarations(root.attributes)) {
    p.declared.insert(d.prefix);
    if (!usable_prefix(d.prefix)) continue;
    p.by_prefix[d.prefix] = d.uri;
    // A later declaration of the same namespace replaces an earlier one.
    p.by_uri[d.uri] = d.prefix;
  }
  return p;
}

// The managed field an element at depth 1 stands for. Its prefix is resolved through every declaration on
// the root, so an element under a prefix whose namespace is also declared under another one still counts.
std::optional<CoreField> field_of(std::string_view qname, const RootPrefixes& p) {
  const auto colon = qname.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  auto ns = p.by_prefix.find(qname.substr(0, colon));
  if (ns == p.by_prefix.end()) return std::nullopt;
  const std::string_view local = qname.substr(colon + 1);
  for (const auto& f : kCoreFields)
    if (f.ns == ns->second && f.local == local) return f.field;
  return std::nullopt;
}

std::size_t slot(CoreField f) { return static_cast<std::size_t>(f); }

// A prefix for a namespace the root lacks: the default one, with "x" appended until no declaration on the
// root uses it (a clash would make the root carry the same attribute twice).
std::string fresh_prefix(std::string_view wanted, const RootPrefixes& p) {
  std::string prefix(wanted);
  auto taken = [&](const std::string& candidate) {
    if (p.declared.count(candidate)) return true;
    for (const auto& [uri, used] : p.by_uri)
      if (used == candidate) return true;
    return false;
  };
  while (taken(prefix)) prefix += 'x';
  return prefix;
}

std::string core_element(CoreField field, std::string_view value, const RootPrefixes& p) {
  const auto& f = kCoreFields[slot(field)];
  const std::string name = p.by_uri.at(std::string(f.ns)) + ":" + std::string(f.local);
  std::string out = "<" + name;
  if (field == CoreField::Created || field == CoreField::Modified) {
    const std::string& xsi = p.by_uri.at(std::string(kSchemaInstanceNamespace));
    const std::string& terms = p.by_uri.at(std::string(kDcTermsNamespace));
    out += " " + xsi + ":type=\"" + quor::xml::escape_attr(terms + ":W3CDTF") + "\"";
  }
  out += ">" + quor::xml::escape(value) + end_tag(name);
  return out;
}

// A managed part's text, or none when it is larger than the part limit: reading on would cost memory for
// nothing, and a text cut off at the limit could end inside a character and fail the whole package.
quor::Result<std::optional<std::string>> read_part(ZipArchive& archive, std::string_view name) {
  auto index = archive.find(name);
  if (!index) return quor::err(std::string(kZipInvalidPrefix) + "the entry " + std::string(name) + " cannot be opened");
  auto bytes = archive.read(*index, kPropsPartBytes + 1);
  if (!bytes) return std::move(bytes).take_error();
  if (bytes->size() > kPropsPartBytes) return std::optional<std::string>{};
  std::string text(std::move(*bytes));
  if (auto bad = quor::check_utf8(text)) return quor::err(bad->describe());
  return std::optional<std::string>(std::move(text));
}

}  // namespace

std::optional<std::string_view> wanted_value(CoreField field, const CoreProps& props) {
  switch (field) {
    case CoreField::Title:
      return props.title;
    case CoreField::Creator:
      return props.creator;
    case CoreField::LastModifiedBy:
      return props.last_modified_by.value_or(std::string_view{});
    case CoreField::Created:
      if (!props.created) return std::nullopt;
      return pdf_date(*props.created) ? *props.created : props.modified;
    case CoreField::Modified:
      return props.modified;
  }
  return std::nullopt;
}

quor::Result<PrefixMap> prefixes(std::string_view root) {
  auto tag = quor::xml::parse_start_tag(root);
  if (!tag) return std::move(tag).take_error();
  PrefixMap out;
  for (auto& d : quor::xml::namespace_declarations(tag->attributes)) out[std::move(d.uri)] = std::move(d.prefix);
  return out;
}

namespace {

// What a part's rules do with an element directly below the root.
enum class Child {
  Keep,      // copied through as it is
  Replaced,  // the rules wrote its new form: its old content is skipped
  Dropped,   // left out, content and all
};

// The rules of one property part for the rewrite that copies everything else byte for byte: the root's
// start tag (checked and written), each element directly below the root, and what goes in before the root
// ends.
struct PartRules {
  std::string_view part;  // the part's name in messages: "core.xml"
  std::size_t room = 0;   // what the output may grow by
  std::function<quor::Status(const Event& root, std::string& out)> root;
  std::function<Child(const Event& child, std::string& out)> child;
  std::function<void(std::string& out)> before_root_end;
};

quor::Result<std::string> rewrite_part(std::string_view text, const PartRules& rules) {
  const std::string part(rules.part);
  quor::xml::Reader reader(text, part_options());
  std::string out;
  out.reserve(text.size() + rules.room);
  std::size_t depth = 0;
  bool skipping = false;
  bool root_closed = false;

  for (;;) {
    auto next = reader.next();
    if (!next) return std::move(next).take_error();
    const Event& ev = *next;
    if (ev.kind == EventKind::End) break;
    if (ev.kind == EventKind::Doctype) return quor::err(part + " has a doctype");
    if (skipping) {
      if (ev.is_start() && !ev.self_closing) {
        ++depth;
      } else if (ev.is_end() && --depth == 1) {
        skipping = false;
      }
      continue;
    }
    if (ev.is_start() && depth == 0) {
      if (ev.self_closing) return quor::err(part + " root is empty: " + std::string(ev.name));
      if (auto st = rules.root(ev, out); !st) return std::move(st).take_error();
      depth = 1;
      continue;
    }
    if (ev.is_start() && depth == 1) {
      const Child what = rules.child(ev, out);
      if (what != Child::Keep) {
        if (!ev.self_closing) {
          skipping = true;
          depth = 2;
        }
        continue;
      }
    }
    if (ev.is_start()) {
      out += ev.raw;
      if (!ev.self_closing) ++depth;
      continue;
    }
    if (ev.is_end() && depth == 1) {
      rules.before_root_end(out);
      out += ev.raw;
      depth = 0;
      root_closed = true;
      continue;
    }
    if (ev.is_end() && depth > 0) --depth;
    out += ev.raw;
  }

  if (skipping) return quor::err(part + " ends inside an element");
  if (depth != 0 || !root_closed) return quor::err(part + " has no root element");
  return out;
}

}  // namespace

quor::Result<std::string> rewrite_core_xml(std::string_view text, const CoreProps& props) {
  std::array<bool, kCoreFields.size()> met{};
  RootPrefixes p;
  PartRules rules;
  rules.part = "core.xml";
  rules.room = 512;
  rules.root = [&](const Event& ev, std::string& out) -> quor::Status {
    p = root_prefixes(ev);
    auto own = p.by_prefix.find(quor::xml::prefix(ev.name));
    if (quor::xml::local_name_after_last(ev.name) != "coreProperties" || own == p.by_prefix.end() ||
        own->second != kCorePropertiesNamespace)
      return quor::err("core.xml is not cp:coreProperties");
    // The root's own prefix names the core namespace even when a later declaration binds it elsewhere too.
    p.by_uri[std::string(kCorePropertiesNamespace)] = own->first;
    std::string added;
    const std::pair<std::string_view, std::string_view> needed[] = {
        {kDublinCoreNamespace, "dc"}, {kDcTermsNamespace, "dcterms"}, {kSchemaInstanceNamespace, "xsi"}};
    for (const auto& [ns, default_prefix] : needed) {
      if (p.by_uri.count(ns)) continue;
      std::string prefix = fresh_prefix(default_prefix, p);
      added += " xmlns:" + prefix + "=\"" + quor::xml::escape_attr(ns) + "\"";
      p.declared.insert(prefix);
      p.by_prefix[prefix] = std::string(ns);
      p.by_uri[std::string(ns)] = std::move(prefix);
    }
    const std::size_t split = ev.attributes_end - ev.begin;
    out.append(ev.raw.substr(0, split)).append(added).append(ev.raw.substr(split));
    return {};
  };
  rules.child = [&](const Event& ev, std::string& out) {
    auto field = field_of(ev.name, p);
    if (!field) return Child::Keep;
    const bool first = !met[slot(*field)];
    met[slot(*field)] = true;
    auto value = wanted_value(*field, props);
    if (!first || !value) return Child::Keep;
    out += opening(ev);
    out += quor::xml::escape(*value);
    out += end_tag(ev.name);
    return Child::Replaced;
  };
  rules.before_root_end = [&](std::string& out) {
    for (const auto& f : kCoreFields) {
      if (met[slot(f.field)]) continue;
      if (auto value = wanted_value(f.field, props)) out += core_element(f.field, *value, p);
    }
  };
  return rewrite_part(text, rules);
}

quor::Result<std::string> rewrite_app_xml(std::string_view text, std::string_view application) {
  const std::string value = quor::xml::escape(application);
  bool written = false;
  std::string root_prefix;
  PartRules rules;
  rules.part = "app.xml";
  rules.room = 128;
  rules.root = [&](const Event& ev, std::string& out) -> quor::Status {
    if (quor::xml::local_name(ev.name) != "Properties") return quor::err("app.xml is not Properties");
    if (ev.name.find(':') != std::string_view::npos) root_prefix = std::string(quor::xml::prefix(ev.name)) + ":";
    out += ev.raw;
    return {};
  };
  rules.child = [&](const Event& ev, std::string& out) {
    const std::string_view local = quor::xml::local_name(ev.name);
    if (local == "Application" && !written) {
      written = true;
      // An empty-element tag's attributes go with it: the new element is written plain.
      out += ev.self_closing ? "<" + std::string(ev.name) + ">" : std::string(ev.raw);
      out += value;
      out += end_tag(ev.name);
      return Child::Replaced;
    }
    if (local == "Application" || local == "Company" || local == "AppVersion") return Child::Dropped;
    return Child::Keep;
  };
  rules.before_root_end = [&](std::string& out) {
    if (written) return;
    const std::string name = root_prefix + "Application";
    out += "<" + name + ">" + value + end_tag(name);
    written = true;
  };
  return rewrite_part(text, rules);
}

std::string new_core_xml(const CoreProps& props) {
  std::string x(kDeclaration);
  x += "<cp:coreProperties";
  const std::pair<std::string_view, std::string_view> declared[] = {{"cp", kCorePropertiesNamespace},
                                                                    {"dc", kDublinCoreNamespace},
                                                                    {"dcterms", kDcTermsNamespace},
                                                                    {"dcmitype", kDcmiTypeNamespace},
                                                                    {"xsi", kSchemaInstanceNamespace}};
  for (const auto& [prefix, ns] : declared) {
    x += " xmlns:";
    x += prefix;
    x += "=\"";
    x += ns;
    x += "\"";
  }
  x += ">";
  if (props.title) x += "<dc:title>" + quor::xml::escape(*props.title) + "</dc:title>";
  if (props.creator) x += "<dc:creator>" + quor::xml::escape(*props.creator) + "</dc:creator>";
  x += "<cp:lastModifiedBy>" + quor::xml::escape(*wanted_value(CoreField::LastModifiedBy, props)) +
       "</cp:lastModifiedBy>";
  if (auto created = wanted_value(CoreField::Created, props))
    x += "<dcterms:created xsi:type=\"dcterms:W3CDTF\">" + quor::xml::escape(*created) + "</dcterms:created>";
  x += "<dcterms:modified xsi:type=\"dcterms:W3CDTF\">" + quor::xml::escape(props.modified) + "</dcterms:modified>";
  x += "</cp:coreProperties>";
  return x;
}

std::string new_app_xml(std::string_view application) {
  std::string x(kFreshAppXmlHead);
  x += quor::xml::escape(application);
  x += kFreshAppXmlTail;
  return x;
}

quor::Result<Bytes> rewrite_package_props(std::string_view package, std::string_view application, const CoreProps& props) {
  auto bounds = zip_end::bounds(package);
  if (!bounds) return quor::err(std::string(kZipIoPrefix) + bounds.error());
  // Both readers see the archive the check found, without a stub in front or tolerated bytes behind.
  const std::string_view archive_bytes = package.substr(bounds->start, bounds->end - bounds->start);
  auto archive = ZipArchive::open(archive_bytes);
  if (!archive) return std::move(archive).take_error();
  auto entries = quor::zip::read_raw_entries(archive_bytes, bounds->directory);
  if (!entries) return std::move(entries).take_error();
  if (entries->size() != archive->size())
    return quor::err(std::string(kZipInvalidPrefix) + "the central directory is read two ways");

  quor::zip::StringSink sink;
  quor::zip::ZipWriter writer(sink);
  const quor::zip::Stamp stamp{quor::zip::kDosTime1980, quor::zip::kDosDate1980, std::nullopt};
  for (const auto& entry : *entries) {
    const bool core = entry.name == kCorePartName;
    if (!core && entry.name != kAppPartName) {
      if (auto st = writer.add_raw(entry); !st) return std::move(st).take_error();
      continue;
    }
    auto text = read_part(*archive, entry.name);
    if (!text) return std::move(text).take_error();
    // A part that cannot be rewritten never fails the package: it gets fresh text instead.
    std::optional<std::string> part;
    if (text->has_value()) {
      auto rewritten = core ? rewrite_core_xml(**text, props) : rewrite_app_xml(**text, application);
      if (rewritten) part = std::move(*rewritten);
    }
    if (!part) part = core ? new_core_xml(props) : new_app_xml(application);
    if (auto st = writer.add(entry.name, *part, quor::zip::Compression::deflate(), stamp); !st)
      return std::move(st).take_error();
  }
  if (auto st = writer.finish(); !st) return std::move(st).take_error();
  return sink.take();
}

std::optional<Bytes> package_part(std::string_view package, std::string_view name) {
  auto archive = ZipArchive::open_checked(package);
  if (!archive) return std::nullopt;
  auto index = archive->find(name);
  if (!index) return std::nullopt;
  auto info = archive->entry(*index);
  if (!info || info->size > kPropsPartBytes) return std::nullopt;
  // One byte past the limit tells a header that understates the size from one that is honest.
  auto bytes = archive->read(*index, kPropsPartBytes + 1);
  if (!bytes || bytes->size() > kPropsPartBytes) return std::nullopt;
  return std::move(*bytes);
}

}  // namespace quor::container::meta

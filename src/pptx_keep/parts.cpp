// Package part reading: each reader makes its pass with the pull reader and builds no tree.
#include "quor/pptx_keep/parts.h"

#include <cstdint>

#include "quor/base/utf8.h"
#include "quor/base/white_space.h"

namespace quor::pptx_keep {

namespace xml = quor::xml;

// Both passes of content_types and parse_rels_checked take their options from here, so the second
// pass reads under the same rules as the well-formedness test before it.
quor::xml::Options reader_options() {
  xml::Options o;
  o.fragment = true;
  return o;
}

// Changes only the bytes A to Z, whatever the locale, so the bytes of multi-byte UTF-8 characters
// stay as they are.
std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

namespace {

// Answers -1 for a character that is no digit in the given base, which is how "&#1F;" fails while
// "&#x1F;" passes.
int digit_value(char c, bool hex) {
  if (c >= '0' && c <= '9') return c - '0';
  if (!hex) return -1;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The character a reference name stands for, appended; false for anything else.
bool append_reference(std::string_view name, std::string& out) {
  // The comma operator appends the character and then returns true.
  if (name == "lt") return out += '<', true;
  if (name == "gt") return out += '>', true;
  if (name == "amp") return out += '&', true;
  if (name == "quot") return out += '"', true;
  if (name == "apos") return out += '\'', true;
  if (!name.starts_with('#')) return false;
  name.remove_prefix(1);
  bool hex = false;
  if (name.starts_with('x') || name.starts_with('X')) {
    hex = true;
    name.remove_prefix(1);
  }
  // The sign is looked for after the x, so "#x+41" gives "A", while "#+x41" fails at the x.
  if (name.starts_with('+')) name.remove_prefix(1);
  // Catches "&#;", "&#x;" and "&#+;", which would otherwise pass as the number 0.
  if (name.empty()) return false;
  std::uint64_t v = 0;
  for (const char c : name) {
    const int d = digit_value(c, hex);
    if (d < 0) return false;
    v = v * (hex ? 16 : 10) + static_cast<unsigned>(d);
    // Testing after each digit keeps v within 32 bits before the next multiplication, so a very
    // long number cannot wrap around the 64-bit variable into a valid character. Leading zeros do
    // no harm.
    if (v > 0xFFFFFFFFull) return false;
  }
  if (v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return false;
  append_utf8(out, static_cast<char32_t>(v));
  return true;
}

}  // namespace

// For "a&amp;b", "a" is copied, the name "amp" between positions 1 and 5 becomes "&", and the
// search goes on at 6. Resolved text is not looked at again, so "&amp;lt;" gives "&lt;".
std::optional<std::string> unescape_strict(std::string_view bytes) {
  if (!is_utf8(bytes)) return std::nullopt;
  if (bytes.find('&') == std::string_view::npos) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size());
  std::size_t at = 0;
  while (true) {
    const std::size_t amp = bytes.find('&', at);
    if (amp == std::string_view::npos) {
      out.append(bytes.substr(at));
      return out;
    }
    out.append(bytes.substr(at, amp - at));
    // The name runs to the next semicolon however far off, so "a & b;" asks for the name " b" and
    // fails.
    const std::size_t semi = bytes.find(';', amp + 1);
    if (semi == std::string_view::npos) return std::nullopt;
    if (!append_reference(bytes.substr(amp + 1, semi - amp - 1), out)) return std::nullopt;
    at = semi + 1;
  }
}

bool well_formed(std::string_view text) {
  xml::Reader reader(text, reader_options());
  std::size_t top_level = 0;
  while (true) {
    auto ev = reader.next();
    if (!ev) return false;
    switch (ev->kind) {
      case xml::EventKind::Doctype: return false;
      case xml::EventKind::StartTag:
        // Depth 0 marks an element with no parent. Empty text counts none and "<a/><b/>" counts
        // two, and both are refused at the end.
        if (ev->depth == 0) ++top_level;
        break;
      case xml::EventKind::End: return top_level == 1 && reader.depth() == 0;
      default: break;
    }
  }
}

// The name is tested first, so a ".rels" part counts as XML whatever its type says. The bare
// suffix takes in "application/xml" as well as "image/svg+xml".
bool is_xml(std::string_view part_name, std::string_view content_type) {
  const std::string name = ascii_lower(part_name);
  if (name.ends_with(".xml") || name.ends_with(".rels")) return true;
  return ascii_lower(content_type).ends_with("xml");
}

// Expects the name without a leading slash, because content_types strips it from the override
// keys. "ppt/media/Image1.PNG" without an override is looked up under "png".
std::optional<std::string> ContentTypes::type_of(std::string_view part_name) const {
  const std::string name = ascii_lower(part_name);
  if (auto it = overrides.find(name); it != overrides.end()) return it->second;
  const std::size_t dot = name.rfind('.');
  const std::string ext = dot == std::string::npos ? name : name.substr(dot + 1);
  if (auto it = defaults.find(ext); it != defaults.end()) return it->second;
  return std::nullopt;
}

std::optional<ContentTypes> content_types(std::string_view text) {
  // A full pass before the real one, so that an error near the end cannot leave a partial table.
  if (!well_formed(text)) return std::nullopt;
  xml::Reader reader(text, reader_options());
  ContentTypes out;
  while (true) {
    auto ev = reader.next();
    if (!ev) return std::nullopt;
    if (ev->kind == xml::EventKind::End) return out;
    if (ev->kind != xml::EventKind::StartTag) continue;
    std::map<std::string, std::string, std::less<>> attrs;
    // The attributes of every element are unescaped, used or not, so one bad reference anywhere
    // gives none for the whole part. Prefixes are dropped from the names.
    for (const auto& a : ev->attributes) {
      auto value = unescape_strict(a.value);
      if (!value) return std::nullopt;
      attrs.insert_or_assign(std::string(xml::local_name(a.name)), std::move(*value));
    }
    const auto get = [&](std::string_view key) -> const std::string* {
      auto it = attrs.find(key);
      return it == attrs.end() ? nullptr : &it->second;
    };
    const std::string_view local = ev->local();
    if (local == "Default") {
      const std::string* ext = get("Extension");
      const std::string* type = get("ContentType");
      // An entry lacking either attribute is passed over without an error; of two entries for one
      // extension the later wins.
      if (ext && type) out.defaults.insert_or_assign(ascii_lower(*ext), *type);
    } else if (local == "Override") {
      const std::string* part = get("PartName");
      const std::string* type = get("ContentType");
      if (part && type) {
        std::string_view name = *part;
        while (name.starts_with('/')) name.remove_prefix(1);
        out.overrides.insert_or_assign(ascii_lower(name), *type);
      }
    }
  }
}

std::optional<std::vector<Rel>> parse_rels_checked(std::string_view text) {
  if (!well_formed(text)) return std::nullopt;
  xml::Reader reader(text, reader_options());
  std::vector<Rel> out;
  while (true) {
    auto ev = reader.next();
    if (!ev) return std::nullopt;
    if (ev->kind == xml::EventKind::End) return out;
    // Matches by local name at any depth, so a prefixed Relationship element counts too; only
    // prefixed attributes are refused.
    if (ev->kind != xml::EventKind::StartTag || ev->local() != "Relationship") continue;
    Rel rel;
    for (const auto& a : ev->attributes) {
      // The reader already refuses a name given twice.
      if (a.name.find(':') != std::string_view::npos) return std::nullopt;
      // Unescaped before the name is looked at, so a bad value in an attribute this reader does
      // not use also fails the part.
      auto value = unescape_strict(a.value);
      if (!value) return std::nullopt;
      if (a.name == "Id") {
        rel.id = std::move(*value);
      } else if (a.name == "Type") {
        rel.type = std::move(*value);
      } else if (a.name == "Target") {
        rel.target = std::move(*value);
      } else if (a.name == "TargetMode") {
        // White space around the value and its case are ignored; any other value, like a missing
        // attribute, means internal.
        rel.external = ascii_lower(trim_white(*value)) == "external";
      }
    }
    out.push_back(std::move(rel));
  }
}

std::string collapse(std::string_view text) {
  std::string out;
  for (const std::string_view piece : split_white(text)) {
    if (!out.empty()) out += ' ';
    out.append(piece);
  }
  return out;
}

std::optional<std::string> presentation_type(std::optional<std::string_view> content_type) {
  if (!content_type) return std::nullopt;
  // The needle must be lower case because the text is folded first. Any type that contains it
  // becomes the plain presentation type, macro-enabled templates and shows included.
  if (ascii_lower(*content_type).find("macroenabled") != std::string::npos) return std::string(kPresentationMainType);
  return std::string(*content_type);
}

}  // namespace quor::pptx_keep

// The text toolkit. The element readers run the pull reader over the range they need and use its byte
// offsets; the tag and attribute readers are plain scans, so they read what a tag says without judging the
// rest of the part.
#include "quor/pptx_keep_write/scan.h"

#include <limits>

#include "quor/base/white_space.h"
#include "quor/pptx_import/shape_model.h"
#include "quor/pptx_keep/parts.h"
#include "quor/xml/reader.h"

namespace quor::pptx_keep_write {

namespace {

namespace xml = quor::xml;

constexpr std::string_view kMarkOpen = "\xEE\x80\x86";   // U+E006
constexpr std::string_view kMarkClose = "\xEE\x80\x87";  // U+E007

// Whether a Unicode white-space character, "/" or ">" starts at `i`.
bool ends_name(std::string_view s, std::size_t i) {
  if (s[i] == '/' || s[i] == '>') return true;
  std::size_t j = i;
  return is_white_space(next_code_point(s, j));
}

std::size_t name_end(std::string_view s, std::size_t from) {
  std::size_t i = from;
  while (i < s.size() && !ends_name(s, i)) {
    std::size_t j = i;
    next_code_point(s, j);
    i = j;
  }
  return i;
}

std::string replace_all(std::string s, std::string_view from, std::string_view to) {
  std::string out;
  std::size_t at = 0;
  while (true) {
    const std::size_t hit = s.find(from, at);
    if (hit == std::string::npos) break;
    out.append(s, at, hit - at);
    out.append(to);
    at = hit + from.size();
  }
  out.append(s, at);
  return out;
}

}  // namespace

std::optional<std::size_t> element_end(std::string_view text, std::size_t pos) {
  if (pos > text.size()) return std::nullopt;
  xml::Reader reader(text.substr(pos), quor::pptx_keep::reader_options());
  std::size_t depth = 0;
  while (true) {
    auto ev = reader.next();
    if (!ev) return std::nullopt;
    switch (ev->kind) {
      case xml::EventKind::StartTag:
        if (ev->self_closing) {
          if (depth == 0) return std::nullopt;
        } else {
          ++depth;
        }
        break;
      case xml::EventKind::EndTag:
        if (depth == 0) return std::nullopt;
        if (--depth == 0) return pos + ev->begin;
        break;
      case xml::EventKind::End: return std::nullopt;
      default: break;
    }
  }
}

namespace {

// Where the first start tag named `qname` begins, with that tag as the reader reads it, so that a ">"
// inside an attribute value cannot cut it short.
std::optional<std::pair<std::size_t, xml::Event>> first_start(std::string_view text, std::string_view qname) {
  const std::string open = "<" + std::string(qname);
  std::size_t at = 0;
  while (true) {
    at = text.find(open, at);
    if (at == std::string_view::npos) return std::nullopt;
    const std::size_t after = at + open.size();
    if (after >= text.size()) return std::nullopt;
    if (ends_name(text, after)) break;
    ++at;
  }
  xml::Reader reader(text.substr(at), quor::pptx_keep::reader_options());
  auto first = reader.next();
  if (!first || first->kind != xml::EventKind::StartTag) return std::nullopt;
  return std::pair{at, std::move(*first)};
}

}  // namespace

std::optional<Span> find_element(std::string_view text, std::string_view qname) {
  const auto first = first_start(text, qname);
  if (!first) return std::nullopt;
  const auto& [at, tag] = *first;
  if (tag.self_closing) return Span{at, at + tag.end};
  const auto end_tag = element_end(text, at);
  if (!end_tag) return std::nullopt;
  const std::size_t gt = text.find('>', *end_tag);
  if (gt == std::string_view::npos) return std::nullopt;
  return Span{at, gt + 1};
}

std::optional<std::size_t> find_start(std::string_view text, std::string_view qname) {
  const auto first = first_start(text, qname);
  if (!first) return std::nullopt;
  return first->first;
}

std::vector<Span> children(std::string_view text, std::size_t pos) {
  // One reading of the element, its children answered only once its end tag is read: an element that
  // never ends, or does not read, has none.
  if (pos > text.size()) return {};
  xml::Reader reader(text.substr(pos), quor::pptx_keep::reader_options());
  const auto start_tag = reader.next();
  if (!start_tag || start_tag->kind != xml::EventKind::StartTag || start_tag->self_closing) return {};
  std::vector<Span> out;
  std::size_t depth = 0;
  std::size_t child_start = 0;
  while (true) {
    auto ev = reader.next();
    if (!ev || ev->kind == xml::EventKind::End) return {};
    if (ev->kind == xml::EventKind::StartTag) {
      if (ev->self_closing) {
        if (depth == 0) out.push_back({pos + ev->begin, pos + ev->end});
      } else {
        if (depth == 0) child_start = pos + ev->begin;
        ++depth;
      }
    } else if (ev->kind == xml::EventKind::EndTag) {
      if (depth == 0) return out;
      if (--depth == 0) out.push_back({child_start, pos + ev->end});
    }
  }
}

std::vector<std::string_view> tags(std::string_view text, std::string_view local_name) {
  std::vector<std::string_view> out;
  std::size_t at = 0;
  while (true) {
    const std::size_t lt = text.find('<', at);
    if (lt == std::string_view::npos) return out;
    const std::size_t end = name_end(text, lt + 1);
    const std::string_view name = text.substr(lt + 1, end - lt - 1);
    const std::size_t gt = text.find('>', lt);
    if (gt == std::string_view::npos) return out;
    if (quor::xml::local_name_after_last(name) == local_name && !name.empty()) out.push_back(text.substr(lt, gt - lt + 1));
    at = gt + 1;
  }
}

std::string_view local(std::string_view tag_or_name) {
  std::size_t i = 0;
  while (i < tag_or_name.size() && tag_or_name[i] == '<') ++i;
  const std::string_view name = tag_or_name.substr(i, name_end(tag_or_name, i) - i);
  return quor::xml::local_name_after_last(name);
}

std::optional<std::string> attr_of(std::string_view tag, std::string_view name) {
  for (const char quote : {'"', '\''}) {
    const std::string needle = " " + std::string(name) + "=" + quote;
    const std::size_t at = tag.find(needle);
    if (at == std::string_view::npos) continue;
    const std::size_t start = at + needle.size();
    const std::size_t close = tag.find(quote, start);
    if (close == std::string_view::npos) return std::nullopt;
    std::string v(tag.substr(start, close - start));
    v = replace_all(std::move(v), "&quot;", "\"");
    v = replace_all(std::move(v), "&apos;", "'");
    v = replace_all(std::move(v), "&lt;", "<");
    v = replace_all(std::move(v), "&gt;", ">");
    return replace_all(std::move(v), "&amp;", "&");
  }
  return std::nullopt;
}

std::string escape(std::string_view text) { return quor::pptx_import::escape(text); }

std::string resolve(std::string_view part, std::string_view target) {
  if (target.starts_with('/')) {
    while (target.starts_with('/')) target.remove_prefix(1);
    return std::string(target);
  }
  const std::size_t slash = part.rfind('/');
  return quor::pptx_import::resolve(slash == std::string_view::npos ? std::string_view() : part.substr(0, slash), target);
}

std::vector<std::string_view> marks(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t at = 0;
  while (true) {
    const std::size_t open = text.find(kMarkOpen, at);
    if (open == std::string_view::npos) return out;
    const std::size_t start = open + kMarkOpen.size();
    const std::size_t close = text.find(kMarkClose, start);
    if (close == std::string_view::npos) return out;
    out.push_back(text.substr(start, close - start));
    at = close + kMarkClose.size();
  }
}

std::optional<std::uint64_t> shape_id(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    if (__builtin_mul_overflow(v, 10u, &v) || __builtin_add_overflow(v, static_cast<unsigned>(c - '0'), &v))
      return std::nullopt;
  }
  return v;
}

std::vector<std::uint64_t> cnvpr_ids(std::string_view text) {
  std::vector<std::uint64_t> out;
  for (const std::string_view tag : tags(text, "cNvPr")) {
    const auto id = attr_of(tag, "id");
    if (!id) continue;
    if (const auto n = shape_id(*id)) out.push_back(*n);
  }
  return out;
}

std::optional<std::uint64_t> next_shape_id(const std::vector<std::uint64_t>& used) {
  std::uint64_t largest = 0;
  for (const std::uint64_t id : used) largest = std::max(largest, id);
  if (largest == 0) return 2;
  if (largest == std::numeric_limits<std::uint64_t>::max()) return std::nullopt;
  return largest + 1;
}

std::optional<std::string> renumber_ids(std::string_view shape, std::optional<std::uint64_t> first, std::uint64_t& counter) {
  constexpr std::string_view kTag = "<p:cNvPr ";
  constexpr std::string_view kId = " id=\"";
  std::string out;
  out.reserve(shape.size());
  std::uint64_t next = counter;
  std::size_t at = 0;
  while (true) {
    const std::size_t tag = shape.find(kTag, at);
    if (tag == std::string_view::npos) break;
    std::size_t tag_end = shape.find('>', tag);
    if (tag_end == std::string_view::npos) tag_end = shape.size();
    const std::size_t id = shape.substr(tag, tag_end - tag).find(kId);
    if (id == std::string_view::npos) {
      out.append(shape.substr(at, tag_end - at));
      at = tag_end;
      continue;
    }
    const std::size_t value = tag + id + kId.size();
    const std::size_t close = shape.find('"', value);
    if (close == std::string_view::npos) break;
    out.append(shape.substr(at, value - at));
    if (first) {
      out += std::to_string(*first);
      first.reset();
    } else {
      if (next == std::numeric_limits<std::uint64_t>::max()) return std::nullopt;
      out += std::to_string(next++);
    }
    at = close;
  }
  out.append(shape.substr(at));
  counter = next;
  return out;
}

std::optional<std::string> remap_spids(std::string_view timing,
                                       const std::unordered_map<std::uint64_t, std::uint64_t>& map) {
  constexpr std::string_view kSpid = " spid=\"";
  std::string out;
  out.reserve(timing.size());
  std::size_t at = 0;
  while (true) {
    const std::size_t hit = timing.find(kSpid, at);
    if (hit == std::string_view::npos) break;
    const std::size_t value = hit + kSpid.size();
    const std::size_t close = timing.find('"', value);
    if (close == std::string_view::npos) return std::nullopt;
    const auto id = shape_id(timing.substr(value, close - value));
    if (!id) return std::nullopt;
    const auto to = map.find(*id);
    if (to == map.end()) return std::nullopt;
    out.append(timing.substr(at, value - at));
    out += std::to_string(to->second);
    at = close;
  }
  out.append(timing.substr(at));
  return out;
}

}  // namespace quor::pptx_keep_write

// The shared helpers of the shape model: attribute lookup in raw start tags, HTML escaping, relationship
// target resolution, empty paragraphs, the gradient hashing text and group transforms.
#include "quor/pptx_import/shape_model.h"

#include <cstdio>

#include "quor/base/quote.h"
#include "quor/base/utf8.h"
#include "quor/pptx_import/numbers.h"
#include "text_util.h"
#include "quor/base/text.h"

namespace quor::pptx_import {

namespace {

bool is_xml_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// "r:id" gives "id", so attr finds an attribute whatever prefix the file gives it.
std::string_view local_name(std::string_view name) {
  const auto colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

}  // namespace

// Scans a raw start tag by hand and returns the first attribute whose local name matches.
// References inside the value are not resolved here.
std::optional<std::string> attr(std::string_view tag, std::string_view name) {
  std::size_t i = 0;
  const std::size_t n = tag.size();
  if (i < n && tag[i] == '<') ++i;
  // The element name.
  while (i < n && !is_xml_space(tag[i]) && tag[i] != '>' && tag[i] != '/') ++i;
  while (i < n) {
    while (i < n && (is_xml_space(tag[i]) || tag[i] == '/')) ++i;
    if (i >= n || tag[i] == '>') break;
    const std::size_t key_start = i;
    while (i < n && !is_xml_space(tag[i]) && tag[i] != '=' && tag[i] != '>' && tag[i] != '/') ++i;
    const std::string_view key = tag.substr(key_start, i - key_start);
    std::size_t j = i;
    while (j < n && is_xml_space(tag[j])) ++j;
    if (j >= n || tag[j] != '=') {
      // A key without a value: malformed, passed over.
      if (i == key_start) ++i;
      continue;
    }
    ++j;
    while (j < n && is_xml_space(tag[j])) ++j;
    if (j >= n || (tag[j] != '"' && tag[j] != '\'')) {
      // An unquoted value: skip it up to the next white space.
      while (j < n && !is_xml_space(tag[j]) && tag[j] != '>') ++j;
      i = j;
      continue;
    }
    const char quote = tag[j];
    const std::size_t value_start = j + 1;
    const std::size_t close = tag.find(quote, value_start);
    // Without a closing quote the end of the value is unknown, so nothing after it can be read as
    // an attribute and the search ends.
    if (close == std::string_view::npos) break;
    if (!key.empty() && local_name(key) == name)
      return quor::lossy_utf8(tag.substr(value_start, close - value_start));
    i = close + 1;
  }
  return std::nullopt;
}

std::string escape(std::string_view text) { return quor::escape_markup(text); }

// A target that begins with "ppt/" or "docProps/" is already a path from the package root and
// ignores the folder. Others are joined to it: "ppt/slides" with "../media/a.png" gives
// "ppt/media/a.png".
std::string resolve(std::string_view folder, std::string_view target) {
  while (!target.empty() && target.front() == '/') target.remove_prefix(1);
  if (target.starts_with("ppt/") || target.starts_with("docProps/")) return std::string(target);
  std::vector<std::string_view> stack;
  auto split = [](std::string_view s, auto&& each) {
    std::size_t start = 0;
    while (start <= s.size()) {
      const auto slash = s.find('/', start);
      const auto end = slash == std::string_view::npos ? s.size() : slash;
      // Empty components are dropped, so doubled and trailing slashes vanish from the result.
      if (end > start) each(s.substr(start, end - start));
      if (slash == std::string_view::npos) break;
      start = slash + 1;
    }
  };
  split(folder, [&](std::string_view c) { stack.push_back(c); });
  split(target, [&](std::string_view c) {
    if (c == ".") return;
    if (c == "..") {
      // A ".." with nothing left to remove is ignored, which keeps the path from climbing above
      // the root.
      if (!stack.empty()) stack.pop_back();
      return;
    }
    stack.push_back(c);
  });
  std::string out;
  for (std::size_t k = 0; k < stack.size(); ++k) {
    if (k) out += '/';
    out += stack[k];
  }
  return out;
}

// The 64-bit FNV-1a hash: xor first, then multiply, with wrap-around intended. The result is 16
// hex digits padded with zeros, and the buffer's 17th byte holds the terminator.
std::string fnv64(std::string_view bytes) {
  uint64_t h = 0xcbf29ce484222325ULL;
  for (const char c : bytes) {
    // The cast stops bytes above 0x7F from being sign-extended where char is signed, which would
    // give another hash on such platforms.
    h ^= static_cast<unsigned char>(c);
    h *= 0x100000001b3ULL;
  }
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
  return buf;
}

// A paragraph without runs is empty as well. An equation's run carries the text "[equation]", so
// its paragraph counts as filled.
bool Para::is_empty(const std::vector<Run>& runs) {
  for (const auto& r : runs)
    if (!detail::is_blank(r.text)) return false;
  return true;
}

// gradient_id hashes this text, so a change to its wording or number format changes the ids of the
// gradients written.
std::string debug_text(const std::optional<Gradient>& gradient) {
  if (!gradient) return "None";
  const Gradient& g = *gradient;
  std::string out = "Some(Gradient { angle: " + debug_number(g.angle) + ", radial: ";
  out += !g.radial ? "None" : *g.radial ? "Some(true)" : "Some(false)";
  out += ", centre: (" + debug_number(g.centre.first) + ", " + debug_number(g.centre.second) + "), stops: [";
  for (std::size_t k = 0; k < g.stops.size(); ++k) {
    if (k) out += ", ";
    out += "(" + debug_number(g.stops[k].pos) + ", " + quor::quoted(g.stops[k].colour) + ")";
  }
  out += "] })";
  return out;
}

// Maps a box from the group's child space to its parent's. With offset 10, extent 100, child
// offset 50 and child extent 200 the scale is 0.5, and x = 70 becomes 10 + 0.5 * 20 = 20. A child
// extent of zero or less scales by 1 and avoids the division.
void GroupXfrm::apply(double& x, double& y, double& cx, double& cy) const {
  const double sx = ch_ext_cx > 0 ? ext_cx / ch_ext_cx : 1;
  const double sy = ch_ext_cy > 0 ? ext_cy / ch_ext_cy : 1;
  x = off_x + sx * (x - ch_off_x);
  y = off_y + sy * (y - ch_off_y);
  cx *= sx;
  cy *= sy;
}

}  // namespace quor::pptx_import

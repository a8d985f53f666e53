// Slide backgrounds: an own bgPr fill, or a bgRef into the theme's fill style lists with its colour
// standing for "phClr".
#include "quor/pptx_import/backgrounds.h"

#include <algorithm>
#include <limits>

#include "quor/base/utf8.h"
#include "quor/pptx_import/fills.h"
#include "quor/xml/reader.h"
#include "text_util.h"

namespace quor::pptx_import {

namespace {

// Walks a part's XML once, keeping a stack of open element names so that a background counts only
// at its proper place under cSld. A gradient, solid or picture fill inside bgPr is cut out whole
// and answered at once. For a bgRef the walk goes on, gathering the index and the first colour,
// until the reference closes; the finish step then picks the theme style and paints it with that
// colour.
Background not_drawable() { return {Background::Kind::not_drawable, std::nullopt, std::string(kUndrawableBackground)}; }

Background paint_or_not(std::optional<Paint> paint) {
  if (!paint) return not_drawable();
  return {Background::Kind::paint, std::move(paint), {}};
}

// A stretched picture; a tiled one (a texture) is not drawn.
Background picture_or_not(std::string_view blip_fill) {
  quor::xml::Reader reader(blip_fill);
  std::optional<std::string> embed;
  while (true) {
    auto ev = reader.next();
    if (!ev || ev->kind == quor::xml::EventKind::End) break;
    if (!ev->is_start()) continue;
    // The loop reads on after the blip is found because a tile element may follow it and still
    // rule the picture out.
    if (ev->local() == "tile") return not_drawable();
    if (ev->local() == "blip" && !embed)
      if (const auto v = ev->attr_local("embed")) embed = quor::lossy_utf8(*v);
  }
  if (!embed || embed->empty()) return not_drawable();
  return {Background::Kind::picture, std::nullopt, {}, std::move(embed)};
}

// An unsigned decimal with an optional "+"; anything else, an overflow or nothing reads as 0.
uint64_t read_index(const std::optional<std::string>& raw) {
  if (!raw) return 0;
  std::string_view t = detail::trim(*raw);
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  if (t.empty()) return 0;
  uint64_t v = 0;
  for (const char c : t) {
    if (c < '0' || c > '9') return 0;
    const uint64_t d = static_cast<uint64_t>(c - '0');
    // Tests before multiplying, so v never wraps: with v at 1844674407370955161 a last digit of 5
    // still fits, while 6 lowers the limit to 1844674407370955160 and the index reads as 0.
    if (v > (std::numeric_limits<uint64_t>::max() - d) / 10) return 0;
    v = v * 10 + d;
  }
  return v;
}

}  // namespace

Background background_of(std::string_view part_xml, const ThemeMap& theme, const FillStyles& styles) {
  quor::xml::Reader reader(part_xml);
  std::vector<std::string_view> stack;  // local names of the open elements
  bool has_bg = false;
  bool has_ref = false;
  uint64_t idx = 0;
  std::optional<std::string> placeholder;
  // The first colour element of the reference, read with its modifiers.
  bool ref_colour_seen = false;
  ColourReader ref_colour(theme, std::nullopt);

  // Ancestor lookup, 0 being the nearest open element; a stack that is too short gives an empty
  // name, which matches no test below.
  auto parent = [&](std::size_t up) -> std::string_view {
    return stack.size() > up ? stack[stack.size() - 1 - up] : std::string_view{};
  };
  auto take_ref_colour = [&](std::optional<std::string> c) {
    // A translucent colour comes back as rgba text and is not taken, since a placeholder must be
    // six-digit hex to be resolved later.
    if (c && c->starts_with("#")) placeholder = std::move(c);
  };
  auto finish = [&]() -> Background {
    if (!has_bg) return {};
    if (has_ref) {
      const std::string* style = nullptr;
      // Indexes count from 1 in fills and from 1001 in bg_fills: 3 is fills[2] and 1002 is
      // bg_fills[1]. 0, 1000 and positions past the end of a list leave style null.
      if (idx >= 1 && idx <= 999 && idx - 1 < styles.fills.size()) style = &styles.fills[idx - 1];
      if (idx >= 1001 && idx - 1001 < styles.bg_fills.size()) style = &styles.bg_fills[idx - 1001];
      if (!style) return not_drawable();
      return paint_or_not(paint_of(*style, theme, placeholder ? std::optional<std::string_view>(*placeholder)
                                                              : std::nullopt));
    }
    // A bg element was seen but neither a fill handled below nor a reference came out of it.
    return not_drawable();
  };

  while (true) {
    auto ev = reader.next();
    if (!ev || ev->kind == quor::xml::EventKind::End) return finish();
    if (ev->is_start()) {
      const std::string_view local = ev->local();
      if (local == "bg" && parent(0) == "cSld") has_bg = true;
      if ((local == "gradFill" || local == "solidFill") && !ev->self_closing && parent(0) == "bgPr" &&
          parent(1) == "bg" && parent(2) == "cSld") {
        // The start offset is kept so that the slice handed on covers the whole element, its own
        // tags included.
        const std::size_t begin = ev->begin;
        auto end = reader.skip_element();
        if (!end) return finish();
        return paint_or_not(paint_of(part_xml.substr(begin, end->end - begin), theme, std::nullopt));
      }
      if (local == "blipFill" && !ev->self_closing && parent(0) == "bgPr" && parent(1) == "bg" && parent(2) == "cSld") {
        const std::size_t begin = ev->begin;
        auto end = reader.skip_element();
        if (!end) return finish();
        return picture_or_not(part_xml.substr(begin, end->end - begin));
      }
      const bool in_ref = has_ref && !stack.empty() &&
                          std::find(stack.begin(), stack.end(), std::string_view("bgRef")) != stack.end();
      if (local == "bgRef" && parent(0) == "bg" && parent(1) == "cSld") {
        has_ref = true;
        idx = read_index(attr(ev->raw, "idx"));
        // A self-closing reference has no colour child to wait for, so the placeholder stays
        // unset.
        if (ev->self_closing) return finish();
      } else if (in_ref && !(ref_colour_seen && ColourReader::is_colour(local))) {
        if (ColourReader::is_colour(local)) ref_colour_seen = true;
        // A self-closing colour gives its result here; one with modifiers gives it from the end
        // call further down.
        take_ref_colour(ref_colour.start(local, ev->raw, ev->self_closing));
      }
      if (!ev->self_closing) stack.push_back(local);
    } else if (ev->is_end()) {
      const std::string_view local = ev->local();
      // Popped before the tests below, so that parent(0) is the parent of the element just closed.
      if (!stack.empty()) stack.pop_back();
      take_ref_colour(ref_colour.end(local));
      if (local == "bgRef" && has_ref && parent(0) == "bg") return finish();
      if (local == "bg" && has_bg && parent(0) == "cSld") return finish();
    }
  }
}

}  // namespace quor::pptx_import

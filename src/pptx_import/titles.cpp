// Slide titles and speaker notes of imported slides.
#include "quor/pptx_import/titles.h"

#include "quor/base/utf8.h"
#include "quor/base/white_space.h"
#include "quor/pptx_import/readers.h"
#include "quor/xml/reader.h"
#include "text_util.h"

namespace quor::pptx_import {

namespace {

// Chooses a title for a slide and extracts its speaker notes. The title comes from a title
// placeholder, else from the text shape with the largest run size, else from the slide number. The
// notes are read from XML events handed over with their open ancestors: a first pass gathers body
// placeholders, and a second takes all text, but only if the part has no placeholder at all.
double largest_size(const Shape& s) {
  double best = 0;
  for (const auto& p : s.paras)
    for (const auto& r : p.runs)
      if (r.size && *r.size > best) best = *r.size;
  return best;
}

std::string_view trim_line_feeds(std::string_view s) {
  while (!s.empty() && s.front() == '\n') s.remove_prefix(1);
  while (!s.empty() && s.back() == '\n') s.remove_suffix(1);
  return s;
}

template <class F>
void read_text_events(std::string_view part, F&& each) {
  quor::xml::Options options;
  // References arrive as events of their own, apart from the text around them, so callbacks have
  // to put the pieces together.
  options.split_references = true;
  quor::xml::Reader reader(part, options);
  std::vector<std::string_view> stack;
  while (true) {
    auto ev = reader.next();
    if (!ev || ev->kind == quor::xml::EventKind::End) return;
    // Called before the stack changes: a start tag is not on it yet, while at an end tag the
    // element still is.
    each(*ev, stack);
    if (ev->is_start() && !ev->self_closing) stack.push_back(ev->local());
    else if (ev->is_end() && !stack.empty()) stack.pop_back();
  }
}

std::optional<std::string> text_of(const quor::xml::Event& ev) {
  switch (ev.kind) {
    case quor::xml::EventKind::Text: return quor::xml::decode_text_lossy(ev.content);
    case quor::xml::EventKind::CData: return quor::lossy_utf8(ev.content);
    default: return std::nullopt;
  }
}

}  // namespace

// Only the first paragraph that is not empty counts; its runs are joined without separators.
std::optional<std::string> title_text(const Shape& shape) {
  for (const auto& p : shape.paras) {
    if (p.is_empty()) continue;
    std::string joined;
    for (const auto& r : p.runs) joined += r.text;
    return std::string(detail::trim(joined));
  }
  return std::nullopt;
}

std::string slide_title(const std::vector<Shape>& shapes, std::size_t n) {
  for (const auto& s : shapes) {
    if (s.ph_type != std::optional<std::string>("title") && s.ph_type != std::optional<std::string>("ctrTitle")) continue;
    if (auto t = title_text(s)) return std::move(*t);
    // Only the first title placeholder is tried. If it has no text, the choice falls to size.
    break;
  }
  const Shape* best = nullptr;
  double best_size = 0;
  std::string best_text;
  for (const auto& s : shapes) {
    if (s.kind != ShapeKind::text) continue;
    auto t = title_text(s);
    if (!t) continue;
    const double size = largest_size(s);
    // On equal sizes the shape with the smaller y wins, and on equal y the earlier one. Shapes
    // without any run size compete with 0.
    if (!best || size > best_size || (size == best_size && s.y < best->y)) {
      best = &s;
      best_size = size;
      best_text = std::move(*t);
    }
  }
  if (!best) return "Slide " + std::to_string(n);
  std::size_t count = 0, cut = best_text.size();
  for (std::size_t i = 0; i < best_text.size();) {
    // Counted in code points but kept as a byte offset, so the cut never splits a character's
    // bytes. Titles up to kLongestTitle are returned whole.
    if (count == kCutTitle) cut = i;
    detail::next_code_point(best_text, i);
    ++count;
  }
  if (count <= kLongestTitle) return best_text;
  return std::string(quor::trim_white_end(std::string_view(best_text).substr(0, cut))) + "...";
}

std::optional<std::string> notes_text(std::string_view part) {
  std::vector<std::string> notes;
  bool in_shape = false, any_placeholder = false;
  std::optional<std::string> type;
  std::vector<std::string> paras;
  read_text_events(part, [&](const quor::xml::Event& ev, const std::vector<std::string_view>& stack) {
    const bool inner_t = !stack.empty() && stack.back() == "t";
    if (ev.is_start()) {
      const std::string_view local = ev.local();
      if (local == "sp" && !ev.self_closing) {
        in_shape = true;
        // Paragraphs and type belong to one shape, so both start afresh with each sp.
        paras.clear();
        type.reset();
      } else if (local == "ph") {
        const auto v = ev.attr_local("type");
        type = v ? quor::lossy_utf8(*v) : std::string("body");
        any_placeholder = true;
      } else if (local == "p" && in_shape) {
        paras.emplace_back();
      }
    } else if (ev.is_end()) {
      if (ev.local() == "sp" && in_shape) {
        // Decided at the end tag because the placeholder type is met only inside the shape.
        if (type == std::optional<std::string>("body"))
          for (const auto& p : paras) notes.emplace_back(detail::trim(p));
        in_shape = false;
      }
    } else if (inner_t && in_shape && !paras.empty()) {
      if (ev.kind == quor::xml::EventKind::Reference) paras.back() += resolve_entity(ev.name).value_or("");
      else if (const auto t = text_of(ev)) paras.back() += *t;
    }
  });
  std::string text;
  if (any_placeholder) {
    std::string joined;
    for (std::size_t k = 0; k < notes.size(); ++k) joined += (k ? "\n" : "") + notes[k];
    // Empty paragraphs at either end vanish, while those in between remain as empty lines.
    text = std::string(trim_line_feeds(joined));
  } else {
    read_text_events(part, [&](const quor::xml::Event& ev, const std::vector<std::string_view>& stack) {
      if (stack.empty() || stack.back() != "t") return;
      if (ev.kind == quor::xml::EventKind::Reference) {
        text += resolve_entity(ev.name).value_or("");
      } else if (const auto t = text_of(ev); t && !detail::is_blank(*t)) {
        if (!text.empty() && !text.ends_with('\n')) text += '\n';
        text += detail::trim(*t);
      }
    });
  }
  // Notes of nothing but white space count as no notes.
  if (detail::is_blank(text)) return std::nullopt;
  return text;
}

}  // namespace quor::pptx_import

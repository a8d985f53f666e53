// The transitions-and-fields pass over an exported package: slide parts are edited as text, everything else
// is copied as it came.
#include <algorithm>
#include <array>

#include "quor/base/utf8.h"
#include "quor/pptx_features/transitions.h"
#include "quor/pptx_keep/check.h"
#include "quor/pptx_keep_write/scan.h"

namespace quor::pptx_features {

namespace {

namespace kw = quor::pptx_keep_write;

// Rewrites an exported .pptx held in memory: apply reads its entries, takes a list index from each
// slide part's name, and has transition_xml build an element that goes in at the offset
// transition_place returns. apply_fields then works on that result, renaming known boxes and
// letting field_run turn their first run into a field. The map of compressed entries lives across
// the whole loop, and a changed slide has to leave it before write_package runs, or the stale copy
// could be written instead of the edit.
constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kOlderNames = {{
    {"slide-left", "push-left"}, {"slide-right", "push-right"}, {"zoom", "zoom-in"},
    {"split-in", "split-h"},     {"blinds", "blinds-h"},
}};

struct FieldBox {
  std::string_view shape_name;
  std::string_view new_name;
  // Without a type the box is renamed and its text stays as it is. field_run dereferences this
  // unchecked, so apply_fields tests it first.
  std::optional<std::string_view> field_type;
  std::string_view field_id;
};

// The same two ids serve every slide and every export, so that an unchanged deck exports the same bytes.
constexpr std::array<FieldBox, 3> kFieldBoxes = {{
    {"Quorvine slide number", "Slide Number", "slidenum", "{4D9A4C1E-6B0D-4E8A-9F1A-1A5C0B2E3D01}"},
    {"Quorvine date today", "Date", "datetime1", "{4D9A4C1E-6B0D-4E8A-9F1A-1A5C0B2E3D02}"},
    {"Quorvine date", "Date", std::nullopt, ""},
}};

// Folds ASCII letters by hand, so the locale has no say and the bytes of multi-byte characters
// pass unchanged: " Split-H " gives "split-h".
std::string trimmed_lower(std::string_view s) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// ppt/slides/slide{N}.xml with N >= 1 (an optional "+", digits, within 64 bits).
std::optional<std::uint64_t> slide_number(std::string_view name) {
  constexpr std::string_view head = "ppt/slides/slide", tail = ".xml";
  // The strict size test asks for at least one character between head and tail:
  // "ppt/slides/slide.xml" has exactly their 20 and is refused.
  if (!name.starts_with(head) || !name.ends_with(tail) || name.size() <= head.size() + tail.size()) return std::nullopt;
  const auto n = kw::shape_id(name.substr(head.size(), name.size() - head.size() - tail.size()));
  // The caller subtracts one to get a list index, which for 0 would wrap round to the largest
  // 64-bit value.
  if (!n || *n == 0) return std::nullopt;
  return n;
}

// The first run of a slide-number or today's-date box as a field (and the rest of a slide number's text
// as a plain run after it); none when the run cannot be read or holds no field text.
std::optional<std::string> field_run(std::string_view shape, const FieldBox& box, std::size_t& run_start,
                                     std::size_t& run_end) {
  const std::size_t r = shape.find("<a:r>");
  if (r == std::string_view::npos) return std::nullopt;
  const std::size_t r_end = shape.find("</a:r>", r);
  if (r_end == std::string_view::npos) return std::nullopt;
  const std::string_view run = shape.substr(r, r_end + 6 - r);
  // Left open at the end so that a text element with attributes matches too; the next find moves
  // on to the close of its start tag.
  const std::size_t t = run.find("<a:t");
  if (t == std::string_view::npos) return std::nullopt;
  const std::size_t gt = run.find('>', t);
  if (gt == std::string_view::npos) return std::nullopt;
  const std::size_t t_end = run.find("</a:t>", gt);
  if (t_end == std::string_view::npos) return std::nullopt;
  // Whatever stands between the run's 5-character start tag and its text, such as a:rPr. It is
  // copied into the field and into the run after it, so both keep the formatting.
  const std::string_view props = run.substr(5, t - 5);
  const std::string_view text = run.substr(gt + 1, t_end - gt - 1);
  std::string_view field, suffix;
  // A slide number has to lead the text: "7 / 12" splits into the field "7" and the suffix " /
  // 12", while "Page 7" has no leading digit and yields no field.
  if (*box.field_type == "slidenum") {
    std::size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
    if (digits == 0) return std::nullopt;
    field = text.substr(0, digits);
    suffix = text.substr(digits);
  } else {
    if (text.empty()) return std::nullopt;
    field = text;
  }
  std::string out = "<a:fld id=\"" + std::string(box.field_id) + "\" type=\"" + std::string(*box.field_type) + "\">" +
                    std::string(props) + "<a:t>" + std::string(field) + "</a:t></a:fld>";
  if (!suffix.empty())
    out += "<a:r>" + std::string(props) + "<a:t xml:space=\"preserve\">" + std::string(suffix) + "</a:t></a:r>";
  // Offsets count from the start of shape and are set on success alone, so they mean nothing when
  // no field is returned.
  run_start = r;
  run_end = r_end + 6;
  return out;
}

}  // namespace

std::string transition_xml(std::optional<std::string_view> name, std::optional<std::uint32_t> advance_ms) {
  std::string timing;
  // Presence is tested, not the value: an advance time of 0 still writes advTm="0".
  if (advance_ms) timing = " advClick=\"1\" advTm=\"" + std::to_string(*advance_ms) + "\"";
  std::string key = name ? trimmed_lower(*name) : std::string();
  for (const auto& [older, current] : kOlderNames)
    if (key == older) key = current;
  const auto form = std::find_if(kTransitionForms.begin(), kTransitionForms.end(),
                                 [&](const TransitionForm& f) { return !key.empty() && f.name == key; });
  if (form != kTransitionForms.end()) {
    std::string attrs;
    if (form->orient) attrs += " orient=\"" + std::string(*form->orient) + "\"";
    if (form->dir) attrs += " dir=\"" + std::string(*form->dir) + "\"";
    return "<p:transition spd=\"med\"" + timing + "><p:" + std::string(form->element) + attrs + "/></p:transition>";
  }
  // A name without a form, such as "none", can still carry an advance time, so the element is
  // written with no effect inside.
  if (!timing.empty()) return "<p:transition spd=\"med\"" + timing + "/>";
  return {};
}

std::optional<std::size_t> transition_place(std::string_view slide) {
  // Before the slide's own extension list too: PresentationML puts the transition ahead of both, and a
  // transition after p:extLst makes the slide invalid.
  if (const auto sld = kw::find_start(slide, "p:sld")) {
    // Going through the children of p:sld keeps an extension list deeper in the slide, such as a
    // shape's, from being taken for the slide's own.
    for (const kw::Span& child : kw::children(slide, *sld)) {
      const std::string_view name = kw::local(slide.substr(child.start, child.end - child.start));
      if (name == "timing" || name == "extLst") return child.start;
    }
  }
  // Plain text search serves slides where the walk above found no place.
  if (const std::size_t t = slide.find("<p:timing"); t != std::string_view::npos) return t;
  if (const std::size_t end = slide.rfind("</p:sld>"); end != std::string_view::npos) return end;
  return std::nullopt;
}

std::string apply_fields(std::string text) {
  if (text.find("name=\"Quorvine ") == std::string::npos) return text;
  for (const FieldBox& box : kFieldBoxes) {
    // The closing quote matters: without it "Quorvine date" would also match the start of
    // "Quorvine date today".
    const std::string attr = "name=\"" + std::string(box.shape_name) + "\"";
    std::size_t from = 0;
    while (true) {
      const std::size_t at = text.find(attr, from);
      if (at == std::string::npos) break;
      const std::size_t end = text.find("</p:sp>", at);
      if (end == std::string::npos) break;
      std::string shape = text.substr(at, end - at);
      if (box.field_type) {
        // The run is replaced before the name, because rs and re were measured with the old name
        // still in front; renaming first would shift them.
        std::size_t rs = 0, re = 0;
        if (auto field = field_run(shape, box, rs, re)) shape.replace(rs, re - rs, *field);
      }
      // Runs whether or not a field was made, so a box reading "Page 7" is renamed as well.
      shape.replace(0, attr.size(), "name=\"" + std::string(box.new_name) + "\"");
      text.replace(at, end - at, shape);
      // The new name no longer matches attr, so searching again from the same offset moves on to
      // the next box.
      from = at;
    }
  }
  return text;
}

Result<std::string> apply(std::string_view data, const std::vector<std::optional<std::string>>& transitions,
                          const std::vector<std::optional<std::uint32_t>>& advance_ms) {
  auto parts = quor::pptx_keep::read_entries(data);
  if (!parts) return quor::err("Not a readable .pptx: " + parts.error());
  // What the pass leaves alone goes back as it was compressed.
  auto reuse = quor::pptx_keep::packed_entries(data);
  for (auto& [name, bytes] : *parts) {
    const auto n = slide_number(name);
    if (!n || !quor::is_utf8(bytes)) continue;
    // Slide 2 takes item 1. The bounds checks below use the 64-bit number, so an index cut short
    // by this cast is not used.
    const std::size_t i = static_cast<std::size_t>(*n - 1);
    std::optional<std::string_view> tname;
    if (*n - 1 < transitions.size() && transitions[i]) tname = *transitions[i];
    std::optional<std::uint32_t> ms;
    if (*n - 1 < advance_ms.size()) ms = advance_ms[i];
    const std::string transition = transition_xml(tname, ms);
    bool changed = false;
    // A text search finds a transition at any depth, also inside mc:AlternateContent; the slide
    // then keeps it, and the deck's advance time is dropped along with the effect.
    if (!transition.empty() && bytes.find("<p:transition") == std::string::npos)
      if (const auto place = transition_place(bytes)) {
        bytes.insert(*place, transition);
        changed = true;
      }
    std::string fielded = apply_fields(bytes);
    if (fielded != bytes) {
      bytes = std::move(fielded);
      changed = true;
    }
    // A slide the pass leaves as it was keeps its compressed bytes too.
    if (changed && reuse) reuse->erase(name);
  }
  // If the compressed entries could not be read, the pass still succeeds: a null pointer is handed
  // over and the parts alone supply the content.
  auto written = quor::pptx_keep::write_package(*parts, reuse ? &*reuse : nullptr);
  if (!written) return quor::err("zip: " + written.error());
  return written;
}

}  // namespace quor::pptx_features

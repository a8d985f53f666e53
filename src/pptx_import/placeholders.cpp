// Placeholder definitions of layouts and masters and what slide placeholders inherit from them.
#include "quor/pptx_import/placeholders.h"

#include <algorithm>

#include "quor/base/utf8.h"
#include "quor/pptx_import/readers.h"
#include "quor/xml/reader.h"

namespace quor::pptx_import {

namespace {

// Collects the placeholder definitions of a layout or master and fills the gaps of slide shapes
// from them. placeholder_defs walks the tags once, records position and first-level text settings,
// and builds lookup tables that matching_def searches. inherit_placeholders asks the layout's
// definition first, then the master's, and for size and bold also the master's text styles.
// fix_text_sizes needs the run sizes already filled in, because it uses up the scale and exact
// line spacing that depend on them.
std::optional<std::string> attr_of(const quor::xml::Event& ev, std::string_view local) {
  const auto v = ev.attr_local(local);
  if (!v) return std::nullopt;
  return quor::lossy_utf8(*v);
}

bool on_stack(const std::vector<std::string_view>& stack, std::string_view name) {
  return std::find(stack.begin(), stack.end(), name) != stack.end();
}

// Puts types that can stand in for each other under one name: a ctrTitle matches a title, and
// subTitle and obj match a body. Other types match only themselves.
std::string normalised(std::string_view type) {
  if (type == "ctrTitle" || type == "title") return "title";
  if (type == "subTitle" || type == "obj" || type == "body") return "body";
  return std::string(type);
}

enum class Role { title, body, other };

Role role_of(std::string_view type) {
  if (type == "title" || type == "ctrTitle") return Role::title;
  if (type == "obj" || type == "subTitle" || type == "body") return Role::body;
  return Role::other;
}

}  // namespace

PlaceholderDefs placeholder_defs(std::string_view part) {
  PlaceholderDefs out;
  quor::xml::Reader reader(part);
  std::vector<std::string_view> stack;
  std::optional<PhDef> def;
  bool has_ph = false, extent_taken = false;
  while (true) {
    auto ev = reader.next();
    if (!ev || ev->kind == quor::xml::EventKind::End) break;
    if (ev->is_end()) {
      if (!stack.empty()) stack.pop_back();
      if (ev->local() == "sp") {
        // A shape without a ph tag is no placeholder, so its half-filled definition is thrown
        // away.
        if (def && has_ph) out.defs.push_back(std::move(*def));
        def.reset();
      }
      continue;
    }
    if (!ev->is_start()) continue;
    const std::string_view local = ev->local();
    if (local == "sp") {
      def = PhDef{};
      has_ph = extent_taken = false;
    } else if (local == "ph" && def) {
      // A ph tag without a type counts as body.
      def->ph_type = attr_of(*ev, "type").value_or("body");
      def->idx = attr_of(*ev, "idx");
      has_ph = true;
    } else if ((local == "off" || local == "ext") && !extent_taken) {
      // Other elements can share these names, such as the ext entries of extension lists, so the
      // tag counts only within an xfrm under spPr.
      const bool placed = on_stack(stack, "xfrm") && on_stack(stack, "spPr");
      if (local == "off") {
        const auto x = number_in(attr_of(*ev, "x")), y = number_in(attr_of(*ev, "y"));
        // The size stays zero until the ext tag that follows fills it in.
        if (placed && x && y && def) def->rect = std::array<double, 4>{*x, *y, 0, 0};
      } else {
        const auto cx = number_in(attr_of(*ev, "cx")), cy = number_in(attr_of(*ev, "cy"));
        if (placed && cx && cy && def) {
          // From here on, further off and ext tags of this shape are ignored, so the first
          // complete placement stands.
          extent_taken = true;
          if (def->rect) {
            (*def->rect)[2] = *cx;
            (*def->rect)[3] = *cy;
          }
        }
      }
    } else if (local == "lvl1pPr" && def && on_stack(stack, "lstStyle") && !def->align) {
      def->align = attr_of(*ev, "algn");
    } else if (local == "defRPr" && on_stack(stack, "lvl1pPr")) {
      const auto sz = number_in(attr_of(*ev, "sz"));
      // sz is in hundredths of a point, so 1800 becomes 18.
      const std::optional<double> size = sz ? std::optional<double>(*sz / 100) : std::nullopt;
      const auto b = attr_of(*ev, "b");
      const std::optional<bool> bold = b ? std::optional<bool>(is_true(b)) : std::nullopt;
      // Outside a shape the tag can belong to the master's text styles, which give the fallback
      // sizes for titles and bodies; inside one it sets that placeholder's own defaults.
      if (!def) {
        if (on_stack(stack, "titleStyle")) {
          if (!out.title_size && size) {
            out.title_size = size;
            // Bold is taken together with the first title size, and a missing b attribute counts
            // as not bold.
            out.title_bold = bold.value_or(false);
          }
        } else if (on_stack(stack, "bodyStyle") && !out.body_size) {
          out.body_size = size;
        }
      } else if (on_stack(stack, "lstStyle")) {
        // The first value found stays; size and bold are filled independently of each other.
        if (!def->size) def->size = size;
        if (!def->bold) def->bold = bold;
      }
    }
    // Pushed after the checks, so a tag never finds itself on the stack. A self-closing tag
    // encloses nothing and is not pushed.
    if (!ev->self_closing) stack.push_back(local);
  }
  // The tables hold positions in defs, not pointers, so they remain correct when the whole
  // structure is moved. try_emplace keeps the first definition for a key, the same one a search
  // from the front would find.
  for (std::size_t k = 0; k < out.defs.size(); ++k) {
    const PhDef& d = out.defs[k];
    if (d.idx) out.first_idx.try_emplace(*d.idx, k);
    out.first_type.try_emplace(d.ph_type, k);
    out.first_group.try_emplace(normalised(d.ph_type), k);
  }
  return out;
}

// Tries three rules from strict to loose: equal index, equal type, then equal group. A subTitle
// with no subTitle definition thus ends at a body. The pointer leads into defs and is null if
// nothing fits.
const PhDef* matching_def(const std::vector<PhDef>& defs, std::string_view type, const std::optional<std::string>& idx,
                          bool by_idx) {
  if (by_idx && idx)
    for (const auto& d : defs)
      if (d.idx == idx) return &d;
  for (const auto& d : defs)
    if (d.ph_type == type) return &d;
  const std::string want = normalised(type);
  for (const auto& d : defs)
    if (normalised(d.ph_type) == want) return &d;
  return nullptr;
}

// Gives the same answer as the overload above through the prepared tables, which must therefore
// match defs.
const PhDef* matching_def(const PlaceholderDefs& defs, std::string_view type, const std::optional<std::string>& idx,
                          bool by_idx) {
  auto at = [&](const std::unordered_map<std::string, std::size_t>& table, const std::string& key) -> const PhDef* {
    const auto it = table.find(key);
    return it == table.end() ? nullptr : &defs.defs[it->second];
  };
  if (by_idx && idx)
    if (const PhDef* d = at(defs.first_idx, *idx)) return d;
  if (const PhDef* d = at(defs.first_type, std::string(type))) return d;
  return at(defs.first_group, normalised(type));
}

void inherit_placeholders(std::vector<Shape>& shapes, const PlaceholderDefs& layout, const PlaceholderDefs& master) {
  for (auto& shape : shapes) {
    if (!shape.ph_type) continue;
    const std::string& type = *shape.ph_type;
    const PhDef* l = matching_def(layout, type, shape.ph_idx, true);
    // The master is matched by type alone; the slide's index is used for the layout only.
    const PhDef* m = matching_def(master, type, std::nullopt, false);
    // Both sides must be missing. A shape with a width but no height has a placement of its own
    // and keeps it.
    if (shape.cx <= 0 && shape.cy <= 0) {
      const auto& rect = l && l->rect ? l->rect : m && m->rect ? m->rect : std::nullopt;
      if (rect) {
        shape.x = (*rect)[0];
        shape.y = (*rect)[1];
        shape.cx = (*rect)[2];
        shape.cy = (*rect)[3];
      }
    }
    const Role role = role_of(type);
    std::optional<double> size = l && l->size ? l->size : m && m->size ? m->size : std::nullopt;
    // Last resort for titles and bodies only; other roles may end up without a size, and their
    // runs are then left unset.
    if (!size) size = role == Role::title ? master.title_size : role == Role::body ? master.body_size : std::nullopt;
    bool bold = false;
    // An explicit non-bold in the layout ends the search too, so it overrides a bold master.
    if (l && l->bold) bold = *l->bold;
    else if (m && m->bold) bold = *m->bold;
    else if (role == Role::title) bold = master.title_bold;
    const std::optional<std::string> align = l && l->align ? l->align : m ? m->align : std::nullopt;
    for (auto& para : shape.paras) {
      // Alignment was read from the first level's properties, so it applies to level 0 paragraphs
      // and only where they set none.
      if (para.level == 0 && !para.algn) para.algn = align;
      for (auto& run : para.runs) {
        if (!run.size) run.size = size;
        // A run that states its weight either way keeps it; not_bold marks the explicit refusal.
        if (bold && !run.bold && !run.not_bold) run.bold = true;
      }
    }
  }
}

void fix_text_sizes(std::vector<Shape>& shapes) {
  for (auto& shape : shapes) {
    const double scale = shape.autofit ? shape.autofit->font_scale : 1;
    for (auto& para : shape.paras) {
      for (auto& run : para.runs) {
        if (run.size_scale && run.size) {
          *run.size *= *run.size_scale;
          // Cleared once applied, so that a second pass does not scale the run again.
          run.size_scale.reset();
        }
      }
      // A percentage that is already set takes priority, and the exact spacing is then left as it
      // is.
      if (para.line_pts && !para.line_pct) {
        std::optional<double> first;
        for (const auto& run : para.runs)
          if (run.size) {
            first = run.size;
            break;
          }
        if (first && *first > 0) {
          // Expresses the spacing relative to the first run that has a size: 24 points over a 20
          // point run at scale 1 gives 1.2.
          const double m = *para.line_pts * scale / *first;
          // Ratios of 0.2 or less and above 4 are not used; the paragraph then has neither value,
          // as the points are cleared in any case.
          if (m > 0.2 && m <= 4) para.line_pct = m;
        }
        para.line_pts.reset();
      }
    }
  }
}

}  // namespace quor::pptx_import

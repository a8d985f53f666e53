// Package-level reads of the import: slide size, text defaults, theme map, fill style lists, layout
// entries and table styles, and the two per-slide steps that apply text defaults and table-style bold.
#include "quor/pptx_import/theme.h"

#include <algorithm>

#include "quor/base/utf8.h"
#include "quor/pptx_import/fills.h"
#include "quor/pptx_import/readers.h"
#include "quor/xml/reader.h"
#include "text_util.h"

namespace quor::pptx_import {

namespace {

using quor::xml::Event;

// Reads package-level XML, either event by event or by searching for literal tags, into tables
// that the rest of the import looks up. The theme map is built by a fixed chain of steps over one
// shared map, because later steps read the colours and fonts that earlier ones stored. Table
// styles are read once into positions and values, then matched against the cells of each frame.
// The two apply steps work on shapes that have already been read, and settle only run sizes and
// cell bold that are still open.
std::optional<std::string> attr_of(const Event& ev, std::string_view local) {
  const auto v = ev.attr_local(local);
  if (!v) return std::nullopt;
  return quor::lossy_utf8(*v);
}

// Runs `each(event, stack)` over start, empty and end tags with the stack of open local names (an empty
// tag is never pushed). `each` answers false to end the scan.
template <class F>
void walk(std::string_view text, F&& each) {
  quor::xml::Reader reader(text);
  std::vector<std::string_view> stack;
  while (true) {
    auto ev = reader.next();
    // A read error ends the walk just as the end of the text does, so whatever the callback
    // gathered up to that point stays in use.
    if (!ev || ev->kind == quor::xml::EventKind::End) return;
    if (ev->is_start()) {
      // Called before the push, so the stack holds the ancestors of the element and not the
      // element itself. End tags are popped before their call to give the same view.
      if (!each(*ev, stack)) return;
      if (!ev->self_closing) stack.push_back(ev->local());
    } else if (ev->is_end()) {
      if (!stack.empty()) stack.pop_back();
      if (!each(*ev, stack)) return;
    }
  }
}

bool on_stack(const std::vector<std::string_view>& stack, std::string_view name) {
  return std::find(stack.begin(), stack.end(), name) != stack.end();
}

bool is_slot(std::string_view n) {
  return n == "dk1" || n == "lt1" || n == "dk2" || n == "lt2" || n == "accent1" || n == "accent2" ||
         n == "accent3" || n == "accent4" || n == "accent5" || n == "accent6" || n == "hlink" || n == "folHlink";
}

// This order fixes the index into a style's `last` and into `switched` and `applies` in
// apply_table_styles, so all of them must change together.
constexpr std::array<std::string_view, 5> kTableParts = {"wholeTbl", "firstRow", "lastRow", "firstCol", "lastCol"};

// An unknown name gives 5, one past the last index, so callers must pass one of the five names;
// read_table_styles ensures this with is_part.
std::size_t table_part(std::string_view name) {
  return static_cast<std::size_t>(std::find(kTableParts.begin(), kTableParts.end(), name) - kTableParts.begin());
}

}  // namespace

std::pair<double, double> slide_size(std::string_view presentation) {
  std::pair<double, double> size{kDefaultSlideWidth, kDefaultSlideHeight};
  walk(presentation, [&](const Event& ev, const auto&) {
    if (!ev.is_start() || ev.local() != "sldSz") return true;
    // Each side falls back separately, so a missing cy does not discard a good cx.
    size.first = number_in(attr_of(ev, "cx")).value_or(kDefaultSlideWidth);
    size.second = number_in(attr_of(ev, "cy")).value_or(kDefaultSlideHeight);
    return false;
  });
  return size;
}

double default_text_size(std::string_view presentation) {
  double size = kDefaultTextSize;
  walk(presentation, [&](const Event& ev, const std::vector<std::string_view>& stack) {
    if (!ev.is_start() || ev.local() != "defRPr") return true;
    // Both names must be among the ancestors, so sizes of other levels or other styles are passed
    // over.
    if (!on_stack(stack, "defaultTextStyle") || !on_stack(stack, "lvl1pPr")) return true;
    const auto sz = number_in(attr_of(ev, "sz"));
    if (!sz) return true;
    // The attribute counts hundredths of a point, so 1800 gives 18.
    size = *sz / 100;
    return false;
  });
  return size;
}

LevelIndents level_indents(std::string_view presentation) {
  LevelIndents indents;
  // Every level starts from a multiple of the step, 0 for the first and twice the step for the
  // third, so levels that the presentation leaves out still have an indent.
  for (std::size_t k = 0; k < indents.size(); ++k) indents[k] = kLevelIndentStep * static_cast<double>(k);
  walk(presentation, [&](const Event& ev, const std::vector<std::string_view>& stack) {
    if (!ev.is_start() || !on_stack(stack, "defaultTextStyle")) return true;
    // The walk's stack lacks the current tag, so its own name is passed to list_level as a list of
    // one.
    const std::vector<std::string_view> self{ev.local()};
    const auto level = list_level(self);
    // Keeps the index below within 0 to 8, as levels count from 1 and indents from 0.
    if (!level || *level < 1 || *level > 9) return true;
    if (const auto mar = number_in(attr_of(ev, "marL"))) indents[*level - 1] = *mar;
    return true;
  });
  return indents;
}

std::string theme_part_name(const Rels& master_rels) {
  return target_containing(master_rels, "theme", "ppt/slideMasters").value_or("ppt/theme/theme1.xml");
}

// A slot element names the key and the first sysClr or srgbClr after it gives the value: accent1
// followed by an srgbClr with val 4472C4 stores "#4472C4" under accent1.
void read_colour_scheme(std::string_view theme, ThemeMap& map) {
  bool inside = false;
  std::optional<std::string> slot;
  walk(theme, [&](const Event& ev, const auto&) {
    const std::string_view local = ev.local();
    // Stops at the end of the scheme, so equal element names later in the theme cannot overwrite
    // its colours.
    if (ev.is_end()) return !(local == "clrScheme" && inside);
    if (local == "clrScheme") {
      inside = true;
      return true;
    }
    if (!inside) return true;
    if (is_slot(local)) {
      slot = std::string(local);
    } else if (slot && (local == "sysClr" || local == "srgbClr")) {
      // The val of a sysClr is the name of a system colour; its RGB digits are in lastClr.
      const auto value = attr_of(ev, local == "sysClr" ? "lastClr" : "val");
      if (value) map[*slot] = "#" + *value;
      // Cleared even when the attribute was absent, so that a later colour is not stored under
      // this slot.
      slot.reset();
    }
    return true;
  });
}

void add_aliases(ThemeMap& map) {
  for (const auto& [alias, slot] : {std::pair{"tx1", "dk1"}, {"bg1", "lt1"}, {"tx2", "dk2"}, {"bg2", "lt2"}}) {
    const auto it = map.find(slot);
    if (it != map.end()) {
      // Copied before map[alias] may insert, so the value does not depend on the iterator staying
      // valid across the insertion.
      std::string value = it->second;
      map[alias] = std::move(value);
    }
  }
}

void read_font_scheme(std::string_view theme, ThemeMap& map) {
  std::optional<std::string> key;
  // theme_font gets an empty map here, so no theme font is derived from entries already in the
  // map; read_master_fonts passes the filled one.
  const ThemeMap none;
  walk(theme, [&](const Event& ev, const auto&) {
    const std::string_view local = ev.local();
    if (ev.is_end()) return local != "fontScheme";
    if (local == "majorFont") key = "+mj-lt";
    else if (local == "minorFont") key = "+mn-lt";
    else if (local == "latin" && key) {
      if (const auto face = attr_of(ev, "typeface"))
        if (auto font = theme_font(*face, none)) map[*key] = std::move(*font);
      // Only the first latin after majorFont or minorFont counts.
      key.reset();
    }
    return true;
  });
}

// Takes the face from the first level of each of the three text styles. try_emplace lets the first
// usable latin win, and running after read_font_scheme means that theme faces are already in the
// map passed to theme_font.
void read_master_fonts(std::string_view master, ThemeMap& map) {
  std::optional<std::string> key;
  bool first_level = false;
  walk(master, [&](const Event& ev, const auto&) {
    const std::string_view local = ev.local();
    if (ev.is_end()) {
      // Closes the first level, so that a latin in a deeper level of the same style is ignored.
      if (local == "lvl1pPr") first_level = false;
      else if (local == "titleStyle" || local == "bodyStyle" || local == "otherStyle") key.reset();
      return local != "txStyles";
    }
    if (local == "titleStyle") key = "font:title";
    else if (local == "bodyStyle") key = "font:body";
    else if (local == "otherStyle") key = "font:other";
    else if (local == "lvl1pPr" && key) first_level = true;
    else if (local == "latin" && first_level && key) {
      if (const auto face = attr_of(ev, "typeface"))
        if (auto font = theme_font(*face, map)) map.try_emplace(*key, std::move(*font));
    }
    return true;
  });
}

void apply_master_colour_map(std::string_view master, ThemeMap& map) {
  if (const auto mapping = colour_map(master, "<p:clrMap ")) remap_colours(map, *mapping);
}

// Follows a chain of literal tags from style to level to run properties to fill. A break anywhere
// leaves both of the role's keys unset.
void read_text_fills(std::string_view master, ThemeMap& map) {
  for (const auto& [style, role] : {std::pair{"titleStyle", "title"}, {"bodyStyle", "body"}}) {
    const auto text = element(master, "<p:" + std::string(style) + ">", "</p:" + std::string(style) + ">");
    if (!text) continue;
    // The pattern has no closing bracket because the tag may carry attributes.
    const auto level = element(*text, "<a:lvl1pPr", "</a:lvl1pPr>");
    if (!level) continue;
    const auto props = element(*level, "<a:defRPr", "</a:defRPr>");
    if (!props) continue;
    const auto fill = element(*props, "<a:solidFill>", "</a:solidFill>");
    if (!fill) continue;
    // The markup is stored whatever its colours are; the separate colour entry is added only when
    // paint_of yields a solid paint.
    map["fill:" + std::string(role)] = std::string(*fill);
    const auto paint = paint_of(*fill, map, std::nullopt);
    if (paint && paint->solid()) map["colour:" + std::string(role)] = *paint->solid();
  }
}

void add_font_fallbacks(ThemeMap& map) {
  for (const auto& [target, source] :
       {std::pair{"font:title", "+mj-lt"}, {"font:body", "+mn-lt"}, {"font:other", "+mn-lt"}}) {
    const auto it = map.find(source);
    if (it != map.end() && !map.contains(target)) {
      std::string value = it->second;
      map[target] = std::move(value);
    }
  }
}

ThemeMap theme_map(std::string_view theme, std::string_view master) {
  ThemeMap map;
  read_colour_scheme(theme, map);
  add_aliases(map);
  read_font_scheme(theme, map);
  read_master_fonts(master, map);
  // Comes after the slots and aliases it works on, and before read_text_fills, which resolves its
  // paints against the remapped colours.
  apply_master_colour_map(master, map);
  read_text_fills(master, map);
  // Runs last because it fills only those font keys that read_master_fonts left unset.
  add_font_fallbacks(map);
  return map;
}

FillStyles fill_style_lists(std::string_view theme) {
  FillStyles out;
  quor::xml::Reader reader(theme);
  std::vector<std::string>* list = nullptr;
  while (true) {
    auto ev = reader.next();
    if (!ev || ev->kind == quor::xml::EventKind::End) break;
    const std::string_view local = ev->local();
    if (ev->is_end()) {
      if (local == "fillStyleLst" || local == "bgFillStyleLst") list = nullptr;
      continue;
    }
    if (!ev->is_start()) continue;
    if (!list) {
      // A self-closed list is not entered, since no end tag would follow to leave it again.
      if (!ev->self_closing && local == "fillStyleLst") list = &out.fills;
      else if (!ev->self_closing && local == "bgFillStyleLst") list = &out.bg_fills;
      continue;
    }
    // A direct child of the list: its whole text, nested elements included.
    const std::size_t begin = ev->begin;
    std::size_t end = ev->end;
    if (!ev->self_closing) {
      // Consumes the child up to its end tag, so that nested elements are not taken for further
      // entries of the list.
      auto closing = reader.skip_element();
      if (!closing) break;
      end = closing->end;
    }
    // Children beyond the limit are still stepped over but not stored. The offsets count from the
    // start of the theme text.
    if (list->size() < kMaxFillStyles) list->emplace_back(theme.substr(begin, end - begin));
  }
  return out;
}

PhDefs layout_entry(std::string_view layout) {
  PhDefs entry;
  entry.override_map = colour_map(layout, "<a:overrideClrMapping ");
  std::string_view rest = layout;
  while (const auto shape = element(rest, "<p:sp>", "</p:sp>")) {
    // The shape is a view into the remaining text, so the pointer difference is its offset; adding
    // its size resumes the search just behind it.
    rest = rest.substr(static_cast<std::size_t>(shape->data() - rest.data()) + shape->size());
    const auto tag = element(*shape, "<p:ph", ">");
    if (!tag) continue;
    // A placeholder without a type attribute counts as body.
    std::string type = "body";
    for (const auto piece : detail::split_white(*tag)) {
      if (!piece.starts_with("type=\"")) continue;
      // Drops the six characters up to and including the opening quote, then cuts at the next one:
      // type="ctrTitle" gives ctrTitle.
      const std::string_view value = piece.substr(6);
      type = std::string(value.substr(0, value.find('"')));
      break;
    }
    std::optional<std::string_view> fill = element(*shape, "<a:lstStyle>", "</a:lstStyle>");
    // Each step narrows the text to the element found inside the previous one. One missing step
    // leaves no fill, and the shape adds no entry.
    for (const auto& [open, close] : {std::pair{"<a:lvl1pPr", "</a:lvl1pPr>"}, {"<a:defRPr", "</a:defRPr>"},
                                      {"<a:solidFill>", "</a:solidFill>"}}) {
      if (fill) fill = element(*fill, open, close);
    }
    if (!fill || entry.fills.size() >= kMaxLayoutFills) continue;
    // The first shape with a fill wins for its type; later ones of the same type are ignored.
    const bool seen = std::any_of(entry.fills.begin(), entry.fills.end(), [&](const auto& f) { return f.first == type; });
    if (!seen) entry.fills.emplace_back(std::move(type), std::string(*fill));
  }
  return entry;
}

void apply_text_defaults(std::vector<Shape>& shapes, double default_size, const LevelIndents& indents) {
  for (auto& shape : shapes) {
    if (shape.kind != ShapeKind::text) continue;
    for (auto& para : shape.paras) {
      // Levels beyond the ninth share the last entry: level 12 reads index 8.
      const std::size_t level = std::min<std::size_t>(para.level, 8);
      for (auto& run : para.runs)
        if (!run.size && !run.math) run.size = shape.level_sizes[level];
    }
  }
  // Follows the level sizes, so the general default reaches only runs whose level gave none.
  // Placeholders are left without a size here.
  for (auto& shape : shapes) {
    if (shape.kind != ShapeKind::text || shape.ph_type) continue;
    for (auto& para : shape.paras)
      for (auto& run : para.runs)
        if (!run.size && !run.math) run.size = default_size;
  }
  for (auto& shape : shapes) {
    if (shape.kind != ShapeKind::text || shape.ph_type) continue;
    // Level 0 keeps the margin it has; deeper paragraphs take the default of their level, so level
    // 2 reads indents[2].
    for (auto& para : shape.paras)
      if (para.level > 0) para.list_mar_l = indents[std::min<std::size_t>(para.level, 8)];
  }
}

TableStyles read_table_styles(std::string_view text) {
  TableStyles styles;
  std::optional<std::string> id, part;
  walk(text, [&](const Event& ev, const auto&) {
    const std::string_view local = ev.local();
    const bool is_part =
        local == "wholeTbl" || local == "firstCol" || local == "firstRow" || local == "lastCol" || local == "lastRow";
    if (ev.is_end()) {
      if (is_part) part.reset();
      return true;
    }
    if (local == "tblStyle") {
      id = attr_of(ev, "styleId");
    } else if (is_part) {
      part = std::string(local);
    } else if (local == "tcTxStyle" && id && part) {
      if (const auto b = attr_of(ev, "b")) {
        TableStyle& style = styles[*id];
        // The size before the append is the index of the new entry. A repeated part overwrites its
        // earlier position, so `last` points at its newest entry.
        style.last[table_part(*part)] = std::pair{style.parts.size(), *b == "on"};
        style.parts.emplace_back(*part, *b == "on");
      }
    }
    return true;
  });
  return styles;
}

void apply_table_styles(std::vector<Shape>& shapes, const TableStyles& styles) {
  for (auto& shape : shapes) {
    if (shape.kind != ShapeKind::frame || !shape.table_style) continue;
    const auto found = styles.find(*shape.table_style);
    if (found == styles.end()) {
      // A style id that the table does not know is cleared, so later steps see a frame without a
      // style.
      shape.table_style.reset();
      continue;
    }
    const TableStyle& style = found->second;
    auto on = [&](std::string_view part) {
      return std::find(shape.table_flags.begin(), shape.table_flags.end(), part) != shape.table_flags.end();
    };
    // The whole-table part needs no flag; the other four count only when the frame lists them.
    const std::array<bool, 5> switched = {true, on("firstRow"), on("lastRow"), on("firstCol"), on("lastCol")};
    const std::size_t rows = shape.cell_styles.size();
    for (std::size_t r = 0; r < rows; ++r) {
      auto& row = shape.cell_styles[r];
      for (std::size_t c = 0; c < row.size(); ++c) {
        CellStyle& cell = row[c];
        // A cell that already states bold or not bold keeps its own choice.
        if (cell.bold || cell.not_bold) continue;
        const std::array<bool, 5> applies = {true, r == 0, r + 1 == rows, c == 0, c + 1 == row.size()};
        // The last entry of the style that applies to the cell decides.
        std::optional<std::pair<std::size_t, bool>> decider;
        // With wholeTbl off at position 0 and firstRow on at position 1, a cell in row 0 becomes
        // bold if firstRow is switched on, while one in row 1 follows wholeTbl and does not.
        for (std::size_t p = 0; p < kTableParts.size(); ++p)
          if (switched[p] && applies[p] && style.last[p] && (!decider || style.last[p]->first > decider->first))
            decider = style.last[p];
        // Without any applying entry the cell ends up not bold.
        cell.bold = decider && decider->second;
      }
    }
  }
}

}  // namespace quor::pptx_import

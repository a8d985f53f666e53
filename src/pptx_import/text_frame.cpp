// Text frames: frame CSS, paragraphs, lists with numbering counters, spacers, bullet glyphs, runs and
// font stacks.
#include "quor/pptx_import/text_frame.h"

#include <algorithm>
#include <iterator>

#include "equations.h"
#include "quor/pptx_import/colours.h"
#include "quor/pptx_import/numbers.h"
#include "text_util.h"

namespace quor::pptx_import {

namespace {

// Slide measures come in EMU and text sizes in points; this factor joins the two in vmin_pt.
constexpr double kEmuPerPoint = 12700;
// Insets in EMU for a side the shape leaves unset: on a slide 6858000 high, 1.33vmin left and
// right and 0.67vmin above and below.
constexpr double kDefaultInsetX = 91440;
constexpr double kDefaultInsetY = 45720;
// An empty paragraph is one line of text high; 18 points is PowerPoint's default text size.
constexpr double kLineFactor = 1.15;
// 20.7 points, the spacer height when neither the empty paragraph nor any text before it gives a
// size.
constexpr double kDefaultSpacerPoints = 18 * kLineFactor;

// Both ends belong to the range.
struct Range {
  char32_t lo, hi;
};
// Must be sorted by lo and free of overlaps, because is_alphanumeric does a binary search and
// looks at a single range.
constexpr Range kAlnum[] = {
#include "unicode_alnum.inc"
};

bool is_alphanumeric(char32_t cp) {
  // Finds the first range that starts after cp, so the one before it is the sole candidate. If
  // there is none before, cp lies below the whole table.
  const auto it = std::upper_bound(std::begin(kAlnum), std::end(kAlnum), cp,
                                   [](char32_t c, const Range& r) { return c < r.lo; });
  return it != std::begin(kAlnum) && cp <= std::prev(it)->hi;
}

// The slide height h is in EMU here and in vmin_pt, and the result is a percentage of it. An h of
// 0 or less gives 0 and avoids the division.
double vmin_emu(double emu, double h) { return h > 0 ? emu / h * 100 : 0; }
// On a slide of 6858000 EMU, or 540 points, 18 points give 3.33.
double vmin_pt(double pt, double h) { return h > 0 ? pt / (h / kEmuPerPoint) * 100 : 0; }

// Changes A to Z and leaves other bytes alone, so UTF-8 sequences stay whole and the locale has no
// influence.
std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Symbol-font bullet codes and the glyphs they stand for.
char32_t symbol_glyph(char32_t code) {
  switch (code) {
    case 108: return 0x25CF;
    case 110: return 0x25A0;
    case 113: return 0x2751;
    case 118: return 0x2756;
    case 167: return 0x25AA;
    case 216: return 0x27A2;
    case 232: return 0x2794;
    case 251: return 0x2717;
    case 252: return 0x2713;
    default: return 0x2022;
  }
}

// Needs a bu_char that is set and not empty; the caller checks both. The first code point alone
// becomes the marker.
std::string bullet_glyph_style(const Para& p) {
  std::size_t i = 0;
  char32_t c = detail::next_code_point(*p.bu_char, i);
  const bool symbol_font = p.bu_font && ascii_lower(*p.bu_font).starts_with("wingdings");
  // The private-use range comes first because those codes are symbols in any font: U+F0A7 less
  // 0xF000 is 167, a small square. Other characters are mapped just for fonts whose name starts
  // with "wingdings".
  if (c >= 0xF020 && c <= 0xF0FF) c = symbol_glyph(c - 0xF000);
  else if (symbol_font) c = symbol_glyph(c);
  std::string glyph;
  // A control character leaves the glyph empty, so the marker is the two spaces.
  const bool control = c < 0x20 || (c >= 0x7F && c <= 0x9F);
  if (!control) {
    // Escapes for the CSS string come first and HTML escaping follows below, the reverse of the
    // order in which a browser undoes them.
    if (c == '\'' || c == '\\') glyph += '\\';
    detail::append_utf8(glyph, c);
  }
  return "list-style-type: '" + escape(glyph) + "  ';";
}

// Looks at the first seven characters and ignores the rest, so "romanUcPeriod" gives upper-roman.
// Short or unknown schemes count in decimal.
std::string list_style_type(std::string_view scheme) {
  const std::string_view head = scheme.substr(0, 7);
  if (scheme.size() >= 7) {
    if (head == "alphaLc") return "lower-alpha";
    if (head == "alphaUc") return "upper-alpha";
    if (head == "romanLc") return "lower-roman";
    if (head == "romanUc") return "upper-roman";
  }
  return "decimal";
}

// Percent spacing is a share of a line taken as 1.2 times the font size, so 0.5 gives 0.60em. Zero
// and negative values give an empty string, which the caller leaves out.
std::string spacing_decl(const Spacing& s, std::string_view side, double h) {
  if (s.unit == Spacing::Unit::percent && s.value > 0)
    return "margin-" + std::string(side) + ": " + fixed(s.value * 1.2, 2) + "em;";
  if (s.unit == Spacing::Unit::points && s.value > 0)
    return "margin-" + std::string(side) + ": " + fixed(vmin_pt(s.value, h), 2) + "vmin;";
  return {};
}

// The last number given out at a level, with its scheme. There is at most one counter per level,
// since render_text_frame removes the old one before adding.
struct Counter {
  std::string scheme;
  uint8_t level;
  uint32_t number;
};

}  // namespace

// Builds a quoted family name, then substitutes, then a generic family. The result stands in
// single quotes, so it fits inside a double-quoted style attribute.
std::string css_font(std::string_view family) {
  std::string name;
  for (std::size_t i = 0; i < family.size();) {
    const std::size_t at = i;
    const char32_t cp = detail::next_code_point(family, i);
    // Copies the original bytes of permitted characters. Quotes, semicolons and braces are
    // dropped, so the name can't end its own CSS string.
    if (cp == ' ' || cp == '-' || cp == '.' || is_alphanumeric(cp)) name.append(family.substr(at, i - at));
  }
  const std::string n = ascii_lower(name);
  auto has_any = [&](std::initializer_list<std::string_view> words) {
    for (auto w : words)
      if (n.find(w) != std::string::npos) return true;
    return false;
  };
  std::string_view generic = "sans-serif";
  // The test for "sans" is needed because "sans serif" also contains "serif".
  if (has_any({"times", "georgia", "cambria", "garamond", "palatino", "book antiqua", "century", "serif"}) &&
      n.find("sans") == std::string::npos)
    generic = "serif";
  else if (has_any({"consolas", "courier", "mono", "menlo", "lucida console"}))
    generic = "monospace";
  std::vector<std::string_view> subs;
  // Substitutes need the whole name to match, regardless of ASCII case; "Cambria Math" gets none.
  if (n == "arial") subs = {"Liberation Sans", "Arimo"};
  else if (n == "calibri") subs = {"Carlito"};
  else if (n == "cambria") subs = {"Caladea"};
  else if (n == "courier new") subs = {"Liberation Mono", "Cousine"};
  else if (n == "times new roman") subs = {"Liberation Serif", "Tinos"};
  std::string out = "'" + name + "'";
  for (auto s : subs) out += ", '" + std::string(s) + "'";
  out += ", " + std::string(generic);
  return out;
}

// Returns declarations without the attribute around them, or an empty string, which lets
// render_runs leave out the span.
std::string run_style(const Run& run, double h) {
  std::string s;
  // Without a slide height the conversion would give 0 and make the text vanish, so the size is
  // left out.
  if (run.size && h > 0) s += "font-size: " + fixed(vmin_pt(*run.size, h), 2) + "vmin;";
  if (run.font) s += "font-family: " + css_font(*run.font) + ";";
  if (run.bold) s += "font-weight: 700;";
  if (run.italic) s += "font-style: italic;";
  if (run.underline && run.strike) s += "text-decoration: underline line-through;";
  else if (run.underline) s += "text-decoration: underline;";
  else if (run.strike) s += "text-decoration: line-through;";
  if (run.cap == std::optional<std::string>("all")) s += "text-transform: uppercase;";
  else if (run.cap == std::optional<std::string>("small")) s += "font-variant: small-caps;";
  if (run.spc && h > 0) s += "letter-spacing: " + fixed(vmin_pt(*run.spc, h), 3) + "vmin;";
  if (const auto c = css_colour(run.colour)) s += "color: " + *c + ";";
  return s;
}

// Runs are joined in order with nothing between them. A break or an equation is handled first and
// skips the text styling below.
std::string render_runs(const std::vector<Run>& runs, double h) {
  std::string out;
  for (const auto& run : runs) {
    if (run.text.empty()) continue;
    if (run.text == "\n") {
      out += "<br>";
      continue;
    }
    // The source goes into the attribute in both branches, so it stays available when the
    // conversion fails.
    if (run.math) {
      if (const auto mathml = detail::equation_mathml(*run.math))
        out += "<span data-qv-omml=\"" + escape(*run.math) +
               "\" style=\"display: inline-block; font-style: normal;\">" + *mathml + "</span>";
      else
        out += "<span data-qv-omml=\"" + escape(*run.math) +
               "\" title=\"This equation was not converted\" style=\"display: inline-block; border: 1px dashed "
               "var(--qv-muted); padding: 0 0.6vmin; color: var(--qv-muted); font-style: normal;\">[equation]"
               "</span>";
      continue;
    }
    // Text is escaped before the wrapping starts, or the added tags would be escaped too. From the
    // inside out come style, sup or sub, and action.
    std::string inner = escape(run.text);
    const std::string style = run_style(run, h);
    if (!style.empty()) inner = "<span style=\"" + style + "\">" + inner + "</span>";
    if (run.baseline > 0) inner = "<sup>" + inner + "</sup>";
    else if (run.baseline < 0) inner = "<sub>" + inner + "</sub>";
    if (run.action) {
      std::string tip;
      if (run.link && run.link->tooltip && !detail::is_blank(*run.link->tooltip))
        tip = " data-qv-action-tip=\"" + escape(*run.link->tooltip) + "\"";
      inner = "<span data-qv-action=\"" + escape(*run.action) + "\"" + tip + ">" + inner + "</span>";
    }
    out += inner;
  }
  return out;
}

// Fills in the CSS for the frame and the HTML for its content. The title flag picks h1 over p for
// paragraphs that aren't list items, and h is the slide height in EMU.
TextFrame render_text_frame(const Shape& shape, bool title, double h) {
  TextFrame frame;
  std::string& style = frame.style;
  style += " box-sizing: border-box; padding: " + fixed(vmin_emu(shape.t_ins.value_or(kDefaultInsetY), h), 2) +
           "vmin " + fixed(vmin_emu(shape.r_ins.value_or(kDefaultInsetX), h), 2) + "vmin " +
           fixed(vmin_emu(shape.b_ins.value_or(kDefaultInsetY), h), 2) + "vmin " +
           fixed(vmin_emu(shape.l_ins.value_or(kDefaultInsetX), h), 2) + "vmin;";
  if (shape.nowrap) style += " white-space: nowrap;";
  if (shape.num_col)
    style += " column-count: " + std::to_string(shape.num_col->count) +
             "; column-gap: " + fixed(vmin_emu(shape.num_col->gap, h), 2) + "vmin;";
  if (shape.vert) {
    const std::string& v = *shape.vert;
    if (v == "vert" || v == "wordArtVertRtl") style += " writing-mode: vertical-rl;";
    else if (v == "eaVert" || v == "wordArtVert" || v == "mongolianVert")
      style += " writing-mode: vertical-rl; text-orientation: upright;";
    else if (v == "vert270") style += " writing-mode: vertical-rl; transform-origin: center; rotate: 180deg;";
  }
  // Set on the frame so that paragraphs without a line height of their own don't inherit one from
  // outside.
  style += " line-height: normal;";
  // Column properties have no effect on a flex container, so anchoring gives way to columns.
  if (!shape.num_col) {
    if (shape.anchor == std::optional<std::string>("b"))
      style += " display: flex; flex-direction: column; justify-content: flex-end;";
    else if (shape.anchor == std::optional<std::string>("ctr"))
      style += " display: flex; flex-direction: column; justify-content: center;";
  }

  std::string& out = frame.content;
  const auto& paras = shape.paras;
  // Ends up one past the last paragraph with content; empty ones after it produce no spacers. If
  // none has content, the loop below doesn't run.
  std::size_t last = paras.size();
  while (last > 0 && paras[last - 1].is_empty()) --last;
  const bool bulleted_placeholder = shape.ph_type == std::optional<std::string>("body");
  const char* paragraph_tag = title ? "h1" : "p";

  // Identifies the open list: "ul", or "ol" with scheme and level. Unset means that no list is
  // open, and the first letters tell which tag closes it.
  std::optional<std::string> open_key;
  auto close_list = [&] {
    if (open_key) out += open_key->starts_with("ol") ? "</ol>" : "</ul>";
    open_key.reset();
  };
  std::vector<Counter> counters;
  // A size from the latest text paragraph that had one, used for the spacers that follow.
  std::optional<double> remembered_size;
  bool first_block = true;
  std::string rules;
  uint32_t rule_count = 0;

  for (std::size_t i = 0; i < last; ++i) {
    const Para& p = paras[i];
    // A spacer ends the HTML list but leaves the counters alone: after items 1 and 2 and an empty
    // paragraph, the next one opens a new ol with start 3.
    if (p.is_empty()) {
      close_list();
      const double pts = p.end_size ? *p.end_size * kLineFactor
                                    : remembered_size ? *remembered_size * kLineFactor : kDefaultSpacerPoints;
      out += "<p style=\"margin: 0; height: " + fixed(vmin_pt(pts, h), 2) + "vmin;\"></p>";
      first_block = false;
      continue;
    }
    const bool item = p.bullet || (bulleted_placeholder && !p.bu_none);

    // Going back to a shallower level forgets the deeper counts, so a later sublist begins at its
    // start_at again.
    std::erase_if(counters, [&](const Counter& c) { return c.level > p.level; });
    std::optional<uint32_t> number;
    if (item && p.auto_num) {
      // start_at applies when no count of the same scheme is running at this level; otherwise the
      // count goes on.
      uint32_t n = p.start_at;
      for (const auto& c : counters)
        if (c.level == p.level && c.scheme == *p.auto_num) n = c.number + 1;
      std::erase_if(counters, [&](const Counter& c) { return c.level == p.level; });
      counters.push_back({*p.auto_num, p.level, n});
      number = n;
    } else {
      // A plain or bulleted paragraph ends the count at its own level, while shallower levels keep
      // theirs.
      std::erase_if(counters, [&](const Counter& c) { return c.level == p.level; });
    }

    std::optional<std::string> key;
    // The level is part of the key for numbered lists, as each level counts by itself. Bulleted
    // items share one list at any level.
    if (item) key = number ? "ol " + *p.auto_num + " " + std::to_string(p.level) : "ul";
    if (key != open_key) {
      close_list();
      if (key) {
        // The first item decides the padding of the whole list; without a positive margin of its
        // own it is 3vmin.
        const double pad = p.mar_l && vmin_emu(*p.mar_l, h) > 0 ? vmin_emu(*p.mar_l, h) : 3;
        if (number)
          out += "<ol data-qv-role=\"bullets\" data-qv-num=\"" + escape(*p.auto_num) + "\" start=\"" +
                 std::to_string(*number) + "\" style=\"margin: 0; padding-left: " + fixed(pad, 2) +
                 "vmin; list-style-type: " + list_style_type(*p.auto_num) + ";\">";
        else
          out += "<ul data-qv-role=\"bullets\" style=\"margin: 0; padding-left: " + fixed(pad, 2) + "vmin;\">";
        open_key = key;
      }
    }

    std::vector<std::string> decls;
    if (item) {
      if (p.level > 0) decls.push_back("margin-left: " + plain(p.level * 2.5) + "vmin;");
    } else {
      // A margin of 0 counts as set, so neither the list margin nor the level applies. No
      // declaration is needed then, since the tag already starts with "margin: 0".
      const std::optional<double> margin = p.mar_l ? p.mar_l : p.list_mar_l;
      if (margin) {
        if (vmin_emu(*margin, h) > 0) decls.push_back("margin-left: " + fixed(vmin_emu(*margin, h), 2) + "vmin;");
      } else if (p.level > 0) {
        decls.push_back("margin-left: " + plain(p.level * 2.5) + "vmin;");
      }
      if (p.indent && *p.indent != 0) decls.push_back("text-indent: " + fixed(vmin_emu(*p.indent, h), 2) + "vmin;");
    }
    // The block takes the size of its largest visible run, which the marker and em margins then
    // follow. Breaks, blanks and equations don't count.
    const Run* largest = nullptr;
    for (const auto& r : p.runs) {
      if (r.math || r.text == "\n" || !r.size || detail::is_blank(r.text)) continue;
      // The strict comparison keeps the first run on a tie, which decides whose font is used.
      if (!largest || *r.size > *largest->size) largest = &r;
    }
    if (largest) {
      decls.push_back("font-size: " + fixed(vmin_pt(*largest->size, h), 2) + "vmin;");
      if (largest->font) decls.push_back("font-family: " + css_font(*largest->font) + ";");
    }
    if (p.algn) {
      const std::string& a = *p.algn;
      decls.push_back(std::string("text-align: ") +
                      (a == "r" ? "right" : a == "ctr" ? "center" : a == "just" ? "justify" : "left") + ";");
    }
    if (p.line_pct) decls.push_back("line-height: " + fixed(*p.line_pct * 1.2, 2) + ";");
    else if (p.line_pts) decls.push_back("line-height: " + fixed(vmin_pt(*p.line_pts, h), 2) + "vmin;");
    // The first block gets no space above it; a leading spacer counts as that block.
    if (!first_block) {
      if (auto d = spacing_decl(p.space_before, "top", h); !d.empty()) decls.push_back(std::move(d));
    }
    if (auto d = spacing_decl(p.space_after, "bottom", h); !d.empty()) decls.push_back(std::move(d));
    if (item && !number && p.bu_char && !p.bu_char->empty()) decls.push_back(bullet_glyph_style(p));

    std::string cls;
    if (item && shape.origin_key) {
      // Tries the next number but uses it up only if the paragraph yields a rule, so class numbers
      // stay consecutive and match the rules collected.
      if (const auto rule = BulletMark::of(*shape.origin_key, rule_count + 1, p).rule()) {
        rules += *rule;
        ++rule_count;
        cls = " class=\"pptx-bu-" + std::to_string(rule_count) + "\"";
      }
    }
    const std::string tag = item ? "li" : paragraph_tag;
    std::string joined;
    for (std::size_t k = 0; k < decls.size(); ++k) {
      if (k) joined += ' ';
      joined += decls[k];
    }
    out += "<" + tag + cls + (item && p.level > 0 ? " data-qv-level=\"" + std::to_string(p.level) + "\"" : "") +
           " style=\"margin: 0; " + joined + "\">" + render_runs(p.runs, h) + "</" + tag + ">";

    // Takes the first run with a size, not the largest. A paragraph without sizes leaves the
    // earlier value in place.
    for (const auto& r : p.runs) {
      if (r.size) {
        remembered_size = r.size;
        break;
      }
    }
    first_block = false;
  }
  close_list();
  // Comes after close_list so that the style element stands outside the list.
  if (!rules.empty()) out += "<style data-pptx-style>" + rules + "</style>";
  return frame;
}

}  // namespace quor::pptx_import

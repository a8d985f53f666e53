// Tables: grid columns, row heights, header cells, spans and per-cell borders, padding and text styles.
#include "quor/pptx_import/table_writer.h"

#include <cmath>
#include <numeric>

#include "quor/pptx_import/colours.h"
#include "quor/pptx_import/numbers.h"
#include "quor/pptx_import/text_frame.h"
#include "text_util.h"

namespace quor::pptx_import {

namespace {

// Turns a table shape into one HTML string with inline styles. Lengths held in EMU or points are
// divided by h, the reference height in EMU, and written as vmin, so they scale together with the
// viewport. render_table sets table-wide defaults first, then column shares, then walks rows and
// cells, where a cell's own style overrides those defaults.
constexpr double kEmuPerPoint = 12700;
constexpr double kDefaultTableSize = 18;
constexpr double kDefaultMarginX = 91440;
constexpr double kDefaultMarginY = 45720;

// A non-positive h gives 0 instead of dividing by it. With h = 6858000, a width of 68580 becomes
// 1vmin.
double vmin_emu(double emu, double h) { return h > 0 ? emu / h * 100 : 0; }
// Converts h to points first: with h = 6858000 that is 540pt, so 18pt becomes 3.33vmin.
double vmin_pt(double pt, double h) { return h > 0 ? pt / (h / kEmuPerPoint) * 100 : 0; }

// Precedence matters: a border with a usable colour wins even when off is set. A border whose
// colour is rejected counts as absent and falls through to none or the thin themed default.
std::string border_decl(std::string_view side, const std::optional<Border>& border, bool off, double h) {
  if (border && is_css_colour(border->colour))
    return "border-" + std::string(side) + ": " + fixed(vmin_emu(border->width, h), 2) + "vmin solid " +
           border->colour + ";";
  if (off) return "border-" + std::string(side) + ": none;";
  return "border-" + std::string(side) + ": 0.12vmin solid var(--qv-border);";
}

}  // namespace

std::string render_table(const Shape& shape, double h) {
  const double size = shape.table_size.value_or(kDefaultTableSize);
  std::string table_style;
  if (h > 0) table_style += " font-size: " + fixed(vmin_pt(size, h), 2) + "vmin;";
  if (shape.font) table_style += " font-family: " + css_font(*shape.font) + ";";
  std::string out = "<table style=\"width: 100%; border-collapse: collapse; table-layout: fixed;" + table_style + "\">";

  // Widths become shares of their sum, so 1, 1, 2 gives 25%, 25%, 50%. A zero sum skips the
  // colgroup, which also avoids dividing by zero.
  const double total = std::accumulate(shape.col_widths.begin(), shape.col_widths.end(), 0.0);
  if (total > 0) {
    out += "<colgroup>";
    for (const double w : shape.col_widths) out += "<col style=\"width: " + fixed(w / total * 100, 2) + "%\">";
    out += "</colgroup>";
  }
  // Stands in for cells without a style entry; it must outlive the loops because cs binds to it by
  // reference.
  const CellStyle none;
  for (std::size_t r = 0; r < shape.rows.size(); ++r) {
    if (r < shape.row_heights.size() && shape.row_heights[r] > 0)
      out += "<tr style=\"height: " + fixed(vmin_emu(shape.row_heights[r], h), 2) + "vmin;\">";
    else
      out += "<tr>";
    const std::string tag = r == 0 ? "th" : "td";
    const auto& row = shape.rows[r];
    for (std::size_t k = 0; k < row.size(); ++k) {
      const CellStyle& cs =
          r < shape.cell_styles.size() && k < shape.cell_styles[r].size() ? shape.cell_styles[r][k] : none;
      // The spanning cell's colspan or rowspan already fills this slot, so emitting another cell
      // would push the row out of line. k still advances, keeping text and styles paired.
      if (cs.covered) continue;
      std::string attrs;
      if (cs.grid_span > 1) attrs += " colspan=\"" + std::to_string(cs.grid_span) + "\"";
      if (cs.row_span > 1) attrs += " rowspan=\"" + std::to_string(cs.row_span) + "\"";
      std::string style;
      style += border_decl("left", cs.border_l, cs.no_border_l, h);
      style += border_decl("right", cs.border_r, cs.no_border_r, h);
      style += border_decl("top", cs.border_t, cs.no_border_t, h);
      style += border_decl("bottom", cs.border_b, cs.no_border_b, h);
      // CSS padding order is top, right, bottom, left.
      style += "padding: " + fixed(vmin_emu(cs.mar_t.value_or(kDefaultMarginY), h), 2) + "vmin " +
               fixed(vmin_emu(cs.mar_r.value_or(kDefaultMarginX), h), 2) + "vmin " +
               fixed(vmin_emu(cs.mar_b.value_or(kDefaultMarginY), h), 2) + "vmin " +
               fixed(vmin_emu(cs.mar_l.value_or(kDefaultMarginX), h), 2) + "vmin;";
      const std::string align = cs.align == std::optional<std::string>("r")     ? "right"
                                : cs.align == std::optional<std::string>("ctr") ? "center"
                                                                                 : "left";
      style += "text-align: " + align + ";";
      if (const auto fill = css_colour(cs.fill)) style += "background: " + *fill + ";";
      if (const auto colour = css_colour(cs.colour)) style += "color: " + *colour + ";";
      // Browsers embolden th by default, so a header cell that isn't bold needs an explicit 400
      // when the shape has a table style.
      if (cs.bold) style += "font-weight: 700;";
      else if (r == 0 && shape.table_style) style += "font-weight: 400;";
      if (cs.font && cs.font != shape.font) style += "font-family: " + css_font(*cs.font) + ";";
      // Sizes within 0.01pt of the table's are left to inheritance.
      if (cs.size && std::fabs(*cs.size - size) > 0.01) style += "font-size: " + fixed(vmin_pt(*cs.size, h), 2) + "vmin;";
      out += "<" + tag + attrs + " style=\"" + style + "\">" + escape(detail::trim(row[k])) + "</" + tag + ">";
    }
    out += "</tr>";
  }
  out += "</table>";
  return out;
}

}  // namespace quor::pptx_import

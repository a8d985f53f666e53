// The flat records the PowerPoint import fills for every shape, paragraph and run of a slide, and the
// small XML and text helpers shared by the import and the round trip.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "quor/pptx_import/custom_outlines.h"

namespace quor::pptx_import {

// Lengths are EMU (914400 per inch, 12700 per point) unless a field says otherwise; angles are degrees,
// clockwise; a fraction has 1.0 for 100 %. Colours are CSS colour text ("#2F5597" or
// "rgba(0, 0, 0, 0.50)") as the colour rules produce them.

enum class ShapeKind : uint8_t {
  text = 0,     // p:sp
  picture = 1,  // p:pic
  frame = 2,    // p:graphicFrame: a table or a chart
  line = 3,     // p:cxnSp, and a text-less p:sp whose preset is "line" or "straightConnector1"
};

struct GradientStop {
  double pos = 0;      // 0..1
  std::string colour;  // CSS colour text
};

struct Gradient {
  double angle = 0;                  // degrees, 0 <= angle < 360, a:lin direction
  std::optional<bool> radial;        // absent: linear; false: elliptical; true: circular
  std::pair<double, double> centre;  // fractions of the box
  std::vector<GradientStop> stops;   // sorted by position

  // SVG stop elements, concatenated. Stops whose colour is not CSS colour text are left out here and in
  // css(), since css() lands unescaped inside a style attribute.
  std::string svg() const;
  // One CSS colour stop per stop ("#112233 25.0%").
  std::vector<std::string> css() const;
};

// The text form of an optional gradient used as a hashing key:
// "Some(Gradient { angle: 90.0, radial: None, centre: (0.0, 0.0), stops: [(0.0, "#FF0000")] })" or "None".
std::string debug_text(const std::optional<Gradient>& gradient);

// A resolved fill: a solid CSS colour or a gradient.
struct Paint {
  std::variant<std::string, Gradient> value;

  const std::string* solid() const { return std::get_if<std::string>(&value); }
  const Gradient* gradient() const { return std::get_if<Gradient>(&value); }
};

struct Border {
  std::string colour;
  double width = 0;
};

struct CellStyle {
  std::optional<double> mar_l, mar_r, mar_t, mar_b;
  std::optional<double> size;  // points
  std::optional<std::string> fill;
  std::optional<Border> border_l, border_r, border_t, border_b;
  std::optional<std::string> align;  // "r", "ctr"; others left
  std::optional<std::string> font;
  std::optional<std::string> colour;
  uint32_t grid_span = 1;
  uint32_t row_span = 1;
  bool no_border_l = false, no_border_r = false, no_border_t = false, no_border_b = false;
  bool bold = false;
  bool covered = false;  // covered by a merged cell: not written

  // Import bookkeeping: the cell's first visible run says bold off, so a table style cannot make it bold.
  bool not_bold = false;
};

struct ArrowEnd {
  std::string type;  // "triangle", "stealth", "arrow", "diamond", "oval"
  std::string w;     // "sm", "med", "lg"
  std::string len;   // "sm", "med", "lg"
};

struct ShapeChart {
  std::string svg;      // chart markup, written unchanged
  std::string binding;  // data-qv-chart JSON
  std::string series;   // data-qv-chart-series JSON
};

struct Shadow {
  std::optional<std::string> colour;  // "#000000" when absent
  double distance = 0;
  double direction = 0;  // degrees
  double blur = 0;
};

struct Crop {
  double l = 0, t = 0, r = 0, b = 0;  // raw 100000ths
};

struct Lum {
  double brightness = 0;  // -1..1
  double contrast = 0;    // -1..1
};

struct ColourChange {
  std::string from;
  std::optional<std::string> to;
};

struct Columns {
  uint32_t count = 1;
  double gap = 0;
};

struct Autofit {
  double font_scale = 1;
  double line_reduction = 0;
};

struct Anim {
  std::string name;  // an entrance or emphasis effect name (anim_names.h)
  uint32_t delay_ms = 0;
  uint32_t duration_ms = 0;
};

struct Spacing {
  enum class Unit : uint8_t { none, percent, points };
  Unit unit = Unit::none;
  double value = 0;  // fraction of a line, or points

  static Spacing percent(double fraction) { return {Unit::percent, fraction}; }
  static Spacing points(double pts) { return {Unit::points, pts}; }
};

// A hyperlink or click action as read: `target` holds the link's action text (empty when it has none),
// `rel_id` the relationship that names its address or slide.
struct RunLink {
  std::string target;  // the action attribute; empty when the link has none
  std::optional<std::string> rel_id;
  std::optional<std::string> tooltip;
  // The link states an action that is the empty text: an action all the same, so not an address link.
  bool empty_action = false;
};

struct Run {
  std::string text;  // a line break is a run whose text is exactly "\n"
  std::optional<double> size;  // points
  std::optional<double> spc;   // points
  std::optional<std::string> font;
  std::optional<std::string> colour;
  std::optional<std::string> cap;  // "all" or "small"
  bool bold = false, italic = false, underline = false, strike = false;
  int32_t baseline = 0;  // > 0 superscript, < 0 subscript
  std::optional<std::string> math;  // Office Math XML; the run's text is then "[equation]"
  std::optional<std::string> action;
  std::optional<RunLink> link;

  // Bookkeeping of the import; the writer does not read it.
  std::optional<std::string> field;  // "slidenum", a "datetime" type, ...
  bool not_bold = false;             // the run says bold off
  bool keep_colour = false;          // its link keeps the text colour (hlinkClr "tx")
  // The autofit font scale of a run without a size, applied once placeholder inheritance gave it one.
  std::optional<double> size_scale;
};

struct Para {
  std::vector<Run> runs;
  std::optional<std::string> algn;  // "l", "ctr", "r", "just"
  std::optional<double> mar_l;
  std::optional<double> list_mar_l;
  std::optional<double> indent;
  std::optional<double> line_pct;  // fraction of a line
  std::optional<double> line_pts;  // points
  Spacing space_before, space_after;
  std::optional<double> end_size;  // points
  bool bullet = false;
  bool bu_none = false;
  uint8_t level = 0;  // 0..8
  std::optional<std::string> bu_char, bu_font;
  std::optional<std::string> auto_num;
  uint32_t start_at = 1;
  std::optional<std::string> bu_colour;
  std::optional<double> bu_size;  // fraction of the text size
  std::optional<double> bu_size_pts;  // bullet size in points (a:buSzPts), read but not drawn

  // True when the joined run texts are empty or white space only. An equation run counts by its text.
  static bool is_empty(const std::vector<Run>& runs);
  bool is_empty() const { return is_empty(runs); }
};

struct Shape {
  ShapeKind kind = ShapeKind::text;
  double x = 0, y = 0, cx = 0, cy = 0;
  double rot = 0;
  bool flip_h = false, flip_v = false;
  std::optional<std::string> ph_type, ph_idx;
  std::vector<Para> paras;
  // The picture: a p:pic's, or a shape's fill (a:blipFill in its properties).
  std::optional<std::string> embed;
  std::optional<Crop> crop;
  // Where a shape's picture fill stands in its box (a:fillRect), and whether the file tiles it (drawn
  // stretched over the box instead).
  std::optional<Crop> fill_rect;
  bool tiled = false;
  std::optional<std::string> fill;
  std::optional<Gradient> gradient;  // painted only together with `fill`
  std::optional<std::string> line;
  double line_width = 0;
  std::optional<std::string> dash;  // one of the ten names of the dash table
  std::optional<std::string> geom;  // preset name, or "custom"
  std::optional<CustOutline> cust;
  std::optional<std::string> font;        // table default typeface
  std::optional<double> table_size;       // points, 18 when absent
  std::vector<std::vector<std::string>> rows;
  std::vector<std::vector<CellStyle>> cell_styles;
  std::vector<double> col_widths, row_heights;
  std::optional<std::string> table_style;
  std::optional<double> alpha;
  std::optional<double> bilevel;
  std::optional<Lum> lum;
  bool grayscale = false;
  std::vector<std::string> duotone;
  std::optional<ColourChange> clr_change;
  std::optional<double> l_ins, t_ins, r_ins, b_ins;
  std::optional<Columns> num_col;
  std::optional<Autofit> autofit;
  std::optional<std::string> anchor;  // "t", "ctr", "b"
  std::optional<std::string> vert;
  bool nowrap = false;
  std::optional<Shadow> shadow;
  std::optional<ArrowEnd> head, tail;
  std::optional<std::string> chart_rel;
  std::optional<ShapeChart> chart;
  std::optional<Anim> anim;
  std::optional<std::string> action, action_tip;
  std::optional<std::string> id;
  std::optional<std::string> group_id;
  std::optional<std::string> origin_key;  // data-pptx
  std::optional<std::string> group_key;   // data-pptx-group
  std::optional<std::string> group_name;  // data-qv-group
  bool alt = false;                       // data-pptx-alt="1"

  // Style bookkeeping of the import while it settles `fill` and `line`; the writer does not read it.
  std::optional<std::string> style_fill, style_line, style_text;
  std::optional<std::string> text_colour;
  bool group_fill = false;
  bool fill_settled = false;
  bool no_line = false;
  bool no_fill = false;

  // What the import reads besides: the shape's own click (an a:hlinkClick of its cNvPr), its list-level
  // text sizes (lstStyle lvl1pPr .. lvl9pPr), the table options it switches on ("firstRow", "firstCol",
  // "lastRow", "lastCol") and whether it is the slide's background, stretched over the slide.
  std::optional<RunLink> click;
  std::array<std::optional<double>, 9> level_sizes;
  std::vector<std::string> table_flags;
  bool fills_slide = false;
};

// One enclosing group's transform; all 0 until the group's own a:xfrm is read.
struct GroupXfrm {
  double off_x = 0, off_y = 0;
  double ext_cx = 0, ext_cy = 0;
  double ch_off_x = 0, ch_off_y = 0;
  double ch_ext_cx = 0, ch_ext_cy = 0;

  // Maps a child box through this group: per axis scale = extent / child extent (1 when the child extent
  // is not positive), position = offset + scale * (position - child offset), size = size * scale.
  void apply(double& x, double& y, double& cx, double& cy) const;
};

// An enclosing group's fill while the import reads the group.
struct GroupFill {
  std::optional<std::string> colour;
  bool no_fill = false;
  bool set = false;
};

// The data of one bullet-marker rule (bullet_rules.h).
struct BulletMark {
  std::string key;  // the shape's data-pptx origin key
  uint32_t number = 0;  // class number, 1-based within the shape
  std::optional<std::string> colour;
  std::optional<uint32_t> size;  // whole percent

  // The mark of a list item: the size only when bu_size differs from 1 by more than 0.005.
  static BulletMark of(std::string key, uint32_t number, const Para& para);
  // "[data-pptx="k"] li.pptx-bu-2::marker { color: #FF0000;font-size: 80%; }", or none.
  std::optional<std::string> rule() const;
  // Reads a rule back; only the exact canonical text is accepted.
  static std::optional<BulletMark> parse(std::string_view text);
};

// Map from a picture relationship id to the deck path of the imported picture.
using PictureMap = std::map<std::string, std::string, std::less<>>;

// The raw value of the first attribute of `tag` whose local name (after the first ':') is `name`;
// entity references are not decoded, invalid UTF-8 is replaced. Malformed attributes are skipped.
std::optional<std::string> attr(std::string_view tag, std::string_view name);

// "&", "<", ">" and '"' as character references; the apostrophe stays.
std::string escape(std::string_view text);

// The package part a relationship target names, seen from the part folder `folder`.
std::string resolve(std::string_view folder, std::string_view target);

// FNV-1a 64 of the bytes as 16 lower-case hexadecimal digits.
std::string fnv64(std::string_view bytes);

}  // namespace quor::pptx_import

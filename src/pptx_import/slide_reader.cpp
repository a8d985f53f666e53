// The slide reader: start and end handlers over the XML pull reader's events, a stack of open element
// names, the shape, paragraph, run and table cell being built, colours routed by where they stand, and the
// group table that carries transforms and fills down to the members of groups.
#include "quor/pptx_import/slide_reader.h"

#include <algorithm>
#include <cmath>

#include "quor/base/utf8.h"
#include "quor/pptx_import/custom_outlines.h"
#include "quor/pptx_import/dashes.h"
#include "quor/pptx_import/fills.h"
#include "quor/pptx_import/numbers.h"
#include "quor/pptx_import/readers.h"
#include "quor/xml/reader.h"
#include "text_util.h"

namespace quor::pptx_import {

namespace {

using quor::xml::Event;

// The phrases added to the slide's report for content that is left out or drawn differently.
constexpr std::string_view kGroupClick = "a click action on a group of shapes";
constexpr std::string_view kChart = "a chart";
constexpr std::string_view kPackageObject = "an embedded package object (not kept, for safety)";
constexpr std::string_view kEmbeddedObject = "an embedded object (not shown here; kept in the PowerPoint original)";
constexpr std::string_view kTiledPicture = "a shape filled with a tiled picture (drawn stretched over the shape)";
constexpr std::string_view kPatternFill = "a shape filled with a pattern (drawn in one colour mixed from the pattern's two)";

// Needed when an equation is cut out of the slide, because its prefixes may be declared on an
// element outside the cut.
constexpr std::string_view kMathNs = "http://schemas.openxmlformats.org/officeDocument/2006/math";
constexpr std::string_view kDrawingNs = "http://schemas.openxmlformats.org/drawingml/2006/main";

// The rotation unit of DrawingML: 60000ths of a degree; fractions are 100000ths, sizes 100ths of a point.
constexpr double kAngleUnit = 60'000;
constexpr double kFractionUnit = 100'000;
constexpr double kSizeUnit = 100;
constexpr std::uint32_t kMaxAutoNumberStart = 32'767;

// One open group. Its id stays absent until the group's own cNvPr is met, and its fill counts just
// when marked as set.
struct Group {
  GroupXfrm xfrm;
  GroupFill fill;
  std::optional<std::string> id;
};

enum Side { kLeft = 0, kRight = 1, kTop = 2, kBottom = 3 };

// Returns the optional itself, so that the caller can fill it in or clear it. Values of side other
// than the first three mean the bottom.
std::optional<Border>& border_of(CellStyle& c, int side) {
  switch (side) {
    case kLeft: return c.border_l;
    case kRight: return c.border_r;
    case kTop: return c.border_t;
    default: return c.border_b;
  }
}

bool& border_none_of(CellStyle& c, int side) {
  switch (side) {
    case kLeft: return c.no_border_l;
    case kRight: return c.no_border_r;
    case kTop: return c.no_border_t;
    default: return c.no_border_b;
  }
}

// Builds the slide in nested layers: text goes into the open run, a finished run into its
// paragraph, a paragraph into the shape or table cell, and a finished shape into shapes_. A colour
// element is held as pending until its end, when its modifiers are known, and route then places it
// by its ancestors. The theme is held by reference and must outlive the reader.
class SlideReader {
 public:
  SlideReader(std::string_view text, const ThemeMap& theme) : text_(text), theme_(theme) {}

  // The results are moved out of the members at the end, so one object serves one slide.
  SlideShapes read() {
    quor::xml::Options options;
    // References come as events of their own, so one text can arrive in several pieces; on_text
    // appends for that reason.
    options.split_references = true;
    quor::xml::Reader reader(text_, options);
    while (true) {
      auto ev = reader.next();
      // An error ends the reading like the end of the document, and the shapes finished before it
      // are kept.
      if (!ev || ev->kind == quor::xml::EventKind::End) break;
      switch (ev->kind) {
        case quor::xml::EventKind::StartTag:
          // The attribute helpers read the current tag through this pointer. It points to a local
          // of the loop and is valid just while this event is handled.
          ev_ = &*ev;
          show_.start(*ev, stack_);
          start(*ev);
          // Pushed after the start handlers and popped before the end handlers, so both see the
          // ancestors without the element itself. For them innermost() is the parent.
          stack_.push_back(ev->local());
          // A self-closing tag also goes through the end handler. Without this a colour written as
          // one empty tag would stay pending and not be routed.
          if (ev->self_closing) {
            stack_.pop_back();
            end(*ev);
          }
          break;
        case quor::xml::EventKind::EndTag:
          if (!stack_.empty()) stack_.pop_back();
          ev_ = &*ev;
          show_.end(*ev, stack_);
          end(*ev);
          break;
        case quor::xml::EventKind::Text: on_text(quor::xml::decode_text_lossy(ev->content)); break;
        case quor::xml::EventKind::CData: on_text(quor::lossy_utf8(ev->content)); break;
        // A reference that cannot be resolved adds no text.
        case quor::xml::EventKind::Reference: on_text(resolve_entity(ev->name).value_or("")); break;
        default: break;
      }
    }
    ev_ = nullptr;
    // Runs when the paragraphs are complete but before the shapes are moved to the result.
    autofit_pass();
    SlideShapes out;
    // The first background found is used and goes in front of the shapes, so that it is painted
    // beneath them.
    if (!backgrounds_.empty()) out.shapes.push_back(std::move(backgrounds_.front()));
    for (auto& s : shapes_) out.shapes.push_back(std::move(s));
    out.report = std::move(report_);
    out.show = show_.take();
    return out;
  }

 private:
  // --- the element stack and the current tag
  bool in(std::string_view name) const { return std::find(stack_.begin(), stack_.end(), name) != stack_.end(); }
  std::string_view innermost() const { return stack_.empty() ? std::string_view{} : stack_.back(); }

  std::optional<std::string> a(std::string_view local) const {
    const auto v = ev_->attr_local(local);
    if (!v) return std::nullopt;
    return quor::lossy_utf8(*v);
  }
  std::optional<double> num(std::string_view local) const { return number_in(a(local)); }
  double num0(std::string_view local) const { return num(local).value_or(0); }
  std::optional<std::string> non_empty(std::string_view local) const {
    auto v = a(local);
    if (v && v->empty()) v.reset();
    return v;
  }

  // --- start handlers
  void start(const Event& ev) {
    const std::string_view n = ev.local();
    if (n == "sp" || n == "pic" || n == "cxnSp" || n == "graphicFrame") return start_shape(n);
    // The group starts empty, is filled by the elements that follow outside its shapes, and is
    // popped at its end tag.
    if (n == "grpSp") return groups_.push_back({});
    if (n == "srgbClr") return pend(hash(a("val")));
    // A system colour depends on the machine, so the value last seen by the writing program is
    // used.
    if (n == "sysClr") return pend(hash(a("lastClr")));
    if (n == "schemeClr") {
      const auto key = a("val");
      // A theme entry that is not a "#" colour counts as no colour, but the colour element is
      // still pending and will be routed as absent.
      return pend(key ? hex_only(theme_colour(theme_, *key)) : std::nullopt);
    }
    if (n == "prstClr") {
      if (!in("blip")) return;
      const auto name = a("val");
      return pend(name ? preset_colour(*name) : std::nullopt);
    }
    if (n == "tint" || n == "shade" || n == "alpha" || n == "lumMod" || n == "lumOff") {
      // Modifiers stand inside the colour they change and are collected in document order, as
      // fractions: 75000 becomes 0.75. They are applied at the colour's end tag.
      if (pending_)
        if (const auto v = num("val")) pending_mods_.emplace_back(std::string(n), *v / kFractionUnit);
      return;
    }
    if (n == "fillRef") {
      const auto idx = a("idx");
      // Index 0 refers to no theme fill, so the colour given with it must not become the style's
      // fill.
      fill_ref_index_ = idx && *idx != "0";
      return;
    }
    if (n == "oleObj") {
      const auto prog = a("progId");
      report_.emplace_back(prog && is_package(*prog) ? kPackageObject : kEmbeddedObject);
      return;
    }
    // Text is asked first and tables second. Either one declines by returning false, and a click
    // link outside a run then gets as far as the shape handlers.
    if (text_start(n)) return;
    if (table_start(n)) return;
    if (!shape_) return no_shape_start(n);
    shape_start(n, ev);
  }

  std::optional<std::string> hash(const std::optional<std::string>& v) const {
    if (!v) return std::nullopt;
    return "#" + *v;
  }

  // Marks a colour as open even when it has no base. Its end then still calls route with no
  // colour, which lets an unreadable colour clear an earlier one, such as a cell's fill.
  void pend(std::optional<std::string> base) {
    pending_ = true;
    pending_base_ = std::move(base);
    pending_mods_.clear();
  }

  // Starts a shape from nothing and drops half-built text and start offsets, so that nothing left
  // open by an earlier element leaks into it.
  void start_shape(std::string_view n) {
    shape_ = Shape{};
    shape_->kind = n == "pic"            ? ShapeKind::picture
                   : n == "graphicFrame" ? ShapeKind::frame
                   : n == "cxnSp"        ? ShapeKind::line
                                         : ShapeKind::text;
    // The front of the list is the outermost group, whose id apply_entrances looks up when the
    // shape has no entrance of its own.
    if (!groups_.empty() && groups_.front().id) shape_->group_id = groups_.front().id;
    shape_->alt = in("Fallback");
    size_seen_ = false;
    para_.reset();
    run_.reset();
    cust_start_.reset();
    grad_start_.reset();
    patt_start_.reset();
  }

  // Handlers that need no shape: the group table and slide backgrounds.
  void no_shape_start(std::string_view n) {
    if (n == "cNvPr") {
      // The first cNvPr met outside a shape belongs to the innermost open group. The slide's root
      // tree has one too, but no group is open then and it is ignored.
      if (!groups_.empty() && !groups_.back().id) groups_.back().id = a("id");
    } else if (n == "hlinkClick") {
      if (in("cNvPr") && !run_) report_.emplace_back(kGroupClick);
    } else if (n == "chart") {
      report_.emplace_back(kChart);
    } else if (n == "blip") {
      if (in("bg"))
        if (auto embed = a("embed")) {
          Shape bg = background();
          bg.kind = ShapeKind::picture;
          bg.embed = std::move(embed);
          backgrounds_.push_back(std::move(bg));
        }
    } else if (!groups_.empty() && in("grpSpPr")) {
      // Extension lists also use an element named ext, without cx. The tests for x and cx below
      // keep such elements from setting the group's offset or size to zero.
      GroupXfrm& g = groups_.back().xfrm;
      if (n == "off" && a("x")) {
        g.off_x = num0("x");
        g.off_y = num0("y");
      } else if (n == "ext" && a("cx")) {
        g.ext_cx = num0("cx");
        g.ext_cy = num0("cy");
      } else if (n == "chOff") {
        g.ch_off_x = num0("x");
        g.ch_off_y = num0("y");
      } else if (n == "chExt") {
        g.ch_ext_cx = num0("cx");
        g.ch_ext_cy = num0("cy");
      } else if (n == "noFill") {
        // An explicit absence of fill also counts as set, so the search in end_shape stops at this
        // group and does not go on to an outer one.
        groups_.back().fill = GroupFill{std::nullopt, true, true};
      }
    }
  }

  static Shape background() {
    Shape bg;
    bg.id = "bg";
    bg.fills_slide = true;
    return bg;
  }

  // Shape-level elements (position, geometry, fills, outline, effects, body, placeholder, picture).
  void shape_start(std::string_view n, const Event& ev) {
    Shape& s = *shape_;
    if (n == "cNvPr") {
      // The first id is kept, and later elements of the same name inside the shape do not replace
      // it.
      if (!s.id) s.id = a("id");
    } else if (n == "hlinkClick") {
      if (in("cNvPr") && !run_) s.click = link();
    } else if (n == "xfrm") {
      if (!size_seen_) {
        s.flip_h = is_true(a("flipH"));
        s.flip_v = is_true(a("flipV"));
        // 5400000 divided by 60000 is 90 degrees.
        s.rot = num("rot").value_or(0) / kAngleUnit;
      }
    } else if (n == "off") {
      if (!size_seen_ && a("x")) {
        s.x = num0("x");
        s.y = num0("y");
      }
    } else if (n == "ext") {
      // The test for cx tells the size from an extension element of the same name. Once a size is
      // known, later positions, sizes, flips and rotations inside the shape are ignored.
      if (!size_seen_ && a("cx")) {
        s.cx = num0("cx");
        s.cy = num0("cy");
        size_seen_ = true;
      }
    } else if (n == "prstGeom") {
      s.geom = a("prst");
    } else if (n == "custGeom") {
      // Notes the offset where the element begins. Its end handler cuts the whole element out of
      // the slide text and hands it to a separate parser; a self-closing one has no content to
      // parse.
      if (in("spPr") && !ev.self_closing && !cust_start_) cust_start_ = ev.begin;
    } else if (n == "gradFill") {
      // The parent must be spPr itself, because a gradient inside the outline is not the shape's
      // fill.
      if (innermost() == "spPr" && !ev.self_closing && !grad_start_) grad_start_ = ev.begin;
    } else if (n == "pattFill") {
      if (innermost() == "spPr" && !ev.self_closing && !patt_start_) patt_start_ = ev.begin;
    } else if (n == "noFill") {
      // Inside ln it removes the outline, elsewhere in the properties the fill. Both are kept as
      // flags, since end_shape must tell an explicit absence from a colour not given, which the
      // style may supply.
      if (in("spPr")) (in("ln") ? s.no_line : s.no_fill) = true;
    } else if (n == "grpFill") {
      if (in("spPr") && !in("ln")) s.group_fill = true;
    } else if (n == "ln") {
      if (in("spPr")) s.line_width = num("w").value_or(kDefaultLineWidth);
    } else if (n == "prstDash") {
      if (in("ln") && in("spPr")) {
        const auto v = a("val");
        // An unknown dash name is dropped, and the line is then drawn solid.
        s.dash = v && is_dash_name(*v) ? v : std::nullopt;
      }
    } else if (n == "headEnd" || n == "tailEnd") {
      if (in("ln") && in("spPr")) {
        auto& end = n == "headEnd" ? s.head : s.tail;
        const std::string type = a("type").value_or("none");
        // An explicit "none" clears the arrow end; a missing width or length counts as medium.
        if (type == "none") end.reset();
        else end = ArrowEnd{type, a("w").value_or("med"), a("len").value_or("med")};
      }
    } else if (n == "outerShdw") {
      if (in("spPr") && in("effectLst")) {
        Shadow sh;
        sh.distance = num0("dist");
        sh.direction = num0("dir") / kAngleUnit;
        sh.blur = num0("blurRad");
        // The colour is not known yet. It arrives through route while this element is open, and
        // route needs the shadow to exist by then.
        s.shadow = sh;
      }
    } else if (n == "bodyPr") {
      // Table cells have body properties too, and those must not replace the ones of the frame.
      if (!in("tc")) {
        s.l_ins = num("lIns");
        s.t_ins = num("tIns");
        s.r_ins = num("rIns");
        s.b_ins = num("bIns");
        s.anchor = a("anchor");
        s.nowrap = a("wrap") == std::optional<std::string>("none");
        const auto count = a("numCol") ? unsigned_of(*a("numCol")) : std::nullopt;
        // One column is the same as none, and a count outside 2 to 16 is dropped.
        if (count && *count >= 2 && *count <= 16) s.num_col = Columns{*count, num0("spcCol")};
        else s.num_col.reset();
        auto vert = a("vert");
        // Horizontal is the normal direction and is stored as absent.
        s.vert = vert == std::optional<std::string>("horz") ? std::nullopt : vert;
      }
    } else if (n == "normAutofit") {
      if (in("bodyPr") && !in("tc")) {
        const auto [scale, scale_ok] = a("fontScale") ? percent_of(*a("fontScale")) : std::pair{0.0, false};
        const auto [cut, cut_ok] = a("lnSpcReduction") ? percent_of(*a("lnSpcReduction")) : std::pair{0.0, false};
        // A missing or unreadable scale means 1 and a missing reduction 0. "62500" gives 0.625;
        // the limits keep the scale from reaching zero and the reduction below a full line.
        s.autofit = Autofit{std::clamp(scale_ok ? scale : 1.0, 0.05, 1.0), std::clamp(cut_ok ? cut : 0.0, 0.0, 0.9)};
      }
    } else if (n == "ph") {
      s.ph_type = a("type").value_or("body");
      s.ph_idx = a("idx");
    } else if (n == "blip") {
      // A shape's own picture is its fill; its text's pictures (picture bullets, text filled with a
      // picture) are not drawn.
      if (picture_of_shape())
        if (auto embed = a("embed")) s.embed = std::move(embed);
    } else if (n == "srcRect") {
      const double l = num0("l"), t = num0("t"), r = num0("r"), b = num0("b");
      // A crop of four zeros changes nothing and is not stored.
      if ((l != 0 || t != 0 || r != 0 || b != 0) && picture_of_shape()) s.crop = Crop{l, t, r, b};
    } else if (n == "fillRect" && s.kind == ShapeKind::text && in("stretch") && picture_of_shape()) {
      const double l = num0("l"), t = num0("t"), r = num0("r"), b = num0("b");
      if (l != 0 || t != 0 || r != 0 || b != 0) s.fill_rect = Crop{l, t, r, b};
    } else if (n == "tile" && s.kind == ShapeKind::text && picture_of_shape()) {
      s.tiled = true;
    } else if (n == "chart") {
      s.chart_rel = a("id");
    } else if (in("blip") && picture_of_shape()) {
      picture_effect_start(n);
    }
  }

  // Whether a picture element belongs to the shape's picture: a p:pic's, or the a:blipFill in a shape's
  // properties.
  bool picture_of_shape() const { return shape_->kind != ShapeKind::text || (in("blipFill") && in("spPr")); }

  void picture_effect_start(std::string_view n) {
    Shape& s = *shape_;
    if (n == "lum") {
      const double bright = std::clamp(num0("bright") / kFractionUnit, -1.0, 1.0);
      const double contrast = std::clamp(num0("contrast") / kFractionUnit, -1.0, 1.0);
      if (bright != 0 || contrast != 0) s.lum = Lum{bright, contrast};
    } else if (n == "biLevel") {
      const auto t = num("thresh");
      // Without a threshold the limit is set at one half.
      s.bilevel = t ? std::clamp(*t / kFractionUnit, 0.0, 1.0) : 0.5;
    } else if (n == "grayscl") {
      s.grayscale = true;
    } else if (n == "alphaModFix") {
      const auto amt = num("amt");
      s.alpha = amt ? std::optional<double>(std::clamp(*amt / kFractionUnit, 0.0, 1.0)) : std::nullopt;
    } else if (n == "duotone") {
      // route appends colours while this element is open, so the list must begin empty.
      s.duotone.clear();
    } else if (n == "clrChange") {
      // An empty change is stored first, because route fills in its two colours just when it
      // exists.
      s.clr_change = ColourChange{};
    }
  }

  RunLink link() const {
    RunLink l;
    auto action = a("action");
    // The target is an empty string both for an empty and for an absent action, so this flag keeps
    // the two apart.
    l.empty_action = action && action->empty();
    l.target = std::move(action).value_or("");
    l.rel_id = non_empty("id");
    if (const auto tip = a("tooltip")) l.tooltip = unescape_text(*tip);
    return l;
  }

  // Paragraphs, runs, fields, bullets, equations and list-style sizes. True when the element was one of
  // them.
  bool text_start(std::string_view n) {
    if (n == "p") {
      // Outside a shape no paragraph is opened, and the handlers below then find none and do
      // nothing.
      if (shape_) para_ = Para{};
    } else if (n == "pPr") {
      if (!para_) return true;
      const auto lvl = a("lvl");
      const auto level = lvl ? unsigned_of(*lvl) : std::nullopt;
      // The level is stored in one byte; a missing, unreadable or larger value becomes 0.
      para_->level = level && *level <= 255 ? static_cast<std::uint8_t>(*level) : 0;
      para_->algn = a("algn");
      para_->mar_l = num("marL");
      para_->indent = num("indent");
    } else if (n == "spcPct" || n == "spcPts") {
      if (!para_ || !in("pPr")) return true;
      const auto v = num("val");
      if (!v) return true;
      const bool pct = n == "spcPct";
      // 90000 as a percentage gives 0.9 lines and 1200 as points gives 12. The parent element
      // decides whether it is the line spacing or the space before or after.
      const double value = pct ? *v / kFractionUnit : *v / kSizeUnit;
      if (in("lnSpc")) (pct ? para_->line_pct : para_->line_pts) = value;
      else if (in("spcBef")) para_->space_before = pct ? Spacing::percent(value) : Spacing::points(value);
      else if (in("spcAft")) para_->space_after = pct ? Spacing::percent(value) : Spacing::points(value);
    } else if (n == "buNone") {
      if (para_) para_->bu_none = true;
    } else if (n == "buChar") {
      if (!para_) return true;
      para_->bullet = true;
      // A character and automatic numbering exclude each other, so each of the two handlers clears
      // the other's value and the later element wins.
      para_->auto_num.reset();
      const auto c = a("char");
      para_->bu_char = c ? std::optional<std::string>(char_entity(*c)) : std::nullopt;
    } else if (n == "buAutoNum") {
      if (!para_) return true;
      para_->bullet = true;
      para_->auto_num = plain_scheme(a("type")).value_or("arabicPeriod");
      const auto start = a("startAt") ? unsigned_of(*a("startAt")) : std::nullopt;
      // A start outside 1 to 32767 counts as 1.
      para_->start_at = start && *start >= 1 && *start <= kMaxAutoNumberStart ? *start : 1;
      para_->bu_char.reset();
    } else if (n == "buFont") {
      if (para_) para_->bu_font = a("typeface");
    } else if (n == "buSzPct") {
      if (!para_) return true;
      const auto [v, ok] = a("val") ? percent_of(*a("val")) : std::pair{0.0, false};
      // Sizes of 20% or less and above 400% are ignored, and the bullet then has no size of its
      // own.
      para_->bu_size = ok && v > 0.2 && v <= 4 ? std::optional<double>(v) : std::nullopt;
    } else if (n == "buSzPts") {
      if (!para_) return true;
      const auto v = num("val");
      para_->bu_size_pts = v && *v / kSizeUnit >= 1 && *v / kSizeUnit <= 4000 ? std::optional<double>(*v / kSizeUnit)
                                                                              : std::nullopt;
    } else if (n == "endParaRPr") {
      if (!para_) return true;
      const auto sz = num("sz");
      para_->end_size = sz ? std::optional<double>(*sz / kSizeUnit) : std::nullopt;
    } else if (n == "r" || n == "fld") {
      // Equations also contain elements named r. They must not open a text run, since the equation
      // is taken over as a whole at its end.
      if (!para_ || in("oMath")) return true;
      run_ = Run{};
      if (n == "fld") run_->field = a("type");
    } else if (n == "rPr") {
      if (!run_) return true;
      Run& r = *run_;
      const auto sz = num("sz");
      r.size = sz ? std::optional<double>(*sz / kSizeUnit) : std::nullopt;
      const auto b = a("b");
      // Bold has three states: on, explicitly off, and not stated. With neither flag set the
      // question stays open.
      r.bold = is_true(b);
      r.not_bold = is_false(b);
      r.italic = is_true(a("i"));
      const auto u = a("u");
      r.underline = u && *u != "none";
      const auto strike = a("strike");
      r.strike = strike == std::optional<std::string>("sngStrike") || strike == std::optional<std::string>("dblStrike");
      const auto cap = a("cap");
      r.cap = cap == std::optional<std::string>("small") || cap == std::optional<std::string>("all") ? cap : std::nullopt;
      const auto spc = num("spc");
      r.spc = spc && *spc != 0 ? std::optional<double>(*spc / kSizeUnit) : std::nullopt;
      r.baseline = 0;
      if (const auto base = a("baseline")) {
        const auto v = parse_number(*base);
        std::string_view t = detail::trim(*base);
        const bool whole = !t.empty() && t.find_first_not_of("+-0123456789") == std::string_view::npos;
        // Signs and digits alone are accepted, and the range is checked because converting a
        // double outside the 32-bit range is undefined in C++. A value such as "30%" leaves the
        // baseline at 0.
        if (whole && v && *v >= -2147483648.0 && *v <= 2147483647.0) r.baseline = static_cast<std::int32_t>(*v);
      }
    } else if (n == "latin") {
      if (!run_ || !in("rPr")) return false;
      const auto face = a("typeface");
      run_->font = face ? theme_font(*face, theme_) : std::nullopt;
    } else if (n == "hlinkClick") {
      // Outside run properties the link belongs to a shape or a group, so it is passed on to their
      // handlers.
      if (!run_ || !in("rPr")) return false;
      run_->link = link();
    } else if (n == "hlinkClr") {
      // The value "tx" means that the link keeps the text's own colour instead of the theme's link
      // colour.
      if (run_ && in("hlinkClick")) run_->keep_colour = a("val") == std::optional<std::string>("tx");
    } else if (n == "oMath") {
      // Marks where the outermost equation begins; one nested in it does not move the mark.
      if (para_ && !math_start_) math_start_ = ev_->begin;
    } else if (n == "defRPr") {
      if (!shape_ || !in("lstStyle") || in("tc")) return true;
      const auto level = list_level(stack_);
      const auto sz = num("sz");
      // The level comes from the enclosing element, here through the stack: inside "lvl3pPr" a
      // size of 1800 puts 18 at index 2. The range test keeps the index within the nine levels.
      if (level && *level >= 1 && *level <= 9 && sz) shape_->level_sizes[*level - 1] = *sz / kSizeUnit;
    } else {
      return false;
    }
    return true;
  }

  // Tables, rows, cells, cell margins and borders. True when the element was one of them.
  bool table_start(std::string_view n) {
    if (n == "tblPr") {
      if (shape_) shape_->table_flags = table_flags_of(ev_->raw);
    } else if (n == "tableStyleId") {
      // The style id is collected by on_text, possibly in several pieces, so it starts empty here.
      style_id_text_.clear();
    } else if (n == "gridCol") {
      if (shape_)
        if (const auto w = num("w")) shape_->col_widths.push_back(*w);
    } else if (n == "tr") {
      row_texts_.clear();
      row_styles_.clear();
      if (shape_) shape_->row_heights.push_back(num0("h"));
    } else if (n == "tc") {
      cell_text_.clear();
      // A fresh cell, so that nothing of the previous one remains; the flag lets its first
      // paragraph with text decide its format.
      cell_ = CellStyle{};
      cell_.grid_span = span("gridSpan");
      cell_.row_span = span("rowSpan");
      // The cell lies under a merged neighbour but still takes its place in the row, so that the
      // columns stay aligned.
      cell_.covered = is_true(a("hMerge")) || is_true(a("vMerge"));
      cell_taken_ = false;
    } else if (n == "tcPr") {
      cell_.mar_l = num("marL");
      cell_.mar_r = num("marR");
      cell_.mar_t = num("marT");
      cell_.mar_b = num("marB");
    } else if (n == "lnL" || n == "lnR" || n == "lnT" || n == "lnB") {
      if (!in("tcPr")) return true;
      side_ = n == "lnL" ? kLeft : n == "lnR" ? kRight : n == "lnT" ? kTop : kBottom;
      // The border begins without a colour. While it is open, solidFill and noFill inside it go to
      // this side and not to the cell; if no colour arrives, the end handler removes it.
      border_of(cell_, side_) = Border{"", num("w").value_or(kCellBorderWidth)};
      border_open_ = true;
    } else if (n == "noFill" && in("tcPr")) {
      if (border_open_) {
        // The side is marked as having no border on purpose, which differs from a border that is
        // merely not stated.
        border_none_of(cell_, side_) = true;
        border_of(cell_, side_).reset();
      } else {
        cell_.fill.reset();
      }
    } else {
      return false;
    }
    return true;
  }

  // A missing, unreadable or zero span counts as 1, so a cell covers at least itself.
  std::uint32_t span(std::string_view local) const {
    const auto raw = a(local);
    const auto v = raw ? unsigned_of(*raw) : std::nullopt;
    return v && *v > 0 ? *v : 1;
  }

  // --- end handlers
  void end(const Event& ev) {
    const std::string_view n = ev.local();
    if (n == "sp" || n == "pic" || n == "cxnSp" || n == "graphicFrame") {
      if (shape_) end_shape();
    } else if (n == "grpSp") {
      if (!groups_.empty()) groups_.pop_back();
    } else if (n == "srgbClr" || n == "schemeClr" || n == "sysClr" || n == "prstClr") {
      if (!pending_) return;
      // The colour is computed here because its modifiers are its children and are complete at
      // this point. The pending state is cleared before the result is routed.
      std::optional<std::string> c;
      if (pending_base_) c = modified_colour(*pending_base_, pending_mods_);
      pending_ = false;
      pending_base_.reset();
      pending_mods_.clear();
      route(std::move(c));
    } else if (n == "p") {
      if (para_) end_para();
    } else if (n == "r" || n == "fld") {
      if (para_ && run_) {
        // Defaults are filled in at the end of the run, when its own properties have been read and
        // can take precedence.
        finish_run(*run_);
        para_->runs.push_back(std::move(*run_));
        run_.reset();
      }
    } else if (n == "br") {
      if (para_) {
        // A line break is a run of its own, so it keeps its place between the runs around it.
        Run br;
        br.text = "\n";
        para_->runs.push_back(std::move(br));
      }
    } else if (n == "oMath") {
      if (para_ && math_start_) equation(ev);
      math_start_.reset();
    } else if (n == "tr") {
      if (shape_) {
        shape_->rows.push_back(std::move(row_texts_));
        shape_->cell_styles.push_back(std::move(row_styles_));
      }
      // Moving leaves the lists in an unspecified state, so they are cleared before the next row
      // uses them.
      row_texts_.clear();
      row_styles_.clear();
    } else if (n == "tc") {
      row_texts_.push_back(std::move(cell_text_));
      row_styles_.push_back(std::move(cell_));
      cell_text_.clear();
      cell_ = CellStyle{};
    } else if (n == "lnL" || n == "lnR" || n == "lnT" || n == "lnB") {
      if (!border_open_) return;
      auto& border = border_of(cell_, side_);
      // A border for which no colour came is not kept.
      if (border && border->colour.empty()) border.reset();
      border_open_ = false;
    } else if (n == "custGeom") {
      if (!cust_start_) return;
      if (shape_ && shape_->kind == ShapeKind::text && *cust_start_ < ev.begin)
        custom_geometry(text_.substr(*cust_start_, ev.end - *cust_start_));
      cust_start_.reset();
    } else if (n == "gradFill") {
      if (!grad_start_ || innermost() != "spPr") return;
      if (shape_ && *grad_start_ < ev.begin) gradient(text_.substr(*grad_start_, ev.end - *grad_start_));
      grad_start_.reset();
    } else if (n == "pattFill") {
      if (!patt_start_ || innermost() != "spPr") return;
      if (shape_ && *patt_start_ < ev.begin) pattern(text_.substr(*patt_start_, ev.end - *patt_start_));
      patt_start_.reset();
    }
  }

  // The outline is scaled to the shape's size, which must have been read by now; in DrawingML the
  // transform stands before the geometry. On failure the shape keeps the geometry it had and the
  // reason goes into the report.
  void custom_geometry(std::string_view xml) {
    Shape& s = *shape_;
    auto outline = cust_geom_path(xml, s.cx, s.cy);
    if (!outline) {
      report_.push_back(outline.error());
      return;
    }
    const std::size_t n = outline->commands.size();
    // The limit applies to the slide as a whole. An outline that would pass it is refused and not
    // counted, so a smaller one after it may still fit.
    if (outline_commands_ + n > kSlideOutlineCommands) {
      report_.emplace_back(kUndrawableOutline);
      return;
    }
    outline_commands_ += n;
    s.geom = "custom";
    s.cust = std::move(*outline);
  }

  void gradient(std::string_view xml) {
    Shape& s = *shape_;
    auto paint = paint_of(xml, theme_, std::nullopt);
    if (!paint) return;
    if (const auto* solid = paint->solid()) {
      s.fill = *solid;
    } else if (const auto* g = paint->gradient()) {
      // The first stop also becomes the plain fill, because the shape writer paints a gradient
      // just when a fill is present. A gradient without stops leaves the shape unfilled.
      s.fill = g->stops.empty() ? std::nullopt : std::optional<std::string>(g->stops.front().colour);
      s.gradient = *g;
    }
  }

  // A pattern is drawn in the one colour it looks from a little way off, and the report says so.
  void pattern(std::string_view xml) {
    const auto colour = pattern_colour(xml, theme_);
    if (!colour) return;
    shape_->fill = *colour;
    report_.emplace_back(kPatternFill);
  }

  // Cuts the equation out of the slide text and makes it readable on its own. A namespace that its
  // opening tag does not declare is added right after "<m:oMath".
  void equation(const Event& ev) {
    std::string xml(text_.substr(*math_start_, ev.end - *math_start_));
    const std::string_view opening = std::string_view(xml).substr(0, xml.find('>'));
    std::string declarations;
    if (opening.find("xmlns:m=") == std::string_view::npos) declarations += " xmlns:m=\"" + std::string(kMathNs) + "\"";
    if (opening.find("xmlns:a=") == std::string_view::npos)
      declarations += " xmlns:a=\"" + std::string(kDrawingNs) + "\"";
    constexpr std::string_view kOpen = "<m:oMath";
    if (const auto at = xml.find(kOpen); at != std::string::npos && !declarations.empty())
      xml.insert(at + kOpen.size(), declarations);
    Run run;
    run.text = "[equation]";
    run.math = std::move(xml);
    para_->runs.push_back(std::move(run));
  }

  // Fills in what the run did not state: a theme font by the kind of placeholder, and a colour
  // from placeholder_colour. Runs in table cells get no such colour. The style's text colour is
  // known by now, since a shape's style stands before its text.
  void finish_run(Run& r) const {
    if (!r.font) {
      std::string_view key = "font:other";
      if (shape_ && shape_->ph_type)
        key = *shape_->ph_type == "title" || *shape_->ph_type == "ctrTitle" ? "font:title" : "font:body";
      r.font = theme_colour(theme_, key);
    }
    if (!r.colour && !in("tc") && shape_) r.colour = placeholder_colour(shape_->ph_type, shape_->style_text, theme_);
  }

  void end_para() {
    // Moved out and closed before the text is handed on, so that a later stray tag cannot add to a
    // finished paragraph.
    Para p = std::move(*para_);
    para_.reset();
    if (in("tc")) return cell_paragraph(p);
    if (shape_) shape_->paras.push_back(std::move(p));
  }

  // Flattens a paragraph into the cell's text. The first paragraph that is not blank sets the
  // cell's alignment, and its first run with text sets weight, size, font and colour; later
  // paragraphs add their text.
  void cell_paragraph(const Para& p) {
    if (shape_) {
      if (!shape_->table_size)
        for (const auto& r : p.runs)
          if (r.size) {
            shape_->table_size = r.size;
            break;
          }
      if (!shape_->font) shape_->font = first_font(p.runs);
    }
    const bool empty = p.is_empty();
    if (!cell_taken_ && !empty) {
      for (const auto& r : p.runs) {
        if (detail::is_blank(r.text)) continue;
        cell_.bold = r.bold;
        cell_.not_bold = r.not_bold;
        cell_.size = r.size;
        cell_.font = r.font;
        cell_.colour = r.colour;
        break;
      }
      cell_.align = p.algn;
      cell_taken_ = true;
    }
    // A line break is put in just between text already there and a paragraph that is not blank, so
    // blank paragraphs leave no empty lines.
    if (!cell_text_.empty() && !empty) cell_text_ += "\n";
    for (const auto& r : p.runs) cell_text_ += r.text;
  }

  // --- text
  void on_text(const std::string& t) {
    if (t.empty()) return;
    if (innermost() == "tableStyleId") {
      if (shape_) {
        style_id_text_ += t;
        // Trimmed anew after each piece, so that white space around the id does not count wherever
        // the text was split.
        const std::string_view trimmed = detail::trim(style_id_text_);
        shape_->table_style = trimmed.empty() ? std::nullopt : std::optional<std::string>(trimmed);
      }
      return;
    }
    // Text outside a t element is mostly indentation between tags. Equation text is skipped
    // because the equation keeps its own XML.
    if (innermost() != "t" || in("oMath")) return;
    if (run_) run_->text += t;
    else if (in("tc")) cell_text_ += t;
  }

  // --- colours
  void route(std::optional<std::string> c) {
    // The order of these tests matters, as a colour can stand inside several of these elements at
    // once. Picture effects and bullets do not end the search, while the later cases do.
    if (in("blip") && shape_) {
      if (in("duotone")) {
        if (c) shape_->duotone.push_back(*c);
      } else if (shape_->clr_change) {
        if (in("clrFrom")) shape_->clr_change->from = c.value_or("");
        else if (in("clrTo")) shape_->clr_change->to = c;
      }
    }
    if (in("buClr") && para_) para_->bu_colour = c;
    // With a run open the colour goes no further, even when it is not used, so that text colours
    // such as a highlight do not reach the shape.
    if (run_) {
      if (in("solidFill") && c) run_->colour = c;
      return;
    }
    if (in("style")) {
      if (!shape_) return;
      if (in("lnRef")) {
        // The first colour given for each part of the style is kept.
        if (!shape_->style_line) shape_->style_line = c;
      } else if (in("fontRef")) {
        if (!shape_->style_text) shape_->style_text = c;
      } else if (in("fillRef")) {
        if (!shape_->style_fill && fill_ref_index_) shape_->style_fill = c;
      }
      return;
    }
    if (in("tcPr") && in("solidFill")) {
      if (border_open_) {
        if (c) {
          auto& border = border_of(cell_, side_);
          // An earlier noFill in the same border has removed it, so it is made again before the
          // colour is set.
          if (!border) border = Border{"", kCellBorderWidth};
          border->colour = *c;
        }
      } else {
        // An absent colour is stored as well and clears the fill the cell had.
        cell_.fill = c;
      }
      return;
    }
    if (shape_) {
      // The shadow is tested before the fill, so that its colour cannot end up as the shape's
      // fill.
      if (in("spPr") && in("outerShdw") && shape_->shadow) {
        shape_->shadow->colour = c;
      } else if (in("spPr") && in("solidFill")) {
        (in("ln") ? shape_->line : shape_->fill) = c;
      }
      return;
    }
    if (in("bg") && in("solidFill")) {
      if (c) {
        Shape bg = background();
        bg.fill = c;
        backgrounds_.push_back(std::move(bg));
      }
    } else if (in("grpSpPr") && in("solidFill") && !groups_.empty()) {
      groups_.back().fill = GroupFill{c, false, true};
    }
  }

  // --- ending a shape
  void end_shape() {
    // Settles what the shape inherits, then decides whether it is worth keeping, and last moves it
    // to slide coordinates. The shape is closed first, so elements that follow it are read as
    // standing outside.
    Shape s = std::move(*shape_);
    shape_.reset();
    para_.reset();
    run_.reset();
    const bool all_empty = std::all_of(s.paras.begin(), s.paras.end(), [](const Para& p) { return p.is_empty(); });
    // A box with a line's geometry is drawn as a line, but just when it holds no text, since a
    // line has no place for it.
    if (s.kind == ShapeKind::text && (s.geom == std::optional<std::string>("line") ||
                                      s.geom == std::optional<std::string>("straightConnector1")) && all_empty) {
      s.kind = ShapeKind::line;
      s.fill.reset();
    }
    if (s.group_fill && !s.fill && !s.no_fill) {
      const GroupFill* found = nullptr;
      // The innermost group with a stated fill decides. If none is found or it says no fill, the
      // shape is marked as unfilled, which also keeps the style's fill away below.
      for (auto it = groups_.rbegin(); it != groups_.rend(); ++it)
        if (it->fill.set) {
          found = &it->fill;
          break;
        }
      if (!found || found->no_fill || !found->colour) s.no_fill = true;
      else s.fill = found->colour;
    }
    const bool content = !all_empty || s.embed || !s.rows.empty() || s.chart_rel ||
                         (s.kind == ShapeKind::line && (s.cx > 0 || s.cy > 0));
    // The style's line is used when the shape neither gives a colour nor refuses an outline, and
    // just for lines and shapes with a geometry.
    if (!s.line && !s.no_line && (s.kind == ShapeKind::line || s.geom)) s.line = s.style_line;
    // A picture fill is the shape's fill: the style's colour is not painted under it.
    if (!s.fill && !s.no_fill && s.kind == ShapeKind::text && s.geom && !s.embed) s.fill = s.style_fill;
    if (s.tiled && s.embed) report_.emplace_back(kTiledPicture);
    // Tested after the inherited colours are in, because a box without content may be visible
    // through its style alone.
    if (!content && !s.fill && !s.line) return;
    // Goes from the innermost group outwards: each transform yields coordinates in the space of
    // the group around it, which the next one expects as input.
    for (auto it = groups_.rbegin(); it != groups_.rend(); ++it) it->xfrm.apply(s.x, s.y, s.cx, s.cy);
    shapes_.push_back(std::move(s));
  }

  // Applies the shrinking that PowerPoint stored with the text. At a scale of 0.5 a size of 20
  // becomes 10; a run without a size of its own gets the factor instead, for the size it inherits
  // later.
  void autofit_pass() {
    for (auto& s : shapes_) {
      if (!s.autofit) continue;
      const double scale = s.autofit->font_scale, cut = s.autofit->line_reduction;
      for (auto& p : s.paras) {
        if (scale < 1) {
          for (auto& r : p.runs) {
            if (r.size) *r.size *= scale;
            else if (!r.math) r.size_scale = scale;
            if (r.spc) *r.spc *= scale;
          }
          if (p.end_size) *p.end_size *= scale;
        }
        // The reduction is taken off the line spacing, with 1 where none is given: 1 less 0.2 is
        // 0.8, and the result stays at 0.5 or more. Spacing in points is left alone.
        if (cut > 0 && !p.line_pts) p.line_pct = std::max(p.line_pct.value_or(1) - cut, 0.5);
      }
    }
  }

  std::string_view text_;
  const ThemeMap& theme_;
  const Event* ev_ = nullptr;
  std::vector<std::string_view> stack_;

  std::optional<Shape> shape_;
  std::optional<Para> para_;
  std::optional<Run> run_;
  bool size_seen_ = false;
  bool fill_ref_index_ = false;

  // Kept apart from the base colour, because a colour can be open without having a readable base.
  bool pending_ = false;
  std::optional<std::string> pending_base_;
  Modifiers pending_mods_;

  std::string cell_text_;
  CellStyle cell_;
  bool cell_taken_ = false;
  std::vector<std::string> row_texts_;
  std::vector<CellStyle> row_styles_;
  int side_ = kLeft;
  bool border_open_ = false;
  std::string style_id_text_;

  ShowScanner show_;
  std::vector<Group> groups_;
  // Backgrounds are kept apart from the shapes so that the first one can be put in front of them
  // at the end.
  std::vector<Shape> shapes_, backgrounds_;
  std::vector<std::string> report_;
  std::size_t outline_commands_ = 0;
  // Offsets into the slide text, each set while the element it marks is open.
  std::optional<std::size_t> cust_start_, grad_start_, patt_start_, math_start_;
};

}  // namespace

SlideShapes parse_slide_themed(std::string_view slide, const ThemeMap& theme) {
  return SlideReader(slide, theme).read();
}

}  // namespace quor::pptx_import

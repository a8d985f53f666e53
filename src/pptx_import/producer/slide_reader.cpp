// Test-side slide reading: a tiny element tree over the XML pull reader, then the fields the writers need.
#include "slide_reader.h"

#include <memory>

#include "quor/pptx_import/colours.h"
#include "quor/pptx_import/fills.h"
#include "quor/pptx_import/numbers.h"
#include "quor/xml/reader.h"

namespace producer_test {

using namespace quor::pptx_import;

namespace {

// Reads the shapes of one slide for the tests in two passes. First build_tree turns the XML into a
// tree of elements, then read_slide_shapes walks the children of spTree and fills a Shape from
// each with the readers for box, properties, paragraphs and table. Elements hold views and byte
// offsets into the source, so the XML text must outlive the tree. The offsets let source_of hand a
// whole element back as text to library functions that parse it themselves. Lookups accept a null
// element, so a missing part leaves its fields unset or at a default.
struct Element {
  std::string_view local;
  std::string_view tag;  // raw start tag
  std::size_t begin = 0, end = 0;
  std::vector<Element> kids;
  std::string text;  // decoded character data directly inside
};

quor::Result<Element> build_tree(std::string_view xml) {
  quor::xml::Reader reader(xml);
  Element root;
  // The stack of open elements, with an artificial root at the bottom that holds the document
  // element. The pointers stay valid although kids can reallocate: a new kid goes only to the
  // innermost open element, and the siblings that move are already closed.
  std::vector<Element*> open{&root};
  while (true) {
    auto ev = reader.next();
    if (!ev) return std::move(ev).take_error();
    if (ev->kind == quor::xml::EventKind::End) break;
    if (ev->is_start()) {
      Element e;
      e.local = ev->local();
      e.tag = ev->raw;
      e.begin = ev->begin;
      // For a self-closing element this is final. For others the end tag moves it, so that begin
      // to end spans the whole element.
      e.end = ev->end;
      open.back()->kids.push_back(std::move(e));
      if (!ev->self_closing) open.push_back(&open.back()->kids.back());
    } else if (ev->is_end()) {
      open.back()->end = ev->end;
      open.pop_back();
    } else if (ev->kind == quor::xml::EventKind::Text) {
      // Character data can come in several pieces around child elements, so it is appended.
      open.back()->text += quor::xml::decode_text_lossy(ev->content);
    }
  }
  return root;
}

// Looks at direct children only and returns the first match, ignoring the namespace prefix. Null
// in gives null out, which lets calls be nested without checks.
const Element* child(const Element* e, std::string_view local) {
  if (!e) return nullptr;
  for (const auto& k : e->kids)
    if (k.local == local) return &k;
  return nullptr;
}

// Gives nullopt alike for a missing element, a missing attribute and a value that is not a number,
// so callers choose the default with value_or.
std::optional<double> num(const Element* e, std::string_view name) {
  if (!e) return std::nullopt;
  const auto raw = attr(e->tag, name);
  return raw ? parse_number(*raw) : std::nullopt;
}

std::string_view source_of(std::string_view xml, const Element& e) { return xml.substr(e.begin, e.end - e.begin); }

// Looks only at a solidFill directly below the parent. This keeps the fill of a shape apart from
// that of its outline, which sits inside ln.
std::optional<std::string> solid_colour(std::string_view xml, const Element* parent) {
  const Element* f = child(parent, "solidFill");
  if (!f) return std::nullopt;
  const auto paint = paint_of(source_of(xml, *f), {}, std::nullopt);
  return paint && paint->solid() ? std::optional<std::string>(*paint->solid()) : std::nullopt;
}

void read_box(const Element* xfrm, Shape& s) {
  // Without an xfrm the shape keeps the box it had, while an xfrm that lacks off or ext sets those
  // values to 0.
  if (!xfrm) return;
  s.x = num(child(xfrm, "off"), "x").value_or(0);
  s.y = num(child(xfrm, "off"), "y").value_or(0);
  s.cx = num(child(xfrm, "ext"), "cx").value_or(0);
  s.cy = num(child(xfrm, "ext"), "cy").value_or(0);
  // Rotation is stored in 60000ths of a degree: 5400000 gives 90.
  s.rot = num(xfrm, "rot").value_or(0) / 60000;
  s.flip_h = attr(xfrm->tag, "flipH") == std::optional<std::string>("1");
  s.flip_v = attr(xfrm->tag, "flipV") == std::optional<std::string>("1");
}

void read_sp_pr(std::string_view xml, const Element* sp_pr, Shape& s) {
  if (!sp_pr) return;
  // The box has to be read first, because the custom outline below is scaled with cx and cy.
  read_box(child(sp_pr, "xfrm"), s);
  if (const Element* prst = child(sp_pr, "prstGeom")) s.geom = attr(prst->tag, "prst");
  if (const Element* cust = child(sp_pr, "custGeom")) {
    s.geom = "custom";
    if (auto o = cust_geom_path(source_of(xml, *cust), s.cx, s.cy)) s.cust = std::move(*o);
  }
  s.fill = solid_colour(xml, sp_pr);
  if (const Element* grad = child(sp_pr, "gradFill")) {
    if (auto paint = paint_of(source_of(xml, *grad), {}, std::nullopt); paint && paint->gradient()) {
      // A gradient replaces the solid fill, if there was one.
      s.gradient = *paint->gradient();
      s.fill = s.gradient->stops.front().colour;  // as the import does, so that the gradient is painted
    }
  }
  if (const Element* ln = child(sp_pr, "ln")) {
    s.line = solid_colour(xml, ln);
    s.line_width = num(ln, "w").value_or(0);
    if (const Element* dash = child(ln, "prstDash")) {
      const auto v = attr(dash->tag, "val");
      // A solid dash is left unset, the same as no dash at all.
      if (v && *v != "solid") s.dash = v;
    }
    // Pairs each element name with the field it fills, so both line ends share one body. The type
    // none counts as no arrow.
    for (const auto& [name, end] : {std::pair{"headEnd", &s.head}, std::pair{"tailEnd", &s.tail}}) {
      const Element* e = child(ln, name);
      const auto type = e ? attr(e->tag, "type") : std::nullopt;
      if (type && *type != "none") *end = ArrowEnd{*type, attr(e->tag, "w").value_or(""), attr(e->tag, "len").value_or("")};
    }
  }
}

std::vector<Para> read_paras(std::string_view xml, const Element* body) {
  std::vector<Para> out;
  if (!body) return out;
  for (const auto& p : body->kids) {
    if (p.local != "p") continue;
    Para para;
    if (const Element* ppr = child(&p, "pPr")) {
      para.level = static_cast<uint8_t>(num(ppr, "lvl").value_or(0));
      para.mar_l = num(ppr, "marL");
      para.indent = num(ppr, "indent");
      para.algn = attr(ppr->tag, "algn");
      if (const Element* c = child(ppr, "buChar")) {
        para.bullet = true;
        para.bu_char = attr(c->tag, "char");
      }
      if (const Element* n = child(ppr, "buAutoNum")) {
        // Numbering starts at 1 unless startAt says otherwise.
        para.bullet = true;
        para.auto_num = attr(n->tag, "type");
        para.start_at = static_cast<uint32_t>(num(n, "startAt").value_or(1));
      }
      para.bu_none = child(ppr, "buNone") != nullptr;
      if (const Element* f = child(ppr, "buFont")) para.bu_font = attr(f->tag, "typeface");
      // The colour is the first child of buClr, whatever element it is, so an empty buClr must be
      // ruled out before front().
      if (const Element* clr = child(ppr, "buClr"); clr && !clr->kids.empty()) {
        const Element& c = clr->kids.front();
        if (auto base = colour_base(c.local, c.tag, {}, std::nullopt)) para.bu_colour = modified_colour(*base, {});
      }
      // The size is in thousandths of a percent: 80000 gives 0.8.
      if (const Element* sz = child(ppr, "buSzPct")) para.bu_size = num(sz, "val").value_or(100000) / 100000;
    }
    for (const auto& r : p.kids) {
      // A line break becomes a run of its own, which keeps its place between the text runs.
      // Children other than br and r add no run.
      if (r.local == "br") para.runs.push_back(quor::pptx_import::Run{.text = "\n"});
      if (r.local != "r") continue;
      quor::pptx_import::Run run;
      if (const Element* t = child(&r, "t")) run.text = t->text;
      if (const Element* rpr = child(&r, "rPr")) {
        // Sizes are in hundredths of a point: 1800 gives 18.
        if (const auto sz = num(rpr, "sz")) run.size = *sz / 100;
        run.bold = attr(rpr->tag, "b") == std::optional<std::string>("1");
        run.italic = attr(rpr->tag, "i") == std::optional<std::string>("1");
        run.colour = solid_colour(xml, rpr);
        if (const Element* latin = child(rpr, "latin")) run.font = attr(latin->tag, "typeface");
      }
      para.runs.push_back(std::move(run));
    }
    // This size belongs to the end of the paragraph and is kept apart from the runs, so a
    // paragraph without text can still have one.
    if (const Element* end = child(&p, "endParaRPr")) {
      if (const auto sz = num(end, "sz")) para.end_size = *sz / 100;
    }
    out.push_back(std::move(para));
  }
  return out;
}

void read_table(std::string_view xml, const Element* tbl, Shape& s) {
  // A frame that holds something other than a table, such as a chart, comes here with null and
  // keeps its rows empty.
  if (!tbl) return;
  if (const Element* grid = child(tbl, "tblGrid"))
    for (const auto& col : grid->kids) s.col_widths.push_back(num(&col, "w").value_or(0));
  for (const auto& tr : tbl->kids) {
    if (tr.local != "tr") continue;
    s.row_heights.push_back(num(&tr, "h").value_or(0));
    std::vector<std::string> texts;
    std::vector<CellStyle> styles;
    for (const auto& tc : tr.kids) {
      if (tc.local != "tc") continue;
      std::string text;
      // The paragraphs of a cell are joined without a separator.
      for (const auto& para : read_paras(xml, child(&tc, "txBody")))
        for (const auto& run : para.runs) text += run.text;
      texts.push_back(std::move(text));
      CellStyle cs;
      if (const Element* pr = child(&tc, "tcPr")) {
        cs.fill = solid_colour(xml, pr);
        cs.mar_l = num(pr, "marL");
        cs.mar_r = num(pr, "marR");
      }
      cs.grid_span = static_cast<uint32_t>(num(&tc, "gridSpan").value_or(1));
      // The presence of either attribute marks the cell as covered by a merge. It still gets a
      // text and a style, so both lists keep the same length and the column positions hold.
      cs.covered = attr(tc.tag, "hMerge") || attr(tc.tag, "vMerge");
      styles.push_back(std::move(cs));
    }
    s.rows.push_back(std::move(texts));
    s.cell_styles.push_back(std::move(styles));
  }
}

}  // namespace

quor::Result<std::vector<Shape>> read_slide_shapes(std::string_view xml) {
  auto tree = build_tree(xml);
  if (!tree) return std::move(tree).take_error();
  // The search starts at the artificial root, so sld is looked up as its child.
  const Element* tree_root = child(child(child(&tree.value(), "sld"), "cSld"), "spTree");
  if (!tree_root) return quor::err("no spTree");
  std::vector<Shape> shapes;
  for (const auto& e : tree_root->kids) {
    Shape s;
    const Element* nv = nullptr;
    if (e.local == "sp" || e.local == "cxnSp") {
      nv = child(&e, e.local == "sp" ? "nvSpPr" : "nvCxnSpPr");
      read_sp_pr(xml, child(&e, "spPr"), s);
      s.paras = read_paras(xml, child(&e, "txBody"));
      if (const Element* body = child(child(&e, "txBody"), "bodyPr")) {
        s.l_ins = num(body, "lIns");
        s.t_ins = num(body, "tIns");
        s.r_ins = num(body, "rIns");
        s.b_ins = num(body, "bIns");
        s.anchor = attr(body->tag, "anchor");
        s.nowrap = attr(body->tag, "wrap") == std::optional<std::string>("none");
      }
      bool text_less = true;
      for (const auto& p : s.paras) text_less = text_less && p.is_empty();
      // A connector is a line in any case. An sp with a line geometry becomes one only when all
      // its paragraphs are empty, since a line would have no place for its text.
      if (e.local == "cxnSp" || ((s.geom == std::optional<std::string>("line") ||
                                  s.geom == std::optional<std::string>("straightConnector1")) && text_less)) {
        s.kind = ShapeKind::line;
        s.fill.reset();
      }
    } else if (e.local == "pic") {
      s.kind = ShapeKind::picture;
      nv = child(&e, "nvPicPr");
      read_sp_pr(xml, child(&e, "spPr"), s);
      if (const Element* blip = child(child(&e, "blipFill"), "blip")) s.embed = attr(blip->tag, "embed");
    } else if (e.local == "graphicFrame") {
      s.kind = ShapeKind::frame;
      nv = child(&e, "nvGraphicFramePr");
      // A graphic frame has its xfrm directly below it and not inside an spPr.
      read_box(child(&e, "xfrm"), s);
      read_table(xml, child(child(child(&e, "graphic"), "graphicData"), "tbl"), s);
    } else {
      // Anything else below spTree is passed over, including groups together with the shapes
      // inside them.
      continue;
    }
    if (const Element* c = child(nv, "cNvPr")) s.id = attr(c->tag, "id");
    // A placeholder that names no type is taken as body.
    if (const Element* ph = child(child(nv, "nvPr"), "ph")) s.ph_type = attr(ph->tag, "type").value_or("body");
    // One slide is read at a time, so the slide part of the key is fixed. Shape id 4 gives s1/4.
    s.origin_key = "s1/" + s.id.value_or("0");
    shapes.push_back(std::move(s));
  }
  return shapes;
}

}  // namespace producer_test

// Office Math elements to MathML, one recursive pass over the node tree, and the public entry point.
#include <exception>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "node.h"
#include "quor/omml/omml.h"
#include "quor/base/text.h"

namespace quor::omml::detail {

namespace {

// Turns a parsed equation tree into MathML by appending to one output string. to_mathml reads the
// fragment, takes its first top-level element and hands it to emit, which picks a writer by
// element name. Those writers append their own tags and go back through emit_row and emit_children
// into emit for nested parts, so where a writer asks for named children, its calls set the output
// order, not the source. Characters taken from properties pass through append_esc, and a result
// made of nothing but mrow tags is dropped.
constexpr std::string_view kMathNamespace = "http://www.w3.org/1998/Math/MathML";

// OMML's documented defaults, as UTF-8.
constexpr std::string_view kCircumflex = "\u0302";   // acc chr
constexpr std::string_view kMacron = "\u00AF";       // bar at the top
constexpr std::string_view kBottomCurly = "\u23DF";  // groupChr chr
constexpr std::string_view kIntegral = "\u222B";     // nary chr
// The integral signs take their limits as scripts unless limLoc says otherwise.
constexpr std::string_view kIntegrals[] = {"\u222B", "\u222C", "\u222D", "\u222E"};

void emit(const Node& n, std::string& out);

void open_tag(std::string_view tag, std::string& out) {
  out += '<';
  out += tag;
  out += '>';
}

void close_tag(std::string_view tag, std::string& out) {
  out += "</";
  out += tag;
  out += '>';
}

void emit_children(const Node& n, std::string& out) {
  for (const Node& c : n.children) emit(c, out);
}

// A null node still yields an empty mrow. MathML reads the children of mfrac, msub and the like by
// position, so a fraction without a denominator must keep its second slot.
void emit_row(const Node* n, std::string& out) {
  out += "<mrow>";
  if (n) emit_children(*n, out);
  out += "</mrow>";
}

void emit_op(std::string_view text, std::string& out) {
  out += "<mo>";
  append_esc(out, text);
  out += "</mo>";
}

// Wraps the rows of the named children in <tag>...</tag>.
void emit_rows(const Node& n, std::string_view tag, std::initializer_list<std::string_view> parts, std::string& out) {
  // The order of parts sets the order of the output: an sSubSup whose sup comes before its sub is
  // still written as base, sub, sup.
  open_tag(tag, out);
  for (std::string_view p : parts) emit_row(n.child(p), out);
  close_tag(tag, out);
}

bool has_content(const Node* n) { return n && !n->children.empty(); }

void emit_fraction(const Node& n, std::string& out) {
  const auto type = n.prop("fPr", "type");
  if (type == "lin") {
    out += "<mrow>";
    emit_row(n.child("num"), out);
    emit_op("/", out);
    emit_row(n.child("den"), out);
    out += "</mrow>";
    return;
  }
  out += type == "noBar" ? "<mfrac linethickness=\"0\">" : "<mfrac>";
  emit_row(n.child("num"), out);
  emit_row(n.child("den"), out);
  out += "</mfrac>";
}

void emit_radical(const Node& n, std::string& out) {
  const Node* deg = n.child("deg");
  // A square root is chosen when the degree is missing, has no child elements or is hidden. mroot
  // takes the base first and the index second, hence e before deg.
  if (has_content(deg) && !is_on(n.prop("radPr", "degHide")))
    emit_rows(n, "mroot", {"e", "deg"}, out);
  else
    emit_rows(n, "msqrt", {"e"}, out);
}

void emit_over_under(const Node& n, std::string_view open, std::string_view close, std::string_view chr,
                     std::string& out) {
  out += open;
  emit_row(n.child("e"), out);
  emit_op(chr, out);
  out += close;
}

void emit_fence(std::optional<std::string_view> chr, std::string_view fallback, std::string& out) {
  if (chr && chr->empty()) return;  // an explicitly empty bracket draws no fence at all
  out += "<mo fence=\"true\">";
  append_esc(out, chr.value_or(fallback));
  out += "</mo>";
}

void emit_delimiter(const Node& n, std::string& out) {
  // The default replaces a missing property, not an empty one: a sepChr with an empty value still
  // writes an empty operator between the parts.
  const std::string_view sep = n.prop("dPr", "sepChr").value_or("|");
  out += "<mrow>";
  emit_fence(n.prop("dPr", "begChr"), "(", out);
  bool first = true;
  for (const Node* e : n.all("e")) {
    if (!first) emit_op(sep, out);
    first = false;
    emit_row(e, out);
  }
  emit_fence(n.prop("dPr", "endChr"), ")", out);
  out += "</mrow>";
}

void emit_nary(const Node& n, std::string& out) {
  const std::string_view chr = n.prop("naryPr", "chr").value_or(kIntegral);
  const Node* sub = n.child("sub");
  const Node* sup = n.child("sup");
  // A limit counts when it is not hidden and has child elements, so an empty sub element in the
  // source does not force a layout with a blank limit.
  const bool lower = !is_on(n.prop("naryPr", "subHide")) && has_content(sub);
  const bool upper = !is_on(n.prop("naryPr", "supHide")) && has_content(sup);
  const auto lim_loc = n.prop("naryPr", "limLoc");
  // limLoc decides when it holds one of the two known values; otherwise the sign does. A sum with
  // both limits then gets munderover, an integral msubsup.
  bool scripts;
  if (lim_loc == "subSup") {
    scripts = true;
  } else if (lim_loc == "undOvr") {
    scripts = false;
  } else {
    scripts = false;
    // A prefix match also accepts an integral sign followed by further characters.
    for (std::string_view sign : kIntegrals) scripts = scripts || chr.starts_with(sign);
  }

  // Stays empty when neither limit is shown, and the sign is then written with no wrapper around
  // it.
  std::string_view tag;
  if (lower && upper)
    tag = scripts ? "msubsup" : "munderover";
  else if (lower)
    tag = scripts ? "msub" : "munder";
  else if (upper)
    tag = scripts ? "msup" : "mover";

  out += "<mrow>";
  if (!tag.empty()) open_tag(tag, out);
  out += "<mo largeop=\"true\">";
  append_esc(out, chr);
  out += "</mo>";
  // The rows must match the tag: sub before sup in the two-limit forms, and no row for a hidden
  // limit, since msub and munder take exactly two children.
  if (lower) emit_row(sub, out);
  if (upper) emit_row(sup, out);
  if (!tag.empty()) close_tag(tag, out);
  emit_row(n.child("e"), out);
  out += "</mrow>";
}

void emit_table(const Node& n, std::string& out) {
  out += "<mtable>";
  for (const Node* e : n.all("e")) {
    out += "<mtr><mtd>";
    emit_row(e, out);
    out += "</mtd></mtr>";
  }
  out += "</mtable>";
}

void emit_matrix(const Node& n, std::string& out) {
  out += "<mtable>";
  // Rows are written with the cells they have; a shorter row is not padded.
  for (const Node* r : n.all("mr")) {
    out += "<mtr>";
    for (const Node* e : r->all("e")) {
      out += "<mtd>";
      emit_row(e, out);
      out += "</mtd>";
    }
    out += "</mtr>";
  }
  out += "</mtable>";
}

// Tests exact names first, then skips names ending in Pr, then falls back to the children. A new
// element needs its own test above that fallback, or it shows just its contents side by side.
void emit(const Node& n, std::string& out) {
  const std::string_view name = n.local;
  if (name == "r") return append_run(n, out);
  if (name == "f") return emit_fraction(n, out);
  if (name == "rad") return emit_radical(n, out);
  if (name == "acc")
    return emit_over_under(n, "<mover accent=\"true\">", "</mover>", n.prop("accPr", "chr").value_or(kCircumflex), out);
  if (name == "bar") {
    if (n.prop("barPr", "pos") == "top") return emit_over_under(n, "<mover accent=\"true\">", "</mover>", kMacron, out);
    return emit_over_under(n, "<munder accentunder=\"true\">", "</munder>", "_", out);
  }
  if (name == "groupChr") {
    const std::string_view chr = n.prop("groupChrPr", "chr").value_or(kBottomCurly);
    if (n.prop("groupChrPr", "pos") == "top") return emit_over_under(n, "<mover>", "</mover>", chr, out);
    return emit_over_under(n, "<munder>", "</munder>", chr, out);
  }
  if (name == "borderBox") {
    out += "<menclose notation=\"box\">";
    emit_row(n.child("e"), out);
    out += "</menclose>";
    return;
  }
  if (name == "d") return emit_delimiter(n, out);
  if (name == "sSub") return emit_rows(n, "msub", {"e", "sub"}, out);
  if (name == "sSup") return emit_rows(n, "msup", {"e", "sup"}, out);
  if (name == "sSubSup") return emit_rows(n, "msubsup", {"e", "sub", "sup"}, out);
  if (name == "sPre") {
    out += "<mmultiscripts>";
    // The base leads even when the source puts e last; sub and sup must follow the mprescripts
    // marker, in that order, to land on the left.
    emit_row(n.child("e"), out);
    out += "<mprescripts/>";
    emit_row(n.child("sub"), out);
    emit_row(n.child("sup"), out);
    out += "</mmultiscripts>";
    return;
  }
  if (name == "func") {
    out += "<mrow>";
    emit_row(n.child("fName"), out);
    out += "<mo>&#x2061;</mo>";  // invisible function application, so "sin x" reads as a function call
    emit_row(n.child("e"), out);
    out += "</mrow>";
    return;
  }
  if (name == "limLow") return emit_rows(n, "munder", {"e", "lim"}, out);
  if (name == "limUpp") return emit_rows(n, "mover", {"e", "lim"}, out);
  if (name == "eqArr") return emit_table(n, out);
  if (name == "m") return emit_matrix(n, out);
  if (name == "nary") return emit_nary(n, out);
  // Property elements (rPr, dPr, ctrlPr, ...) are read by the element that owns them.
  if (name.size() >= 2 && name.ends_with("Pr")) return;
  // oMathPara, oMath, e, box, num, den, sub, sup, deg, lim, phant, fName, and anything unknown: the
  // children alone, so an element we do not know still shows what it holds.
  emit_children(n, out);
}

// Nothing but empty rows: the fragment drew nothing the slide could show.
bool only_rows(std::string_view content) {
  // Strips mrow tags from the front until something else appears. A delimiter with both fences
  // switched off and no parts leaves one empty mrow and counts as nothing, but an empty fraction
  // has an mfrac tag and counts as content.
  while (!content.empty()) {
    if (content.starts_with("<mrow>"))
      content.remove_prefix(6);
    else if (content.starts_with("</mrow>"))
      content.remove_prefix(7);
    else
      return false;
  }
  return true;
}

}  // namespace

void append_esc(std::string& out, std::string_view text) { quor::append_escaped(out, text); }

}  // namespace quor::omml::detail

namespace quor::omml {

std::optional<std::string> to_mathml(std::string_view xml, bool display) {
  using namespace detail;
  try {
    auto doc = read_fragment(xml);
    if (!doc || doc->children.empty()) return std::nullopt;
    // A reference into doc, which has to stay alive until emit returns. Later top-level elements
    // are ignored.
    const Node& first = doc->children.front();
    if (first.local != "oMath" && first.local != "oMathPara") return std::nullopt;
    std::string content;
    emit(first, content);
    if (only_rows(content)) return std::nullopt;
    std::string out = "<math xmlns=\"";
    out += kMathNamespace;
    out += '"';
    if (display) out += " display=\"block\"";
    out += '>';
    out += content;
    out += "</math>";
    return out;
  } catch (const std::exception&) {
    // Only allocation can fail here; the caller's placeholder is the one answer this function has.
    return std::nullopt;
  }
}

}  // namespace quor::omml

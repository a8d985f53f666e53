// gumbo behind the small interface the fingerprints need. gumbo runs with max_errors = 0, since its error
// list otherwise grows with the square of nesting; the nesting itself is bounded before parsing.
#include "quor/pptx_keep/html.h"

#include <gumbo.h>

#include <array>
#include <cstring>

namespace quor::pptx_keep::html {

namespace {

// Folds ASCII letters only, whatever the locale; bytes of other characters pass unchanged.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Characters of a name in a selector. For attribute names parse_selector also accepts ':', as in
// xlink:href.
bool name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

const GumboVector* children_of(const Node* n) {
  if (n->type == GUMBO_NODE_DOCUMENT) return &n->v.document.children;
  if (n->type == GUMBO_NODE_ELEMENT || n->type == GUMBO_NODE_TEMPLATE) return &n->v.element.children;
  return nullptr;
}

// Tests one element against one step of a selector. Attributes are tested for presence only, and a
// step with neither name nor attributes, from "*", fits every element.
bool matches_compound(const Node* e, const Compound& c) {
  if (!c.name.empty()) {
    // HTML names ignore case, but SVG and MathML names keep theirs, so linearGradient must be
    // written exactly so in a selector.
    const bool html_element = e->v.element.tag_namespace == GUMBO_NAMESPACE_HTML;
    if ((html_element ? lower(c.name) : c.name) != element_name(e)) return false;
  }
  for (const std::string& a : c.attributes)
    if (!attribute(e, a)) return false;
  return true;
}

// Works from right to left: the element must fit the last step, then its ancestors are climbed for
// the earlier ones. Taking the nearest fitting ancestor is enough, because steps are joined only
// by "somewhere inside" and the nearest leaves the most ancestors for the rest.
bool matches(const Node* e, const Complex& c) {
  if (c.empty() || !matches_compound(e, c.back())) return false;
  std::size_t want = c.size() - 1;
  for (const Node* up = e->parent; want > 0 && up; up = up->parent) {
    if (is_element(up) && matches_compound(up, c[want - 1])) --want;
  }
  return want == 0;
}

}  // namespace

// Reads comma-separated alternatives, each a run of steps separated by blanks. Anything else, such
// as '>', '.', '#', an attribute value or an empty alternative, gives nullopt for the whole
// selector.
std::optional<std::vector<Complex>> parse_selector(std::string_view text) {
  std::vector<Complex> out;
  std::size_t at = 0;
  while (true) {
    const std::size_t comma = text.find(',', at);
    const std::string_view part = text.substr(at, comma == std::string_view::npos ? std::string_view::npos : comma - at);
    Complex complex;
    std::size_t i = 0;
    while (i < part.size()) {
      if (is_blank(part[i])) {
        ++i;
        continue;
      }
      Compound c;
      const bool any = part[i] == '*';
      if (any) {
        ++i;
      } else {
        while (i < part.size() && name_char(part[i])) c.name += part[i++];
      }
      while (i < part.size() && part[i] == '[') {
        const std::size_t close = part.find(']', i);
        if (close == std::string_view::npos) return std::nullopt;
        const std::string_view name = part.substr(i + 1, close - i - 1);
        if (name.empty()) return std::nullopt;
        for (const char ch : name)
          if (!name_char(ch) && ch != ':') return std::nullopt;
        c.attributes.emplace_back(lower(name));
        i = close + 1;
      }
      // Nothing was consumed here, so an unsupported character would otherwise keep the loop on
      // the same spot forever.
      if (c.name.empty() && c.attributes.empty() && !any) return std::nullopt;
      // A step must end at a blank or at the end, which refuses "div*" and "[a]b".
      if (i < part.size() && !is_blank(part[i])) return std::nullopt;
      complex.push_back(std::move(c));
    }
    if (complex.empty()) return std::nullopt;
    out.push_back(std::move(complex));
    if (comma == std::string_view::npos) return out;
    at = comma + 1;
  }
}

// Estimates the deepest nesting in one scan over the tags, without building a tree. Implied end
// tags are not considered: "<div><br><p>a<p>b" gives 3, though a parser would close the first p
// before the second.
std::size_t nesting_bound(std::string_view text) {
  static constexpr std::array<std::string_view, 15> kVoid = {"area", "base", "br", "col", "embed", "hr", "img", "input",
                                                             "keygen", "link", "meta", "param", "source", "track", "wbr"};
  static constexpr std::array<std::string_view, 8> kRaw = {"script", "style", "textarea", "title",
                                                           "xmp", "iframe", "noembed", "noframes"};
  std::size_t depth = 0, most = 0;
  // Inside svg or math a "/>" ends the element; in HTML it is ignored and the element stays open.
  std::size_t foreign_from = 0;
  std::size_t at = 0;
  while ((at = text.find('<', at)) != std::string_view::npos) {
    // Tags inside a comment do not count, and an unclosed comment ends the scan.
    if (text.substr(at, 4) == "<!--") {
      const std::size_t end = text.find("-->", at + 4);
      if (end == std::string_view::npos) break;
      at = end + 3;
      continue;
    }
    const bool closing = at + 1 < text.size() && text[at + 1] == '/';
    std::size_t i = at + (closing ? 2 : 1);
    const std::size_t name_start = i;
    while (i < text.size() && !is_blank(text[i]) && text[i] != '/' && text[i] != '>') ++i;
    const std::string name = lower(text.substr(name_start, i - name_start));
    const std::size_t gt = text.find('>', i);
    if (gt == std::string_view::npos) break;
    at = gt + 1;
    // Passes over markup that is not an element, such as <!doctype html>.
    if (name.empty() || name[0] < 'a' || name[0] > 'z') continue;
    if (closing) {
      // The guard keeps a stray end tag from wrapping the unsigned depth round.
      if (depth) --depth;
      // With an svg opened at depth 3, closing a child goes from 4 to 3 and stays foreign; closing
      // the svg goes to 2 and returns to HTML rules.
      if (depth < foreign_from) foreign_from = 0;
      continue;
    }
    const bool self_closing = text[gt - 1] == '/';
    bool is_void = foreign_from && self_closing;
    for (auto v : kVoid) is_void = is_void || name == v;
    if (is_void) continue;
    most = std::max(most, ++depth);
    if (!foreign_from && (name == "svg" || name == "math")) {
      if (self_closing) {
        --depth;
        continue;
      }
      foreign_from = depth;
    }
    // Inside svg or math, title and style can hold ordinary markup, so the raw text rule below
    // applies to HTML only.
    if (foreign_from) continue;
    for (auto r : kRaw) {
      if (name != r) continue;
      // Everything up to the element's end tag is text.
      const std::string close = "</" + name;
      std::size_t k = at;
      while (true) {
        k = text.find("</", k);
        // A raw text element that is never closed takes in the rest of the input, so no deeper tag
        // can follow.
        if (k == std::string_view::npos) return most;
        if (lower(text.substr(k, close.size())) == close) break;
        k += 2;
      }
      // The scan resumes on the end tag itself, so the main loop reads it and lowers the depth
      // again.
      at = k;
      break;
    }
  }
  return most;
}

// Both limits are checked before gumbo sees the text. The text must outlive the document, because
// gumbo's nodes point into it and element_name reads unknown tag names from there.
std::optional<Document> Document::parse(std::string_view text) {
  if (text.size() > kMaxDocumentBytes || nesting_bound(text) > kMaxNesting) return std::nullopt;
  Document d;
  GumboOptions options = kGumboDefaultOptions;
  options.max_errors = 0;
  d.output_ = gumbo_parse_with_options(&options, text.data(), text.size());
  if (!d.output_) return std::nullopt;
  return d;
}

// The source gives up its tree, so exactly one object destroys it.
Document::Document(Document&& other) noexcept : output_(other.output_) { other.output_ = nullptr; }

Document& Document::operator=(Document&& other) noexcept {
  // Without this test a self-assignment would destroy the tree and then keep a pointer to it.
  if (this != &other) {
    if (output_) gumbo_destroy_output(&kGumboDefaultOptions, output_);
    output_ = other.output_;
    other.output_ = nullptr;
  }
  return *this;
}

Document::~Document() {
  if (output_) gumbo_destroy_output(&kGumboDefaultOptions, output_);
}

const Node* Document::root() const { return output_ ? output_->document : nullptr; }

// A selector that cannot be parsed gives an empty list, the same as one that matches nothing.
std::vector<const Node*> Document::select(std::string_view selector) const {
  const auto parsed = parse_selector(selector);
  if (!parsed) return {};
  return select(*parsed);
}

std::vector<const Node*> Document::select(const std::vector<Complex>& selector) const {
  std::vector<const Node*> out;
  if (!root()) return out;
  // Depth first, in document order, without recursion.
  std::vector<std::pair<const Node*, unsigned>> stack{{root(), 0}};
  while (!stack.empty()) {
    // These are references into the top of the stack. The push at the end of the loop may move it,
    // so neither may be used after that.
    auto& [node, next] = stack.back();
    const GumboVector* kids = children_of(node);
    if (!kids || next >= kids->length) {
      stack.pop_back();
      continue;
    }
    const Node* child = static_cast<const Node*>(kids->data[next++]);
    if (!is_element(child)) continue;
    for (const Complex& c : selector) {
      if (matches(child, c)) {
        out.push_back(child);
        // An element that fits several alternatives is still listed once.
        break;
      }
    }
    // Children are visited even below a match, so nested matches are all found.
    stack.emplace_back(child, 0);
  }
  return out;
}

bool is_element(const Node* node) {
  return node && (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE);
}

// The node must be an element. Known tags take gumbo's own name; unknown ones, such as x-card, are
// read from the source text and lowercased.
std::string element_name(const Node* node) {
  const GumboElement& e = node->v.element;
  std::string name;
  if (e.tag != GUMBO_TAG_UNKNOWN) {
    name = gumbo_normalized_tagname(e.tag);
  } else {
    // Works on a copy, since the next call narrows the piece in place from the whole tag to its
    // name.
    GumboStringPiece piece = e.original_tag;
    gumbo_tag_from_original_text(&piece);
    name = lower(std::string_view(piece.data ? piece.data : "", piece.length));
  }
  // Restores the mixed case of SVG names, lineargradient to linearGradient; a null result means
  // the name has no special form.
  if (e.tag_namespace == GUMBO_NAMESPACE_SVG) {
    const GumboStringPiece piece{name.data(), name.size()};
    if (const char* adjusted = gumbo_normalize_svg_tagname(&piece)) name = adjusted;
  }
  return name;
}

// The node must be an element. The views point into the parsed tree and are valid only while its
// Document lives.
std::vector<std::pair<std::string_view, std::string_view>> attributes(const Node* node) {
  std::vector<std::pair<std::string_view, std::string_view>> out;
  const GumboVector& list = node->v.element.attributes;
  for (unsigned i = 0; i < list.length; ++i) {
    const auto* a = static_cast<const GumboAttribute*>(list.data[i]);
    out.emplace_back(a->name, a->value);
  }
  return out;
}

// Compares the name exactly. An attribute written without a value gives an empty view, distinct
// from the nullopt of a missing one.
std::optional<std::string_view> attribute(const Node* node, std::string_view name) {
  const GumboVector& list = node->v.element.attributes;
  for (unsigned i = 0; i < list.length; ++i) {
    const auto* a = static_cast<const GumboAttribute*>(list.data[i]);
    if (name == a->name) return std::string_view(a->value);
  }
  return std::nullopt;
}

}  // namespace quor::pptx_keep::html

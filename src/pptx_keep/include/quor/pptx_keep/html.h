// Slide HTML as the fingerprints see it: a whole document parsed by the HTML5 tree construction (gumbo),
// elements found by a small selector matcher (element names, attribute presence, the descendant
// combinator, selector lists), and names as the parser reports their local names.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct GumboInternalNode;
struct GumboInternalOutput;

namespace quor::pptx_keep::html {

using Node = GumboInternalNode;

// Slides are small; a text past these limits is not parsed (the tree construction's cost grows with the
// square of nesting, and its clean-up recurses once per level).
inline constexpr std::size_t kMaxDocumentBytes = 64u << 20;
inline constexpr std::size_t kMaxNesting = 2048;

// One compound of a selector: an element name (empty for any) and the attributes it must have.
struct Compound {
  std::string name;
  std::vector<std::string> attributes;
};
// Compounds joined by descendant combinators, outermost first.
using Complex = std::vector<Compound>;

// A comma-separated list of complex selectors; none for syntax outside the small subset.
std::optional<std::vector<Complex>> parse_selector(std::string_view text);

class Document {
 public:
  // None when the text is past the limits above.
  static std::optional<Document> parse(std::string_view text);

  Document(Document&&) noexcept;
  Document& operator=(Document&&) noexcept;
  ~Document();

  const Node* root() const;
  // Elements matching the selector, in document order.
  std::vector<const Node*> select(std::string_view selector) const;
  std::vector<const Node*> select(const std::vector<Complex>& selector) const;

 private:
  Document() = default;
  GumboInternalOutput* output_ = nullptr;
};

// Whether the node is an element; its local name (lower case for HTML, adjusted case for SVG); its
// attributes as (local name, value) in written order; the value of one attribute.
bool is_element(const Node* node);
std::string element_name(const Node* node);
std::vector<std::pair<std::string_view, std::string_view>> attributes(const Node* node);
std::optional<std::string_view> attribute(const Node* node, std::string_view name);

// The nesting a parse of `text` could reach at most: start tags of non-void elements less end tags,
// comments and the contents of script-like elements passed over.
std::size_t nesting_bound(std::string_view text);

}  // namespace quor::pptx_keep::html

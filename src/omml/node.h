// The parsed form of an Office Math fragment: one node per element, and the reader that builds the tree.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quor::omml::detail {

// Equations nest a few dozen elements at most; conversion recurses once per level, so a fragment nested
// deeper than this is refused (the caller shows its placeholder) rather than allowed to exhaust the stack.
inline constexpr std::size_t kMaxDepth = 256;

struct Node {
  std::string local;                                            // name after the first ':'
  std::vector<std::pair<std::string, std::string>> attributes;  // (local name, decoded value)
  std::vector<Node> children;
  std::string text;  // character data directly inside, in document order

  const Node* child(std::string_view name) const;
  std::vector<const Node*> all(std::string_view name) const;
  // The "val" attribute of child(container)->child(key), how OMML stores element properties.
  std::optional<std::string_view> prop(std::string_view container, std::string_view key) const;
};

// OMML's on/off properties: only these spellings switch one on; a missing element or value is off.
bool is_on(std::optional<std::string_view> value);

// The unnamed document node holding the fragment's top-level elements, or none when the XML is not
// well formed (including unclosed elements and nesting beyond kMaxDepth).
std::optional<Node> read_fragment(std::string_view xml);

// Text made safe for MathML content and attribute values; the apostrophe stays as it is.
void append_esc(std::string& out, std::string_view text);

// The tokens of one run (`r`), appended to `out`.
void append_run(const Node& run, std::string& out);

}  // namespace quor::omml::detail

// Namespace prefixes as they are bound where an element stands: declarations of the element itself and of
// every open ancestor, the innermost winning, "xml" always bound. For readers that must know which
// namespace an attribute belongs to, not just how its prefix is spelt.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quor/xml/reader.h"

namespace quor::xml {

inline constexpr std::string_view kXmlNamespace = "http://www.w3.org/XML/1998/namespace";

class NamespaceScope {
 public:
  // A start tag opens a scope with its own "xmlns:" declarations (values as written, references decoded;
  // a value that cannot be decoded binds nothing). An empty-element tag's scope is popped by the caller
  // right after it is used.
  void push(const Event& start_tag);
  void pop();
  // The URI bound to the prefix (an empty prefix asks for the default namespace); none when unbound.
  std::optional<std::string_view> uri(std::string_view prefix) const;
  std::size_t depth() const { return marks_.size(); }

 private:
  std::vector<std::pair<std::string, std::string>> bindings_;
  std::vector<std::size_t> marks_;
};

}  // namespace quor::xml

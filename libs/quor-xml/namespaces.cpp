/*
 * Keeps a stack of prefix bindings beside a stack of marks: push on a start tag and pop on its end
 * tag bring an element's declarations in and out of scope, and uri searches from the innermost
 * binding outward.
 */
#include "quor/xml/namespaces.h"

namespace quor::xml {

void NamespaceScope::push(const Event& start_tag) {
  marks_.push_back(bindings_.size());
  for (const Attribute& a : start_tag.attributes) {
    std::string prefix;
    if (a.name == "xmlns") {
      prefix.clear();
    } else if (a.name.starts_with("xmlns:")) {
      prefix = std::string(a.name.substr(6));
    } else {
      continue;
    }
    auto value = decode_attr(a.value);
    // A value that does not decode adds no binding, so an outer one for the same prefix stays
    // visible.
    if (!value) continue;
    bindings_.emplace_back(std::move(prefix), std::move(*value));
  }
}

void NamespaceScope::pop() {
  if (marks_.empty()) return;
  bindings_.resize(marks_.back());
  marks_.pop_back();
}

std::optional<std::string_view> NamespaceScope::uri(std::string_view prefix) const {
  if (prefix == "xml") return kXmlNamespace;
  for (auto it = bindings_.rbegin(); it != bindings_.rend(); ++it)
    if (it->first == prefix) {
      // An empty declaration undoes a default namespace (prefixes cannot be undeclared in XML 1.0).
      if (it->second.empty()) return std::nullopt;
      return std::string_view(it->second);
    }
  return std::nullopt;
}

}  // namespace quor::xml

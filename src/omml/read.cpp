// Builds the node tree of an Office Math fragment from the XML pull reader's events.
#include <utility>

#include "node.h"
#include "quor/base/utf8.h"
#include "quor/xml/reader.h"

namespace quor::omml::detail {

namespace {

// Attribute values resolve references as character data does (an unknown one is dropped) but keep their
// white space as written: a tab in a chr value is still a tab.
std::string decode_value(std::string_view raw) {
  std::string out;
  std::size_t i = 0;
  while (i < raw.size()) {
    const std::size_t amp = raw.find('&', i);
    if (amp == std::string_view::npos) {
      out.append(raw.substr(i));
      break;
    }
    out.append(raw.substr(i, amp - i));
    const std::size_t semi = raw.find(';', amp);
    if (semi == std::string_view::npos) break;  // the reader refuses this; nothing sensible follows
    if (auto c = quor::xml::resolve_reference(raw.substr(amp + 1, semi - amp - 1))) out += *c;
    i = semi + 1;
  }
  return quor::lossy_utf8(out);
}

Node node_of(const quor::xml::Event& ev) {
  Node n;
  n.local = quor::lossy_utf8(quor::xml::local_name(ev.name));
  n.attributes.reserve(ev.attributes.size());
  for (const auto& a : ev.attributes)
    n.attributes.emplace_back(quor::lossy_utf8(quor::xml::local_name(a.name)), decode_value(a.value));
  return n;
}

}  // namespace

const Node* Node::child(std::string_view name) const {
  for (const Node& c : children)
    if (c.local == name) return &c;
  return nullptr;
}

std::vector<const Node*> Node::all(std::string_view name) const {
  std::vector<const Node*> out;
  for (const Node& c : children)
    if (c.local == name) out.push_back(&c);
  return out;
}

std::optional<std::string_view> Node::prop(std::string_view container, std::string_view key) const {
  const Node* box = child(container);
  const Node* item = box ? box->child(key) : nullptr;
  if (!item) return std::nullopt;
  for (const auto& [name, value] : item->attributes)
    if (name == "val") return value;
  return std::nullopt;
}

bool is_on(std::optional<std::string_view> value) {
  return value && (*value == "1" || *value == "on" || *value == "true");
}

std::optional<Node> read_fragment(std::string_view xml) {
  quor::xml::Options options;
  options.fragment = true;  // the document node may hold text and several elements around the equation
  options.split_references = true;
  options.check_end_tags = true;
  // A fragment cut short is malformed like any other: the placeholder is more honest than a partial formula.
  options.report_unclosed = true;
  options.max_depth = kMaxDepth;
  quor::xml::Reader reader(xml, options);

  std::vector<Node> stack(1);
  while (true) {
    auto ev = reader.next();
    if (!ev.ok()) return std::nullopt;
    switch (ev->kind) {
      case quor::xml::EventKind::StartTag:
        if (ev->self_closing)
          stack.back().children.push_back(node_of(*ev));
        else
          stack.push_back(node_of(*ev));
        break;
      case quor::xml::EventKind::EndTag: {
        if (stack.size() < 2) return std::nullopt;
        Node done = std::move(stack.back());
        stack.pop_back();
        stack.back().children.push_back(std::move(done));
        break;
      }
      case quor::xml::EventKind::Text:
        stack.back().text += quor::lossy_utf8(ev->content);
        break;
      case quor::xml::EventKind::Reference:
        // Unknown names and numbers that are no XML character (NUL, surrogates, U+FFFE) add nothing.
        if (auto c = quor::xml::resolve_reference(ev->name)) stack.back().text += *c;
        break;
      case quor::xml::EventKind::End:
        return std::move(stack.back());
      default:  // CDATA, comments, processing instructions, declaration, doctype, byte order mark
        break;
    }
  }
}

}  // namespace quor::omml::detail

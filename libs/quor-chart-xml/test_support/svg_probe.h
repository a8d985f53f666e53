// Test helper: reads a drawn SVG back with the XML tokenizer (so that a test fails on markup that is not
// well-formed) into a flat list of elements with their decoded attributes and text.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "quor/xml/reader.h"

namespace chart_test {

struct Element {
  std::string name;
  std::map<std::string, std::string> attrs;
  std::string text;
  bool in_plot = false;  // inside the clipped series group

  std::string at(const std::string& key) const {
    auto it = attrs.find(key);
    return it == attrs.end() ? std::string() : it->second;
  }
};

struct Svg {
  std::string error;  // empty when the text read as one well-formed document
  std::vector<Element> elements;

  std::vector<const Element*> all(std::string_view name, bool in_plot_only = false) const {
    std::vector<const Element*> out;
    for (const auto& e : elements)
      if (e.name == name && (!in_plot_only || e.in_plot)) out.push_back(&e);
    return out;
  }
  std::vector<std::string> texts(std::string_view anchor) const {
    std::vector<std::string> out;
    for (const auto& e : elements)
      if (e.name == "text" && e.at("text-anchor") == anchor) out.push_back(e.text);
    return out;
  }
  // Marks of the data points: bars, slices, dots and line points inside the clipped group (pie slices are
  // drawn without one).
  std::size_t marks() const {
    std::size_t n = 0;
    for (const auto& e : elements) {
      if (e.name == "path" && !e.in_plot) ++n;
      if (!e.in_plot) continue;
      if (e.name == "rect" || e.name == "circle") ++n;
      if (e.name == "polyline") {
        const std::string p = e.at("points");
        n += 1;
        for (char c : p) n += c == ' ';
      }
    }
    return n;
  }
};

inline Svg read_svg(std::string_view text) {
  Svg svg;
  quor::xml::Reader reader(text);
  std::vector<std::size_t> open;  // indexes into elements
  int group_depth = -1;
  while (true) {
    auto ev = reader.next();
    if (!ev.ok()) {
      svg.error = ev.error();
      return svg;
    }
    const auto& e = *ev;
    if (e.kind == quor::xml::EventKind::End) break;
    if (e.kind == quor::xml::EventKind::StartTag) {
      Element el;
      el.name = std::string(e.name);
      for (const auto& a : e.attributes) el.attrs[std::string(a.name)] = quor::xml::decode_attr_lossy(a.value);
      el.in_plot = group_depth >= 0;
      if (el.name == "g" && el.attrs.count("clip-path") && group_depth < 0 && !e.self_closing)
        group_depth = static_cast<int>(open.size());
      svg.elements.push_back(std::move(el));
      if (!e.self_closing) open.push_back(svg.elements.size() - 1);
    } else if (e.kind == quor::xml::EventKind::EndTag) {
      if (!open.empty()) open.pop_back();
      if (group_depth >= 0 && static_cast<int>(open.size()) == group_depth) group_depth = -1;
    } else if (e.kind == quor::xml::EventKind::Text && !open.empty()) {
      svg.elements[open.back()].text += quor::xml::decode_text_lossy(e.content);
    }
  }
  return svg;
}

}  // namespace chart_test

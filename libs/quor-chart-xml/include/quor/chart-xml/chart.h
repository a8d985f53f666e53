// The value model of a DrawingML chart part and its reader: `parse` turns the part's XML into a `Chart`
// that the SVG writer and the data functions read. Everything is copied out of the XML.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quor/xml/reader.h"

namespace quor::chart_xml {

struct Series {
  std::string name;
  // Value points by index; an index without a usable (finite) number is a gap.
  std::vector<std::optional<double>> values;
  // Category text and, from numeric caches, category (or scatter X) number by point index. The two lists
  // always have the same length.
  std::vector<std::string> categories;
  std::vector<std::optional<double>> category_numbers;
  std::optional<std::string> category_format;
  std::optional<std::string> colour;
  std::optional<double> line_width;  // points
  bool no_line = false;
  bool no_markers = false;
};

// Left, top, width and height as fractions of the chart box.
struct Layout {
  double x = 0, y = 0, w = 0, h = 0;
};

struct Chart {
  std::string kind;  // "column", "bar", "line", "area", "pie", "donut" or "scatter"
  std::vector<Series> series;
  std::optional<std::string> title;
  std::optional<double> title_size;      // points
  std::optional<double> axis_label_size; // points
  std::optional<std::string> category_title;
  std::optional<std::string> value_title;
  std::optional<double> category_min, category_max;
  std::optional<double> value_min, value_max;
  std::optional<std::string> category_format;
  std::optional<Layout> layout;
  std::optional<std::string> scatter_style;
};

// Colour modifiers ("alpha", "lumMod", "lumOff", "shade", "tint") with their values divided by 100,000.
using Modifiers = std::vector<std::pair<std::string, double>>;

// (element local name "srgbClr" / "schemeClr" / "sysClr", its "val" (or "lastClr"), modifiers) → colour.
using Resolver =
    std::function<std::optional<std::string>(std::string_view name, std::string_view value, const Modifiers&)>;

// Point indexes must stay below this; a larger one makes `parse` answer nothing.
inline constexpr unsigned long long kMaxPointIndex = 1048576;
// Slots added to point lists over all series; reaching one more makes `parse` answer nothing.
inline constexpr unsigned long long kMaxPointSlots = 4194304;
// Rows × series of the chart's table (what the CSV and the series JSON write out). Separate from the slot
// limit because many short series over one long one cost few slots but a table of their product.
inline constexpr unsigned long long kMaxTableCells = 16777216;

// Reads a chart part. Nothing when no known chart type or no series with a number (or values formula) was
// found, or when a limit was passed. Never throws.
std::optional<Chart> parse(std::string_view xml, const Resolver& resolve);

// The first attribute of start tag `tag` whose local name (after the first ':') is `name`: its raw value,
// character references not decoded.
std::optional<std::string> attr(const quor::xml::Event& tag, std::string_view name);

// The theme's "accent1" .. "accent6" entries in order, absent ones skipped.
std::vector<std::string> accents(const std::map<std::string, std::string>& theme_colours);

}  // namespace quor::chart_xml

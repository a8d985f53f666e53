// The table behind a chart and what is stored with it on a slide: the CSV text, the data binding
// (`data-qv-chart`) and the resolved series (`data-qv-chart-series`).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "quor/chart-xml/chart.h"

namespace quor::chart_xml {

struct Rows {
  std::vector<std::string> labels;
  std::vector<std::optional<double>> x;  // parallel to `labels`
};

Rows rows(const Chart& chart);

// The category axis title when it holds more than white space, else "Category".
std::string x_heading(const Chart& chart);

// Whether the first series' (else the chart's) category format is a date format.
bool x_dates(const Chart& chart);

// A scatter chart whose rows all have one shared X number.
bool numeric_scatter(const Chart& chart);

// CSV column headers of the series: names made unique against each other and the X heading.
std::vector<std::string> series_headers(const Chart& chart);

// "\n"-terminated lines, header first.
std::string csv(const Chart& chart);

nlohmann::json binding(const Chart& chart, const std::string& source);

// Adds `colors` to `object` when the chart is no pie or donut and some series has a "#rrggbb" colour.
void with_colours(const Chart& chart, nlohmann::json& object);

nlohmann::json series_json(const Chart& chart);

// Compact JSON text as stored in the slide attributes (invalid UTF-8 replaced, never throws).
std::string json_text(const nlohmann::json& value);

// Shortest decimal that reads back as the same double, never in exponent form; integers below 1e15 as
// integers.
std::string plain_number(double value);

}  // namespace quor::chart_xml

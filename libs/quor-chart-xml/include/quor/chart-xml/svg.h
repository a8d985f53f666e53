// A static SVG picture of a chart, coloured through the current text colour so that it follows the
// slide's foreground; series colours come from the part, the theme's accents or a fixed palette.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quor/chart-xml/chart.h"

namespace quor::chart_xml {

// Numbers the clip paths of drawings ("qv-plot-{}"), so that several charts on one slide never share an
// identifier; each drawing takes one value.
inline std::atomic<std::uint64_t> CLIPS{0};

// One line of SVG for a frame of `width` × `height` points.
std::string svg(const Chart& chart, const std::vector<std::string>& accents, double width, double height);

// Appends one centred row of legend swatches and names with its baseline at `y`.
void legend_row(std::string& out, const std::vector<std::pair<std::string, std::string>>& entries, double width,
                double y, double font_size);

// Escapes "&", "<", ">" and '"' (apostrophes are left alone).
std::string esc(std::string_view text);

}  // namespace quor::chart_xml

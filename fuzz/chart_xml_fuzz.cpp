// Fuzz entry for the chart part reader and everything drawn from its chart: the SVG must always read back
// as well-formed XML.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "quor/base/utf8.h"
#include "quor/chart-xml/chart.h"
#include "quor/chart-xml/data.h"
#include "quor/chart-xml/svg.h"
#include "quor/xml/reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The importer hands the reader UTF-8 with bad sequences replaced; so does this entry.
  const std::string xml = quor::lossy_utf8(std::string_view(reinterpret_cast<const char*>(data), size));
  auto resolve = [](std::string_view name, std::string_view value, const quor::chart_xml::Modifiers&) {
    if (name == "schemeClr") return std::optional<std::string>(std::string(value));
    return std::optional<std::string>("#" + std::string(value));
  };
  auto chart = quor::chart_xml::parse(xml, resolve);
  if (!chart) return 0;
  const std::string drawing = quor::chart_xml::svg(*chart, {"#112233", "<&\""}, 480, 270);
  quor::xml::Reader reader(drawing);
  while (true) {
    auto ev = reader.next();
    if (!ev.ok()) std::abort();
    if (ev->kind == quor::xml::EventKind::End) break;
  }
  (void)quor::chart_xml::csv(*chart);
  (void)quor::chart_xml::json_text(quor::chart_xml::binding(*chart, "data/pptx-chart-1.csv"));
  (void)quor::chart_xml::json_text(quor::chart_xml::series_json(*chart));
  return 0;
}

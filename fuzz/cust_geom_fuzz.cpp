// Fuzzes the reading of a:custGeom XML into an outline and its drawing: any input is either refused with
// one of the two reasons or gives at most 4000 commands of finite box fractions whose path data and
// shape line carry no "nan" or "inf".
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "quor/pptx_import/custom_outlines.h"
#include "quor/pptx_import/shape_writer.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

bool clean(const std::string& s) { return s.find("nan") == std::string::npos && s.find("inf") == std::string::npos; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first two bytes choose the shape's size, so that paths without w and h are reached too.
  double width = 0, height = 0;
  if (size >= 2) {
    width = data[0] * 12700.0;
    height = data[1] * 12700.0;
    data += 2;
    size -= 2;
  }
  const std::string_view xml(reinterpret_cast<const char*>(data), size);
  const auto outline = quor::pptx_import::cust_geom_path(xml, width, height);
  if (!outline) {
    check(outline.error() == quor::pptx_import::kFormulaOutline || outline.error() == quor::pptx_import::kUndrawableOutline);
    return 0;
  }
  check(!outline->commands.empty() && outline->commands.size() <= quor::pptx_import::kMaxOutlineCommands);
  for (const auto& c : outline->commands) {
    const std::size_t want = c.letter == 'M' || c.letter == 'L' ? 2 : c.letter == 'Q' ? 4 : c.letter == 'C' ? 6 : 0;
    check(c.letter == 'Z' ? c.numbers.empty() : c.numbers.size() == want && want > 0);
    for (const double v : c.numbers) check(std::isfinite(v) && v >= -10 && v <= 11);
  }
  check(clean(outline->d(width / 12700, height / 12700)));
  quor::pptx_import::Shape shape;
  shape.cx = width;
  shape.cy = height;
  shape.geom = "custom";
  shape.cust = *outline;
  shape.fill = "#FF0000";
  shape.line = "#000000";
  shape.flip_h = true;
  check(clean(quor::pptx_import::render_shape_body(shape, {}, 12192000, 6858000)));
  return 0;
}

// Any bytes as a screenshot: a marked PNG keeps its signature and header, holds exactly one producer mark
// right after it, and marking it again changes nothing.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "quor/screenshot/screenshot.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto marked = quor::screenshot::mark_png(bytes, "Quorstudio Vine 0.8.1");
  if (!marked) return 0;
  if (marked->compare(0, 8 + 25, bytes.substr(0, 8 + 25)) != 0) std::abort();
  if (marked->compare(8 + 25 + 4, 13, std::string_view("tEXtSoftware\0", 13)) != 0) std::abort();
  auto again = quor::screenshot::mark_png(*marked, "Quorstudio Vine 0.8.1");
  if (!again || *again != *marked) std::abort();
  return 0;
}

// Fuzzes the embedded-object check and its compound-file reader: any bytes give one of the four verdicts,
// a macro-enabled type is judged without reading, and streams never come back longer than allowed.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "quor/embed/cfb.h"
#include "quor/embed/check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quor::embed;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const Verdict v = check("application/vnd.openxmlformats-officedocument.oleObject", bytes, Limits{});
  if (v != kMacros && v != kPackageObject && v != kUnreadable && v != kAcceptable) std::abort();
  if (check("application/vnd.ms-excel.sheet.macroEnabled.12", bytes, Limits{}) != kMacros) std::abort();
  if (const auto file = cfb::Cfb::read(bytes)) {
    for (const auto& e : file->entries()) {
      if (e.kind != cfb::kStream) continue;
      const auto s = file->stream(e.name, 1 << 20);
      if (s && s->size() > (1u << 20)) std::abort();
      if (s) (void)cfb::comp_obj_names(*s);
    }
  }
  return 0;
}

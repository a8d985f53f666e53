// Any bytes through the JSON reader: a refusal carries its position; an accepted text writes back, compact
// and pretty, to text that reads as the same value and writes the same bytes again.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "quor/json/reader.h"
#include "quor/json/writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  if (auto bytes = quor::json::read_byte_array(text); bytes) {
    std::string out;
    quor::json::write_byte_array(std::span<const std::uint8_t>(bytes->data(), bytes->size()), out);
    auto back = quor::json::read_byte_array(out);
    if (!back || *back != *bytes) std::abort();
  }

  auto v = quor::json::parse(text);
  if (!v) {
    if (v.error().find(" at line ") == std::string::npos) std::abort();
    return 0;
  }
  const std::string compact = quor::json::to_compact(*v);
  auto again = quor::json::parse(compact);
  if (!again || !(*again == *v) || quor::json::to_compact(*again) != compact) std::abort();
  auto pretty = quor::json::parse(quor::json::to_pretty(*v));
  if (!pretty || quor::json::to_compact(*pretty) != compact) std::abort();
  return 0;
}

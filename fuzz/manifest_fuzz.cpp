// Any bytes as a deck's manifest.json: a manifest that reads writes a text that reads as the same manifest
// and writes the same bytes again.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "quor/deck/manifest.h"
#include "quor/json/writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto m = quor::deck::Manifest::from_json_text(text);
  if (!m) return 0;
  const std::string written = quor::json::to_pretty(m->to_json_value());
  auto again = quor::deck::Manifest::from_json_text(written);
  if (!again || !(*again == *m) || quor::json::to_pretty(again->to_json_value()) != written) std::abort();
  (void)quor::deck::presentation_info(*m).to_json_text();
  return 0;
}

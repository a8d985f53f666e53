// Fuzzes the animation reader: every entrance names an effect of the entrance table, no shape gets two,
// times stay within 32 bits, and never more than the effect limit is read.
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

#include "quor/pptx_anim/read.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quor::pptx_anim;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const Animations a = read(text);
  if (a.entrances.size() > kMostEffects) std::abort();
  std::set<std::string> shapes;
  for (const Entrance& e : a.entrances) {
    bool known = false;
    for (const EntranceRow& row : kEntrances) known = known || row.effect == e.effect;
    if (!known || !shapes.insert(e.shape).second) std::abort();
    if (e.duration_ms > kLongestMs) std::abort();
  }
  std::string json;
  a.not_played.to_json_text(json);
  (void)ms(text.substr(0, 32));
  return 0;
}

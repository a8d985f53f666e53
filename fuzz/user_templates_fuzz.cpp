// Any bytes as user_templates.json. A list that reads is written back and reads again as the same list.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "quor/slides/settings_ops.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto list = quor::slides::read_user_templates(text);
  if (!list) return 0;
  auto again = quor::slides::read_user_templates(quor::slides::user_templates_json(*list));
  if (!again || again->size() != list->size()) std::abort();
  for (std::size_t i = 0; i < list->size(); ++i) {
    const auto& a = (*list)[i];
    const auto& b = (*again)[i];
    if (a.id != b.id || a.name != b.name || a.html != b.html || a.created != b.created) std::abort();
  }
  return 0;
}

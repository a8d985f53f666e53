// Any bytes as slide text. After strip_actions_to no action to that slide is left; after
// strip_invalid_actions every action left is valid; after the placeholder pass no placeholder is left; a
// value the rule accepts never holds what would end an attribute or a tag.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "quor/actions/actions.h"

using namespace quor::actions;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  const std::string stripped = strip_actions_to(text, "ab");
  if (stripped.size() > text.size()) std::abort();
  for (std::size_t pos = 0; auto a = find_attr(stripped, kActionAttr, pos);) {
    if (a->value == "slide:ab") std::abort();
    pos = a->end;
  }

  const std::string kept = strip_invalid_actions(text);
  for (std::size_t pos = 0; auto a = find_attr(kept, kActionAttr, pos);) {
    if (!is_valid(a->value)) std::abort();
    pos = a->end;
  }

  std::vector<std::string> texts{std::string(text.substr(0, size / 2)), std::string(text.substr(size / 2))};
  int n = 0;
  (void)resolve_import_placeholders(texts, [&] { return "id" + std::to_string(++n); });
  for (const std::string& t : texts) {
    for (std::size_t pos = 0; auto a = find_attr(t, kActionAttr, pos);) {
      if (a->value.starts_with("slide:#")) std::abort();
      pos = a->end;
    }
  }

  if (is_valid(text) && text.find_first_of("\"<> \t\n\r") != std::string_view::npos) std::abort();
  return 0;
}

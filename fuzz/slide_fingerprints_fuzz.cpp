// Fuzzes the fingerprints of slide HTML: the HTML5 parser and the selector matcher under them, the
// canonical text, and the fixed form of every fingerprint.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "quor/pptx_keep/fingerprints.h"

namespace {

void check_print(const std::string& p) {
  if (p.size() != 16) std::abort();
  for (const char c : p)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quor::pptx_keep;
  const std::string_view html(reinterpret_cast<const char*>(data), size);
  for (const auto& [key, print] : fingerprints(html)) check_print(print);
  const std::string body = body_fingerprint(html);
  check_print(body);
  if (body_fingerprint(html) != body) std::abort();
  check_print(anim_fingerprint(html));
  (void)canonical_style(html);
  (void)canonical_class(html);
  (void)html::parse_selector(html.substr(0, 64));
  return 0;
}

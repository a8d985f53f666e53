// Any bytes as the update server's answer, as a version and as an address: a manifest that offers an
// update offers a version above the running one with a package and a signature; versions order
// consistently; an address allowed to a person's copy is allowed to the tests' override too.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "quor/update/update.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto m = quor::update::read_manifest(text, "0.8.1");
  if (m && m.value()) {
    const auto& r = *m.value();
    if (!quor::update::is_newer(r.version, "0.8.1") || r.url.empty() || r.signature.empty()) std::abort();
  } else if (!m && m.error().rfind("the update server's answer ", 0) != 0) {
    std::abort();
  }
  if (auto v = quor::update::parse_version(text)) {
    if (quor::update::compare(*v, *v) != 0 || quor::update::is_newer(text, text)) std::abort();
    const bool up = quor::update::is_newer(text, "0.8.1"), down = quor::update::is_newer("0.8.1", text);
    if (up && down) std::abort();
  }
  if (quor::update::address_allowed(text, false) && !quor::update::address_allowed(text, true)) std::abort();
  (void)quor::update::host_of(text);
  return 0;
}

// Any bytes as the first line of a connection to the sign-in listener. Every value read is UTF-8, no
// longer than three bytes per byte of the line (a bad byte becomes U+FFFD), and a line without "?" names
// nothing.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "quor/base/utf8.h"
#include "quor/signin/loopback.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  const quor::signin::Callback cb = quor::signin::parse_request_line(line);
  for (const std::optional<std::string>* v : {&cb.code, &cb.state, &cb.error}) {
    if (!*v) continue;
    if (!quor::is_utf8(**v) || (*v)->size() > 3 * size) std::abort();
  }
  if (line.find('?') == std::string_view::npos && (cb.code || cb.state || cb.error)) std::abort();
  return 0;
}

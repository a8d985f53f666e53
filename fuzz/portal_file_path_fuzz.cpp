// Any text as the portal's picture address: a path comes out only for a file address, always absolute and
// valid UTF-8, never longer than the address.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "quor/base/utf8.h"
#include "quor/screenshot/screenshot.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view uri(reinterpret_cast<const char*>(data), size);
  auto path = quor::screenshot::file_path(uri);
  if (!path) return 0;
  if (uri.substr(0, 7) != "file://" || path->empty() || (*path)[0] != '/' || !quor::is_utf8(*path) ||
      path->size() > uri.size() || path->find('\0') != std::string::npos)
    std::abort();
  return 0;
}

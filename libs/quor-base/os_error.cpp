// System error texts.
#include "quor/base/os_error.h"

#include <cerrno>
#include <cstring>

namespace quor {

std::string os_error_text(int code) {
  char buf[256];
  // The GNU strerror_r answers a pointer that may or may not be the buffer.
  const char* text = strerror_r(code, buf, sizeof buf);
  return std::string(text) + " (os error " + std::to_string(code) + ")";
}

std::string last_os_error() { return os_error_text(errno); }

}  // namespace quor

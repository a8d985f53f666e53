// The warning line on standard error.
#include "quor/base/warn.h"

#include <cstdio>
#include <string>

namespace quor {

void warn(std::string_view message) {
  // One write per line, so lines from several threads never interleave.
  std::string line = "[quorvine:warn] ";
  line.append(message);
  line.push_back('\n');
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace quor

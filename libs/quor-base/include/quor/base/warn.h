// Non-fatal problems: one "[quorvine:warn] {}" line on standard error, and the operation goes on.
#pragma once

#include <string_view>

namespace quor {

void warn(std::string_view message);

}  // namespace quor

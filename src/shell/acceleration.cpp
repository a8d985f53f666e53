#include "acceleration.h"

#include <filesystem>
#include <system_error>

namespace quor::shell {

bool has_gpu_render_node(const std::string& dri_dir) {
  std::error_code ec;
  for (std::filesystem::directory_iterator it(dri_dir, ec), end; !ec && it != end; it.increment(ec)) {
    // A display-only device (card<n> without a render node) draws nothing itself.
    if (it->path().filename().string().rfind("renderD", 0) == 0) return true;
  }
  return false;
}

}  // namespace quor::shell

// Whether the web engine draws with the GPU: only where the machine has one to draw with. Without a GPU
// render node the engine's "accelerated" road is Mesa's software renderer, which costs each web process
// about 100 MiB and draws no faster than the engine's own painting.
#pragma once

#include <string>

namespace quor::shell {

// True when `dri_dir` holds a DRM render node (renderD<n>), the device a GPU driver offers for drawing.
bool has_gpu_render_node(const std::string& dri_dir = "/dev/dri");

}  // namespace quor::shell

// KWin's configuration text of any bytes gives a layout of known names only, split once by ":".
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "quor/platform/caption.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (auto layout = quor::platform::caption::kwin_layout::from_kwinrc(text)) {
    const std::size_t colon = layout->find(':');
    if (colon == std::string::npos || layout->find(':', colon + 1) != std::string::npos) std::abort();
    std::size_t start = 0;
    for (;;) {
      std::size_t end = layout->find_first_of(",:", start);
      const std::string name = layout->substr(start, end == std::string::npos ? std::string::npos : end - start);
      if (!name.empty() && name != "minimize" && name != "maximize" && name != "close") std::abort();
      if (end == std::string::npos) break;
      start = end + 1;
    }
  }
  return 0;
}

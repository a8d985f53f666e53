// The shadow's pixel work, which needs no display: the synthetic shadow, the visible-shadow test, the
// tiles' bytes and upload runs, and the property's values.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "quor/platform/shadow.h"

namespace quor::platform::shadow {

namespace {

constexpr unsigned kMaxScale = 4;
// Alpha below this along the centre lines counts as no shadow drawn by the theme.
constexpr std::uint32_t kVisibleAlpha = 2;
// Keeps every PutImage far below the core protocol's request limit without BIG-REQUESTS.
constexpr int kUploadBytes = 60000;
// The synthetic box: x 64-193, y 67-196 logical pixels (3 lower than the rendered one, as light from above).
constexpr double kBoxLeft = 64, kBoxRight = 193, kBoxTop = 67, kBoxBottom = 196;
constexpr double kFalloff = 150;
constexpr double kActiveOpacity = 0.32 * 255;
constexpr double kInactiveOpacity = 0.19 * 255;

}  // namespace

unsigned held_scale(int scale_factor) {
  if (scale_factor < 2) return 1;
  return std::min<unsigned>(static_cast<unsigned>(scale_factor), kMaxScale);
}

std::vector<std::uint32_t> fallback(unsigned scale, bool active, double radius) {
  const std::size_t n = static_cast<std::size_t>(kImageSide) * scale;
  const double k = scale, r = radius;
  const double peak = active ? kActiveOpacity : kInactiveOpacity;
  std::vector<std::uint32_t> out(n * n);
  for (std::size_t y = 0; y < n; ++y) {
    const double v = static_cast<double>(y) / k + 0.5;
    const double dy = std::max({kBoxTop + r - v, v - (kBoxBottom - r), 0.0});
    for (std::size_t x = 0; x < n; ++x) {
      const double u = static_cast<double>(x) / k + 0.5;
      const double dx = std::max({kBoxLeft + r - u, u - (kBoxRight - r), 0.0});
      const double d = std::max(std::hypot(dx, dy) - r, 0.0);
      const long a = std::max(0L, std::lround(std::exp(-(d * d) / kFalloff) * peak));
      out[y * n + x] = static_cast<std::uint32_t>(a) << 24;
    }
  }
  return out;
}

bool visibly_drawn(const std::vector<std::uint32_t>& image, unsigned scale) {
  const std::size_t n = static_cast<std::size_t>(kImageSide) * scale;
  if (image.size() < n * n) return false;
  const std::size_t c = n / 2;
  const auto alpha = [&](std::size_t row, std::size_t col) { return image[row * n + col] >> 24; };
  for (std::size_t i = 0; i < static_cast<std::size_t>(kReach - 1) * scale; ++i)
    if (alpha(i, c) >= kVisibleAlpha || alpha(c, i) >= kVisibleAlpha || alpha(n - 1 - i, c) >= kVisibleAlpha)
      return true;
  return false;
}

std::string tile_bytes(const std::vector<std::uint32_t>& image, unsigned scale, const Tile& tile, bool msb_first) {
  const std::size_t n = static_cast<std::size_t>(kImageSide) * scale;
  std::string out;
  out.reserve(static_cast<std::size_t>(tile.width) * tile.height * scale * scale * 4);
  for (std::size_t y = tile.y * scale; y < static_cast<std::size_t>(tile.y + tile.height) * scale; ++y) {
    for (std::size_t x = tile.x * scale; x < static_cast<std::size_t>(tile.x + tile.width) * scale; ++x) {
      const std::uint32_t word = image[y * n + x];
      char bytes[4];
      std::memcpy(bytes, &word, 4);
      if (msb_first) std::reverse(bytes, bytes + 4);
      out.append(bytes, 4);
    }
  }
  return out;
}

std::vector<Upload> upload_runs(int row_bytes, int rows) {
  const int per_run = std::max(1, row_bytes > 0 ? kUploadBytes / row_bytes : rows);
  std::vector<Upload> out;
  for (int first = 0; first < rows; first += per_run) out.push_back({first, std::min(per_run, rows - first)});
  return out;
}

std::array<std::uint32_t, 12> property_values(const std::array<std::uint32_t, 8>& pixmaps, unsigned scale) {
  std::array<std::uint32_t, 12> out{};
  std::copy(pixmaps.begin(), pixmaps.end(), out.begin());
  for (std::size_t i = 8; i < 12; ++i) out[i] = kReach * scale;
  return out;
}

}  // namespace quor::platform::shadow

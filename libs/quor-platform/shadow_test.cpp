// The shadow's pixel work: the synthetic shadow's values, the visible-shadow test, tiles in either byte
// order, upload runs within the request limit and the property's twelve values.
#include <gtest/gtest.h>

#include "quor/platform/shadow.h"

namespace {

using namespace quor::platform::shadow;

std::uint32_t alpha(const std::vector<std::uint32_t>& image, unsigned scale, int row, int col) {
  return image[static_cast<std::size_t>(row) * kImageSide * scale + col] >> 24;
}

TEST(Fallback, ValuesAtScale1AndRadius8) {
  const std::vector<std::uint32_t> active = fallback(1, true, 8);
  const std::vector<std::uint32_t> inactive = fallback(1, false, 8);
  ASSERT_EQ(active.size(), 257u * 257u);
  struct Case {
    int row, col;
    std::uint32_t active, inactive;
  } cases[] = {
      {0, 128, 0, 0},      // 66.5 pixels out
      {56, 128, 39, 23},   // d = 10.5
      {200, 128, 71, 42},  // d = 4.5, below the box
      {128, 128, 82, 48},  // inside the box
      {70, 70, 82, 48},    // inside, near the corner
  };
  for (const auto& c : cases) {
    EXPECT_EQ(alpha(active, 1, c.row, c.col), c.active) << c.row << "," << c.col;
    EXPECT_EQ(alpha(inactive, 1, c.row, c.col), c.inactive) << c.row << "," << c.col;
  }
  // Black: only alpha is set.
  EXPECT_EQ(active[128 * 257 + 128], 82u << 24);
}

TEST(Fallback, ScaleTwoIsTheSameShadowAtTwiceTheSize) {
  const std::vector<std::uint32_t> one = fallback(1, true, 8);
  const std::vector<std::uint32_t> two = fallback(2, true, 8);
  ASSERT_EQ(two.size(), 514u * 514u);
  EXPECT_EQ(alpha(two, 2, 400, 257), alpha(one, 1, 200, 128));
  EXPECT_EQ(alpha(two, 2, 257, 257), 82u);
}

TEST(VisiblyDrawn, AlphaTwoAlongACentreLineCounts) {
  const unsigned scale = 1;
  std::vector<std::uint32_t> image(257u * 257u, 0);
  EXPECT_FALSE(visibly_drawn(image, scale));
  image[10 * 257 + 128] = 1u << 24;  // faint: alpha 1
  EXPECT_FALSE(visibly_drawn(image, scale));
  image[128 * 257 + 62] = 2u << 24;  // left edge inwards, within 63
  EXPECT_TRUE(visibly_drawn(image, scale));
  image[128 * 257 + 62] = 0;
  image[128 * 257 + 63] = 200u << 24;  // one past the band
  EXPECT_FALSE(visibly_drawn(image, scale));
  image[(256 - 5) * 257 + 128] = 5u << 24;  // bottom edge inwards
  EXPECT_TRUE(visibly_drawn(image, scale));
  EXPECT_TRUE(visibly_drawn(fallback(1, false, 8), 1));
}

TEST(Tiles, BytesInTheServersOrder) {
  const unsigned scale = 2;
  std::vector<std::uint32_t> image(514u * 514u, 0);
  // The top tile at scale 2 is columns 256-257 of rows 0-159.
  image[0 * 514 + 256] = 0x11223344u;
  image[0 * 514 + 257] = 0xAABBCCDDu;
  const Tile top = kTiles[0];
  const std::string lsb = tile_bytes(image, scale, top, false);
  const std::string msb = tile_bytes(image, scale, top, true);
  ASSERT_EQ(lsb.size(), 2u * 160u * 4u);
  EXPECT_EQ(lsb.substr(0, 8), std::string("\x44\x33\x22\x11\xDD\xCC\xBB\xAA", 8));
  EXPECT_EQ(msb.substr(0, 8), std::string("\x11\x22\x33\x44\xAA\xBB\xCC\xDD", 8));
  EXPECT_EQ(tile_bytes(image, 1, kTiles[1], false).size(), 80u * 80u * 4u);
}

TEST(Tiles, OrderAndPlaces) {
  // Corner tiles 80 square at 0 and 177 (257 - 80); edges one pixel thick through the centre 128.
  for (const Tile& t : kTiles) {
    EXPECT_LE(t.x + t.width, kImageSide);
    EXPECT_LE(t.y + t.height, kImageSide);
  }
  EXPECT_EQ(kTiles[1].x, 177);
  EXPECT_EQ(kTiles[2].y, 128);
  EXPECT_EQ(kTiles[7].x + kTiles[7].y, 0);
}

TEST(UploadRuns, AtMost60000BytesARequest) {
  struct Case {
    int row_bytes, rows;
    std::size_t runs;
    int per_run;
  } cases[] = {
      {4 * 80, 80, 1, 80},      // corner tile, scale 1
      {4 * 320, 320, 7, 46},    // corner tile, scale 4
      {4, 320, 1, 320},         // edge tile, scale 4
      {4 * 1280, 1, 1, 1},      // one row over the limit still goes
      {70000, 3, 3, 1},
  };
  for (const auto& c : cases) {
    const std::vector<Upload> runs = upload_runs(c.row_bytes, c.rows);
    ASSERT_EQ(runs.size(), c.runs) << c.row_bytes;
    int next = 0;
    for (const Upload& r : runs) {
      EXPECT_EQ(r.first_row, next);
      EXPECT_LE(r.rows, c.per_run);
      next += r.rows;
    }
    EXPECT_EQ(next, c.rows);
    EXPECT_EQ(runs.front().rows, std::min(c.per_run, c.rows));
  }
}

TEST(Property, EightPixmapsThenTheReachInDevicePixels) {
  const std::array<std::uint32_t, 8> ids{1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(property_values(ids, 1), (std::array<std::uint32_t, 12>{1, 2, 3, 4, 5, 6, 7, 8, 64, 64, 64, 64}));
  EXPECT_EQ(property_values(ids, 4)[11], 256u);
  EXPECT_EQ(held_scale(0), 1u);
  EXPECT_EQ(held_scale(1), 1u);
  EXPECT_EQ(held_scale(2), 2u);
  EXPECT_EQ(held_scale(5), 4u);
}

}  // namespace

/*
 * Exercises the colour check, the JPEG encoder and the held pictures on small canvases in memory,
 * with no display. The first two tests draw a Canvas and pass its pixels on; the encoder's output
 * is judged by its header bytes, not by decoding it. The last two use short strings in place of
 * real JPEG data, since the holder never looks inside them.
 */
#include "render_pictures.h"

#include <gtest/gtest.h>

#include <cstring>

namespace quor::shell {
namespace {

// A picture of `w` × `h` pixels of one colour (given as cairo holds it: premultiplied), one row wider than
// it needs to be, as cairo's strides often are.
struct Canvas {
  int w, h, stride;
  // Filled with 0xEE so the 16 padding bytes of each row differ from the colours drawn; reading
  // them as pixels would spoil a plain result.
  std::vector<unsigned char> bytes;
  Canvas(int width, int height, std::uint32_t argb) : w(width), h(height), stride(width * 4 + 16),
      bytes(static_cast<std::size_t>(stride) * static_cast<std::size_t>(height), 0xEE) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) set(x, y, argb);
  }
  void set(int x, int y, std::uint32_t argb) {
    std::memcpy(bytes.data() + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * 4, &argb, 4);
  }
  // Borrows the canvas's bytes. A temporary Canvas in a call still works, as it lives until the
  // full expression ends.
  Pixels pixels() const { return {bytes.data(), w, h, stride}; }
};

using Colour = std::array<std::uint8_t, 4>;

TEST(RenderPictures, OneColourIsToldEvenWithOneOtherPixel) {
  EXPECT_EQ(plain_colour(Canvas(64, 36, 0xFFFFFFFF).pixels()), (Colour{255, 255, 255, 255}));
  EXPECT_EQ(plain_colour(Canvas(64, 36, 0xFF123456).pixels()), (Colour{0x12, 0x34, 0x56, 255}));
  EXPECT_EQ(plain_colour(Canvas(8, 8, 0x00000000).pixels()), (Colour{0, 0, 0, 0}));
  // Half-transparent red, premultiplied: 0x80 of 0xFF.
  EXPECT_EQ(plain_colour(Canvas(8, 8, 0x80800000).pixels()), (Colour{255, 0, 0, 128}));
  Canvas dot(64, 36, 0xFFFFFFFF);
  // The very last pixel, so only a scan of the whole picture notices it.
  dot.set(63, 35, 0xFF000000);
  EXPECT_EQ(plain_colour(dot.pixels()), std::nullopt);
  EXPECT_EQ(plain_colour(Pixels{}), std::nullopt);
}

TEST(RenderPictures, AJpegOfTheSizeWithTransparencyOnWhite) {
  Canvas c(40, 20, 0x00000000);
  auto jpeg = encode_jpeg(c.pixels(), 85);
  ASSERT_TRUE(jpeg) << jpeg.error();
  ASSERT_GT(jpeg->size(), 4u);
  EXPECT_EQ(static_cast<unsigned char>((*jpeg)[0]), 0xFF);
  EXPECT_EQ(static_cast<unsigned char>((*jpeg)[1]), 0xD8);
  // The frame header carries the size: height then width after the 0xFFC0 marker.
  const std::size_t sof = jpeg->find("\xFF\xC0");
  ASSERT_NE(sof, std::string::npos);
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>((*jpeg)[sof + i]); };
  // Counted from the marker: two bytes of marker, two of length, one of precision, then height at
  // 5 and width at 7, high byte first.
  EXPECT_EQ(byte(5) << 8 | byte(6), 20);
  EXPECT_EQ(byte(7) << 8 | byte(8), 40);
  EXPECT_FALSE(encode_jpeg(Pixels{}, 85));
}

TEST(RenderPictures, HeldPicturesGoToTheirOwnDocumentOnceAndTheOldestGoFirst) {
  HeldPictures held;
  const auto a = held.add(1, "doc", "jpeg-a", 10, 5);
  // Neither refusal may use the picture up; the take with the right owner below still has to
  // succeed.
  EXPECT_FALSE(held.take(2, "doc", a));
  EXPECT_FALSE(held.take(1, "other", a));
  auto got = held.take(1, "doc", a);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->jpeg, "jpeg-a");
  EXPECT_EQ(got->width, 10);
  EXPECT_FALSE(held.take(1, "doc", a));
  std::vector<std::uint64_t> ids;
  // Two more than fit, so the first two are pushed out.
  for (std::size_t i = 0; i < HeldPictures::kMaxHeld + 2; ++i) ids.push_back(held.add(1, "doc", "j", 1, 1));
  EXPECT_EQ(held.size(), HeldPictures::kMaxHeld);
  EXPECT_FALSE(held.take(1, "doc", ids[0]));
  EXPECT_TRUE(held.take(1, "doc", ids.back()));
  // Window 1 still has 15 pictures here, so this one fits without pushing any out, and it alone
  // outlives the drop.
  held.add(3, "d3", "j", 1, 1);
  held.drop_window(1);
  EXPECT_EQ(held.size(), 1u);
}

TEST(RenderPictures, APictureIsHeldWhileItIsEncoded) {
  HeldPictures held;
  const auto id = held.reserve(1, "doc", 1920, 1080);
  const HeldPictures::Picture* p = held.find(1, "doc", id);
  ASSERT_NE(p, nullptr);
  EXPECT_FALSE(p->encoded);
  EXPECT_EQ(held.find(1, "other", id), nullptr);
  EXPECT_TRUE(held.fill(id, std::string("jpeg")));
  EXPECT_TRUE(held.find(1, "doc", id)->encoded);
  EXPECT_EQ(held.take(1, "doc", id)->jpeg, "jpeg");
  // Let go of before its bytes came: the bytes go nowhere.
  EXPECT_FALSE(held.fill(id, std::string("late")));
  // A failed encoding stays held, so its owner can still read the error.
  const auto failed = held.reserve(1, "doc", 1, 1);
  EXPECT_TRUE(held.fill(failed, quor::err("no memory")));
  EXPECT_EQ(held.find(1, "doc", failed)->error, "no memory");
}

}  // namespace
}  // namespace quor::shell

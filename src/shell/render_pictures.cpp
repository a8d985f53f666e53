// Plain colour, JPEG encoding and the held pictures of the render views.
#include "render_pictures.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>

namespace quor::shell {

namespace {

// cairo keeps alpha in the top byte of a native 32-bit word, so on a little-endian machine
// 0xFF123456 lies in memory as 56 34 12 FF.
constexpr bool kLittleEndian = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;
// Where R, G, B and A sit in a pixel's four bytes.
constexpr int kR = kLittleEndian ? 2 : 1, kG = kLittleEndian ? 1 : 2, kB = kLittleEndian ? 0 : 3, kA = kLittleEndian ? 3 : 0;

// Adding a / 2 before dividing rounds to the nearest value: c = a = 128 gives 32704 / 128, so 255.
// The cap matters only when c exceeds a, where the quotient would wrap in eight bits.
std::uint8_t unpremultiply(std::uint8_t c, std::uint8_t a) {
  if (a == 0) return 0;
  if (a == 255) return c;
  const unsigned v = (static_cast<unsigned>(c) * 255 + a / 2) / a;
  return static_cast<std::uint8_t>(v > 255 ? 255 : v);
}

// A stride wider than the row is accepted, since rows may end in padding. Passing this check is
// what lets plain_colour read a first pixel.
bool usable(const Pixels& px) {
  return px.data && px.width > 0 && px.height > 0 && px.stride >= px.width * 4;
}

// mgr has to stay the first member: libjpeg hands back a pointer to it, which on_jpeg_error casts
// to the whole struct.
struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

// Replaces libjpeg's default handler, which ends the process. libjpeg expects error_exit not to
// return, hence the jump back into encode_jpeg.
[[noreturn]] void on_jpeg_error(j_common_ptr info) {
  auto* e = reinterpret_cast<JpegError*>(info->err);
  (*info->err->format_message)(info, e->message);
  std::longjmp(e->jump, 1);
}

}  // namespace

std::optional<std::array<std::uint8_t, 4>> plain_colour(const Pixels& px) {
  if (!usable(px)) return std::nullopt;
  std::uint32_t first = 0;
  // memcpy reads the pixel as one word without asking for alignment. Alpha is part of the
  // comparison too.
  std::memcpy(&first, px.data, 4);
  for (int y = 0; y < px.height; ++y) {
    const unsigned char* row = px.data + static_cast<std::size_t>(y) * static_cast<std::size_t>(px.stride);
    for (int x = 0; x < px.width; ++x) {
      std::uint32_t p = 0;
      std::memcpy(&p, row + static_cast<std::size_t>(x) * 4, 4);
      if (p != first) return std::nullopt;
    }
  }
  const unsigned char* p = px.data;
  const std::uint8_t a = p[kA];
  return std::array<std::uint8_t, 4>{unpremultiply(p[kR], a), unpremultiply(p[kG], a), unpremultiply(p[kB], a), a};
}

quor::Result<std::string> encode_jpeg(const Pixels& px, int quality) {
  if (!usable(px)) return quor::err("the picture has no pixels");
  // Set up before the jump point: a jump back must find nothing to unwind.
  JpegError error{};
  jpeg_compress_struct info{};
  unsigned char* out = nullptr;
  unsigned long out_size = 0;
  std::vector<unsigned char> rgb(static_cast<std::size_t>(px.width) * 3);
  info.err = jpeg_std_error(&error.mgr);
  error.mgr.error_exit = on_jpeg_error;
  // setjmp gives 0 on the direct call and 1 after a jump, so this branch runs only when a libjpeg
  // call below has failed.
  if (setjmp(error.jump)) {
    jpeg_destroy_compress(&info);
    std::free(out);
    return quor::err(std::string("the picture could not be encoded: ") + error.message);
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, &out, &out_size);
  info.image_width = static_cast<JDIMENSION>(px.width);
  info.image_height = static_cast<JDIMENSION>(px.height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  // Needs in_color_space set beforehand, and must precede jpeg_set_quality because it resets the
  // quality.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality < 1 ? 1 : quality > 100 ? 100 : quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  // jpeg_write_scanlines advances next_scanline, which is what ends this loop.
  while (info.next_scanline < info.image_height) {
    const unsigned char* row = px.data + static_cast<std::size_t>(info.next_scanline) * static_cast<std::size_t>(px.stride);
    for (int x = 0; x < px.width; ++x) {
      const unsigned char* p = row + static_cast<std::size_t>(x) * 4;
      // Premultiplied colour over white: c + (255 - a).
      const unsigned white = 255u - p[kA];
      unsigned char* o = rgb.data() + static_cast<std::size_t>(x) * 3;
      // The sum fits a byte because premultiplied colour never exceeds alpha: half-transparent red
      // (128, 0, 0, alpha 128) becomes 255, 127, 127.
      o[0] = static_cast<unsigned char>(p[kR] + white);
      o[1] = static_cast<unsigned char>(p[kG] + white);
      o[2] = static_cast<unsigned char>(p[kB] + white);
    }
    JSAMPROW rows[1] = {rgb.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  // Flushes the last data and settles out and out_size, so the copy has to come afterwards.
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::string bytes(reinterpret_cast<const char*>(out), out_size);
  std::free(out);
  return bytes;
}

// Makes room before adding, so at most kMaxHeld are held. Ids only go up, so a late fill cannot
// hit a newer picture.
std::uint64_t HeldPictures::reserve(std::uint64_t window, std::string document, int width, int height) {
  while (held_.size() >= kMaxHeld) held_.erase(held_.begin());
  const std::uint64_t id = next_++;
  Picture p;
  p.id = id;
  p.window = window;
  p.document = std::move(document);
  p.width = width;
  p.height = height;
  held_.push_back(std::move(p));
  return id;
}

// A failure also sets encoded; a filled error tells it apart from success.
bool HeldPictures::fill(std::uint64_t id, quor::Result<std::string> jpeg) {
  for (Picture& p : held_) {
    if (p.id != id) continue;
    p.encoded = true;
    if (jpeg) p.jpeg = std::move(*jpeg);
    else p.error = jpeg.error();
    return true;
  }
  return false;
}

std::uint64_t HeldPictures::add(std::uint64_t window, std::string document, std::string jpeg, int width, int height) {
  const std::uint64_t id = reserve(window, std::move(document), width, height);
  fill(id, std::move(jpeg));
  return id;
}

// Ids are unique, so the first match decides. The pointer holds only until held_ next gains or
// loses a picture.
const HeldPictures::Picture* HeldPictures::find(std::uint64_t window, std::string_view document, std::uint64_t id) const {
  for (const Picture& p : held_)
    if (p.id == id) return p.window == window && p.document == document ? &p : nullptr;
  return nullptr;
}

std::optional<HeldPictures::Picture> HeldPictures::take(std::uint64_t window, std::string_view document, std::uint64_t id) {
  for (auto it = held_.begin(); it != held_.end(); ++it) {
    if (it->id != id) continue;
    // Checked before anything is moved, so a refused take leaves the picture held.
    if (it->window != window || it->document != document) return std::nullopt;
    Picture p = std::move(*it);
    held_.erase(it);
    return p;
  }
  return std::nullopt;
}

void HeldPictures::drop_window(std::uint64_t window) {
  std::erase_if(held_, [&](const Picture& p) { return p.window == window; });
}

// Pictures still being encoded, or failed, add nothing here.
std::size_t HeldPictures::bytes() const {
  std::size_t n = 0;
  for (const Picture& p : held_) n += p.jpeg.size();
  return n;
}

}  // namespace quor::shell

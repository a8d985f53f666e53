// The pictures of the render views (render_view.cpp): the engine's own drawing of a slide, told plain or
// not, encoded as JPEG, and held under an id until the page writes it into a file or lets it go. Plain C++
// (libjpeg), tested without a display.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quor/base/result.h"

namespace quor::shell {

// Pixels as cairo's ARGB32 holds them: 32 bits each in native order (bytes B, G, R, A on this machine),
// colour premultiplied by alpha, `stride` bytes from one row to the next.
struct Pixels {
  const unsigned char* data = nullptr;
  int width = 0;
  int height = 0;
  int stride = 0;
};

// The one colour (R, G, B, A, not premultiplied) every pixel has, or none when there are two.
std::optional<std::array<std::uint8_t, 4>> plain_colour(const Pixels& px);

// The pixels as a baseline JPEG of `quality` (1-100); what is not opaque is laid on white first, as a page
// is white under a slide without a background.
quor::Result<std::string> encode_jpeg(const Pixels& px, int quality);

// JPEG pictures by id, each owned by one window's document, held from the moment the engine drew them
// (while still being encoded) until the page takes them. A page takes each picture within moments of asking
// for it; the few left untaken (a slide given up on after its picture) go oldest first.
class HeldPictures {
 public:
  static constexpr std::size_t kMaxHeld = 16;

  struct Picture {
    std::uint64_t id = 0;
    std::uint64_t window = 0;  // the window's serial
    std::string document;      // the secret of the document that asked
    bool encoded = false;
    std::string jpeg;          // once encoded; empty when the encoding failed
    std::string error;
    int width = 0;
    int height = 0;
  };

  // A picture being encoded; `fill` gives it its bytes (or `error` its failure) once done: false when it
  // was let go meanwhile.
  std::uint64_t reserve(std::uint64_t window, std::string document, int width, int height);
  bool fill(std::uint64_t id, quor::Result<std::string> jpeg);
  std::uint64_t add(std::uint64_t window, std::string document, std::string jpeg, int width, int height);
  // The picture, to its own document only; null for another's, or one let go.
  const Picture* find(std::uint64_t window, std::string_view document, std::uint64_t id) const;
  // Gives the picture up to its own document; none for another's, or one let go.
  std::optional<Picture> take(std::uint64_t window, std::string_view document, std::uint64_t id);
  void drop_window(std::uint64_t window);
  std::size_t size() const { return held_.size(); }
  std::size_t bytes() const;

 private:
  std::vector<Picture> held_;  // oldest first
  std::uint64_t next_ = 1;
};

}  // namespace quor::shell

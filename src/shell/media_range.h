// What the media server answers a request's Range header with: the whole body, one part of it, or that no
// part of it was asked for. Plain C++, tested without a display.
#pragma once

#include <cstdint>
#include <string_view>

namespace quor::shell {

struct RangeAnswer {
  enum class Kind { kWhole, kPart, kUnsatisfiable };
  Kind kind = Kind::kWhole;
  // The part, first and last byte included (kPart only).
  std::uint64_t first = 0, last = 0;
};

// The ranges of a "bytes=" header over a body of `total` bytes, joined where they overlap or touch: one part
// left is answered as that part, more than one with the whole body (never a body per range, which a request
// naming the same range thousands of times would multiply), none that starts inside the body as
// unsatisfiable. A header that cannot be read, or names very many ranges, is passed over: the whole body.
RangeAnswer answer_range(std::string_view header, std::uint64_t total);

}  // namespace quor::shell

// Reads written once for both cursors, the text cursor and the one over a parsed value (private to the
// library): they share the record surface, so a read built on that surface serves both.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "quor/json/reader.h"

#define QJ_TRY(expr)                                                       \
  do {                                                                     \
    if (Status qj_s = (expr); !qj_s) return std::move(qj_s).take_error(); \
  } while (0)

namespace quor::json::detail {

// An array of integers 0 to 255 without building a tree. `reserve` gets the buffer once the array has
// opened, for a cursor that knows the length ahead.
template <class Cursor, class Reserve>
Result<std::vector<std::uint8_t>> byte_array(Cursor& r, Reserve&& reserve) {
  QJ_TRY(r.begin_seq("a sequence"));
  std::vector<std::uint8_t> bytes;
  reserve(bytes);
  for (;;) {
    Result<bool> more = r.next_element();
    if (!more) return std::move(more).take_error();
    if (!*more) break;
    Result<std::uint8_t> b = r.u8();
    if (!b) return std::move(b).take_error();
    bytes.push_back(*b);
  }
  QJ_TRY(r.end_seq());
  return bytes;
}

}  // namespace quor::json::detail

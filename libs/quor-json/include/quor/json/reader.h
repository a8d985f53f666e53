// Strict JSON reading: a pull cursor over text (positions in its errors, nesting limited to 128 levels,
// repeated keys visible to records) and the same surface over an already-parsed value (no positions).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quor/base/result.h"
#include "quor/json/value.h"

namespace quor::json {

using quor::Error;
using quor::Result;
using quor::Status;

// Arrays and objects open at once, the outermost counting as the first; the 128th is refused. Keeps every
// recursive step (ours and nlohmann's on the trees we build) far from the stack's end.
inline constexpr int kMaxDepth = 128;

// 1-based line; column counts the bytes of that line up to and including the one meant (0 at a line's
// start), as serde_json reports them.
struct Position {
  std::size_t line = 1;
  std::size_t column = 0;
};

// Reads one JSON text front to back. Records drive it key by key: begin_map, next_key, a typed read of the
// value, ..., end_map. Every error message ends with " at line {} column {}". Accepted text is valid
// UTF-8 (strings are checked; bytes outside strings are syntax anyway), without a byte-order mark.
class TextReader {
 public:
  explicit TextReader(std::string_view text) : text_(text) {}

  // Any value, as a tree.
  Result<Value> value();
  // Any value, checked and passed over.
  Status skip();
  // Only white space may remain ("trailing characters").
  Status end();

  // The next significant byte without taking it; none at the end of the text.
  Result<std::optional<char>> peek();
  // Takes a `null` when one is next and answers whether it did.
  Result<bool> take_null();

  // Typed values. A value of another JSON type fails with "invalid type: {}, expected {}", the expectation
  // being "a string", "a boolean", "f64", "u64" or "u8".
  Result<std::string> string();
  Result<bool> boolean();
  Result<double> f64();  // any number
  Result<std::uint64_t> u64();
  Result<std::uint8_t> u8();
  // An array of integers 0 to 255, without building a tree.
  Result<std::vector<std::uint8_t>> byte_array();

  // Objects: begin_map fails with "invalid type: {}, expected {expected}" unless an object is next.
  // next_key answers the next key (escapes resolved) or none at the closing brace; the key's value must
  // then be read (or skipped) before the next call.
  Status begin_map(std::string_view expected);
  Result<std::optional<std::string>> next_key();
  Status end_map();

  // Arrays: next_element answers whether another element follows; it must then be read.
  Status begin_seq(std::string_view expected);
  Result<bool> next_element();
  Status end_seq();

  // Errors at the last byte taken, and at the next byte.
  Error error(std::string_view message) const;
  Error peek_error(std::string_view message) const;
  Error duplicate_field(std::string_view key) const { return error(duplicate_field_text(key)); }
  Error missing_field(std::string_view key) const { return error(missing_field_text(key)); }

  Position position() const { return position_of(index_); }
  Position peek_position() const;
  std::size_t offset() const { return index_; }

 private:
  struct Number;

  Position position_of(std::size_t end) const;
  std::optional<unsigned char> skip_ws();
  Status settle_colon();
  Status enter();
  Status parse_value(Value* out);
  Status parse_ident(std::string_view rest);
  Status parse_number(bool positive, std::size_t start, Number& out);
  Status parse_str(std::string& out);
  Status parse_escape(std::string& out);
  Status parse_unicode_escape(std::string& out);
  Status hex4(std::uint16_t& out);
  Result<Number> number(std::string_view expected);
  Error peek_invalid_type(std::string_view expected);

  std::string_view text_;
  std::size_t index_ = 0;
  int remaining_depth_ = kMaxDepth;
  // A key was read and its ":" not yet.
  bool colon_pending_ = false;
  // One flag per open array or object: nothing read from it yet.
  std::vector<bool> first_;
};

// The same surface over a parsed value: the command arguments the dispatcher has already parsed. There
// are no repeated keys and no positions; the messages are the same texts.
class ObjectReader {
 public:
  explicit ObjectReader(const Value& root) : next_(&root) {}
  // The reader points into the value: a temporary would be gone before the first read.
  explicit ObjectReader(const Value&& root) = delete;

  Result<Value> value();
  Status skip();
  Result<bool> take_null();
  Result<std::string> string();
  Result<bool> boolean();
  Result<double> f64();
  Result<std::uint64_t> u64();
  Result<std::uint8_t> u8();
  Result<std::vector<std::uint8_t>> byte_array();
  // The next value itself, taken.
  Result<const Value*> take_value();

  Status begin_map(std::string_view expected);
  Result<std::optional<std::string>> next_key();
  Status end_map();
  Status begin_seq(std::string_view expected);
  Result<bool> next_element();
  Status end_seq();

  Error error(std::string_view message) const { return quor::err(std::string(message)); }
  Error duplicate_field(std::string_view key) const { return error(duplicate_field_text(key)); }
  Error missing_field(std::string_view key) const { return error(missing_field_text(key)); }

 private:
  struct Frame {
    const Value* container;
    Value::object_t::const_iterator key_at;
    Value::array_t::const_iterator element_at;
  };

  Result<const Value*> take();

  // The value the next read takes; null when none stands ready.
  const Value* next_;
  std::vector<Frame> frames_;
};

// A whole text as one value.
Result<Value> parse(std::string_view text);

// A whole text as a byte array.
Result<std::vector<std::uint8_t>> read_byte_array(std::string_view text);

// A whole text as one record T (T::from_json_text reading from the cursor), nothing after it.
template <class T>
Result<T> read_text(std::string_view text) {
  TextReader r(text);
  Result<T> out = T::from_json_text(r);
  if (!out) return out;
  if (Status s = r.end(); !s) return std::move(s).take_error();
  return out;
}

}  // namespace quor::json

// The record surface over a parsed value: the same reads and messages as the text cursor, without
// positions. An integer that code built as signed but that is not negative counts as unsigned.
#include "quor/json/reader.h"
#include "read_loops.h"

namespace quor::json {


// Hands out the pending value and clears next_, so one value cannot be read twice. The
// constructor, next_key and next_element are what make a value ready.
Result<const Value*> ObjectReader::take() {
  // Only a record reader that reads two values for one key gets here; say so rather than crash.
  if (!next_) return error("expected value");
  return std::exchange(next_, nullptr);
}

// The pointer leads into the caller's tree and is valid as long as that tree is.
Result<const Value*> ObjectReader::take_value() { return take(); }

Result<Value> ObjectReader::value() {
  Result<const Value*> v = take();
  if (!v) return std::move(v).take_error();
  // Copies the whole subtree, since the source is const.
  return **v;
}

Status ObjectReader::skip() {
  Result<const Value*> v = take();
  if (!v) return std::move(v).take_error();
  return {};
}

Result<bool> ObjectReader::take_null() {
  // A value other than null stays pending, so the caller can go on to a typed read of it, as
  // reading an optional does.
  if (!next_ || !next_->is_null()) return false;
  next_ = nullptr;
  return true;
}

Result<std::string> ObjectReader::string() {
  Result<const Value*> v = take();
  if (!v) return std::move(v).take_error();
  if (!(*v)->is_string()) return error(invalid_type(describe(**v), "a string"));
  return (*v)->get<std::string>();
}

Result<bool> ObjectReader::boolean() {
  Result<const Value*> v = take();
  if (!v) return std::move(v).take_error();
  if (!(*v)->is_boolean()) return error(invalid_type(describe(**v), "a boolean"));
  return (*v)->get<bool>();
}

Result<double> ObjectReader::f64() {
  Result<const Value*> v = take();
  if (!v) return std::move(v).take_error();
  if (!(*v)->is_number()) return error(invalid_type(describe(**v), "f64"));
  return (*v)->get<double>();
}

Result<std::uint64_t> ObjectReader::u64() {
  Result<const Value*> v = take();
  if (!v) return std::move(v).take_error();
  const Value& x = **v;
  // Unsigned must be tested first: is_number_integer is true for both kinds, and a value of 2^63
  // or more would look negative as int64.
  if (x.is_number_unsigned()) return x.get<std::uint64_t>();
  if (x.is_number_integer()) {
    if (x.get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(x.get<std::int64_t>());
    return error(invalid_value(describe(x), "u64"));
  }
  return error(invalid_type(describe(x), "u64"));
}

Result<std::uint8_t> ObjectReader::u8() {
  Result<const Value*> v = take();
  if (!v) return std::move(v).take_error();
  const Value& x = **v;
  if (x.is_number_integer()) {  // signed or unsigned
    // The comparison uses the stored kind, because 2^64-1 seen as signed would be -1. After it the
    // value is 0 to 255, so the conversion loses nothing.
    if (x.is_number_unsigned() ? x.get<std::uint64_t>() <= 255
                               : (x.get<std::int64_t>() >= 0 && x.get<std::int64_t>() <= 255))
      return static_cast<std::uint8_t>(x.get<std::int64_t>());
    return error(invalid_value(describe(x), "u8"));
  }
  return error(invalid_type(describe(x), "u8"));
}

Result<std::vector<std::uint8_t>> ObjectReader::byte_array() {
  // The reserve step reads the top frame, so it may run only while the array's own frame is open.
  return detail::byte_array(*this, [&](std::vector<std::uint8_t>& bytes) { bytes.reserve(frames_.back().container->size()); });
}

Status ObjectReader::begin_map(std::string_view expected) {
  Result<const Value*> v = take();
  if (!v) return std::move(v).take_error();
  if (!(*v)->is_object()) return error(invalid_type(describe(**v), expected));
  const auto& obj = (*v)->get_ref<const Value::object_t&>();
  frames_.push_back(Frame{*v, obj.begin(), {}});
  return {};
}

Result<std::optional<std::string>> ObjectReader::next_key() {
  // Needs the frame that begin_map pushed; back() on an empty vector is undefined.
  Frame& f = frames_.back();
  const auto& obj = f.container->get_ref<const Value::object_t&>();
  if (f.key_at == obj.end()) return std::optional<std::string>();
  // Points at the value before the iterator moves on; the post-increment below then yields the key
  // of that same entry.
  next_ = &f.key_at->second;
  return std::optional<std::string>((f.key_at++)->first);
}

Status ObjectReader::end_map() {
  // The enclosing frame's iterator already stands past this object, so the outer loop resumes with
  // its next entry.
  frames_.pop_back();
  return {};
}

Status ObjectReader::begin_seq(std::string_view expected) {
  Result<const Value*> v = take();
  if (!v) return std::move(v).take_error();
  if (!(*v)->is_array()) return error(invalid_type(describe(**v), expected));
  const auto& arr = (*v)->get_ref<const Value::array_t&>();
  frames_.push_back(Frame{*v, {}, arr.begin()});
  return {};
}

Result<bool> ObjectReader::next_element() {
  Frame& f = frames_.back();
  const auto& arr = f.container->get_ref<const Value::array_t&>();
  if (f.element_at == arr.end()) return false;
  // The post-increment yields the current element and leaves the iterator on the following one.
  next_ = &*f.element_at++;
  return true;
}

Status ObjectReader::end_seq() {
  frames_.pop_back();
  return {};
}

}  // namespace quor::json

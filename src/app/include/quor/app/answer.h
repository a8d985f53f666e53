// Answers and their writers: every command answers one compact JSON text, the one raw binary body, or an
// error text; and the reply that carries it back to the page exactly once.
#pragma once

#include <concepts>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "quor/app/byte_array.h"
#include "quor/base/result.h"
#include "quor/json/value.h"
#include "quor/json/writer.h"

namespace quor::app {

class Answer {
 public:
  enum class Kind { kJson, kRaw, kError };

  static Answer json(std::string text) { return Answer(Kind::kJson, std::move(text)); }
  static Answer raw(std::string bytes) { return Answer(Kind::kRaw, std::move(bytes)); }
  static Answer error(std::string message) { return Answer(Kind::kError, std::move(message)); }
  static Answer null() { return json("null"); }
  // A JSON array of integers 0 to 255, held as the bytes themselves until somebody reads its text: the
  // shell hands long ones to the page as they are, never written out and read back.
  static Answer json_bytes(std::string bytes) {
    Answer a(Kind::kJson, std::move(bytes));
    a.bytes_ = true;
    return a;
  }

  Kind kind() const { return kind_; }
  bool is_error() const { return kind_ == Kind::kError; }
  // The JSON text, the raw bytes, or the error message.
  const std::string& body() const {
    write_out();
    return body_;
  }
  std::string take_body() && {
    write_out();
    return std::move(body_);
  }
  // Whether the answer is a byte array still held as its bytes; `take_bytes` then gives them up.
  bool holds_bytes() const { return bytes_; }
  std::size_t held_byte_count() const { return bytes_ ? body_.size() : 0; }
  std::string take_bytes() && { return std::move(body_); }

  // The error as the page receives it: a JSON string.
  std::string error_json() const;

 private:
  Answer(Kind kind, std::string body) : kind_(kind), body_(std::move(body)) {}
  void write_out() const {
    if (!bytes_) return;
    std::string text;
    append_byte_array(body_, text);
    body_ = std::move(text);
    bytes_ = false;
  }
  Kind kind_;
  // Written out on first reading when it holds bytes.
  mutable std::string body_;
  mutable bool bytes_ = false;
};

// Answered exactly once. A second answer is dropped with a warning; a reply dropped unanswered (a command
// that lost its way) answers an error rather than leave the page waiting.
class Reply {
 public:
  using Sink = std::function<void(Answer)>;

  Reply() = default;
  explicit Reply(Sink sink) : sink_(std::move(sink)) {}
  Reply(Reply&& other) noexcept : sink_(std::move(other.sink_)), answered_(std::exchange(other.answered_, true)) {}
  Reply& operator=(Reply&& other) noexcept;
  Reply(const Reply&) = delete;
  Reply& operator=(const Reply&) = delete;
  ~Reply();

  void send(Answer answer);
  bool answered() const { return answered_; }

 private:
  Sink sink_;
  bool answered_ = false;
};

// ---- result writers ----

// A byte result written as a JSON array of integers, not as text.
struct JsonBytes {
  std::string_view bytes;
};

template <class T>
concept WritesJsonText = requires(const T& t, std::string& out) { t.to_json_text(out); };

template <class T>
concept PlainInteger = std::integral<T> && !std::same_as<T, bool> && !std::same_as<T, char>;

inline void write_result(std::nullptr_t, std::string& out) { out += "null"; }
inline void write_result(std::monostate, std::string& out) { out += "null"; }
inline void write_result(bool v, std::string& out) { quor::json::write_bool(v, out); }
template <PlainInteger T>
void write_result(T v, std::string& out) {
  if constexpr (std::is_signed_v<T>) {
    quor::json::write_i64(v, out);
  } else {
    quor::json::write_u64(v, out);
  }
}
inline void write_result(double v, std::string& out) { quor::json::write_f64(v, out); }
inline void write_result(float v, std::string& out) { quor::json::write_f64(static_cast<double>(v), out); }
inline void write_result(std::string_view v, std::string& out) { quor::json::write_string(v, out); }
inline void write_result(const std::string& v, std::string& out) { quor::json::write_string(v, out); }
inline void write_result(const char* v, std::string& out) { quor::json::write_string(v, out); }
inline void write_result(JsonBytes v, std::string& out) { append_byte_array(v.bytes, out); }
inline void write_result(const quor::json::Value& v, std::string& out) { quor::json::write_compact(v, out); }
template <WritesJsonText T>
void write_result(const T& v, std::string& out) {
  v.to_json_text(out);
}
template <class T>
void write_result(const std::optional<T>& v, std::string& out);
template <class T>
void write_result(const std::vector<T>& v, std::string& out);
// Keys ascending by byte, as std::map keeps them.
void write_result(const std::map<std::string, std::string>& v, std::string& out);

template <class T>
void write_result(const std::optional<T>& v, std::string& out) {
  if (v) {
    write_result(*v, out);
  } else {
    out += "null";
  }
}

template <class T>
void write_result(const std::vector<T>& v, std::string& out) {
  out += '[';
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (i) out += ',';
    write_result(v[i], out);
  }
  out += ']';
}

// Each answer is built whole in one buffer that starts at 128 bytes and grows as needed.
inline constexpr std::size_t kAnswerBufferStart = 128;

template <class T>
Answer json_answer(const T& value) {
  std::string out;
  out.reserve(kAnswerBufferStart);
  write_result(value, out);
  return Answer::json(std::move(out));
}

// A command function's outcome as its answer: the value written, or the message unchanged.
template <class T>
Answer json_answer(Result<T> result) {
  if (!result) return Answer::error(std::move(result).take_error().message);
  return json_answer(*result);
}
inline Answer json_answer(Status status) {
  if (!status) return Answer::error(std::move(status).take_error().message);
  return Answer::null();
}

// Writes `{"key":value,...}`; the record writers of the command results are built on it.
class ObjectText {
 public:
  explicit ObjectText(std::string& out) : out_(out) { out_ += '{'; }

  template <class T>
  ObjectText& field(std::string_view key, const T& value) {
    this->key(key);
    write_result(value, out_);
    return *this;
  }
  // Left out, not written as null, when absent.
  template <class T>
  ObjectText& field_if_present(std::string_view key, const std::optional<T>& value) {
    if (value) field(key, *value);
    return *this;
  }
  void close() { out_ += '}'; }

 private:
  void key(std::string_view k) {
    if (!first_) out_ += ',';
    first_ = false;
    quor::json::write_string(k, out_);
    out_ += ':';
  }
  std::string& out_;
  bool first_ = true;
};

}  // namespace quor::app

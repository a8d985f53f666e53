// What a call carries: the JSON text of its argument object as the page sent it (read lazily: keys are
// found once, a value is parsed only when a parameter reads it), an already-parsed value, or a raw binary
// buffer.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "quor/base/result.h"
#include "quor/json/value.h"

namespace quor::app {

// One argument's JSON as it stands in the payload: a parsed value, or the text of the value.
struct ArgJson {
  const quor::json::Value* value = nullptr;
  std::string_view text;
  // The whole payload's text, whose reading tells a fault in `text` with its true position.
  std::string_view whole_text;
  // Bytes already decoded while the keys were found (an array of integers 0 to 255), handed over once.
  std::optional<std::string> decoded_bytes;
  // The bytes came beside the text, which holds only their placeholder: a reader of another type reads
  // them as the array of integers they stand for.
  bool bytes_beside = false;
};

namespace payload_detail {

// Where one key's value stands in the text.
struct Entry {
  std::size_t start = 0;
  std::size_t end = 0;
  std::optional<std::string> bytes;
  // The index of the byte run the value stands for, when it is a run's placeholder.
  std::optional<std::size_t> run;
};

// Built on the first keyed look-up, so that a command reading no key never parses anything.
struct Index {
  std::optional<std::string> error;
  bool is_object = false;
  std::unordered_map<std::string, Entry> entries;
};

}  // namespace payload_detail

class Payload {
 public:
  static Payload json_text(std::string text);
  static Payload json_value(quor::json::Value value);
  static Payload raw(std::string bytes);
  // A JSON text whose byte arrays were sent beside it: run i stands in the text as a JSON string whose text
  // is `placeholder` followed by i and the closing quotation mark. The bytes are never written as JSON.
  static Payload with_runs(std::string text, std::vector<std::string> runs, std::string placeholder);

  // Every placeholder of a payload made `with_runs` is a value of the argument object itself, and no run is
  // named twice or is missing; other payloads answer true. Nested or broken placeholders are the caller's
  // to write back into the text.
  bool runs_placed();

  Payload() : Payload(json_value(quor::json::Value::object())) {}
  Payload(Payload&&) noexcept = default;
  Payload& operator=(Payload&&) noexcept = default;

  bool is_raw() const { return std::holds_alternative<Raw>(body_); }
  // The buffer of a raw payload.
  const std::string& raw_bytes() const { return std::get<Raw>(body_).bytes; }

  // The value under `key`: none when the key is absent or the payload is no object. Text that is not one
  // well-formed JSON object answers the syntax error (with its position) for every key.
  Result<std::optional<ArgJson>> find(std::string_view key);

 private:
  struct Raw {
    std::string bytes;
  };
  struct Text {
    std::string text;
    std::vector<std::string> runs;
    std::string placeholder;
  };
  using Entry = payload_detail::Entry;
  using Index = payload_detail::Index;

  explicit Payload(std::variant<Raw, Text, quor::json::Value> body) : body_(std::move(body)) {}
  void build_index();
  void place_runs();

  std::variant<Raw, Text, quor::json::Value> body_;
  std::optional<Index> index_;
  bool runs_placed_ = true;
};

}  // namespace quor::app

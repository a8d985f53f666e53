// Finding the keys of a payload's text in one pass. Values are only delimited here (strings, paired
// brackets, scalars); each is read strictly when a parameter asks for it, and a value no parameter reads
// is never looked into. Arrays of bytes are decoded on the way, since delimiting them costs as much as
// decoding them.
#include "quor/app/payload.h"

#include <utility>

#include "quor/app/byte_array.h"
#include "quor/base/utf8.h"
#include "quor/json/reader.h"

namespace quor::app {

namespace {

inline bool is_ws(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

// Messages in the JSON reader's words and with its " at line {} column {}" tail.
class Skimmer {
 public:
  explicit Skimmer(std::string_view text) : t_(text) {}

  std::size_t pos = 0;

  void skip_ws() {
    while (pos < t_.size() && is_ws(t_[pos])) ++pos;
  }
  bool at_end() const { return pos >= t_.size(); }
  char peek() const { return t_[pos]; }

  quor::Error fail(std::string_view message, std::size_t at) const {
    std::size_t line = 1, column = 0;
    for (std::size_t i = 0; i < at && i < t_.size(); ++i) {
      if (t_[i] == '\n') {
        ++line;
        column = 0;
      } else {
        ++column;
      }
    }
    return quor::err(std::string(message) + " at line " + std::to_string(line) + " column " +
                     std::to_string(column));
  }

  // At an opening quote; moves past the closing one.
  Status string(bool& has_escape) {
    has_escape = false;
    ++pos;
    for (;;) {
      if (pos >= t_.size()) return fail("EOF while parsing a string", pos);
      const char c = t_[pos];
      if (c == '"') {
        ++pos;
        return {};
      }
      if (c == '\\') {
        has_escape = true;
        pos += 2;
        continue;
      }
      if (static_cast<unsigned char>(c) < 0x20)
        return fail("control character (\\u0000-\\u001F) found while parsing a string", pos + 1);
      ++pos;
    }
  }

  // Delimits one value; `bytes` receives an array of integers 0 to 255 decoded on the way.
  Status value(std::optional<std::string>& bytes) {
    skip_ws();
    if (at_end()) return fail("EOF while parsing a value", pos);
    const char c = peek();
    if (c == '"') {
      bool esc;
      return string(esc);
    }
    if (c == '[') {
      if (auto scan = scan_byte_array(t_, pos)) {
        bytes = std::move(scan->bytes);
        pos = scan->end;
        return {};
      }
    }
    if (c == '[' || c == '{') return nested();
    if (c == '-' || (c >= '0' && c <= '9') || c == 't' || c == 'f' || c == 'n') {
      while (pos < t_.size()) {
        const char d = t_[pos];
        if (is_ws(d) || d == ',' || d == '}' || d == ']') break;
        ++pos;
      }
      return {};
    }
    return fail("expected value", pos + 1);
  }

  // Brackets must pair up; what stands between them is checked only when a parameter reads the value.
  Status nested() {
    std::string closers;
    while (pos < t_.size()) {
      const char c = t_[pos];
      if (c == '"') {
        bool esc;
        if (Status s = string(esc); !s) return s;
        continue;
      }
      ++pos;
      if (c == '[') {
        closers += ']';
      } else if (c == '{') {
        closers += '}';
      } else if (c == ']' || c == '}') {
        if (closers.back() != c) return fail("expected value", pos);
        closers.pop_back();
        if (closers.empty()) return {};
      }
    }
    return fail("EOF while parsing a value", pos);
  }

 private:
  std::string_view t_;
};

}  // namespace

Payload Payload::json_text(std::string text) { return Payload(Text{std::move(text)}); }
Payload Payload::json_value(quor::json::Value value) { return Payload(std::move(value)); }
Payload Payload::raw(std::string bytes) { return Payload(Raw{std::move(bytes)}); }

Payload Payload::with_runs(std::string text, std::vector<std::string> runs, std::string placeholder) {
  Payload p(Text{std::move(text), std::move(runs), std::move(placeholder)});
  p.build_index();
  p.place_runs();
  return p;
}

bool Payload::runs_placed() { return runs_placed_; }

// Top-level string values that are exactly a run's placeholder take the run; a placeholder anywhere else
// (inside an array or object, or named twice) leaves the payload unplaced.
void Payload::place_runs() {
  Text& t = std::get<Text>(body_);
  if (t.placeholder.empty()) return;
  const std::string_view text = t.text;
  std::size_t marks = 0;
  for (std::size_t at = text.find(t.placeholder); at != std::string_view::npos; at = text.find(t.placeholder, at + 1))
    ++marks;
  std::vector<bool> used(t.runs.size(), false);
  std::size_t placed = 0;
  for (auto& [key, e] : index_->entries) {
    const std::string_view v = text.substr(e.start, e.end - e.start);
    if (!v.starts_with(t.placeholder) || v.size() < t.placeholder.size() + 2 || v.back() != '"') continue;
    const std::string_view digits = v.substr(t.placeholder.size(), v.size() - t.placeholder.size() - 1);
    std::size_t index = 0;
    bool ok = !digits.empty() && digits.size() < 10;
    for (char c : digits) {
      if (c < '0' || c > '9') ok = false;
      index = index * 10 + static_cast<std::size_t>(c - '0');
    }
    if (!ok || index >= t.runs.size() || used[index]) continue;
    used[index] = true;
    e.run = index;
    ++placed;
  }
  runs_placed_ = !index_->error && placed == marks;
}

void Payload::build_index() {
  index_.emplace();
  Index& ix = *index_;
  const std::string_view text = std::get<Text>(body_).text;
  Skimmer s(text);
  s.skip_ws();
  if (s.at_end() || s.peek() != '{') return;  // a payload that is no object has no keys
  ix.is_object = true;
  ++s.pos;
  // A fault is told in the strict reader's words, with its position in the whole text; the skimmer's
  // own text is only the fallback should the strict reader accept what the skimmer did not.
  const auto fail = [&](quor::Error e) {
    auto strict = quor::json::parse(text);
    ix.error = strict ? std::move(e.message) : strict.error();
    ix.entries.clear();
  };
  s.skip_ws();
  if (!s.at_end() && s.peek() == '}') {
    ++s.pos;
  } else {
    for (;;) {
      s.skip_ws();
      if (s.at_end()) return fail(s.fail("EOF while parsing an object", s.pos));
      if (s.peek() != '"') return fail(s.fail("key must be a string", s.pos + 1));
      const std::size_t key_start = s.pos;
      bool escaped = false;
      if (Status st = s.string(escaped); !st) return fail(std::move(st).take_error());
      std::string key;
      if (escaped) {
        auto decoded = quor::json::parse(text.substr(key_start, s.pos - key_start));
        if (!decoded) return fail(std::move(decoded).take_error());
        key = decoded->get<std::string>();
      } else {
        key.assign(text.substr(key_start + 1, s.pos - key_start - 2));
        if (!quor::is_utf8(key)) return fail(s.fail("invalid unicode code point", s.pos - 1));
      }
      s.skip_ws();
      if (s.at_end()) return fail(s.fail("EOF while parsing an object", s.pos));
      if (s.peek() != ':') return fail(s.fail("expected `:`", s.pos + 1));
      ++s.pos;
      s.skip_ws();
      Entry e;
      e.start = s.pos;
      if (Status st = s.value(e.bytes); !st) return fail(std::move(st).take_error());
      e.end = s.pos;
      // A repeated key keeps its last value, as the parsed form would.
      ix.entries.insert_or_assign(std::move(key), std::move(e));
      s.skip_ws();
      if (s.at_end()) return fail(s.fail("EOF while parsing an object", s.pos));
      if (s.peek() == ',') {
        ++s.pos;
        s.skip_ws();
        if (!s.at_end() && s.peek() == '}') return fail(s.fail("trailing comma", s.pos + 1));
        continue;
      }
      if (s.peek() == '}') {
        ++s.pos;
        break;
      }
      return fail(s.fail("expected `,` or `}`", s.pos + 1));
    }
  }
  s.skip_ws();
  if (!s.at_end()) return fail(s.fail("trailing characters", s.pos + 1));
}

Result<std::optional<ArgJson>> Payload::find(std::string_view key) {
  if (auto* v = std::get_if<quor::json::Value>(&body_)) {
    if (!v->is_object()) return std::optional<ArgJson>();
    const auto& obj = v->get_ref<const quor::json::Map&>();
    auto it = obj.find(std::string(key));
    if (it == obj.end()) return std::optional<ArgJson>();
    ArgJson a;
    a.value = &it->second;
    return std::optional<ArgJson>(std::move(a));
  }
  if (std::holds_alternative<Raw>(body_)) return std::optional<ArgJson>();
  if (!index_) build_index();
  if (index_->error) return quor::err(*index_->error);
  auto it = index_->entries.find(std::string(key));
  if (it == index_->entries.end()) return std::optional<ArgJson>();
  const std::string& text = std::get<Text>(body_).text;
  ArgJson a;
  a.text = std::string_view(text).substr(it->second.start, it->second.end - it->second.start);
  a.whole_text = text;
  a.decoded_bytes = std::exchange(it->second.bytes, std::nullopt);
  if (it->second.run) {
    // Handed over once, as decoded bytes are.
    a.decoded_bytes = std::move(std::get<Text>(body_).runs[*it->second.run]);
    a.bytes_beside = true;
    it->second.run.reset();
  }
  return std::optional<ArgJson>(std::move(a));
}

}  // namespace quor::app

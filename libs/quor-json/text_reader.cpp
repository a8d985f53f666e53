// The text cursor. Its messages and positions use serde_json's well-known wording and counting, so that a
// message about a bad manifest or argument reads the way people who script decks already know.
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include <locale.h>

#include "quor/base/quote.h"
#include "quor/base/utf8.h"
#include "quor/json/reader.h"
#include "read_loops.h"

namespace quor::json {


struct TextReader::Number {
  enum Kind { kUnsigned, kSigned, kFloat } kind = kUnsigned;
  std::uint64_t u = 0;
  std::int64_t i = 0;
  double f = 0;

  double as_f64() const { return kind == kUnsigned ? static_cast<double>(u) : kind == kSigned ? static_cast<double>(i) : f; }
  std::string describe() const {
    switch (kind) {
      case kUnsigned: return "integer `" + std::to_string(u) + "`";
      case kSigned: return "integer `" + std::to_string(i) + "`";
      case kFloat: break;
    }
    return "floating point `" + format_f64(f) + "`";
  }
  Value to_value() const {
    switch (kind) {
      case kUnsigned: return Value(u);
      case kSigned: return Value(i);
      case kFloat: break;
    }
    return Value(f);
  }
};

namespace {

bool is_ws(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

int hex_value(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}



// The value of a decimal float text that from_chars calls out of range: strtod tells overflow (infinite)
// from underflow (zero or subnormal). The "C" locale keeps "." the decimal point even after GTK has set
// the user's locale.
double strtod_c(const std::string& text) {
  static locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return strtod_l(text.c_str(), nullptr, c_locale);
}

}  // namespace

// ---- positions and errors ----

Position TextReader::position_of(std::size_t end) const {
  Position p;
  for (std::size_t k = 0; k < end && k < text_.size(); ++k) {
    if (text_[k] == '\n') {
      ++p.line;
      p.column = 0;
    } else {
      ++p.column;
    }
  }
  return p;
}

Position TextReader::peek_position() const { return position_of(std::min(text_.size(), index_ + 1)); }

Error TextReader::error(std::string_view message) const {
  const Position p = position();
  return quor::err(std::string(message) + " at line " + std::to_string(p.line) + " column " +
                   std::to_string(p.column));
}

Error TextReader::peek_error(std::string_view message) const {
  const Position p = peek_position();
  return quor::err(std::string(message) + " at line " + std::to_string(p.line) + " column " +
                   std::to_string(p.column));
}

// ---- low-level steps ----

std::optional<unsigned char> TextReader::skip_ws() {
  while (index_ < text_.size() && is_ws(static_cast<unsigned char>(text_[index_]))) ++index_;
  if (index_ >= text_.size()) return std::nullopt;
  return static_cast<unsigned char>(text_[index_]);
}

Status TextReader::settle_colon() {
  if (!colon_pending_) return {};
  colon_pending_ = false;
  const auto c = skip_ws();
  if (!c) return peek_error("EOF while parsing an object");
  if (*c != ':') return peek_error("expected `:`");
  ++index_;
  return {};
}

Status TextReader::enter() {
  if (--remaining_depth_ == 0) return peek_error("recursion limit exceeded");
  ++index_;
  first_.push_back(true);
  return {};
}

Status TextReader::parse_ident(std::string_view rest) {
  for (char expected : rest) {
    if (index_ >= text_.size()) return error("EOF while parsing a value");
    if (text_[index_++] != expected) return error("expected ident");
  }
  return {};
}

Status TextReader::parse_number(bool positive, std::size_t start, Number& out) {
  const std::size_t int_start = index_;
  if (index_ >= text_.size()) return error("EOF while parsing a value");
  const auto lead = static_cast<unsigned char>(text_[index_++]);
  if (lead == '0') {
    // Only one leading zero.
    if (index_ < text_.size() && is_digit(static_cast<unsigned char>(text_[index_])))
      return peek_error("invalid number");
  } else if (lead >= '1' && lead <= '9') {
    while (index_ < text_.size() && is_digit(static_cast<unsigned char>(text_[index_]))) ++index_;
  } else {
    return error("invalid number");
  }
  const std::size_t int_end = index_;
  bool is_float = false;
  if (index_ < text_.size() && text_[index_] == '.') {
    ++index_;
    if (index_ >= text_.size()) return peek_error("EOF while parsing a value");
    if (!is_digit(static_cast<unsigned char>(text_[index_]))) return peek_error("invalid number");
    while (index_ < text_.size() && is_digit(static_cast<unsigned char>(text_[index_]))) ++index_;
    is_float = true;
  }
  if (index_ < text_.size() && (text_[index_] == 'e' || text_[index_] == 'E')) {
    ++index_;
    if (index_ < text_.size() && (text_[index_] == '+' || text_[index_] == '-')) ++index_;
    if (index_ >= text_.size()) return error("EOF while parsing a value");
    if (!is_digit(static_cast<unsigned char>(text_[index_++]))) return error("invalid number");
    while (index_ < text_.size() && is_digit(static_cast<unsigned char>(text_[index_]))) ++index_;
    is_float = true;
  }

  if (!is_float) {
    std::uint64_t mag = 0;
    const char* first = text_.data() + int_start;
    const char* last = text_.data() + int_end;
    if (std::from_chars(first, last, mag).ec == std::errc{}) {
      constexpr auto kMinMagnitude = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1;
      if (positive) {
        out.kind = Number::kUnsigned;
        out.u = mag;
        return {};
      }
      // "-0" is a float, as it is for serde_json: only a float can carry the sign of zero.
      if (mag != 0 && mag <= kMinMagnitude) {
        out.kind = Number::kSigned;
        out.i = mag == kMinMagnitude ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(mag);
        return {};
      }
    }
    // Past the 64-bit integers: read as a float, as serde_json does.
  }
  const char* first = text_.data() + start;
  const char* last = text_.data() + index_;
  double v = 0;
  const auto res = std::from_chars(first, last, v);
  if (res.ec == std::errc::result_out_of_range) v = strtod_c(std::string(first, last));
  if (std::isinf(v)) return error("number out of range");
  out.kind = Number::kFloat;
  out.f = v;
  return {};
}

Status TextReader::hex4(std::uint16_t& out) {
  if (index_ + 4 > text_.size()) {
    index_ = text_.size();
    return error("EOF while parsing a string");
  }
  std::uint16_t n = 0;
  for (int k = 0; k < 4; ++k) {
    const int h = hex_value(static_cast<unsigned char>(text_[index_++]));
    if (h < 0) return error("invalid escape");
    n = static_cast<std::uint16_t>((n << 4) | h);
  }
  out = n;
  return {};
}

Status TextReader::parse_unicode_escape(std::string& out) {
  std::uint16_t n = 0;
  QJ_TRY(hex4(n));
  if (n >= 0xDC00 && n <= 0xDFFF) return error("lone leading surrogate in hex escape");
  if (n < 0xD800 || n > 0xDBFF) {
    quor::append_utf8(out, static_cast<char32_t>(n));
    return {};
  }
  // A leading surrogate: the trailing one must follow as its own escape.
  if (index_ >= text_.size()) return error("EOF while parsing a string");
  if (text_[index_++] != '\\') return error("unexpected end of hex escape");
  if (index_ >= text_.size()) return error("EOF while parsing a string");
  if (text_[index_++] != 'u') return error("unexpected end of hex escape");
  std::uint16_t n2 = 0;
  QJ_TRY(hex4(n2));
  if (n2 < 0xDC00 || n2 > 0xDFFF) return error("lone leading surrogate in hex escape");
  const std::uint32_t cp = ((static_cast<std::uint32_t>(n - 0xD800) << 10) | (n2 - 0xDC00)) + 0x10000;
  quor::append_utf8(out, static_cast<char32_t>(cp));
  return {};
}

Status TextReader::parse_escape(std::string& out) {
  if (index_ >= text_.size()) return error("EOF while parsing a string");
  switch (text_[index_++]) {
    case '"': out += '"'; return {};
    case '\\': out += '\\'; return {};
    case '/': out += '/'; return {};
    case 'b': out += '\b'; return {};
    case 'f': out += '\f'; return {};
    case 'n': out += '\n'; return {};
    case 'r': out += '\r'; return {};
    case 't': out += '\t'; return {};
    case 'u': return parse_unicode_escape(out);
    default: return error("invalid escape");
  }
}

// The opening quote is already taken.
Status TextReader::parse_str(std::string& out) {
  out.clear();
  for (;;) {
    const std::size_t run = index_;
    while (index_ < text_.size()) {
      const auto c = static_cast<unsigned char>(text_[index_]);
      if (c == '"' || c == '\\' || c < 0x20) break;
      ++index_;
    }
    out.append(text_.data() + run, index_ - run);
    if (index_ >= text_.size()) return error("EOF while parsing a string");
    const char c = text_[index_++];
    if (c == '"') break;
    if (c == '\\') {
      QJ_TRY(parse_escape(out));
      continue;
    }
    return error("control character (\\u0000-\\u001F) found while parsing a string");
  }
  // Escapes only ever add whole sequences, so checking the decoded text checks the raw bytes too.
  if (!quor::is_utf8(out)) return error("invalid unicode code point");
  return {};
}

Error TextReader::peek_invalid_type(std::string_view expected) {
  const unsigned char c = index_ < text_.size() ? static_cast<unsigned char>(text_[index_]) : 0;
  std::string found;
  switch (c) {
    case 'n':
      ++index_;
      if (Status s = parse_ident("ull"); !s) return std::move(s).take_error();
      found = "null";
      break;
    case 't':
      ++index_;
      if (Status s = parse_ident("rue"); !s) return std::move(s).take_error();
      found = "boolean `true`";
      break;
    case 'f':
      ++index_;
      if (Status s = parse_ident("alse"); !s) return std::move(s).take_error();
      found = "boolean `false`";
      break;
    case '"': {
      ++index_;
      std::string s;
      if (Status st = parse_str(s); !st) return std::move(st).take_error();
      found = "string " + quor::quoted(s);
      break;
    }
    case '[': found = "sequence"; break;
    case '{': found = "map"; break;
    default: {
      if (c != '-' && !is_digit(c)) return peek_error("expected value");
      const std::size_t start = index_;
      if (c == '-') ++index_;
      Number n;
      if (Status s = parse_number(c != '-', start, n); !s) return std::move(s).take_error();
      found = n.describe();
      break;
    }
  }
  return error(invalid_type(found, expected));
}

// ---- values ----

Status TextReader::parse_value(Value* out) {
  const auto c = skip_ws();
  if (!c) return peek_error("EOF while parsing a value");
  switch (*c) {
    case 'n':
      ++index_;
      QJ_TRY(parse_ident("ull"));
      if (out) *out = nullptr;
      return {};
    case 't':
      ++index_;
      QJ_TRY(parse_ident("rue"));
      if (out) *out = true;
      return {};
    case 'f':
      ++index_;
      QJ_TRY(parse_ident("alse"));
      if (out) *out = false;
      return {};
    case '"': {
      ++index_;
      std::string s;
      QJ_TRY(parse_str(s));
      if (out) *out = std::move(s);
      return {};
    }
    case '[': {
      QJ_TRY(enter());
      if (out) *out = Value::array();
      for (;;) {
        Result<bool> more = next_element();
        if (!more) return std::move(more).take_error();
        if (!*more) break;
        if (out) {
          auto& arr = out->get_ref<Value::array_t&>();
          arr.emplace_back();
          QJ_TRY(parse_value(&arr.back()));
        } else {
          QJ_TRY(parse_value(nullptr));
        }
      }
      return end_seq();
    }
    case '{': {
      QJ_TRY(enter());
      if (out) *out = Value::object();
      for (;;) {
        Result<std::optional<std::string>> key = next_key();
        if (!key) return std::move(key).take_error();
        if (!*key) break;
        QJ_TRY(settle_colon());
        if (out) {
          Value v;
          QJ_TRY(parse_value(&v));
          // A repeated key keeps its last value.
          out->get_ref<Value::object_t&>().insert_or_assign(std::move(**key), std::move(v));
        } else {
          QJ_TRY(parse_value(nullptr));
        }
      }
      return end_map();
    }
    default:
      if (*c == '-' || is_digit(*c)) {
        const std::size_t start = index_;
        if (*c == '-') ++index_;
        Number n;
        QJ_TRY(parse_number(*c != '-', start, n));
        if (out) *out = n.to_value();
        return {};
      }
      return peek_error("expected value");
  }
}

Result<Value> TextReader::value() {
  QJ_TRY(settle_colon());
  Value v;
  QJ_TRY(parse_value(&v));
  return v;
}

Status TextReader::skip() {
  QJ_TRY(settle_colon());
  return parse_value(nullptr);
}

Status TextReader::end() {
  if (skip_ws()) return peek_error("trailing characters");
  return {};
}

Result<std::optional<char>> TextReader::peek() {
  QJ_TRY(settle_colon());
  const auto c = skip_ws();
  if (!c) return std::optional<char>();
  return std::optional<char>(static_cast<char>(*c));
}

Result<bool> TextReader::take_null() {
  QJ_TRY(settle_colon());
  if (skip_ws() != std::optional<unsigned char>('n')) return false;
  ++index_;
  QJ_TRY(parse_ident("ull"));
  return true;
}

Result<std::string> TextReader::string() {
  QJ_TRY(settle_colon());
  const auto c = skip_ws();
  if (!c) return peek_error("EOF while parsing a value");
  if (*c != '"') return peek_invalid_type("a string");
  ++index_;
  std::string s;
  QJ_TRY(parse_str(s));
  return s;
}

Result<bool> TextReader::boolean() {
  QJ_TRY(settle_colon());
  const auto c = skip_ws();
  if (!c) return peek_error("EOF while parsing a value");
  if (*c == 't') {
    ++index_;
    QJ_TRY(parse_ident("rue"));
    return true;
  }
  if (*c == 'f') {
    ++index_;
    QJ_TRY(parse_ident("alse"));
    return false;
  }
  return peek_invalid_type("a boolean");
}

Result<TextReader::Number> TextReader::number(std::string_view expected) {
  QJ_TRY(settle_colon());
  const auto c = skip_ws();
  if (!c) return peek_error("EOF while parsing a value");
  if (*c != '-' && !is_digit(*c)) return peek_invalid_type(expected);
  const std::size_t start = index_;
  if (*c == '-') ++index_;
  Number n;
  QJ_TRY(parse_number(*c != '-', start, n));
  return n;
}

Result<double> TextReader::f64() {
  Result<Number> n = number("f64");
  if (!n) return std::move(n).take_error();
  return n->as_f64();
}

Result<std::uint64_t> TextReader::u64() {
  Result<Number> n = number("u64");
  if (!n) return std::move(n).take_error();
  if (n->kind == Number::kUnsigned) return n->u;
  if (n->kind == Number::kSigned) return error(invalid_value(n->describe(), "u64"));
  return error(invalid_type(n->describe(), "u64"));
}

Result<std::uint8_t> TextReader::u8() {
  Result<Number> n = number("u8");
  if (!n) return std::move(n).take_error();
  if (n->kind == Number::kUnsigned && n->u <= 255) return static_cast<std::uint8_t>(n->u);
  if (n->kind == Number::kFloat) return error(invalid_type(n->describe(), "u8"));
  return error(invalid_value(n->describe(), "u8"));
}

Result<std::vector<std::uint8_t>> TextReader::byte_array() {
  return detail::byte_array(*this, [](std::vector<std::uint8_t>&) {});
}

// ---- containers ----

Status TextReader::begin_map(std::string_view expected) {
  QJ_TRY(settle_colon());
  const auto c = skip_ws();
  if (!c) return peek_error("EOF while parsing a value");
  if (*c != '{') return peek_invalid_type(expected);
  return enter();
}

Result<std::optional<std::string>> TextReader::next_key() {
  auto c = skip_ws();
  if (!c) return peek_error("EOF while parsing an object");
  if (*c == '}') return std::optional<std::string>();
  if (*c == ',' && !first_.back()) {
    ++index_;
    c = skip_ws();
  } else if (first_.back()) {
    first_.back() = false;
  } else {
    return peek_error("expected `,` or `}`");
  }
  if (!c) return peek_error("EOF while parsing a value");
  if (*c == '}') return peek_error("trailing comma");
  if (*c != '"') return peek_error("key must be a string");
  ++index_;
  std::string key;
  QJ_TRY(parse_str(key));
  colon_pending_ = true;
  return std::optional<std::string>(std::move(key));
}

Status TextReader::end_map() {
  const auto c = skip_ws();
  if (!c) return peek_error("EOF while parsing an object");
  if (*c == ',') return peek_error("trailing comma");
  if (*c != '}') return peek_error("trailing characters");
  ++index_;
  ++remaining_depth_;
  first_.pop_back();
  return {};
}

Status TextReader::begin_seq(std::string_view expected) {
  QJ_TRY(settle_colon());
  const auto c = skip_ws();
  if (!c) return peek_error("EOF while parsing a value");
  if (*c != '[') return peek_invalid_type(expected);
  return enter();
}

Result<bool> TextReader::next_element() {
  auto c = skip_ws();
  if (!c) return peek_error("EOF while parsing a list");
  if (*c == ']') return false;
  if (*c == ',' && !first_.back()) {
    ++index_;
    c = skip_ws();
  } else if (first_.back()) {
    first_.back() = false;
  } else {
    return peek_error("expected `,` or `]`");
  }
  if (!c) return peek_error("EOF while parsing a value");
  if (*c == ']') return peek_error("trailing comma");
  return true;
}

Status TextReader::end_seq() {
  auto c = skip_ws();
  if (!c) return peek_error("EOF while parsing a list");
  if (*c == ',') {
    // Elements left over by a reader that takes a fixed number of them.
    ++index_;
    c = skip_ws();
    return peek_error(c == std::optional<unsigned char>(']') ? "trailing comma" : "trailing characters");
  }
  if (*c != ']') return peek_error("trailing characters");
  ++index_;
  ++remaining_depth_;
  first_.pop_back();
  return {};
}

// ---- whole texts ----

Result<Value> parse(std::string_view text) {
  TextReader r(text);
  Result<Value> v = r.value();
  if (!v) return v;
  QJ_TRY(r.end());
  return v;
}

Result<std::vector<std::uint8_t>> read_byte_array(std::string_view text) {
  TextReader r(text);
  Result<std::vector<std::uint8_t>> v = r.byte_array();
  if (!v) return v;
  QJ_TRY(r.end());
  return v;
}

}  // namespace quor::json

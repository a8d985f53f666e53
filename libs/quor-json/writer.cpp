// The compact and pretty writers over value trees, and the scalar writers the record writers share.
#include <charconv>
#include <cmath>

#include "quor/base/utf8.h"
#include "quor/json/writer.h"

namespace quor::json {

namespace {

constexpr char kHex[] = "0123456789abcdef";

void write_escaped(std::string_view s, std::string& out) {
  out += '"';
  std::size_t run = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(s, run, i - run);
    run = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
    }
  }
  out.append(s, run, s.size() - run);
  out += '"';
}

void write_number(const Value& v, std::string& out) {
  switch (v.type()) {
    case Value::value_t::number_integer: write_i64(v.get<std::int64_t>(), out); return;
    case Value::value_t::number_unsigned: write_u64(v.get<std::uint64_t>(), out); return;
    default: write_f64(v.get<double>(), out); return;
  }
}

// `indent` < 0: compact.
void write_value(const Value& v, std::string& out, int indent, int level) {
  const auto newline = [&](int lv) {
    out += '\n';
    out.append(static_cast<std::size_t>(indent * lv), ' ');
  };
  switch (v.type()) {
    case Value::value_t::null:
    case Value::value_t::discarded: out += "null"; return;
    case Value::value_t::boolean: write_bool(v.get<bool>(), out); return;
    case Value::value_t::number_integer:
    case Value::value_t::number_unsigned:
    case Value::value_t::number_float: write_number(v, out); return;
    case Value::value_t::string: write_string(v.get_ref<const std::string&>(), out); return;
    case Value::value_t::binary: {
      const auto& bin = v.get_binary();
      write_byte_array(std::span<const std::uint8_t>(bin.data(), bin.size()), out);
      return;
    }
    case Value::value_t::array: {
      const auto& arr = v.get_ref<const Value::array_t&>();
      out += '[';
      bool first = true;
      for (const Value& e : arr) {
        if (!first) out += ',';
        first = false;
        if (indent >= 0) newline(level + 1);
        write_value(e, out, indent, level + 1);
      }
      if (indent >= 0 && !arr.empty()) newline(level);
      out += ']';
      return;
    }
    case Value::value_t::object: {
      const auto& obj = v.get_ref<const Value::object_t&>();
      out += '{';
      bool first = true;
      for (const auto& [key, e] : obj) {
        if (!first) out += ',';
        first = false;
        if (indent >= 0) newline(level + 1);
        write_string(key, out);
        out += indent >= 0 ? ": " : ":";
        write_value(e, out, indent, level + 1);
      }
      if (indent >= 0 && !obj.empty()) newline(level);
      out += '}';
      return;
    }
  }
}

}  // namespace

void write_string(std::string_view text, std::string& out) {
  if (quor::is_utf8(text)) {
    write_escaped(text, out);
  } else {
    write_escaped(quor::lossy_utf8(text), out);
  }
}

void write_f64(double v, std::string& out) {
  if (!std::isfinite(v)) {
    out += "null";
    return;
  }
  out += format_f64(v);
}

void write_u64(std::uint64_t v, std::string& out) {
  char buf[24];
  out.append(buf, static_cast<std::size_t>(std::to_chars(buf, buf + sizeof buf, v).ptr - buf));
}

void write_i64(std::int64_t v, std::string& out) {
  char buf[24];
  out.append(buf, static_cast<std::size_t>(std::to_chars(buf, buf + sizeof buf, v).ptr - buf));
}

void write_byte_array(std::span<const std::uint8_t> bytes, std::string& out) {
  out.reserve(out.size() + bytes.size() * 4 + 2);
  out += '[';
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i) out += ',';
    const unsigned b = bytes[i];
    if (b >= 100) out += static_cast<char>('0' + b / 100);
    if (b >= 10) out += static_cast<char>('0' + b / 10 % 10);
    out += static_cast<char>('0' + b % 10);
  }
  out += ']';
}

void write_byte_array(std::string_view bytes, std::string& out) {
  write_byte_array(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
                   out);
}

void write_compact(const Value& v, std::string& out) { write_value(v, out, -1, 0); }

std::string to_compact(const Value& v) {
  std::string out;
  write_compact(v, out);
  return out;
}

void write_pretty(const Value& v, std::string& out) { write_value(v, out, 2, 0); }

std::string to_pretty(const Value& v) {
  std::string out;
  write_pretty(v, out);
  return out;
}

}  // namespace quor::json

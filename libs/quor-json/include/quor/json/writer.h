// JSON writing in the program's one style: compact text with no white space, or a two-space pretty
// print; floats in the shortest form that reads back (5.0 keeps its ".0"), non-finite floats as null,
// only the quotation mark, the reverse solidus and control characters escaped.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "quor/json/value.h"

namespace quor::json {

void write_compact(const Value& v, std::string& out);
std::string to_compact(const Value& v);

// Two-space indent, ": " after keys, empty arrays and objects as [] and {}, no final line break.
void write_pretty(const Value& v, std::string& out);
std::string to_pretty(const Value& v);

// A JSON string. Bytes that are not UTF-8 are written as U+FFFD, so every text written reads back.
void write_string(std::string_view text, std::string& out);
void write_f64(double v, std::string& out);
void write_u64(std::uint64_t v, std::string& out);
void write_i64(std::int64_t v, std::string& out);
inline void write_bool(bool v, std::string& out) { out += v ? "true" : "false"; }

// An array of integers 0 to 255, one per byte: [0,255].
void write_byte_array(std::span<const std::uint8_t> bytes, std::string& out);
void write_byte_array(std::string_view bytes, std::string& out);

}  // namespace quor::json

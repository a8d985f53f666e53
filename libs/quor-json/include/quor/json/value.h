// The JSON value every part of the program holds: nlohmann's tree, whose objects keep their keys in byte
// order (std::map), and the descriptions of found values that reading errors use.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace quor::json {

using Value = nlohmann::json;

// An object's entries, ordered by key bytes: the kept keys of a record.
using Map = Value::object_t;

// What a reading error says was found: "null", "boolean `true`", "integer `5`", "floating point `1.5`",
// "string \"x\"", "sequence", "map".
std::string describe(const Value& v);

// "invalid type: {found}, expected {expected}"
std::string invalid_type(std::string_view found, std::string_view expected);

// "invalid value: {found}, expected {expected}"
std::string invalid_value(std::string_view found, std::string_view expected);

// "missing field `{key}`" and "duplicate field `{key}`"
std::string missing_field_text(std::string_view key);
std::string duplicate_field_text(std::string_view key);

// The shortest text that reads back to `v`, a whole value keeping ".0"; "NaN", "inf" and "-inf" for the
// values JSON cannot hold (descriptions only: the writers put null there).
std::string format_f64(double v);

}  // namespace quor::json

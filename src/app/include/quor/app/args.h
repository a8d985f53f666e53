// The argument types of the command table, the values commands hold for them, and the reader of each:
// JSON in, the held value or the JSON reader's own message out.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "quor/app/payload.h"
#include "quor/base/result.h"
#include "quor/deck/records.h"
#include "quor/json/value.h"

namespace quor::app {

enum class ArgType : std::uint8_t {
  kText,            // std::string
  kOptText,         // std::optional<std::string>
  kIndex,           // std::uint64_t: an integer from 0 up
  kOptIndex,        // std::optional<std::uint64_t>
  kI32,             // std::int32_t
  kU32,             // std::uint32_t
  kNumber,          // double: any JSON number
  kOptNumber,       // std::optional<double>
  kOptF32,          // std::optional<float>
  kFlag,            // bool
  kOptFlag,         // std::optional<bool>
  kBytes,           // ArgBytes: an array of integers 0 to 255
  kListIndex,       // std::vector<std::uint64_t>
  kListText,        // std::vector<std::string>
  kListOptText,     // std::vector<std::optional<std::string>>
  kListOptU32,      // std::vector<std::optional<std::uint32_t>>
  kOptListText,     // std::optional<std::vector<std::string>>
  kOptListIndex,    // std::optional<std::vector<std::uint64_t>>
  kAny,             // quor::json::Value; the key must be present, null counts as a value
  kDeckFields,      // quor::deck::DeckFields
  kSlideSize,       // quor::deck::SlideSize
  kOptTheme,        // std::optional<quor::deck::Theme>
  kOutcome,         // ForeignRecord: the conversion outcome
  kCommentsBySlide, // ForeignRecord: per slide, a list of exported comments
};

// "optional text", "index", ... as the command table writes the types.
std::string_view arg_type_name(ArgType type);
bool is_optional(ArgType type);

// Member bytes, as the deck layer holds them.
using Bytes = std::string;

// The held form of a bytes argument, told apart from text.
struct ArgBytes {
  Bytes bytes;
};

// A record whose type belongs to a subsystem that registers its own reader (see ForeignReader). Without
// one, it holds the JSON value after a check of its outer shape.
struct ForeignRecord {
  std::any value;
};

using ArgValue = std::variant<std::string, std::optional<std::string>, std::uint64_t, std::optional<std::uint64_t>,
                              std::int32_t, std::uint32_t, double, std::optional<double>, std::optional<float>,
                              bool, std::optional<bool>, std::vector<std::uint64_t>, std::vector<std::string>,
                              std::vector<std::optional<std::string>>, std::vector<std::optional<std::uint32_t>>,
                              std::optional<std::vector<std::string>>, std::optional<std::vector<std::uint64_t>>,
                              quor::json::Value, quor::deck::DeckFields,
                              quor::deck::SlideSize, std::optional<quor::deck::Theme>, ForeignRecord, ArgBytes>;

// Reads a foreign record from the parsed JSON under its key; the error is the reason part of the
// invalid-argument message.
using ForeignReader = std::function<Result<std::any>(const quor::json::Value&)>;

// The readers of the two foreign record types, replaceable by the subsystem that owns each type.
// A reader of the record's own JSON text, for records that refuse what a parsed value no longer shows (a
// key given twice).
using ForeignTextReader = std::function<Result<std::any>(std::string_view)>;

struct ForeignReaders {
  ForeignReader outcome;
  ForeignReader comments_by_slide;
  // When set, used in place of comments_by_slide whenever the argument's text is at hand.
  ForeignTextReader comments_by_slide_text;
  ForeignReaders();
};

// Reads the JSON under one key as `type`. `json` is none when the key is absent (or `null` stood there
// for a parsed payload's optional types). The error text is the reason only: "command {} missing required
// key {}" or the JSON reader's message.
Result<ArgValue> read_arg(ArgType type, std::string_view command, std::string_view key,
                         std::optional<ArgJson> json, const ForeignReaders& foreign);

}  // namespace quor::app

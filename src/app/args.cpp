// Argument readers: each JSON type of the command table read from the value under its key, refusing in
// the JSON reader's words ("invalid type: {}, expected {}", "invalid value: {}, expected {}").
#include "quor/app/args.h"

#include <limits>
#include <utility>

#include "quor/app/byte_array.h"
#include "quor/json/reader.h"

namespace quor::app {

using quor::json::describe;
using quor::json::invalid_type;
using quor::json::invalid_value;
using quor::json::Value;

namespace {

// Turns the JSON given for one command argument into the typed ArgValue its ArgType asks for, or
// into an error. read_arg is the way in: it settles an absent key, then takes the readiest form at
// hand, whether a parsed value, bytes already decoded or raw text. Unless one of the byte or
// comment shortcuts answers, it ends in read_value, which picks a reader by type. Small readers
// check one JSON shape each, optional_of and list_of wrap them, and held moves the result into an
// ArgValue. One bad element fails the whole argument, and its error travels up unchanged.
Error type_error(const Value& v, std::string_view expected) { return err(invalid_type(describe(v), expected)); }

Result<std::string> as_text(const Value& v) {
  if (!v.is_string()) return type_error(v, "a string");
  return v.get<std::string>();
}

Result<bool> as_flag(const Value& v) {
  if (!v.is_boolean()) return type_error(v, "a boolean");
  return v.get<bool>();
}

Result<double> as_f64(const Value& v) {
  if (!v.is_number()) return type_error(v, "f64");
  return v.get<double>();
}

Result<float> as_f32(const Value& v) {
  if (!v.is_number()) return type_error(v, "f32");
  return static_cast<float>(v.get<double>());
}

// Integers of every width: a value out of the type's range is an invalid value, a float or another JSON
// type an invalid type.
template <class Int>
Result<Int> as_int(const Value& v, std::string_view name) {
  // Unsigned form is tried first because values above the signed 64-bit maximum, such as
  // 18446744073709551615, fit no other integer form.
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    // Compared at 64 bits before narrowing: for uint8_t, 255 passes and 256 is refused instead of
    // wrapping to 0.
    if (u <= static_cast<std::uint64_t>(std::numeric_limits<Int>::max())) return static_cast<Int>(u);
    return err(invalid_value(describe(v), name));
  }
  if (v.is_number_integer()) {
    const auto i = v.get<std::int64_t>();
    // The sign is tested before the cast, since -1 cast to unsigned would become a huge positive
    // number.
    if (i >= 0 && static_cast<std::uint64_t>(i) <= static_cast<std::uint64_t>(std::numeric_limits<Int>::max()))
      return static_cast<Int>(i);
    // Only signed types have room below zero: as an i32, -5 passes and -2147483649 does not. For
    // unsigned types this test is not built, and -5 goes on to the error.
    if constexpr (std::numeric_limits<Int>::is_signed) {
      if (i >= static_cast<std::int64_t>(std::numeric_limits<Int>::min())) return static_cast<Int>(i);
    }
    return err(invalid_value(describe(v), name));
  }
  return type_error(v, name);
}

Result<std::uint64_t> as_index(const Value& v) { return as_int<std::uint64_t>(v, "u64"); }

Result<Bytes> as_bytes(const Value& v) {
  if (!v.is_array()) return type_error(v, "a sequence");
  Bytes out;
  out.reserve(v.size());
  for (const Value& e : v) {
    // Each element goes through as_int, so 256 or -1 is refused in the same words as a lone
    // integer.
    auto b = as_int<std::uint8_t>(e, "u8");
    if (!b) return std::move(b).take_error();
    out.push_back(static_cast<char>(*b));
  }
  return out;
}

// Null gives an empty optional without calling the reader. Any other value must satisfy it, so a
// wrong type is an error, never an empty result.
template <class T, class F>
Result<std::optional<T>> optional_of(const Value& v, F read) {
  if (v.is_null()) return std::optional<T>();
  auto r = read(v);
  if (!r) return std::move(r).take_error();
  return std::optional<T>(std::move(*r));
}

// Order and length are kept, and an empty array gives an empty list. The first element refused
// ends the read, and those already read are dropped.
template <class T, class F>
Result<std::vector<T>> list_of(const Value& v, F read) {
  if (!v.is_array()) return type_error(v, "a sequence");
  std::vector<T> out;
  out.reserve(v.size());
  for (const Value& e : v) {
    auto r = read(e);
    if (!r) return std::move(r).take_error();
    out.push_back(std::move(*r));
  }
  return out;
}

template <class T>
Result<ArgValue> held(Result<T> r) {
  if (!r) return std::move(r).take_error();
  return ArgValue(std::move(*r));
}

Result<ArgValue> read_value(ArgType type, const Value& v, const ForeignReaders& foreign) {
  switch (type) {
    case ArgType::kText: return held(as_text(v));
    case ArgType::kOptText: return held(optional_of<std::string>(v, as_text));
    case ArgType::kIndex: return held(as_index(v));
    case ArgType::kOptIndex: return held(optional_of<std::uint64_t>(v, as_index));
    case ArgType::kI32: return held(as_int<std::int32_t>(v, "i32"));
    case ArgType::kU32: return held(as_int<std::uint32_t>(v, "u32"));
    case ArgType::kNumber: return held(as_f64(v));
    case ArgType::kOptNumber: return held(optional_of<double>(v, as_f64));
    case ArgType::kOptF32: return held(optional_of<float>(v, as_f32));
    case ArgType::kFlag: return held(as_flag(v));
    case ArgType::kOptFlag: return held(optional_of<bool>(v, as_flag));
    case ArgType::kBytes: {
      auto b = as_bytes(v);
      if (!b) return std::move(b).take_error();
      // Bytes are wrapped in ArgBytes instead of passing through held, so the value carries a type
      // of its own.
      return ArgValue(ArgBytes{std::move(*b)});
    }
    case ArgType::kListIndex: return held(list_of<std::uint64_t>(v, as_index));
    case ArgType::kListText: return held(list_of<std::string>(v, as_text));
    // Null may stand for an element but not for the list: ["a", null] gives two places, the second
    // empty, so positions still line up.
    case ArgType::kListOptText:
      return held(list_of<std::optional<std::string>>(
          v, [](const Value& e) { return optional_of<std::string>(e, as_text); }));
    case ArgType::kListOptU32:
      return held(list_of<std::optional<std::uint32_t>>(
          v, [](const Value& e) { return optional_of<std::uint32_t>(e, [](const Value& x) {
                                    return as_int<std::uint32_t>(x, "u32");
                                  }); }));
    // The reverse nesting: null may stand for the whole list, but [null] is refused because
    // as_text takes no null.
    case ArgType::kOptListText:
      return held(optional_of<std::vector<std::string>>(
          v, [](const Value& e) { return list_of<std::string>(e, as_text); }));
    case ArgType::kOptListIndex:
      return held(optional_of<std::vector<std::uint64_t>>(
          v, [](const Value& e) { return list_of<std::uint64_t>(e, as_index); }));
    case ArgType::kAny: return ArgValue(v);
    case ArgType::kDeckFields: return held(quor::deck::DeckFields::from_json_object(v));
    case ArgType::kSlideSize: return held(quor::deck::SlideSize::from_json_object(v));
    case ArgType::kOptTheme:
      return held(optional_of<quor::deck::Theme>(v, quor::deck::Theme::from_json_object));
    case ArgType::kOutcome:
    case ArgType::kCommentsBySlide: {
      const ForeignReader& read = type == ArgType::kOutcome ? foreign.outcome : foreign.comments_by_slide;
      auto r = read(v);
      if (!r) return std::move(r).take_error();
      return ArgValue(ForeignRecord{std::move(*r)});
    }
  }
  // Reached only when the type holds a number that is none of the enumerators above.
  return err("unknown argument type");
}

}  // namespace

// The default readers check the outer shape alone and keep a copy of the JSON value inside the
// std::any; fields are not examined. comments_by_slide_text is not assigned here, and read_arg
// tests it before use.
ForeignReaders::ForeignReaders() {
  // The outcome record is an object, or an array of its values in field order.
  outcome = [](const Value& v) -> Result<std::any> {
    if (!v.is_object() && !v.is_array()) return type_error(v, "struct Outcome");
    return std::any(v);
  };
  // One array per slide, each of comment objects.
  comments_by_slide = [](const Value& v) -> Result<std::any> {
    if (!v.is_array()) return type_error(v, "a sequence");
    for (const Value& slide : v) {
      if (!slide.is_array()) return type_error(slide, "a sequence");
      for (const Value& c : slide)
        if (!c.is_object()) return type_error(c, "struct Out");
    }
    return std::any(v);
  };
}

std::string_view arg_type_name(ArgType type) {
  switch (type) {
    case ArgType::kText: return "text";
    case ArgType::kOptText: return "optional text";
    case ArgType::kIndex: return "index";
    case ArgType::kOptIndex: return "optional index";
    case ArgType::kI32: return "signed 32-bit integer";
    case ArgType::kU32: return "unsigned 32-bit integer";
    case ArgType::kNumber: return "number";
    case ArgType::kOptNumber: return "optional number";
    case ArgType::kOptF32: return "optional number (single precision)";
    case ArgType::kFlag: return "flag";
    case ArgType::kOptFlag: return "optional flag";
    case ArgType::kBytes: return "bytes";
    case ArgType::kListIndex: return "list of index";
    case ArgType::kListText: return "list of text";
    case ArgType::kListOptText: return "list of optional text";
    case ArgType::kListOptU32: return "list of optional unsigned 32-bit integer";
    case ArgType::kOptListText: return "optional list of text";
    case ArgType::kOptListIndex: return "optional list of index";
    case ArgType::kAny: return "any JSON value";
    case ArgType::kDeckFields: return "`DeckFields`";
    case ArgType::kSlideSize: return "`SlideSize`";
    case ArgType::kOptTheme: return "optional `Theme`";
    case ArgType::kOutcome: return "`quor_convert::Outcome`";
    case ArgType::kCommentsBySlide: return "list of lists of `pptx_comments::Out`";
  }
  return "?";
}

// Must agree with the types read_value passes to optional_of at the top level. The default answers
// false, so a new optional type left out of this list would have its absent key refused.
bool is_optional(ArgType type) {
  switch (type) {
    case ArgType::kOptText:
    case ArgType::kOptIndex:
    case ArgType::kOptNumber:
    case ArgType::kOptF32:
    case ArgType::kOptFlag:
    case ArgType::kOptListText:
    case ArgType::kOptListIndex:
    case ArgType::kOptTheme: return true;
    default: return false;
  }
}

Result<ArgValue> read_arg(ArgType type, std::string_view command, std::string_view key,
                          std::optional<ArgJson> json, const ForeignReaders& foreign) {
  if (!json) {
    // An absent optional key is read as null, so leaving it out and sending null give the same
    // empty value. kAny is not optional: its key must be there, though null is a valid value for
    // it.
    if (is_optional(type)) return read_value(type, Value(), foreign);
    return err("command " + std::string(command) + " missing required key " + std::string(key));
  }
  if (json->value) return read_value(type, *json->value, foreign);

  if (type == ArgType::kBytes) {
    // The common case by far: decoded while the payload's keys were found.
    if (json->decoded_bytes) return ArgValue(ArgBytes{std::move(*json->decoded_bytes)});
  } else if (json->bytes_beside && json->decoded_bytes) {
    // The bytes were decoded, but this type does not want bytes. They are written back as array
    // text and parsed, so {1, 2} becomes [1,2]: kListIndex then reads two numbers, and kText
    // refuses a sequence.
    std::string array;
    append_byte_array(*json->decoded_bytes, array);
    auto parsed = quor::json::parse(array);
    if (!parsed) return std::move(parsed).take_error();
    return read_value(type, *parsed, foreign);
  }
  if (type == ArgType::kBytes) {
    // The scan stops at the closing bracket, so its end must be the end of the text. "[1]x" ends
    // at 3 of 4 and goes on to the full parser, as does whatever the scan declines.
    if (auto scan = scan_byte_array(json->text); scan && scan->end == json->text.size())
      return ArgValue(ArgBytes{std::move(scan->bytes)});
  }
  if (type == ArgType::kCommentsBySlide && foreign.comments_by_slide_text) {
    auto r = foreign.comments_by_slide_text(json->text);
    if (!r) return std::move(r).take_error();
    return ArgValue(ForeignRecord{std::move(*r)});
  }
  auto parsed = quor::json::parse(json->text);
  if (!parsed) {
    // The position in the value alone would mislead; the whole text tells where the fault stands.
    auto whole = quor::json::parse(json->whole_text);
    // If the whole text parses after all, the error from the value alone is the one returned.
    return whole ? std::move(parsed).take_error() : std::move(whole).take_error();
  }
  return read_value(type, *parsed, foreign);
}

}  // namespace quor::app

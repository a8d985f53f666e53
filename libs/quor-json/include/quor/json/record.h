// Records read and written through one table of their declared keys. Reading sees each key as it comes:
// a declared key given twice is refused, a required one missing is named (the first in declaration order),
// any other key goes to the record's `extra` (or is passed over by records without one). Writing gives a
// value (keys sorted, as the tree keeps them) or compact text (declared keys in declaration order, then
// the kept keys sorted); absent optionals are left out, as are flags and lists marked kOmitDefault while
// false or empty.
//
//   constexpr auto kFields = std::make_tuple(field("mode", &SlideAdvance::mode, kRequired), ...);
//   read_record<SlideAdvance>(reader, "struct SlideAdvance", kFields);
#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "quor/json/reader.h"
#include "quor/json/value.h"
#include "quor/json/writer.h"

namespace quor::json {

enum FieldFlags : unsigned {
  kRequired = 1u,     // reading fails with "missing field `{}`" without it
  kOmitDefault = 2u,  // a false flag or an empty list is not written
};

template <class Rec, class T>
struct Field {
  std::string_view key;
  T Rec::*member;
  unsigned flags;
};

template <class Rec, class T>
constexpr Field<Rec, T> field(std::string_view key, T Rec::*member, unsigned flags = 0) {
  return {key, member, flags};
}

template <class Fields, class Fn>
constexpr void for_each_field(const Fields& fields, Fn&& fn) {
  std::apply([&](const auto&... f) {
    std::size_t i = 0;
    (fn(f, i++), ...);
  }, fields);
}

template <class Fields>
bool declares(const Fields& fields, std::string_view key) {
  bool found = false;
  for_each_field(fields, [&](const auto& f, std::size_t) { found = found || f.key == key; });
  return found;
}

template <class T>
concept TextRecord = requires(TextReader& r) { T::from_json_text(r); };
template <class T>
concept ObjectRecord = requires(const Value& v) { T::from_json_object(v); };
template <class T>
concept ValueRecord = requires(const T& t) { { t.to_json_value() } -> std::same_as<Value>; };
template <class T>
concept TextWritable = requires(const T& t, std::string& out) { t.to_json_text(out); };
template <class Rec>
concept HasExtra = requires(Rec& r) { { r.extra } -> std::same_as<Map&>; };

// ---- reading one value into a field ----

template <class R>
Status read_into(R& r, std::string& out) {
  auto v = r.string();
  if (!v) return std::move(v).take_error();
  out = std::move(*v);
  return {};
}

template <class R>
Status read_into(R& r, bool& out) {
  auto v = r.boolean();
  if (!v) return std::move(v).take_error();
  out = *v;
  return {};
}

template <class R>
Status read_into(R& r, double& out) {
  auto v = r.f64();
  if (!v) return std::move(v).take_error();
  out = *v;
  return {};
}

template <class R>
Status read_into(R& r, std::uint64_t& out) {
  auto v = r.u64();
  if (!v) return std::move(v).take_error();
  out = *v;
  return {};
}

template <class R>
Status read_into(R& r, Value& out) {
  auto v = r.value();
  if (!v) return std::move(v).take_error();
  out = std::move(*v);
  return {};
}

template <TextRecord T>
Status read_into(TextReader& r, T& out) {
  Result<T> v = T::from_json_text(r);
  if (!v) return std::move(v).take_error();
  out = std::move(*v);
  return {};
}

template <ObjectRecord T>
Status read_into(ObjectReader& r, T& out) {
  Result<const Value*> v = r.take_value();
  if (!v) return std::move(v).take_error();
  Result<T> rec = T::from_json_object(**v);
  if (!rec) return std::move(rec).take_error();
  out = std::move(*rec);
  return {};
}

// `null` reads as absent.
template <class R, class T>
Status read_into(R& r, std::optional<T>& out) {
  Result<bool> null = r.take_null();
  if (!null) return std::move(null).take_error();
  if (*null) {
    out.reset();
    return {};
  }
  T v{};
  if (Status s = read_into(r, v); !s) return s;
  out = std::move(v);
  return {};
}

template <class R, class T>
Status read_into(R& r, std::vector<T>& out) {
  if (Status s = r.begin_seq("a sequence"); !s) return s;
  out.clear();
  for (;;) {
    Result<bool> more = r.next_element();
    if (!more) return std::move(more).take_error();
    if (!*more) break;
    T v{};
    if (Status s = read_into(r, v); !s) return s;
    out.push_back(std::move(v));
  }
  return r.end_seq();
}

// Reads the object the reader stands at as `Rec` (default-constructed, then filled), failing with
// "invalid type: {}, expected {expected}" when something else stands there.
template <class Rec, class R, class Fields>
Result<Rec> read_record(R& r, std::string_view expected, const Fields& fields) {
  constexpr std::size_t kCount = std::tuple_size_v<Fields>;
  Rec rec{};
  if (Status s = r.begin_map(expected); !s) return std::move(s).take_error();
  std::array<bool, kCount> seen{};
  for (;;) {
    Result<std::optional<std::string>> key = r.next_key();
    if (!key) return std::move(key).take_error();
    if (!*key) break;
    const std::string& k = **key;
    bool matched = false;
    Status st;
    for_each_field(fields, [&](const auto& f, std::size_t i) {
      if (matched || f.key != k) return;
      matched = true;
      if (seen[i]) {
        st = r.duplicate_field(k);
        return;
      }
      seen[i] = true;
      st = read_into(r, rec.*(f.member));
    });
    if (!matched) {
      if constexpr (HasExtra<Rec>) {
        Result<Value> v = r.value();
        if (!v) return std::move(v).take_error();
        // A repeated kept key keeps its last value.
        rec.extra.insert_or_assign(k, std::move(*v));
      } else {
        st = r.skip();
      }
    }
    if (!st) return std::move(st).take_error();
  }
  if (Status s = r.end_map(); !s) return std::move(s).take_error();
  std::optional<Error> missing;
  for_each_field(fields, [&](const auto& f, std::size_t i) {
    if (!missing && (f.flags & kRequired) && !seen[i]) missing = r.missing_field(f.key);
  });
  if (missing) return std::move(*missing);
  return rec;
}

// ---- writing ----

inline Value to_value(const std::string& v) { return Value(v); }
inline Value to_value(bool v) { return Value(v); }
inline Value to_value(double v) { return Value(v); }
inline Value to_value(std::uint64_t v) { return Value(v); }
inline Value to_value(const Value& v) { return v; }
template <ValueRecord T>
Value to_value(const T& v) {
  return v.to_json_value();
}
template <class T>
Value to_value(const std::optional<T>& v) {
  return v ? to_value(*v) : Value();
}
template <class T>
Value to_value(const std::vector<T>& v) {
  Value arr = Value::array();
  for (const T& e : v) arr.push_back(to_value(e));
  return arr;
}

inline void write_text(const std::string& v, std::string& out) { write_string(v, out); }
inline void write_text(bool v, std::string& out) { write_bool(v, out); }
inline void write_text(double v, std::string& out) { write_f64(v, out); }
inline void write_text(std::uint64_t v, std::string& out) { write_u64(v, out); }
inline void write_text(const Value& v, std::string& out) { write_compact(v, out); }
template <TextWritable T>
void write_text(const T& v, std::string& out) {
  v.to_json_text(out);
}
template <class T>
void write_text(const std::optional<T>& v, std::string& out) {
  if (v) {
    write_text(*v, out);
  } else {
    out += "null";
  }
}
template <class T>
void write_text(const std::vector<T>& v, std::string& out) {
  out += '[';
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (i) out += ',';
    write_text(v[i], out);
  }
  out += ']';
}

template <class T>
bool omitted(const T&, unsigned) {
  return false;
}
template <class T>
bool omitted(const std::optional<T>& v, unsigned) {
  return !v.has_value();
}
inline bool omitted(bool v, unsigned flags) { return (flags & kOmitDefault) && !v; }
template <class T>
bool omitted(const std::vector<T>& v, unsigned flags) {
  return (flags & kOmitDefault) && v.empty();
}

// Kept keys that collide with a declared one are not written: the invariant says there are none, and a
// repeated declared key would make the written text unreadable.
template <class Rec, class Fields>
Value record_to_value(const Rec& rec, const Fields& fields) {
  Value obj = Value::object();
  auto& entries = obj.get_ref<Map&>();
  for_each_field(fields, [&](const auto& f, std::size_t) {
    const auto& v = rec.*(f.member);
    if (!omitted(v, f.flags)) entries.insert_or_assign(std::string(f.key), to_value(v));
  });
  if constexpr (HasExtra<Rec>) {
    for (const auto& [k, v] : rec.extra)
      if (!declares(fields, k)) entries.insert_or_assign(k, v);
  }
  return obj;
}

template <class Rec, class Fields>
void record_to_text(const Rec& rec, const Fields& fields, std::string& out) {
  out += '{';
  bool first = true;
  const auto entry = [&](std::string_view key) {
    if (!first) out += ',';
    first = false;
    write_string(key, out);
    out += ':';
  };
  for_each_field(fields, [&](const auto& f, std::size_t) {
    const auto& v = rec.*(f.member);
    if (omitted(v, f.flags)) return;
    entry(f.key);
    write_text(v, out);
  });
  if constexpr (HasExtra<Rec>) {
    for (const auto& [k, v] : rec.extra) {
      if (declares(fields, k)) continue;
      entry(k);
      write_compact(v, out);
    }
  }
  out += '}';
}

}  // namespace quor::json

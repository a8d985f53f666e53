// The named arguments of a shell operation, read strictly: a value of the wrong type, or a number that is
// out of range or not whole, is refused in words that name the argument, before the operation does
// anything. Page-supplied numbers reach GTK as int, where an unchecked 1e300 would be undefined behaviour.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "quor/json/value.h"

namespace quor::shell {

class OpArgs {
 public:
  // `where` names the operation in the refusal ("window.set_size").
  OpArgs(const quor::json::Value& args, std::string where) : args_(args), where_(std::move(where)) {}

  // Each reader answers none when the key is absent or null, and also when the value is refused: the first
  // refusal is kept, and the caller answers it before acting.
  std::optional<std::string> text(const char* key) {
    const quor::json::Value* v = find(key);
    if (!v) return std::nullopt;
    if (!v->is_string()) return refuse(key, "text");
    return v->get<std::string>();
  }

  std::optional<bool> flag(const char* key) {
    const quor::json::Value* v = find(key);
    if (!v) return std::nullopt;
    if (!v->is_boolean()) return refuse(key, "true or false");
    return v->get<bool>();
  }

  std::optional<double> number(const char* key, double lo, double hi) {
    const quor::json::Value* v = find(key);
    if (!v) return std::nullopt;
    const double d = v->is_number() ? v->get<double>() : NAN;
    if (!(d >= lo && d <= hi)) return refuse(key, "a number from " + whole_text(lo) + " to " + whole_text(hi));
    return d;
  }

  std::optional<std::int64_t> whole(const char* key, std::int64_t lo, std::int64_t hi) {
    const quor::json::Value* v = find(key);
    if (!v) return std::nullopt;
    const double d = v->is_number() ? v->get<double>() : NAN;
    if (!(d >= static_cast<double>(lo) && d <= static_cast<double>(hi)) || d != std::floor(d))
      return refuse(key, "a whole number from " + std::to_string(lo) + " to " + std::to_string(hi));
    return static_cast<std::int64_t>(d);
  }

  // The value as it is, for arguments passed on unread (an event's payload); null when absent.
  const quor::json::Value* raw(const char* key) const { return find(key); }

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }

 private:
  const quor::json::Value* find(const char* key) const {
    if (!args_.is_object()) return nullptr;
    auto it = args_.find(key);
    if (it == args_.end() || it->is_null()) return nullptr;
    return &*it;
  }

  std::nullopt_t refuse(const char* key, const std::string& what) {
    if (error_.empty()) error_ = "invalid arguments for " + where_ + ": `" + key + "` must be " + what;
    return std::nullopt;
  }

  static std::string whole_text(double d) { return std::to_string(static_cast<long long>(d)); }

  const quor::json::Value& args_;
  std::string where_;
  std::string error_;
};

}  // namespace quor::shell

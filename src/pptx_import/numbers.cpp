// Number texts and strict number reading for the slide writers.
#include "quor/pptx_import/numbers.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <system_error>
#include "quor/base/text.h"

namespace quor::pptx_import {

namespace {


}  // namespace

// Converts doubles to text and text back to doubles. fixed writes a set number of decimals, plain
// writes the shortest digits that read back to the same double without an exponent, and
// debug_number moves to exponent form for very small or large magnitudes. The first two write 0
// for NaN and infinity, while debug_number spells them out. parse_number accepts a text only if
// all of it, once trimmed, is one number, and saturate_i64 limits a double to the integer range.
std::string fixed(double v, int decimals) {
  if (!std::isfinite(v)) v = 0;
  // Doubles reach about 1e308: 310 integer digits plus sign, point and decimals.
  char buf[400];
  const int n = std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return std::string(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
}

std::string plain(double v) {
  if (!std::isfinite(v)) v = 0;
  char buf[400];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  return std::string(buf, r.ptr);
}

std::string debug_number(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  char buf[400];
  const double a = std::fabs(v);
  // Decides the form by magnitude: 0.0001 stays in plain digits, while 0.00001 becomes 1e-5 and
  // 1.5e16 keeps its exponent.
  if (a == 0 || (a >= 1e-4 && a < 1e16)) {
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    std::string s(buf, r.ptr);
    // Whole values arrive here without a point, so 3 becomes 3.0.
    if (s.find('.') == std::string::npos) s += ".0";
    return s;
  }
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string s(buf, r.ptr);
  // to_chars writes "1e-05" and "1.5e+16"; the debug form has neither the "+" nor leading zeros.
  const auto e = s.find('e');
  std::string mant = s.substr(0, e);
  std::string exp = s.substr(e + 1);
  bool neg = false;
  if (!exp.empty() && (exp[0] == '+' || exp[0] == '-')) {
    neg = exp[0] == '-';
    exp.erase(0, 1);
  }
  while (exp.size() > 1 && exp[0] == '0') exp.erase(0, 1);
  return mant + "e" + (neg ? "-" : "") + exp;
}

std::optional<double> parse_number(std::string_view text) {
  text = quor::trim(text);
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  // from_chars rejects a leading plus, so the sign is skipped here and applied to the result at
  // the end.
  const std::size_t body = i;
  std::size_t digits = 0, points = 0;
  // Position of the first non-zero digit and of the point, to tell overflow from underflow below.
  long long int_digits = 0;
  bool seen_nonzero = false;
  long long leading_frac_zeros = 0;
  while (i < text.size() && ((text[i] >= '0' && text[i] <= '9') || text[i] == '.')) {
    if (text[i] == '.') {
      if (++points > 1) return std::nullopt;
    } else {
      ++digits;
      if (text[i] != '0') seen_nonzero = true;
      if (points == 0 && seen_nonzero) ++int_digits;
      if (points == 1 && !seen_nonzero) ++leading_frac_zeros;
    }
    ++i;
  }
  if (digits == 0) return std::nullopt;
  long long exponent = 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool exp_negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
      exp_negative = text[i] == '-';
      ++i;
    }
    const std::size_t exp_start = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      // Stops growing at six digits, at most 999999, so a long exponent cannot overflow the
      // integer.
      if (exponent < 100000) exponent = exponent * 10 + (text[i] - '0');
      ++i;
    }
    if (i == exp_start) return std::nullopt;
    if (exp_negative) exponent = -exponent;
  }
  if (i != text.size()) return std::nullopt;
  double value = 0;
  const char* first = text.data() + body;
  const auto r = std::from_chars(first, text.data() + text.size(), value, std::chars_format::general);
  if (r.ec == std::errc::result_out_of_range) {
    if (!seen_nonzero) {
      value = 0;
    } else {
      // Magnitude order of the number: beyond the range it is an overflow, otherwise an underflow.
      const long long order = int_digits > 0 ? int_digits + exponent : exponent - leading_frac_zeros;
      // from_chars reports both directions with the same error, so the order decides. For 1e400 it
      // is 1 + 400 = 401, giving infinity; for 0.001e-400 it is -400 - 2 = -402, giving 0.
      value = order > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    }
  } else if (r.ec != std::errc() || r.ptr != text.data() + text.size()) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

int64_t saturate_i64(double v) {
  if (!std::isfinite(v)) {
    if (std::isnan(v)) return 0;
    return v < 0 ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
  }
  // This literal is 2 to the power 63, one above the largest int64_t. Casting it or anything
  // larger would be undefined behaviour, so the comparison includes equality.
  if (v >= 9.2233720368547758e18) return std::numeric_limits<int64_t>::max();
  if (v <= -9.2233720368547758e18) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(v);
}

}  // namespace quor::pptx_import

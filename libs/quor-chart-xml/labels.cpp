// Plain number texts, date-format detection and date labels of chart category numbers.
#include "quor/chart-xml/labels.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace quor::chart_xml {

namespace {

// Below this a whole number is written as an integer; above it doubles are sparse enough that four
// decimals show nothing and the integer form would need 128 bits.
constexpr double kIntegerLimit = 1e15;

// Both month tables are indexed with `date.month - 1`, so they rely on `serial_date` giving a
// month from 1 to 12.
constexpr const char* kMonthAbbr[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr const char* kMonthName[] = {"January", "February", "March",     "April",   "May",      "June",
                                      "July",    "August",   "September", "October", "November", "December"};

// Serial day 25569 is 1970-01-01.
constexpr std::int64_t kUnixEpochSerial = 25569;

// Folds only A to Z and does not depend on the locale; bytes of multi-byte UTF-8 characters pass
// through unchanged.
char lower_ascii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string two_digits(long long v) {
  // The longest `long long` takes 20 characters with its sign, so 24 bytes also hold the
  // terminator.
  char buf[24];
  std::snprintf(buf, sizeof buf, "%02lld", v);
  return buf;
}

}  // namespace

std::string number(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  // The limit also keeps the cast in range. Going through an integer turns -0.0 into "0" instead
  // of "-0".
  if (std::trunc(value) == value && std::fabs(value) < kIntegerLimit)
    return std::to_string(static_cast<long long>(value));
  // Up to 309 integer digits plus sign, point and four decimals.
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.4f", value);
  std::string s = buf;
  while (!s.empty() && s.back() == '0') s.pop_back();
  // "%.4f" writes a point even for whole values, so the loop above stops there at the latest and
  // integer zeros survive: 1e15 ends as "1000000000000000." and loses just the point here.
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

bool is_date_format(std::string_view code) {
  bool in_quotes = false, in_brackets = false;
  bool has_y = false, has_d = false, has_m = false, has_zero = false;
  for (char c : code) {
    if (c == '"') {
      in_quotes = !in_quotes;
      continue;
    }
    // Quotes are handled before brackets, so a "[" in quoted text opens nothing.
    if (in_quotes) continue;
    if (c == '[') {
      in_brackets = true;
      continue;
    }
    if (c == ']') {
      in_brackets = false;
      continue;
    }
    if (in_brackets) continue;
    switch (lower_ascii(c)) {
      case 'y': has_y = true; break;
      case 'd': has_d = true; break;
      case 'm': has_m = true; break;
      case '0': has_zero = true; break;
      default: break;
    }
  }
  // A year or day letter is enough. An "m" alone counts only without a "0" placeholder: "mm:ss" is
  // a date format, "mm.00" is not.
  return has_y || has_d || (has_m && !has_zero);
}

CivilDate serial_date(double serial) {
  std::int64_t day;
  if (std::isnan(serial)) {
    day = 0;
  } else {
    double f = std::floor(serial);
    // Saturate: a double at or beyond 2^63 does not convert.
    if (f >= 9223372036854775807.0)
      day = std::numeric_limits<std::int64_t>::max();
    else if (f <= -9223372036854775808.0)
      day = std::numeric_limits<std::int64_t>::min();
    else
      day = static_cast<std::int64_t>(f);
  }
  // Days-to-civil in 128 bits, so that every 64-bit day number has a date without overflow.
  __int128 z = static_cast<__int128>(day) - kUnixEpochSerial + 719468;
  // An era is 400 years or 146,097 days. Division truncates towards zero, so negative days are
  // shifted first to round down: z = -1 gives era -1 and day 146,096 of it.
  __int128 era = (z >= 0 ? z : z - 146096) / 146097;
  __int128 doe = z - era * 146097;
  __int128 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  __int128 y = yoe + era * 400;
  __int128 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months count from March here, which puts the leap day at the end of the year. Serial 45292
  // gives z = 739191, era 5, doe 8706, yoe 23, doy 306 and mp 10, hence day 1 of month 1.
  __int128 mp = (5 * doy + 2) / 153;
  int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // January and February still belong to the March-based year before: in that example 2023 becomes
  // 2024.
  if (m <= 2) y += 1;
  return CivilDate{static_cast<std::int64_t>(y), m, d};
}

std::string label(const std::optional<std::string>& code, double value) {
  if (!code || !is_date_format(*code)) return number(value);
  CivilDate date = serial_date(value);

  // Only the quote marks and backslashes are dropped, not the text they protect, and letters are
  // lowered so that "MMM D" works like "mmm d".
  std::string fmt;
  fmt.reserve(code->size());
  for (char c : *code) {
    if (c == '\\' || c == '"') continue;
    fmt.push_back(lower_ascii(c));
  }

  std::string out;
  for (std::size_t i = 0; i < fmt.size();) {
    char c = fmt[i];
    std::size_t j = i;
    while (j < fmt.size() && fmt[j] == c) ++j;
    std::size_t run = j - i;
    switch (c) {
      case 'd':
        out += run == 1 ? std::to_string(date.day) : two_digits(date.day);
        break;
      case 'm':
        if (run == 1)
          out += std::to_string(date.month);
        else if (run == 2)
          out += two_digits(date.month);
        else if (run == 3)
          out += kMonthAbbr[date.month - 1];
        else
          out += kMonthName[date.month - 1];
        break;
      case 'y':
        if (run <= 2) {
          // The remainder takes the sign of the year: -838 gives -38, which becomes 62.
          long long yy = date.year % 100;
          if (yy < 0) yy += 100;
          out += two_digits(yy);
        } else {
          out += std::to_string(date.year);
        }
        break;
      default:
        // Everything else is copied as it stands, bracketed parts and hour letters included:
        // "h:mm" on 1 January gives "h:01".
        out.append(run, c);
        break;
    }
    i = j;
  }
  return out;
}

}  // namespace quor::chart_xml

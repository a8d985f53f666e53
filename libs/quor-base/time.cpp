// Time stamps.
#include "quor/base/time.h"

#include <cstdio>
#include <ctime>

namespace quor {

namespace {

// Splits a time into UTC calendar fields and, on request, the nanoseconds within the second, which
// the other functions print. Rounding down keeps that remainder from 0 to 999999999 before 1970
// too: half a second before the epoch is second -1 plus 500000000.
std::tm utc_parts(SystemTime t, long long* nanos) {
  using namespace std::chrono;
  auto since = t.time_since_epoch();
  auto secs = floor<seconds>(since);
  if (nanos) *nanos = duration_cast<nanoseconds>(since - secs).count();
  std::time_t tt = static_cast<std::time_t>(secs.count());
  std::tm tm{};
  gmtime_r(&tt, &tm);
  return tm;
}

}  // namespace

std::string format_utc(SystemTime t, const char* pattern) {
  std::tm tm = utc_parts(t, nullptr);
  char buf[128];
  std::size_t n = std::strftime(buf, sizeof buf, pattern, &tm);
  // strftime answers 0 when the result does not fit, so text of 128 bytes or more comes back
  // empty.
  return std::string(buf, n);
}

std::string rfc3339_utc(SystemTime t) {
  long long nanos = 0;
  std::tm tm = utc_parts(t, &nanos);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%09lld+00:00", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, nanos);
  return buf;
}

std::string rfc3339_now() { return rfc3339_utc(std::chrono::system_clock::now()); }

std::string utc_seconds_z(SystemTime t) { return format_utc(t, "%Y-%m-%dT%H:%M:%SZ"); }

}  // namespace quor

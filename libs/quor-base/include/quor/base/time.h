// Time stamps in the forms the files and messages use.
#pragma once

#include <chrono>
#include <string>

namespace quor {

using SystemTime = std::chrono::system_clock::time_point;

// RFC 3339 UTC with nine fractional digits and "+00:00": "2026-01-02T03:04:05.123456789+00:00".
// Manifest, comment and recent-list times.
std::string rfc3339_utc(SystemTime t);
std::string rfc3339_now();

// Whole seconds with "Z": "2026-01-02T03:04:05Z". The suite log, build facts and document properties.
std::string utc_seconds_z(SystemTime t);

// strftime-style formatting of `t` in UTC.
std::string format_utc(SystemTime t, const char* pattern);

}  // namespace quor

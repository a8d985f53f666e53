// Texts of chart numbers: plain numbers, whether a spreadsheet format code is a date format, and category
// labels written through their format code (serial day 0 = 1899-12-30).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quor::chart_xml {

// Whole values below 1e15 as integers, otherwise four decimals with trailing zeros (and point) removed.
std::string number(double value);

bool is_date_format(std::string_view code);

// `number` of the value, or the calendar date of its day when `code` is a date format.
std::string label(const std::optional<std::string>& code, double value);

struct CivilDate {
  std::int64_t year;
  int month;  // 1..12
  int day;    // 1..31
};

// The proleptic Gregorian date of spreadsheet serial day `serial` (the value rounded down).
CivilDate serial_date(double serial);

}  // namespace quor::chart_xml

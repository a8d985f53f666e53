// Number texts, date-format detection and date labels.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "quor/chart-xml/labels.h"

namespace {

using quor::chart_xml::is_date_format;
using quor::chart_xml::label;
using quor::chart_xml::number;

// The rows pin both sides of the integer limit: 999999999999999 takes the integer path, while 1e15
// and 1e20 go through the decimal text and must lose its zeros without losing their own.
TEST(Number, WholeAndFractionalForms) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double value;
    const char* want;
  } cases[] = {
      {3.0, "3"},
      {-3.0, "-3"},
      {250000, "250000"},
      {-0.0, "0"},
      {-0.5, "-0.5"},
      {2.5, "2.5"},
      {0.125, "0.125"},
      {0.33333, "0.3333"},
      {1.23456, "1.2346"},
      {0.00001, "0"},
      {999999999999999.0, "999999999999999"},
      {1e15, "1000000000000000"},
      {1e20, "100000000000000000000"},
      {0.30000000000000004, "0.3"},
      {inf, "inf"},
      {-inf, "-inf"},
      {std::nan(""), "NaN"},
  };
  // EXPECT_EQ does not stop the loop, so one run reports each failing row, with its input value
  // streamed behind it.
  for (const auto& c : cases) EXPECT_EQ(number(c.value), c.want) << c.value;
}

// Rows such as "[Red]0" and "\"day\" 0" hold a "d" that must not count, because it stands inside
// brackets or quotes.
TEST(IsDateFormat, LettersOutsideQuotesAndBrackets) {
  struct Case {
    const char* code;
    bool want;
  } cases[] = {
      {"", false},
      {"yyyy-mm-dd", true},
      {"d-mmm", true},
      {"mm:ss", true},
      {"[h]:mm", true},
      {"[$-409]mmmm d, yyyy", true},
      {"MM/DD/YY", true},
      {"m/d/yyyy", true},
      {"0.00%", false},
      {"#,##0", false},
      {"General", false},
      {"\"Q\"0", false},
      {"\"day\" 0", false},
      {"mm.00", false},
      {"[Red]0", false},
      {"\"[\"d", true},  // a bracket inside quotes opens nothing
  };
  for (const auto& c : cases) EXPECT_EQ(is_date_format(c.code), c.want) << c.code;
}

// Serials 60 and 61 pin the calendar around the end of February 1900: the days follow each other
// directly, with no 29 February between them.
TEST(Label, DatesThroughTheirFormatCode) {
  struct Case {
    std::optional<std::string> code;
    double value;
    const char* want;
  } cases[] = {
      {"m/d/yyyy", 45292, "1/1/2024"},
      {"dd-mmm-yy", 45292.75, "01-Jan-24"},
      {"mmmm yyyy", 44562, "January 2022"},
      {std::nullopt, 45292, "45292"},
      {"0.0", 45292.5, "45292.5"},
      {"yyyy", 0, "1899"},
      {"d", 1, "31"},
      {"yyyy-mm-dd", 25569, "1970-01-01"},
      {"yyyy-mm-dd", 60, "1900-02-28"},
      {"yyyy-mm-dd", 61, "1900-03-01"},
      {"yyyy-mm-dd", -1, "1899-12-29"},
      {"yyyy-mm-dd", -0.5, "1899-12-29"},  // rounded down, not towards zero
      {"yyyy-mm-dd", std::nan(""), "1899-12-30"},
      {"MMM D", 45351, "Feb 29"},
      {"h:mm", 45292, "h:01"},  // every m run is a month
      {"[$-409]d\\-mmm", 45292, "[$-409]1-Jan"},
      {"dddd \"of\" mmmm", 45300, "09 of January"},
      {"yyyyy", 45292, "2024"},
  };
  // `value_or` gives the row without a format code a readable name in the failure message.
  for (const auto& c : cases) EXPECT_EQ(label(c.code, c.value), c.want) << c.code.value_or("(none)");
}

// The loop's values lie outside the 64-bit range (9.3e18 is just past 2^63), so they exercise the
// saturation in `serial_date`. Only non-empty text is asked for, not a particular date.
TEST(Label, FarDayNumbersStillGiveText) {
  // Years before the common era: two-digit years stay within 00..99 and full years carry a "-".
  EXPECT_EQ(label(std::string("yy"), -1000000), "62");
  EXPECT_EQ(label(std::string("yyyy"), -1000000), "-838");
  for (double v : {1e300, -1e300, std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                   9.3e18, -9.3e18})
    EXPECT_FALSE(label(std::string("d mmmm yyyy"), v).empty()) << v;
}

}  // namespace

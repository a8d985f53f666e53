// The FIELDS block against the shared fixtures of tests/fixtures/slide_fields, which the page's SlideFields
// reads too, and the date written whatever the process locale.
#include <gtest/gtest.h>

#include <clocale>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <sstream>

#include "quor/json/reader.h"
#include "quor/slides/fields.h"

namespace quor::slides {
namespace {

using quor::json::Value;

// Fixture markup may be one string or a list of lines. Lines are joined with a newline between
// them and none at the end, so ["a","b"] reads as "a\nb" and an empty list as "".
std::string text(const Value& v) {
  if (v.is_string()) return v.get<std::string>();
  std::string out;
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (i) out += '\n';
    out += v[i].get<std::string>();
  }
  return out;
}

// timegm takes the broken-down time as UTC, where mktime would apply the machine's zone and shift
// the expected dates.
SystemTime utc(const std::string& stamp) {
  std::tm tm{};
  std::istringstream in(stamp);
  in >> std::get_time(&tm, "%Y-%m-%dT%H:%M:%SZ");
  return std::chrono::system_clock::from_time_t(timegm(&tm));
}

TEST(InjectFields, SharedFixtures) {
  const auto file = std::filesystem::path(QUOR_SOURCE_DIR) / "tests" / "fixtures" / "slide_fields" / "inject_fields.json";
  std::ifstream in(file, std::ios::binary);
  std::stringstream body;
  body << in.rdbuf();
  auto doc = quor::json::parse(body.str());
  ASSERT_TRUE(doc) << doc.error();
  const Value& cases = (*doc)["cases"];
  // A lower bound on the count, since an empty list would let the loop below pass without checking
  // a thing.
  ASSERT_GE(cases.size(), 10u);
  for (const Value& c : cases) {
    // Stays empty when the case has null fields, and the call below then passes a null pointer
    // instead of a DeckFields.
    std::optional<quor::deck::DeckFields> fields;
    if (!c["fields"].is_null()) {
      auto f = quor::deck::DeckFields::from_json_object(c["fields"]);
      ASSERT_TRUE(f) << f.error();
      fields = *f;
    }
    // Cases without a clock must not read it: a date from 1970 would show.
    const SystemTime now = c.contains("today") ? utc(c["today"].get<std::string>()) : SystemTime{};
    EXPECT_EQ(inject_fields(text(c["html"]), fields ? &*fields : nullptr, c["index"].get<std::uint64_t>(),
                            c["total"].get<std::uint64_t>(), now),
              text(c["expected"]))
        << c["name"].get<std::string>();
  }
}

TEST(InjectFields, EnglishMonthsInAnyLocale) {
  const char* before = std::setlocale(LC_TIME, nullptr);
  // Copied because the string setlocale returns may be overwritten by the next setlocale call.
  const std::string kept = before ? before : "C";
  std::setlocale(LC_TIME, "de_DE.UTF-8");  // no harm when the machine lacks it
  // Late evening and, below, exact midnight on the last day of a year: a shift into a zone east or
  // west of UTC would move one of the two to another day.
  EXPECT_EQ(fields_date(utc("2026-03-05T23:30:00Z")), "5 March 2026");
  EXPECT_EQ(fields_date(utc("2026-12-31T00:00:00Z")), "31 December 2026");
  // The locale belongs to the whole process, so later tests would run under the German one if it
  // stayed set.
  std::setlocale(LC_TIME, kept.c_str());
}

// Each pattern is written for two instants. The first has two-digit parts and an hour past noon,
// 16 giving 4 PM; the second has one-digit day and month, which must not be padded, and hour 0,
// which is 12 AM on the 12-hour clock and 0 on the other.
TEST(InjectFields, PowerPointDateForms) {
  struct Case {
    std::string_view pattern;
    const char* afternoon;  // 2026-12-17 16:41:23 UTC, a Thursday
    const char* midnight;   // 2026-01-05 00:05:09 UTC, a Monday
  } cases[] = {
      {"M/d/yyyy", "12/17/2026", "1/5/2026"},
      {"dddd, MMMM d, yyyy", "Thursday, December 17, 2026", "Monday, January 5, 2026"},
      {"d MMMM yyyy", "17 December 2026", "5 January 2026"},
      {"MMMM d, yyyy", "December 17, 2026", "January 5, 2026"},
      {"d-MMM-yy", "17-Dec-26", "5-Jan-26"},
      {"MMMM yy", "December 26", "January 26"},
      {"MMM-yy", "Dec-26", "Jan-26"},
      {"M/d/yyyy h:mm AM/PM", "12/17/2026 4:41 PM", "1/5/2026 12:05 AM"},
      {"M/d/yyyy h:mm:ss AM/PM", "12/17/2026 4:41:23 PM", "1/5/2026 12:05:09 AM"},
      {"H:mm", "16:41", "0:05"},
      {"H:mm:ss", "16:41:23", "0:05:09"},
      {"h:mm AM/PM", "4:41 PM", "12:05 AM"},
      {"h:mm:ss AM/PM", "4:41:23 PM", "12:05:09 AM"},
  };
  // Fatal on a mismatch, because the loop indexes both tables with the same k.
  ASSERT_EQ(std::size(cases), std::size(kDatePatterns));
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    // Pins the order of kDatePatterns as well as its contents: moving a pattern there fails here
    // until this table moves too.
    EXPECT_EQ(cases[k].pattern, kDatePatterns[k]);
    EXPECT_EQ(pattern_date(cases[k].pattern, utc("2026-12-17T16:41:23Z")), cases[k].afternoon);
    EXPECT_EQ(pattern_date(cases[k].pattern, utc("2026-01-05T00:05:09Z")), cases[k].midnight);
  }
}

}  // namespace
}  // namespace quor::slides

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

std::string text(const Value& v) {
  if (v.is_string()) return v.get<std::string>();
  std::string out;
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (i) out += '\n';
    out += v[i].get<std::string>();
  }
  return out;
}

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
  ASSERT_GE(cases.size(), 10u);
  for (const Value& c : cases) {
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
  const std::string kept = before ? before : "C";
  std::setlocale(LC_TIME, "de_DE.UTF-8");  // no harm when the machine lacks it
  EXPECT_EQ(fields_date(utc("2026-03-05T23:30:00Z")), "5 March 2026");
  EXPECT_EQ(fields_date(utc("2026-12-31T00:00:00Z")), "31 December 2026");
  std::setlocale(LC_TIME, kept.c_str());
}

}  // namespace
}  // namespace quor::slides

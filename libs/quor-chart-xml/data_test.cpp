// Rows, CSV text, binding and series JSON of charts.
#include <gtest/gtest.h>


#include "quor/chart-xml/data.h"

namespace {

using namespace quor::chart_xml;
using Values = std::vector<std::optional<double>>;

// Checks the chart tables against exact CSV and JSON text. series() builds a series over text
// categories, with an empty number for each, and xy() one over X numbers; chart() joins them under
// a kind. The tests then alter single fields, such as a format, colour or line flag, before
// calling the functions under test. Expected JSON has its keys in alphabetical order, because the
// JSON objects sort them.
Series series(const std::string& name, Values values, std::vector<std::string> categories = {}) {
  Series s;
  s.name = name;
  s.values = std::move(values);
  s.categories = std::move(categories);
  s.category_numbers.resize(s.categories.size());
  return s;
}

Series xy(const std::string& name, Values xs, Values ys) {
  Series s;
  s.name = name;
  s.values = std::move(ys);
  s.category_numbers = std::move(xs);
  // The text is only a companion to the number: rows() prefers a finite number, so "1.000000"
  // never shows as a label.
  for (const auto& x : s.category_numbers) s.categories.push_back(x ? std::to_string(*x) : "");
  return s;
}

Chart chart(const std::string& kind, std::vector<Series> list) {
  Chart c;
  c.kind = kind;
  c.series = std::move(list);
  return c;
}

TEST(ChartData, ColumnChartOverTextCategories) {
  const std::vector<std::string> cats = {"Q1", "Q2", "Q3", "Q4"};
  // The gap in the third place of South must come out as an empty CSV cell and as null in the
  // JSON.
  Chart c = chart("column", {series("North", {1, 2, 3, 4}, cats), series("South", {5, 6.5, std::nullopt, 8}, cats)});
  EXPECT_EQ(csv(c), "Category,North,South\nQ1,1,5\nQ2,2,6.5\nQ3,3,\nQ4,4,8\n");
  EXPECT_EQ(json_text(binding(c, "data/pptx-chart-1.csv")),
            R"({"source":"data/pptx-chart-1.csv","type":"column","x":"Category","y":["North","South"]})");
  // Values are stored as doubles, so JSON shows 1.0 where the CSV text has 1.
  EXPECT_EQ(json_text(series_json(c)),
            R"([{"labels":["Q1","Q2","Q3","Q4"],"name":"North","values":[1.0,2.0,3.0,4.0]},)"
            R"({"labels":["Q1","Q2","Q3","Q4"],"name":"South","values":[5.0,6.5,null,8.0]}])");
}

TEST(ChartData, CsvFieldQuoting) {
  struct Case {
    std::string label;
    std::string written;
  } cases[] = {
      {"plain", "plain"},
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"two\nlines", "\"two\nlines\""},
      {"cr\ronly", "cr\ronly"},
  };
  for (const auto& c : cases) {
    // A single row with the value 1 leaves the label as the only part of the text that can vary.
    Chart ch = chart("line", {series("V", {1}, {c.label})});
    EXPECT_EQ(csv(ch), "Category,V\n" + c.written + ",1\n") << c.label;
  }
  // No categories are given, so the only row is labelled 1 and the quoting under test is that of
  // the heading.
  Chart titled = chart("line", {series("V", {1})});
  titled.category_title = "Month, year";
  EXPECT_EQ(csv(titled), "\"Month, year\",V\n1,1\n");
}

TEST(ChartData, HeadersAreUnique) {
  struct Case {
    std::vector<std::string> names;
    std::optional<std::string> category_title;
    std::vector<std::string> headers;
  } cases[] = {
      {{"Series 1", "Series 2"}, std::nullopt, {"Series 1", "Series 2"}},
      {{"A", "A", "A"}, std::nullopt, {"A", "A 2", "A 3"}},
      {{"Category", "B"}, std::nullopt, {"Category 2", "B"}},
      {{"A 2", "A", "A"}, std::nullopt, {"A 2", "A", "A 3"}},
      {{"Year", "Year"}, "Year", {"Year 2", "Year 3"}},
      {{"X"}, "  ", {"X"}},  // a blank axis title gives "Category"
  };
  for (const auto& c : cases) {
    Chart ch;
    ch.kind = "line";
    for (const auto& n : c.names) ch.series.push_back(series(n, {1}));
    ch.category_title = c.category_title;
    // In the "Year" case both series clash with the heading, not with each other: the first takes
    // "Year 2", and the counter then goes on to "Year 3".
    EXPECT_EQ(series_headers(ch), c.headers);
    auto b = binding(ch, "d.csv");
    EXPECT_EQ(b["y"].get<std::vector<std::string>>(), c.headers);
    // The series JSON keeps the plain names.
    auto sj = series_json(ch);
    for (std::size_t i = 0; i < c.names.size(); ++i) EXPECT_EQ(sj[i]["name"], c.names[i]);
  }
}

TEST(ChartData, ManySeriesOfOneNameStayLinear) {
  Chart ch;
  ch.kind = "line";
  // With a search that restarted at 2 for each series, this many equal names would need about 200
  // million lookups.
  for (int i = 0; i < 20000; ++i) ch.series.push_back(series("A", {1}));
  auto headers = series_headers(ch);
  EXPECT_EQ(headers[1], "A 2");
  // The first series keeps the plain name, so the number at the end equals the number of series.
  EXPECT_EQ(headers.back(), "A 20000");
}

TEST(ChartData, RowsTakeLabelsFromTheLongestSeries) {
  Series dated;
  dated.name = "B";
  dated.values = {1, 2, 3};
  dated.categories = {"45292", "Feb", ""};
  dated.category_numbers = {45292, std::nullopt, std::nullopt};
  dated.category_format = "d-mmm";
  // The longest series stands in the middle, between a shorter one with its own category and an
  // empty one, so neither first nor last place can explain the result.
  Chart c = chart("line", {series("A", {1}, {"ignored"}), dated, series("C", {})});
  Rows r = rows(c);
  // One row for each source of a label: 45292 formatted as d-mmm, the text "Feb" where there is no
  // number, and the row number where the text is empty.
  EXPECT_EQ(r.labels, (std::vector<std::string>{"1-Jan", "Feb", "3"}));
  EXPECT_EQ(r.x, (Values{45292, std::nullopt, std::nullopt}));

  // Without any category text or number the rows are numbered; among equally long series the last wins.
  Chart plain = chart("line", {series("A", {1, 2}, {"a", "b"}), series("B", {1, 2, 3})});
  // B has three values against two for A, so it supplies the labels although it has no categories,
  // and A's "a" and "b" are not used.
  EXPECT_EQ(rows(plain).labels, (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(csv(plain), "Category,A,B\n1,1,1\n2,2,2\n3,,3\n");
  EXPECT_EQ(json_text(series_json(plain)[0]["values"]), "[1.0,2.0,null]");
}

TEST(ChartData, PlainNumbers) {
  struct Case {
    double v;
    const char* want;
  } cases[] = {{3, "3"},         {-0.0, "0"},        {0.1, "0.1"}, {1e-7, "0.0000001"}, {2.5e15, "2500000000000000"},
               {-12.25, "-12.25"}, {1.0 / 3, "0.3333333333333333"}};
  // The cases fall on both sides of the whole-number path: 3 and -0.0 take it, while 2.5e15 is
  // whole but above its limit and is written by to_chars, without an exponent.
  for (const auto& c : cases) EXPECT_EQ(plain_number(c.v), c.want) << c.v;
}

TEST(ChartData, ScatterBindings) {
  // B has only two X values. They match the start of A's list, so the chart still counts as
  // numeric.
  Chart numeric = chart("scatter", {xy("A", {1, 2.5, 4}, {3, 4, 5}), xy("B", {1, 2.5}, {6, 7})});
  // Lines are off for one series and markers for the other, so both keys must stay true: one
  // series that has them is enough.
  numeric.series[1].no_line = true;
  numeric.series[0].no_markers = true;
  EXPECT_TRUE(numeric_scatter(numeric));
  EXPECT_EQ(json_text(binding(numeric, "s.csv")),
            R"({"lines":true,"markers":true,"source":"s.csv","type":"scatter","x":"Category","y":["A","B"]})");
  EXPECT_EQ(csv(numeric), "Category,A,B\n1,3,6\n2.5,4,7\n4,5,\n");
  // B gets the X list of all rows, one longer than its own.
  EXPECT_EQ(json_text(series_json(numeric)[1]["x"]), "[1.0,2.5,4.0]");

  Chart styled = numeric;
  // The series flags are unchanged from the chart above, so it is the style alone that turns lines
  // off.
  styled.scatter_style = "marker";
  EXPECT_EQ(binding(styled, "s.csv")["lines"], false);
  styled.scatter_style = "lineMarker";
  // This style permits lines, which leaves the decision to the series flags; with all of them set,
  // both keys turn false.
  for (auto& s : styled.series) s.no_line = true, s.no_markers = true;
  auto b = binding(styled, "s.csv");
  EXPECT_EQ(b["lines"], false);
  EXPECT_EQ(b["markers"], false);

  // Disagreeing X lists or a text X: bound as a line chart over labels.
  Chart disagree = chart("scatter", {xy("A", {1, 2}, {3, 4}), xy("B", {1, 3}, {5, 6})});
  EXPECT_FALSE(numeric_scatter(disagree));
  // series() leaves the category numbers empty, so no row has an X number.
  Chart text_x = chart("scatter", {series("A", {1, 2}, {"x", "y"})});
  for (const Chart* c : {&disagree, &text_x}) {
    auto bind = binding(*c, "s.csv");
    EXPECT_EQ(bind["type"], "line");
    // These keys must be absent altogether for a line chart, not merely false.
    for (const char* key : {"lines", "markers", "xFormat", "xDates"}) EXPECT_FALSE(bind.contains(key)) << key;
    EXPECT_FALSE(series_json(*c)[0].contains("x"));
  }
}

TEST(ChartData, ScatterOverDates) {
  // The half day in 45323.5 must not show: the CSV date is that of day 45323.
  Chart c = chart("scatter", {xy("Rain", {45292, 45323.5}, {3, 4})});
  c.series[0].category_format = "m/d/yyyy";
  EXPECT_TRUE(x_dates(c));
  EXPECT_EQ(csv(c), "Category,Rain\n2024-01-01,3\n2024-02-01,4\n");
  EXPECT_EQ(json_text(binding(c, "d.csv")),
            R"({"lines":true,"markers":true,"source":"d.csv","type":"scatter","x":"Category","xDates":true,)"
            R"("xFormat":"m/d/yyyy","y":["Rain"]})");
  // A number format is carried, but says nothing about dates.
  c.series[0].category_format = "0.0";
  // The chart is still a numeric scatter, so its format is passed on even though the X values are
  // plain numbers.
  auto b = binding(c, "d.csv");
  EXPECT_EQ(b["xFormat"], "0.0");
  EXPECT_FALSE(b.contains("xDates"));
  // The first series decides for dates, the chart's format standing in for it.
  c.series[0].category_format.reset();
  c.category_format = "yyyy";
  EXPECT_TRUE(x_dates(c));
}

TEST(ChartData, Colours) {
  struct Case {
    std::string kind;
    std::vector<std::optional<std::string>> colours;
    const char* want;  // json of "colors", or "" when absent
  } cases[] = {
      {"column", {"#4472c4", std::nullopt}, R"(["#4472c4",""])"},
      {"line", {"#ABCDEF", "#12345G"}, R"(["#ABCDEF",""])"},
      {"line", {"rgb(1,2,3)", "#12345", "red", "#1234567"}, ""},
      {"pie", {"#4472C4"}, ""},
      {"donut", {"#4472C4"}, ""},
  };
  for (const auto& c : cases) {
    Chart ch;
    ch.kind = c.kind;
    for (const auto& colour : c.colours) {
      ch.series.push_back(series("S", {1}));
      ch.series.back().colour = colour;
    }
    // The third case is made of near misses: another notation, one digit too few, a colour name
    // and one digit too many. With no usable colour the key is left out, while a single good one
    // keeps the list, with "" for the others.
    auto b = binding(ch, "c.csv");
    EXPECT_EQ(b.contains("colors") ? json_text(b["colors"]) : "", c.want) << c.kind;
  }
}

TEST(ChartData, NonFiniteValuesAreNeverWritten) {
  // The reader never gives these; a chart built by other code must still write a gap, not "inf".
  Chart c = chart("line", {series("A", {1, std::numeric_limits<double>::infinity(), std::nan("")})});
  // Such values still count as rows, so the labels run to 3 and only the cells are empty.
  EXPECT_EQ(csv(c), "Category,A\n1,1\n2,\n3,\n");
  EXPECT_EQ(json_text(series_json(c)[0]["values"]), "[1.0,null,null]");
}

TEST(ChartData, InvalidUtf8DoesNotThrow) {
  Chart c = chart("line", {series("A\xFF", {1}, {"b\xC3"})});
  // Both strings hold a broken sequence, a byte that cannot lead and a lead byte cut off by the
  // end, and each comes out as one U+FFFD.
  EXPECT_EQ(json_text(series_json(c)), "[{\"labels\":[\"b\xEF\xBF\xBD\"],\"name\":\"A\xEF\xBF\xBD\",\"values\":[1.0]}]");
}

}  // namespace

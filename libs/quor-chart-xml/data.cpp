// Rows, CSV text, binding and resolved series of a chart read from a PowerPoint chart part.
#include "quor/chart-xml/data.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <unordered_map>
#include <unordered_set>

#include "quor/chart-xml/labels.h"
#include "quor/base/text.h"

namespace quor::chart_xml {

namespace {

// Turns a chart into a table of labelled rows and derives CSV text and JSON from it. rows() picks
// the labels and X numbers that the series share; numeric_scatter_of() decides whether those
// numbers can serve as a real X axis, and csv(), binding() and series_json() branch on that same
// answer, so they agree for one chart. series_headers() feeds both the CSV header line and the
// binding's "y" list, which therefore match by name. Nothing is kept between calls.
const std::optional<std::string>& x_format(const Chart& chart) {
  if (!chart.series.empty() && chart.series.front().category_format) return chart.series.front().category_format;
  return chart.category_format;
}

// The quor:: prefix is needed: a bare is_blank would name this function and call itself.
bool is_blank(const std::string& s) { return quor::is_blank(s); }

bool is_hex_colour(const std::string& s) {
  if (s.size() != 7 || s[0] != '#') return false;
  for (std::size_t i = 1; i < 7; ++i)
    if (!std::isxdigit(static_cast<unsigned char>(s[i]))) return false;
  return true;
}

// Series may be shorter than the row count, so an index past the end reads as a missing value.
std::optional<double> at(const std::vector<std::optional<double>>& list, std::size_t i) {
  return i < list.size() ? list[i] : std::nullopt;
}

void csv_field(std::string& out, const std::string& field) {
  // A comma, quote or line feed forces quoting; a lone carriage return does not.
  if (field.find_first_of(",\"\n") == std::string::npos) {
    out += field;
    return;
  }
  out += '"';
  for (char c : field) {
    // A quote inside a quoted field is doubled: say "hi" is written as "say ""hi""".
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

std::string iso_date(double serial) {
  CivilDate d = serial_date(serial);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04lld-%02d-%02d", static_cast<long long>(d.year), d.month, d.day);
  return buf;
}

bool lines_allowed(const Chart& chart) {
  // These two styles rule out lines for the whole chart, whatever the single series say.
  if (chart.scatter_style && (*chart.scatter_style == "none" || *chart.scatter_style == "marker")) return false;
  for (const auto& s : chart.series)
    if (!s.no_line) return true;
  return false;
}

nlohmann::json number_or_null(const std::optional<double>& v) {
  if (!v || !std::isfinite(*v)) return nullptr;
  return *v;
}

}  // namespace

std::string plain_number(double value) {
  if (!std::isfinite(value)) return "";
  // Whole values below 1e15 fit a long long exactly, and the cast also turns -0.0 into "0". Larger
  // ones go through to_chars.
  if (std::trunc(value) == value && std::fabs(value) < 1e15) return std::to_string(static_cast<long long>(value));
  // Fixed notation of the largest double has 309 digits.
  char buf[400];
  // Without a precision to_chars gives the shortest digits that read back as the same double, so
  // 0.1 stays "0.1". Very small values are the longest, at under 330 characters, and still fit.
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  return std::string(buf, r.ptr);
}

Rows rows(const Chart& chart) {
  Rows out;
  if (chart.series.empty()) return out;
  std::size_t n = 0;
  // Only values count towards the number of rows; categories beyond the longest value list give no
  // row.
  for (const auto& s : chart.series) n = std::max(n, s.values.size());
  const Series* source = &chart.series.front();
  std::size_t best = 0;
  for (const auto& s : chart.series) {
    std::size_t size = std::max(s.values.size(), s.categories.size());
    // The longest series supplies the labels, measured by values or categories, whichever is
    // longer. With >= the last of equally long series wins.
    if (size >= best) {
      best = size;
      source = &s;
    }
  }
  // The format for the labels comes from the series that supplies them, whereas x_format() looks
  // at the first series.
  const std::optional<std::string>& code = source->category_format ? source->category_format : chart.category_format;
  out.labels.reserve(n);
  out.x.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    auto num = at(source->category_numbers, i);
    // A finite number goes before the category text, and only such rows get an X value. A text or
    // numbered row leaves X empty, which is enough to stop the chart from being a numeric scatter.
    if (num && std::isfinite(*num)) {
      out.labels.push_back(label(code, *num));
      out.x.push_back(num);
    } else if (i < source->categories.size() && !source->categories[i].empty()) {
      out.labels.push_back(source->categories[i]);
      out.x.push_back(std::nullopt);
    } else {
      // Rows with neither number nor text are numbered from 1.
      out.labels.push_back(std::to_string(i + 1));
      out.x.push_back(std::nullopt);
    }
  }
  return out;
}

std::string x_heading(const Chart& chart) {
  if (chart.category_title && !is_blank(*chart.category_title)) return *chart.category_title;
  return "Category";
}

bool x_dates(const Chart& chart) {
  const auto& code = x_format(chart);
  return code && is_date_format(*code);
}

// Takes the rows ready made, so that callers which need them anyway do not build them twice. Each
// row must have an X number.
static bool numeric_scatter_of(const Chart& chart, const Rows& r) {
  if (chart.kind != "scatter" || r.x.empty()) return false;
  for (const auto& x : r.x)
    if (!x) return false;
  for (const auto& s : chart.series) {
    // A series with fewer X values than rows passes if those it has match exactly: {1, 2.5} agrees
    // with {1, 2.5, 4}. Any difference or gap within the common length fails.
    std::size_t common = std::min(s.category_numbers.size(), r.x.size());
    for (std::size_t i = 0; i < common; ++i)
      if (s.category_numbers[i] != r.x[i]) return false;
  }
  return true;
}

bool numeric_scatter(const Chart& chart) { return numeric_scatter_of(chart, rows(chart)); }

std::vector<std::string> series_headers(const Chart& chart) {
  std::vector<std::string> headers;
  headers.reserve(chart.series.size());
  const std::string heading = x_heading(chart);
  std::unordered_set<std::string> taken;
  // Headers only ever get added, so a number found taken for a name stays taken: starting where the last
  // search for the same name ended gives the same answer as counting up from 2 again, without going
  // quadratic on a part with thousands of series of one name.
  std::unordered_map<std::string, unsigned long long> next_k;
  for (const auto& s : chart.series) {
    std::string candidate = s.name;
    // The heading is reserved as well, since it is the first column of the same header line.
    if (taken.count(candidate) || candidate == heading) {
      // try_emplace leaves an existing counter alone, so the search resumes. For "A 2", "A", "A"
      // the third series finds "A 2" taken and becomes "A 3".
      unsigned long long& k = next_k.try_emplace(s.name, 2).first->second;
      do {
        candidate = s.name + " " + std::to_string(k++);
      } while (taken.count(candidate) || candidate == heading);
    }
    taken.insert(candidate);
    headers.push_back(std::move(candidate));
  }
  return headers;
}

std::string csv(const Chart& chart) {
  const Rows r = rows(chart);
  const bool numeric = numeric_scatter_of(chart, r);
  // Dates are written only over a numeric X axis; otherwise the labels already carry the formatted
  // text.
  const bool dates = numeric && x_dates(chart);
  std::string out;
  csv_field(out, x_heading(chart));
  for (const auto& h : series_headers(chart)) {
    out += ',';
    csv_field(out, h);
  }
  out += '\n';
  for (std::size_t i = 0; i < r.labels.size(); ++i) {
    // Each X can be dereferenced here because a numeric scatter has no row without one.
    if (numeric)
      out += dates ? iso_date(*r.x[i]) : plain_number(*r.x[i]);
    else
      csv_field(out, r.labels[i]);
    for (const auto& s : chart.series) {
      out += ',';
      // A missing value leaves the cell empty, and plain_number() gives the same empty cell for a
      // value that is not finite.
      if (auto v = at(s.values, i)) out += plain_number(*v);
    }
    out += '\n';
  }
  return out;
}

void with_colours(const Chart& chart, nlohmann::json& object) {
  if (chart.kind == "pie" || chart.kind == "donut") return;
  nlohmann::json list = nlohmann::json::array();
  bool any = false;
  for (const auto& s : chart.series) {
    if (s.colour && is_hex_colour(*s.colour)) {
      list.push_back(*s.colour);
      any = true;
    } else {
      // The empty string holds the place of a series without a usable colour, so that entry i
      // still belongs to series i.
      list.push_back("");
    }
  }
  if (any) object["colors"] = std::move(list);
}

nlohmann::json binding(const Chart& chart, const std::string& source) {
  nlohmann::json b = nlohmann::json::object();
  const Rows r = rows(chart);
  const bool numeric = chart.kind == "scatter" && numeric_scatter_of(chart, r);
  // A scatter whose X values are missing or differ between series is bound as a line chart over
  // the row labels.
  b["type"] = numeric ? "scatter" : (chart.kind == "scatter" ? "line" : chart.kind);
  b["source"] = source;
  b["x"] = x_heading(chart);
  b["y"] = series_headers(chart);
  if (numeric) {
    b["lines"] = lines_allowed(chart);
    bool markers = false;
    // One series with markers is enough to switch them on for the whole chart.
    for (const auto& s : chart.series) markers = markers || !s.no_markers;
    b["markers"] = markers;
  }
  with_colours(chart, b);
  if (numeric) {
    if (const auto& code = x_format(chart)) b["xFormat"] = *code;
    if (x_dates(chart)) b["xDates"] = true;
  }
  return b;
}

nlohmann::json series_json(const Chart& chart) {
  const Rows r = rows(chart);
  const bool numeric = numeric_scatter_of(chart, r);
  nlohmann::json labels = r.labels;
  nlohmann::json xs;
  if (numeric) {
    xs = nlohmann::json::array();
    for (const auto& x : r.x) xs.push_back(number_or_null(x));
  }
  nlohmann::json out = nlohmann::json::array();
  for (const auto& s : chart.series) {
    nlohmann::json o = nlohmann::json::object();
    o["name"] = s.name;
    o["labels"] = labels;
    nlohmann::json values = nlohmann::json::array();
    // Runs over the rows, not the series' own values, so a short series is filled up with null to
    // the length of the labels.
    for (std::size_t i = 0; i < r.labels.size(); ++i) values.push_back(number_or_null(at(s.values, i)));
    o["values"] = std::move(values);
    if (numeric) o["x"] = xs;
    out.push_back(std::move(o));
  }
  return out;
}

std::string json_text(const nlohmann::json& value) {
  // Writes one line without indentation. The replace handler puts U+FFFD for invalid UTF-8, where
  // the default handler would throw.
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace quor::chart_xml

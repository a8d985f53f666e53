// The chart part reader: one pass of the pull tokenizer over a DrawingML chart part, collecting the first
// chart type, its series, the primary axes, the title, font sizes and the plot area's manual layout.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <initializer_list>

#include "quor/chart-xml/chart.h"
#include "quor/base/text.h"

namespace quor::chart_xml {

namespace {

// DrawingML line widths are in English Metric Units.
constexpr double kEmuPerPoint = 12700.0;
// Colour modifier values are in 1/100000ths.
constexpr double kModifierScale = 100000.0;
// Font sizes are in 1/100ths of a point.
constexpr double kSizeScale = 100.0;

using quor::trim;

// Only `a` is folded to lower case, so `b` must be passed in lower case already.
bool ieq(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// A whole text as a decimal number. Infinities, NaN and values too large for a double are refused: they are
// gaps, since one would poison the value range, the CSV and every coordinate drawn from it.
std::optional<double> read_number(std::string_view text) {
  // `body` is the text without its sign and serves the grammar check; `s` keeps the sign for the
  // conversion.
  std::string_view s = trim(text);
  std::string_view body = s;
  if (!body.empty() && (body.front() == '+' || body.front() == '-')) body.remove_prefix(1);
  if (ieq(body, "inf") || ieq(body, "infinity") || ieq(body, "nan")) return std::nullopt;
  // Check the grammar ourselves: from_chars also takes forms ("1e", hex-like) we do not.
  std::size_t i = 0, digits = 0;
  while (i < body.size() && body[i] >= '0' && body[i] <= '9') ++i, ++digits;
  if (i < body.size() && body[i] == '.') {
    ++i;
    while (i < body.size() && body[i] >= '0' && body[i] <= '9') ++i, ++digits;
  }
  // Digits on both sides of the point count together, so ".5" and "5." pass and "." does not. One
  // digit also proves that `s` is not empty, which `s.front()` below needs.
  if (digits == 0) return std::nullopt;
  if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
    ++i;
    if (i < body.size() && (body[i] == '+' || body[i] == '-')) ++i;
    std::size_t exp_digits = 0;
    while (i < body.size() && body[i] >= '0' && body[i] <= '9') ++i, ++exp_digits;
    if (exp_digits == 0) return std::nullopt;
  }
  // Anything left over refuses the whole text: "12px" is no number, not 12.
  if (i != body.size()) return std::nullopt;
  // from_chars takes a leading "-" but not "+".
  std::string_view digits_text = s.front() == '+' ? s.substr(1) : s;
  double v = 0;
  auto r = std::from_chars(digits_text.data(), digits_text.data() + digits_text.size(), v);
  // A text can pass the grammar and still not fit: "1e999" is reported as out of range here and
  // becomes a gap.
  if (r.ec != std::errc() || r.ptr != digits_text.data() + digits_text.size() || !std::isfinite(v))
    return std::nullopt;
  return v;
}

// For attributes: a missing one and an unreadable one both give nothing.
std::optional<double> read_number(const std::optional<std::string_view>& text) {
  if (!text) return std::nullopt;
  return read_number(*text);
}

// Bar charts start as "column"; `on_start` turns that into "bar" when `barDir` says so. The null
// result doubles as the test for "not a chart type".
const char* chart_kind(std::string_view local) {
  if (local == "barChart" || local == "bar3DChart") return "column";
  if (local == "lineChart" || local == "line3DChart") return "line";
  if (local == "areaChart" || local == "area3DChart") return "area";
  if (local == "pieChart" || local == "pie3DChart") return "pie";
  if (local == "doughnutChart") return "donut";
  if (local == "scatterChart") return "scatter";
  return nullptr;
}

bool is_axis(std::string_view local) {
  return local == "catAx" || local == "valAx" || local == "dateAx" || local == "serAx";
}

bool is_colour(std::string_view local) { return local == "srgbClr" || local == "schemeClr" || local == "sysClr"; }

bool is_modifier(std::string_view local) {
  return local == "alpha" || local == "lumMod" || local == "lumOff" || local == "shade" || local == "tint";
}

// Must name every element that `series_look` handles, since others are never passed on to it.
bool is_look(std::string_view local) {
  return local == "ln" || local == "noFill" || local == "symbol" || is_colour(local) || is_modifier(local);
}

// A series under construction. `has_formula` lets `close_series` keep one whose values have no
// cached number.
struct OpenSeries {
  Series series;
  bool has_formula = false;
};

// Collected until the end tag, because whether this is the category or the value axis depends on
// the position and id, which are known for sure only then.
struct OpenAxis {
  std::optional<double> min, max;
  std::optional<std::string> position;
  std::optional<std::string> title;
  std::optional<std::string> format;
  std::string id;
};

// A colour whose end tag has not come yet; its modifiers are child elements, so it cannot be
// resolved at the start tag.
struct PendingColour {
  std::string name;
  std::string value;
  Modifiers modifiers;
};

// State machine over the tag events, good for one `run`: `finish` moves the chart out. Open
// series, axis, colour and point are each held in an optional that is filled at the start tag and
// emptied at the end.
class ChartReader {
 public:
  explicit ChartReader(const Resolver& resolve) : resolve_(resolve) {}

  std::optional<Chart> run(std::string_view xml) {
    quor::xml::Options options;
    // Chart parts cut off or with stray end tags still give what was read: an end tag closes the innermost
    // element whatever it names, and input ending inside elements is simply the end.
    options.check_end_tags = false;
    options.report_unclosed = false;
    quor::xml::Reader reader(xml, options);
    while (true) {
      auto event = reader.next();
      // A tokenizer error ends the loop like the end of input, so what was read before it still
      // goes through `finish`.
      if (!event.ok()) break;
      const quor::xml::Event& e = *event;
      if (e.kind == quor::xml::EventKind::End) break;
      switch (e.kind) {
        case quor::xml::EventKind::StartTag:
          // Called before the push, so during `on_start` the stack holds only the ancestors.
          // `on_end` runs before the pop and still sees its own element there.
          on_start(e);
          if (e.self_closing) {
            // A self-closing point has no end tag to invalidate its index; a stale one would file later
            // values under it.
            if (e.local() == "pt") point_.reset();
          } else {
            stack_.push_back(e.local());
          }
          break;
        case quor::xml::EventKind::EndTag:
          on_end(e.local());
          // A stray end tag can arrive with nothing open.
          if (!stack_.empty()) stack_.pop_back();
          break;
        case quor::xml::EventKind::Text:
          // Appended, not assigned, because one element's text may come in several pieces, with
          // CDATA between them.
          text_ += quor::xml::decode_text_lossy(e.content);
          break;
        case quor::xml::EventKind::CData:
          text_ += e.content;
          break;
        default:
          break;
      }
      if (failed_) return std::nullopt;
    }
    return finish();
  }

 private:
  bool inside(std::string_view local) const {
    for (auto it = stack_.rbegin(); it != stack_.rend(); ++it)
      if (*it == local) return true;
    return false;
  }
  bool inside_any(std::initializer_list<std::string_view> names) const {
    for (auto n : names)
      if (inside(n)) return true;
    return false;
  }
  // The open elements end with `names` (outermost first).
  bool path_ends_with(std::initializer_list<std::string_view> names) const {
    // Without this check the iterator below would start before the beginning of the stack.
    if (stack_.size() < names.size()) return false;
    auto it = stack_.end() - static_cast<std::ptrdiff_t>(names.size());
    for (auto n : names)
      if (*it++ != n) return false;
    return true;
  }
  bool inside_chart_type() const {
    for (auto it = stack_.rbegin(); it != stack_.rend(); ++it)
      if (chart_kind(*it)) return true;
    return false;
  }

  void on_start(const quor::xml::Event& e) {
    const std::string_view local = e.local();

    // Only the elements whose text `on_end` reads clear the buffer; whatever gathers between them
    // is thrown away here.
    if (local == "t" || local == "v" || local == "f" || local == "formatCode") text_.clear();

    if (const char* kind = chart_kind(local)) {
      // One id list per chart type element. The first list decides in `close_axis` which axes are
      // primary, and the first type names the chart.
      groups_.emplace_back();
      if (chart_.kind.empty()) chart_.kind = kind;
    } else if (local == "barDir") {
      // Only the first chart type may change the kind; in a combined chart a later `barDir` finds
      // more than one group.
      if (e.attr_local("val") == std::optional<std::string_view>("bar") && groups_.size() == 1 &&
          chart_.kind == "column")
        chart_.kind = "bar";
    } else if (local == "axId") {
      auto val = e.attr_local("val");
      // Inside an axis this is the axis's own id; inside a chart type it is a reference to an axis
      // that type uses.
      if (axis_) {
        axis_->id = std::string(val.value_or(""));
      } else if (inside_chart_type() && !inside("ser") && !groups_.empty()) {
        groups_.back().emplace_back(val.value_or(""));
      }
    } else if (local == "ser") {
      series_.emplace();
      pending_.reset();
      point_.reset();
    } else if (local == "pt") {
      // Reset first, so that a point with a missing or malformed index leaves none set and cannot
      // inherit the one before.
      point_.reset();
      if (auto idx = e.attr_local("idx")) {
        std::string_view digits = *idx;
        if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
        bool all_digits = !digits.empty();
        for (char c : digits) all_digits = all_digits && c >= '0' && c <= '9';
        if (all_digits) {
          unsigned long long n = 0;
          auto r = std::from_chars(digits.data(), digits.data() + digits.size(), n);
          // More digits than 64 bits hold is as far past the limit as any.
          if (r.ec != std::errc() || n >= kMaxPointIndex) {
            failed_ = true;
            return;
          }
          point_ = n;
        }
      }
    } else if (is_axis(local)) {
      axis_.emplace();
    } else if (local == "scatterStyle") {
      auto val = e.attr_local("val");
      chart_.scatter_style = val ? std::optional<std::string>(std::string(*val)) : std::nullopt;
    }

    if (axis_) {
      // These checks stand apart from the chain above because they depend on an open axis, not on
      // the name alone.
      if ((local == "min" || local == "max") && inside("scaling")) {
        auto v = read_number(e.attr_local("val"));
        (local == "min" ? axis_->min : axis_->max) = v;
      } else if (local == "axPos") {
        auto val = e.attr_local("val");
        axis_->position = val ? std::optional<std::string>(std::string(*val)) : std::nullopt;
      } else if (local == "numFmt" && !inside("title")) {
        // A number format inside the axis title must not replace that of the axis labels.
        auto code = e.attr_local("formatCode");
        axis_->format = code ? std::optional<std::string>(std::string(*code)) : std::nullopt;
      }
    }

    if (local == "defRPr") {
      // The first size found wins in both branches: "1800" gives 18 points, and later runs do not
      // change it.
      if (auto sz = read_number(e.attr_local("sz"))) {
        double points = *sz / kSizeScale;
        if (inside("title") && !inside_any({"valAx", "catAx", "dateAx"})) {
          if (!chart_.title_size) chart_.title_size = points;
        } else if (axis_ && inside("txPr") && !inside("title")) {
          if (!chart_.axis_label_size) chart_.axis_label_size = points;
        }
      }
    }

    // Only the plot area's own layout: data labels and trendline labels inside the series have manual
    // layouts of their own, which would otherwise replace it.
    if (local == "manualLayout" && path_ends_with({"plotArea", "layout"})) {
      chart_.layout = Layout{};
    } else if ((local == "x" || local == "y" || local == "w" || local == "h") && chart_.layout && !axis_ &&
               path_ends_with({"plotArea", "layout", "manualLayout"})) {
      if (auto v = read_number(e.attr_local("val"))) {
        Layout& l = *chart_.layout;
        (local == "x" ? l.x : local == "y" ? l.y : local == "w" ? l.w : l.h) = *v;
      }
    }

    // Name first: ancestor scans are the cost of this reader, so only elements that can set the look pay them.
    if (series_ && is_look(local) && !inside("dPt")) series_look(e, local);
  }

  void series_look(const quor::xml::Event& e, std::string_view local) {
    Series& s = series_->series;
    // Markers have an outline and fill of their own, which must not be taken for the series' line
    // and colour.
    const bool in_marker = inside("marker");
    if (local == "ln" && inside("spPr") && !in_marker) {
      // A width of 28575 gives 2.25 points.
      auto w = read_number(e.attr_local("w"));
      s.line_width = w ? std::optional<double>(*w / kEmuPerPoint) : std::nullopt;
    } else if (local == "noFill" && inside("ln") && inside("spPr") && !in_marker) {
      s.no_line = true;
    } else if (local == "symbol" && in_marker) {
      s.no_markers = e.attr_local("val") == std::optional<std::string_view>("none");
    } else if (is_colour(local) && inside("spPr") && inside("solidFill") && !in_marker) {
      auto val = e.attr_local(local == "sysClr" ? "lastClr" : "val");
      PendingColour colour{std::string(local), std::string(val.value_or("")), {}};
      // A self-closing colour has no modifiers and gets no end tag, so it is resolved at once;
      // otherwise it waits in `pending_` for `on_end`.
      if (e.self_closing) {
        resolve_colour(colour);
        pending_.reset();
      } else {
        pending_ = std::move(colour);
      }
    } else if (is_modifier(local) && pending_ && !stack_.empty() && stack_.back() == pending_->name) {
      // Only direct children of the pending colour get here. 75000 is stored as 0.75, and document
      // order is kept.
      if (auto v = read_number(e.attr_local("val"))) pending_->modifiers.emplace_back(local, *v / kModifierScale);
    }
  }

  void resolve_colour(const PendingColour& colour) {
    Series& s = series_->series;
    // The first colour that resolves wins; when the resolver answers nothing, a later one is still
    // tried. An empty `std::function` would throw if called, so it is tested first.
    if (s.colour || !resolve_) return;
    s.colour = resolve_(colour.name, colour.value, colour.modifiers);
  }

  // Counts the slots a point list gains by reaching `index` + 1 entries; false once past the limit.
  bool grow_allowed(std::size_t current, std::size_t index) {
    if (index < current) return true;
    // A list of 3 entries that must reach index 9 gains 7 slots. Gaps are counted too, since one
    // high index allocates everything below it.
    unsigned long long added = index + 1 - current;
    if (slots_ + added > kMaxPointSlots) {
      failed_ = true;
      return false;
    }
    slots_ += added;
    return true;
  }

  void on_end(std::string_view local) {
    if (local == "v" && series_) {
      // A view into `text_`, so it is copied into the series before the buffer changes.
      std::string_view text = trim(text_);
      Series& s = series_->series;
      if (point_) {
        const std::size_t i = static_cast<std::size_t>(*point_);
        if (inside("tx")) {
          s.name = std::string(text);
        } else if (inside("cat") || inside("xVal")) {
          if (!grow_allowed(s.categories.size(), i)) return;
          // Both lists grow together, which keeps their lengths equal as `Series` promises.
          if (s.categories.size() <= i) {
            s.categories.resize(i + 1);
            s.category_numbers.resize(i + 1);
          }
          s.categories[i] = std::string(text);
          // Text categories get no number even when they look like one, such as "2024" in a string
          // cache.
          s.category_numbers[i] = inside_any({"strCache", "strLit"}) ? std::nullopt : read_number(text);
        } else if (inside("val") || inside("yVal")) {
          if (!grow_allowed(s.values.size(), i)) return;
          if (s.values.size() <= i) s.values.resize(i + 1);
          s.values[i] = read_number(text);
        }
      } else if (inside("tx") && !inside("title")) {
        s.name = std::string(text);
      }
    } else if (local == "pt") {
      point_.reset();
    } else if (local == "formatCode") {
      if (series_ && (inside("cat") || inside("xVal"))) series_->series.category_format = text_;
    } else if (local == "f") {
      if (series_ && !inside("title") && !trim(text_).empty() && (inside("val") || inside("yVal")))
        series_->has_formula = true;
    } else if (local == "t") {
      if (inside("title")) {
        // A title may be split over several text runs, so they are joined. With an axis open the
        // text belongs to that axis, otherwise to the chart.
        std::optional<std::string>& title = axis_ ? axis_->title : chart_.title;
        if (!title) title.emplace();
        *title += text_;
      }
    } else if (is_colour(local)) {
      // The name must match, because `on_end` sees end tags by their own name, whatever element
      // they really close.
      if (pending_ && pending_->name == local && series_) {
        resolve_colour(*pending_);
        pending_.reset();
      }
    } else if (is_axis(local)) {
      if (axis_) close_axis();
    } else if (local == "ser") {
      close_series();
    }
  }

  void close_axis() {
    // Moved out and reset before any return, so that a secondary axis does not stay open and catch
    // later elements.
    OpenAxis a = std::move(*axis_);
    axis_.reset();
    const bool horizontal = a.position && (*a.position == "b" || *a.position == "t");
    // With no chart type seen yet, or no id on the axis, there is nothing to compare, so the axis
    // counts as primary.
    bool primary = groups_.empty() || a.id.empty();
    if (!primary)
      for (const auto& id : groups_.front()) primary = primary || id == a.id;
    if (!primary) return;
    // Horizontal axes carry the categories, except in bar charts, where the two swap: "b" is the
    // category axis of a column chart but the value axis of a bar chart. A missing position counts
    // as vertical.
    if (horizontal != (chart_.kind == "bar")) {
      chart_.category_title = std::move(a.title);
      chart_.category_min = a.min;
      chart_.category_max = a.max;
      chart_.category_format = std::move(a.format);
    } else {
      chart_.value_title = std::move(a.title);
      chart_.value_min = a.min;
      chart_.value_max = a.max;
    }
  }

  void close_series() {
    if (!series_) return;
    OpenSeries open = std::move(*series_);
    series_.reset();
    pending_.reset();
    point_.reset();
    bool has_number = false;
    for (const auto& v : open.series.values) has_number = has_number || v.has_value();
    // A dropped series leaves no trace in the numbering below: a nameless one that follows two
    // kept series becomes "Series 3".
    if (!has_number && !open.has_formula) return;
    if (open.series.name.empty()) open.series.name = "Series " + std::to_string(chart_.series.size() + 1);
    chart_.series.push_back(std::move(open.series));
  }

  std::optional<Chart> finish() {
    // Width and height start at 0 in `Layout`, so a manual layout that lacks either one is dropped
    // here as well.
    if (chart_.layout && !(chart_.layout->w > 0 && chart_.layout->h > 0)) chart_.layout.reset();
    if (chart_.kind.empty() || chart_.series.empty()) return std::nullopt;
    unsigned long long rows = 0;
    for (const auto& s : chart_.series) rows = std::max<unsigned long long>(rows, s.values.size());
    // Rows come from the values alone, not from the categories. 4096 rows by 4096 series hit the
    // limit exactly and still pass.
    if (rows * chart_.series.size() > kMaxTableCells) return std::nullopt;
    // `chart_` is a member, so without the explicit move the whole chart would be copied.
    return std::move(chart_);
  }

  // Held by reference: the resolver must outlive the reader, as it does within `parse`.
  const Resolver& resolve_;
  Chart chart_;
  // Views, not copies: the names must stay valid after the event that gave them is gone.
  std::vector<std::string_view> stack_;
  std::string text_;
  std::optional<OpenSeries> series_;
  std::optional<OpenAxis> axis_;
  std::vector<std::vector<std::string>> groups_;
  std::optional<PendingColour> pending_;
  std::optional<unsigned long long> point_;
  unsigned long long slots_ = 0;
  bool failed_ = false;
};

}  // namespace

std::optional<Chart> parse(std::string_view xml, const Resolver& resolve) {
  try {
    return ChartReader(resolve).run(xml);
  } catch (...) {
    // Allocation failures and a throwing resolver end the reading like any other unreadable part.
    return std::nullopt;
  }
}

// An attribute that is present but empty gives an empty string, which differs from nothing.
std::optional<std::string> attr(const quor::xml::Event& tag, std::string_view name) {
  auto v = tag.attr_local(name);
  if (!v) return std::nullopt;
  return std::string(*v);
}

// Skipped entries close up: with only "accent1" and "accent3" present, the latter sits at position
// 1.
std::vector<std::string> accents(const std::map<std::string, std::string>& theme_colours) {
  std::vector<std::string> out;
  for (int i = 1; i <= 6; ++i) {
    auto it = theme_colours.find("accent" + std::to_string(i));
    if (it != theme_colours.end()) out.push_back(it->second);
  }
  return out;
}

}  // namespace quor::chart_xml

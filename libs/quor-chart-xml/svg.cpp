// The static SVG drawing of an imported chart: title, value ticks and gridlines, category labels, the
// series marks clipped to the plot, and the legend, written as one line.
#include "quor/chart-xml/svg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "quor/chart-xml/data.h"
#include "quor/chart-xml/labels.h"
#include "quor/base/text.h"

namespace quor::chart_xml {

namespace {

constexpr const char* kPalette[] = {"#4472C4", "#ED7D31", "#A5A5A5", "#FFC000", "#5B9BD5", "#70AD47"};
constexpr std::size_t kMaxValueTicks = 50;
constexpr std::size_t kMaxXTicks = 60;
// The automatic value axis (see value_axis): at most this many steps, the far end a twentieth of the data's
// span beyond it, and a range that does not start at zero once every value is above five sixths of the
// largest, half the data's span below the data.
constexpr double kMaxValueParts = 10;
constexpr double kValuePadding = 1.0 / 20;
constexpr double kHighCluster = 5.0 / 6;
constexpr double kClusterMargin = 0.5;
// A slice may not sweep the whole turn: its arc would start and end at one point and draw nothing.
constexpr double kMaxSweep = 6.2830853071795865;
constexpr double kDefaultLineWidth = 2.25;

// "{:.2}". A coordinate is finite by construction; should one not be, a 0 keeps the SVG readable.
std::string f2(double v) {
  if (!std::isfinite(v)) v = 0;
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  return buf;
}

// The reader never gives a non-finite number; a chart put together elsewhere still draws one as a gap.
bool usable(const std::optional<double>& v) { return v && std::isfinite(*v); }

std::optional<double> finite_only(const std::optional<double>& v) { return usable(v) ? v : std::nullopt; }

std::size_t chars(std::string_view s) {
  std::size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

std::string trimmed(std::string_view s) { return std::string(quor::trim(s)); }

void text_el(std::string& out, double x, double y, double size, const char* anchor, const std::string& extra,
             std::string_view text) {
  out += "<text x=\"" + f2(x) + "\" y=\"" + f2(y) + "\" font-size=\"" + f2(size) + "\"";
  if (anchor) out += std::string(" text-anchor=\"") + anchor + "\"";
  out += " fill-opacity=\"0.75\"";
  if (!extra.empty()) out += " " + extra;
  out += ">" + esc(text) + "</text>";
}

void line_el(std::string& out, double x1, double y1, double x2, double y2, const char* opacity) {
  out += "<line x1=\"" + f2(x1) + "\" y1=\"" + f2(y1) + "\" x2=\"" + f2(x2) + "\" y2=\"" + f2(y2) +
         "\" stroke=\"currentColor\" stroke-opacity=\"" + opacity + "\" stroke-width=\"0.75\"/>";
}

std::string index_colour(const std::vector<std::string>& accents, std::size_t i) {
  if (!accents.empty()) return accents[i % accents.size()];
  return kPalette[i % 6];
}

// Where v sits between lo and hi. Half of each operand is taken so that the span of two far-apart finite
// numbers cannot overflow to infinity; an empty span places everything at the start.
double fraction(double v, double lo, double hi) {
  double span = hi * 0.5 - lo * 0.5;
  if (!(span > 0)) return 0;
  double f = (v * 0.5 - lo * 0.5) / span;
  return std::isfinite(f) ? f : 0;
}

struct Axis {
  double min = 0, max = 1, step = 1;
  std::vector<double> ticks;
};

// The value axis as office programs scale one that the part leaves to them: the axis reaches zero, unless
// every value lies within the top sixth of the range from zero (then it starts half the data's span below
// the data); the end away from zero stands beyond the data by a twentieth of the data's span, on the first
// step past it; and the step is the finest of 1, 2 and 5 times a power of ten that cuts the axis into at
// most ten parts. So values 15 to 40 run on an axis from 0 to 45 in steps of 5. A bound the part gives is
// kept as given.
Axis value_axis(double lo, double hi, std::optional<double> given_min, std::optional<double> given_max) {
  bool has_min = given_min.has_value(), has_max = given_max.has_value();
  // Half of each operand, so that the span of two far-apart finite numbers cannot overflow.
  const double half_span = hi * 0.5 - lo * 0.5;
  const double span = std::isfinite(half_span * 2) ? half_span * 2 : 0;
  // Where the data's own range would put each end, before rounding to the step; `strict` ends move to the
  // first step beyond, the others to the step at or beyond.
  double want_min, want_max;
  bool strict_min = false, strict_max = false;
  if (lo >= 0) {
    want_min = lo > 0 && span > 0 && lo >= kHighCluster * hi ? lo - span * kClusterMargin : 0;
    want_max = hi + span * kValuePadding;
    strict_max = true;
    // Nothing but zeros: an axis from 0 to 1.
    if (hi == 0) {
      want_max = 1;
      strict_max = false;
    }
  } else if (hi <= 0) {
    want_max = hi < 0 && span > 0 && hi <= kHighCluster * lo ? hi + span * kClusterMargin : 0;
    want_min = lo - span * kValuePadding;
    strict_min = true;
  } else {
    want_min = lo - span * kValuePadding;
    want_max = hi + span * kValuePadding;
    strict_min = strict_max = true;
  }
  double m = has_min ? *given_min : want_min;
  double M = has_max ? *given_max : want_max;
  // An inverted range has no inside to clamp into. Bounds given the wrong way round are swapped; a single
  // given bound that contradicts the data gives way to the data.
  if (m > M) {
    if (has_min && has_max) {
      std::swap(m, M);
    } else if (has_min) {
      has_min = false;
      m = want_min;
    } else {
      has_max = false;
      M = want_max;
    }
  }
  if (std::fabs(M - m) < 1e-12 && !strict_max) M = m + 1;
  Axis a;
  a.min = m;
  a.max = M;
  double reach = M - m;
  if (!(reach > 0)) reach = std::fabs(M) > 0 ? std::fabs(M) : 1;
  if (!std::isfinite(reach)) {
    a.ticks.push_back(m);
    return a;
  }
  const double magnitude = std::pow(10.0, std::floor(std::log10(reach / kMaxValueParts)));
  for (const double k : {1.0, 2.0, 5.0, 10.0, 20.0, 50.0, 100.0, 200.0, 500.0}) {
    const double step = magnitude * k;
    if (!(step > 0) || !std::isfinite(step)) break;
    double lo_at = has_min ? m : strict_min ? (std::ceil(m / step) - 1) * step : std::floor(m / step) * step;
    double hi_at = has_max ? M : strict_max ? (std::floor(M / step) + 1) * step : std::ceil(M / step) * step;
    // Rounded out past the largest number, an end stays where the data put it.
    if (!std::isfinite(lo_at)) lo_at = m;
    if (!std::isfinite(hi_at)) hi_at = M;
    a.min = lo_at;
    a.max = hi_at;
    a.step = step;
    if ((hi_at - lo_at) / step <= kMaxValueParts + 1e-9) break;
  }
  for (double v = a.min; v <= a.max + 1e-6 * a.step && a.ticks.size() < kMaxValueTicks; v += a.step) a.ticks.push_back(v);
  return a;
}

// A numeric X axis: the data's range, given bounds kept, others rounded out to a step of about a fifth.
Axis x_axis(double lo, double hi, std::optional<double> given_min, std::optional<double> given_max) {
  Axis a;
  bool has_min = given_min.has_value(), has_max = given_max.has_value();
  double m = has_min ? *given_min : lo;
  double M = has_max ? *given_max : hi;
  // An inverted range has no inside to clamp into. Bounds given the wrong way round are swapped; a single
  // given bound that contradicts the data gives way to the data.
  if (m > M) {
    if (has_min && has_max) {
      std::swap(m, M);
    } else if (has_min) {
      has_min = false;
      m = lo;
    } else {
      has_max = false;
      M = hi;
    }
  }
  if (std::fabs(M - m) < 1e-12) M = m + 1;
  double step = 1;
  const double span = M - m;
  if (span > 0 && std::isfinite(span)) {
    double raw = span / 5;
    double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    double ratio = raw / magnitude;
    double nice = ratio <= 1 ? 1 : ratio <= 2 ? 2 : ratio <= 2.5 ? 2.5 : ratio <= 5 ? 5 : 10;
    step = magnitude * nice;
    if (!(step > 0) || !std::isfinite(step)) step = 1;
  }
  if (!has_min) m = std::floor(m / step) * step;
  if (!has_max) M = std::ceil(M / step) * step;
  a.min = m;
  a.max = M;
  a.step = step;
  for (double v = m; v <= M + 1e-6 * step && a.ticks.size() < kMaxXTicks; v += step) a.ticks.push_back(v);
  return a;
}

std::string series_colour(const Series& s, const std::vector<std::string>& accents, std::size_t i) {
  if (s.colour) return *s.colour;
  return index_colour(accents, i);
}

void draw_pie(std::string& out, const Chart& chart, const std::vector<std::string>& accents, double W, double H,
              double T, double fs) {
  const Series& s = chart.series.front();
  std::vector<double> values;
  values.reserve(s.values.size());
  double largest = 0;
  for (const auto& v : s.values) {
    double x = usable(v) && *v > 0 ? *v : 0;
    values.push_back(x);
    largest = std::max(largest, x);
  }
  // Shares are taken of values scaled by the largest, so that a sum of huge values cannot overflow.
  double total = 0;
  if (largest > 0)
    for (double& v : values) total += (v /= largest);

  const double r = std::max(std::min((H - T - 3 * fs) / 2, W / 2 - fs), 1.0);
  const double cx = W / 2, cy = T + r;
  const double ri = chart.kind == "donut" ? 0.55 * r : 0;
  auto pt = [&](double angle, double radius) {
    return f2(cx + std::cos(angle) * radius) + "," + f2(cy + std::sin(angle) * radius);
  };

  if (total > 0) {
    double start = -std::numbers::pi / 2;
    for (std::size_t i = 0; i < values.size(); ++i) {
      const double sweep = values[i] / total * 2 * std::numbers::pi;
      if (sweep == 0) continue;
      const double end = start + std::min(sweep, kMaxSweep);
      const char* large = sweep > std::numbers::pi ? "1" : "0";
      const std::string rr = f2(r) + "," + f2(r);
      const std::string rri = f2(ri) + "," + f2(ri);
      std::string d;
      if (sweep >= kMaxSweep) {
        // The whole turn: two half arcs. One arc ending just short of its start collapses to nothing once
        // both ends are written with two decimals on a small pie.
        const double half = start + std::numbers::pi;
        d = "M" + pt(start, r) + " A" + rr + " 0 1 1 " + pt(half, r) + " A" + rr + " 0 1 1 " + pt(start, r) + " Z";
        if (ri > 0)
          d += " M" + pt(start, ri) + " A" + rri + " 0 1 0 " + pt(half, ri) + " A" + rri + " 0 1 0 " +
               pt(start, ri) + " Z";
      } else if (ri > 0) {
        d = "M" + pt(start, r) + " A" + rr + " 0 " + large + " 1 " + pt(end, r) + " L" + pt(end, ri) + " A" + rri +
            " 0 " + large + " 0 " + pt(start, ri) + " Z";
      } else {
        d = "M" + f2(cx) + "," + f2(cy) + " L" + pt(start, r) + " A" + rr + " 0 " + large + " 1 " + pt(end, r) +
            " Z";
      }
      out += "<path d=\"" + d + "\" fill=\"" + esc(index_colour(accents, i)) + "\"/>";
      start = end;
    }
  }

  const Rows r_rows = rows(chart);
  std::vector<std::pair<std::string, std::string>> entries;
  entries.reserve(r_rows.labels.size());
  for (std::size_t i = 0; i < r_rows.labels.size(); ++i)
    entries.emplace_back(r_rows.labels[i], index_colour(accents, i));
  legend_row(out, entries, W, H - 0.6 * fs, fs);
  out += "</svg>";
}

}  // namespace

// XML cannot carry C0 controls other than tab, LF and CR even as references; one would make the whole
// drawing unreadable to an XML parser, so they are left out.
std::string esc(std::string_view text) {
  return quor::escape_markup(text, quor::MarkupRules{.controls = quor::MarkupRules::Controls::Drop});
}

void legend_row(std::string& out, const std::vector<std::pair<std::string, std::string>>& entries, double width,
                double y, double fs) {
  std::vector<double> widths;
  widths.reserve(entries.size());
  double sum = 0;
  for (const auto& e : entries) {
    widths.push_back(static_cast<double>(chars(e.first)) * fs * 0.55 + 2.2 * fs);
    sum += widths.back();
  }
  double x = std::max((width - sum) / 2, 0.0);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    out += "<rect x=\"" + f2(x) + "\" y=\"" + f2(y - 0.75 * fs) + "\" width=\"" + f2(0.8 * fs) + "\" height=\"" +
           f2(0.8 * fs) + "\" fill=\"" + esc(entries[i].second) + "\"/>";
    text_el(out, x + 1.1 * fs, y, fs, nullptr, "", entries[i].first);
    x += widths[i];
  }
}

std::string svg(const Chart& chart, const std::vector<std::string>& accents, double W, double H) {
  // A frame extent comes from the part; a zero or negative one would give an invalid view box.
  if (!(W > 0) || !std::isfinite(W)) W = 1;
  if (!(H > 0) || !std::isfinite(H)) H = 1;
  const double fs =
      std::max(std::min(std::clamp(finite_only(chart.axis_label_size).value_or(10.0), 6.0, 24.0), H / 14), 5.0);
  const double ts = std::max(std::min(std::clamp(finite_only(chart.title_size).value_or(14.0), 8.0, 32.0), H / 9), 6.0);

  std::string out = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " + f2(W) + " " + f2(H) +
                    "\" width=\"100%\" height=\"100%\" preserveAspectRatio=\"xMidYMid meet\" "
                    "font-family=\"inherit\" fill=\"currentColor\">";

  double T = 0.8 * fs;
  if (chart.title) {
    std::string title = trimmed(*chart.title);
    if (!title.empty()) {
      text_el(out, W / 2, 1.2 * ts, ts, "middle", "", title);
      T = 2 * ts;
    }
  }

  if (chart.series.empty()) return out + "</svg>";
  if (chart.kind == "pie" || chart.kind == "donut") {
    draw_pie(out, chart, accents, W, H, T, fs);
    return out;
  }

  const bool bar = chart.kind == "bar";
  const Rows r = rows(chart);

  bool any = false;
  double lo = 0, hi = 0;
  for (const auto& s : chart.series)
    for (const auto& v : s.values)
      if (usable(v)) {
        lo = any ? std::min(lo, *v) : *v;
        hi = any ? std::max(hi, *v) : *v;
        any = true;
      }
  const Axis value = value_axis(lo, hi, finite_only(chart.value_min), finite_only(chart.value_max));
  const double m = value.min, M = value.max;

  std::size_t widest_tick = 0;
  std::vector<std::string> tick_texts;
  for (double v : value.ticks) {
    tick_texts.push_back(number(std::round(v / value.step) * value.step));
    widest_tick = std::max(widest_tick, chars(tick_texts.back()));
  }
  const double tick_width = static_cast<double>(value.ticks.empty() ? 1 : widest_tick) * fs;

  bool numeric_x = chart.kind == "scatter" && !r.x.empty();
  for (const auto& x : r.x) numeric_x = numeric_x && usable(x);
  Axis xaxis;
  if (numeric_x) {
    double xlo = *r.x.front(), xhi = *r.x.front();
    for (const auto& x : r.x) {
      xlo = std::min(xlo, *x);
      xhi = std::max(xhi, *x);
    }
    xaxis = x_axis(xlo, xhi, finite_only(chart.category_min), finite_only(chart.category_max));
  }
  const std::size_t n = std::max<std::size_t>(r.labels.size(), 1);

  std::size_t longest_label = 0;
  for (const auto& l : r.labels) longest_label = std::max(longest_label, chars(l));

  double L, top, PW, PH;
  bool automatic = true;
  if (chart.layout) {
    L = chart.layout->x * W;
    top = chart.layout->y * H;
    PW = chart.layout->w * W;
    PH = chart.layout->h * H;
    // Fractions far outside the chart box can overflow; such a layout is no layout.
    automatic = !(std::isfinite(L) && std::isfinite(top) && std::isfinite(PW) && std::isfinite(PH) &&
                  std::isfinite(L + PW) && std::isfinite(top + PH));
  }
  if (automatic) {
    const double left_band = chart.value_title ? 1.8 * fs : 0;
    const double bottom_band = chart.category_title ? 1.8 * fs : 0;
    const double room =
        bar ? 0.55 * static_cast<double>(r.labels.empty() ? 1 : longest_label) * fs + fs : 0.6 * tick_width + fs;
    const double legend_band = chart.series.size() >= 2 ? 2 * fs : 0;
    L = left_band + room;
    top = T;
    PW = std::max(W - L - fs, 1.0);
    PH = std::max(H - T - (bottom_band + 2 * fs + legend_band), 1.0);
  }
  const double bottom = top + PH;

  for (std::size_t t = 0; t < value.ticks.size(); ++t) {
    const double p = fraction(value.ticks[t], m, M);
    if (bar) {
      const double x = L + p * PW;
      line_el(out, x, top, x, bottom, "0.15");
      text_el(out, x, bottom + 1.3 * fs, fs, "middle", "", tick_texts[t]);
    } else {
      const double y = bottom - p * PH;
      line_el(out, L, y, L + PW, y, "0.15");
      text_el(out, L - 0.5 * fs, y + 0.35 * fs, fs, "end", "", tick_texts[t]);
    }
  }

  const double nd = static_cast<double>(n);
  if (bar) {
    for (std::size_t i = 0; i < r.labels.size(); ++i)
      text_el(out, L - 0.5 * fs, (static_cast<double>(i) + 0.5) / nd * PH + top + 0.35 * fs, fs, "end", "",
              r.labels[i]);
  } else if (numeric_x) {
    const auto& code = chart.series.front().category_format ? chart.series.front().category_format
                                                            : chart.category_format;
    const double label_width =
        static_cast<double>(std::max<std::size_t>(chars(label(code, xaxis.max)), 3)) * fs * 0.6 + fs;
    const double per = std::max(PW / label_width, 1.0);
    const std::size_t k =
        std::max<std::size_t>(static_cast<std::size_t>(std::ceil(static_cast<double>(xaxis.ticks.size()) / per)), 1);
    for (std::size_t t = 0; t < xaxis.ticks.size(); t += k) {
      const double v = xaxis.ticks[t];
      text_el(out, L + fraction(v, xaxis.min, xaxis.max) * PW, bottom + 1.3 * fs, fs, "middle", "", label(code, v));
    }
  } else {
    const double label_width = static_cast<double>(r.labels.empty() ? 2 : std::max<std::size_t>(longest_label, 2)) * fs;
    const double per = std::max(PW / (0.5 * fs + 0.6 * label_width), 1.0);
    const std::size_t k = std::max<std::size_t>(static_cast<std::size_t>(std::ceil(nd / per)), 1);
    for (std::size_t i = 0; i < r.labels.size(); i += k)
      text_el(out, (static_cast<double>(i) + 0.5) / nd * PW + L, bottom + 1.3 * fs, fs, "middle", "", r.labels[i]);
  }

  line_el(out, L, bottom, L + PW, bottom, "0.35");
  if (chart.category_title) text_el(out, L + 0.5 * PW, bottom + 3 * fs, fs, "middle", "", trimmed(*chart.category_title));
  if (chart.value_title) {
    const double x = std::max(L - 0.6 * tick_width - 1.2 * fs, fs), y = top + 0.5 * PH;
    text_el(out, x, y, fs, "middle", "transform=\"rotate(-90 " + f2(x) + " " + f2(y) + ")\"",
            trimmed(*chart.value_title));
  }

  const std::string clip = "qv-plot-" + std::to_string(CLIPS.fetch_add(1));
  out += "<clipPath id=\"" + clip + "\"><rect x=\"" + f2(L - 4) + "\" y=\"" + f2(top - 4) + "\" width=\"" +
         f2(PW + 8) + "\" height=\"" + f2(PH + 8) + "\"/></clipPath><g clip-path=\"url(#" + clip + ")\">";

  const double base = fraction(std::clamp(0.0, m, M), m, M);
  auto value_fraction = [&](double v) { return fraction(std::clamp(v, m, M), m, M); };

  if (chart.kind == "column" || bar) {
    const double S = static_cast<double>(chart.series.size());
    const double slot = (bar ? PH : PW) / nd;
    const double b = 0.7 * slot / S;
    const double o = (slot - S * b) / 2;
    for (std::size_t si = 0; si < chart.series.size(); ++si) {
      const Series& s = chart.series[si];
      const std::string fill = esc(series_colour(s, accents, si));
      for (std::size_t i = 0; i < s.values.size() && i < n; ++i) {
        if (!usable(s.values[i])) continue;
        const double vf = value_fraction(*s.values[i]);
        const double along = static_cast<double>(i) * slot + o + static_cast<double>(si) * b;
        double x, y, w, h;
        if (bar) {
          const double bx = L + base * PW, vx = L + vf * PW;
          x = std::min(bx, vx);
          w = std::fabs(vx - bx);
          y = along + top;
          h = b;
        } else {
          const double by = bottom - base * PH, vy = bottom - vf * PH;
          x = along + L;
          w = b;
          y = std::min(by, vy);
          h = std::fabs(vy - by);
        }
        out += "<rect x=\"" + f2(x) + "\" y=\"" + f2(y) + "\" width=\"" + f2(w) + "\" height=\"" + f2(h) +
               "\" fill=\"" + fill + "\"/>";
      }
    }
  } else {
    const bool scatter = chart.kind == "scatter";
    bool lines_allowed = !(chart.scatter_style && (*chart.scatter_style == "none" || *chart.scatter_style == "marker"));
    if (lines_allowed) {
      bool some_line = false;
      for (const auto& s : chart.series) some_line = some_line || !s.no_line;
      lines_allowed = some_line;
    }
    const double base_y = bottom - base * PH;
    const double marker_r = std::max(0.3 * fs, 2.5);
    for (std::size_t si = 0; si < chart.series.size(); ++si) {
      const Series& s = chart.series[si];
      bool draw_segments = true, draw_markers = false;
      if (scatter) {
        draw_segments = lines_allowed && !s.no_line;
        draw_markers = !s.no_markers;
      }
      if (!draw_segments && !draw_markers) continue;
      const std::string colour = esc(series_colour(s, accents, si));
      const double sw = std::clamp(finite_only(s.line_width).value_or(kDefaultLineWidth), 0.5, 8.0);

      std::vector<std::vector<std::pair<double, double>>> runs;
      bool open = false;
      for (std::size_t i = 0; i < s.values.size() && i < n; ++i) {
        if (!usable(s.values[i])) {
          open = false;
          continue;
        }
        double x = numeric_x ? L + fraction(*r.x[i], xaxis.min, xaxis.max) * PW
                             : (static_cast<double>(i) + 0.5) / nd * PW + L;
        double y = bottom - value_fraction(*s.values[i]) * PH;
        if (!open) runs.emplace_back();
        open = true;
        runs.back().emplace_back(x, y);
      }
      if (draw_markers)
        for (const auto& run : runs)
          for (const auto& [x, y] : run)
            out += "<circle cx=\"" + f2(x) + "\" cy=\"" + f2(y) + "\" r=\"" + f2(marker_r) + "\" fill=\"" + colour +
                   "\"/>";
      if (!draw_segments) continue;
      for (const auto& run : runs) {
        if (chart.kind == "area") {
          std::string pts;
          for (const auto& [x, y] : run) pts += (pts.empty() ? "" : " L") + f2(x) + "," + f2(y);
          out += "<path d=\"M" + f2(run.front().first) + "," + f2(base_y) + " L" + pts + " L" +
                 f2(run.back().first) + "," + f2(base_y) + " Z\" fill=\"" + colour + "\" fill-opacity=\"0.6\"/>";
        }
        if (run.size() == 1) {
          out += "<circle cx=\"" + f2(run.front().first) + "\" cy=\"" + f2(run.front().second) + "\" r=\"" +
                 f2(1.5 * sw) + "\" fill=\"" + colour + "\"/>";
        } else {
          std::string pts;
          for (const auto& [x, y] : run) pts += (pts.empty() ? "" : " ") + f2(x) + "," + f2(y);
          out += "<polyline points=\"" + pts + "\" fill=\"none\" stroke=\"" + colour + "\" stroke-width=\"" + f2(sw) +
                 "\" stroke-linejoin=\"round\" stroke-linecap=\"round\"/>";
        }
      }
    }
  }
  out += "</g>";

  if (chart.series.size() >= 2) {
    std::vector<std::pair<std::string, std::string>> entries;
    for (std::size_t si = 0; si < chart.series.size(); ++si)
      entries.emplace_back(chart.series[si].name, series_colour(chart.series[si], accents, si));
    legend_row(out, entries, W, H - 0.6 * fs, fs);
  }
  return out + "</svg>";
}

}  // namespace quor::chart_xml

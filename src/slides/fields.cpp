// The FIELDS block: header line, footer row with its three slots, and the clock script of "today" dates.
#include "quor/slides/fields.h"

#include <array>
#include <chrono>
#include <ctime>

#include "quor/slides/slide_doc.h"

namespace quor::slides {

namespace {

constexpr std::string_view kBaseStyle =
    "position:absolute;left:5vmin;right:5vmin;display:flex;gap:2vmin;align-items:baseline;font-size:1.7vmin;"
    "line-height:1.4;color:var(--qv-muted);";
constexpr std::string_view kDateScript =
    "document.querySelectorAll('[data-qv-field=\"date\"]').forEach(function(n){n.textContent=new "
    "Date().toLocaleDateString(undefined,{year:'numeric',month:'long',day:'numeric'});});";
constexpr std::array<std::string_view, 12> kMonths{"January", "February", "March",     "April",   "May",      "June",
                                                   "July",    "August",   "September", "October", "November", "December"};
constexpr std::string_view kBodyClose = "</body>";

std::string_view trimmed(const std::optional<std::string>& text) { return text ? trim(*text) : std::string_view(); }

void line(std::string& out, std::string_view a, std::string_view b = {}, std::string_view c = {},
          std::string_view d = {}) {
  out.append(a);
  out.append(b);
  out.append(c);
  out.append(d);
  out += '\n';
}

}  // namespace

std::string fields_date(SystemTime t) {
  const std::time_t secs = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
  gmtime_r(&secs, &tm);
  return std::to_string(tm.tm_mday) + " " + std::string(kMonths[static_cast<std::size_t>(tm.tm_mon)]) + " " +
         std::to_string(tm.tm_year + 1900);
}

bool fields_wanted(const quor::deck::DeckFields& f) {
  return !trimmed(f.header).empty() || !trimmed(f.footer).empty() || f.show_date || f.show_slide_number;
}

std::string fields_block(const quor::deck::DeckFields& f, std::uint64_t index, std::uint64_t total, SystemTime now) {
  if (f.skip_first_slide && index == 0) return {};
  const std::string_view header = trimmed(f.header);
  const std::string_view footer = trimmed(f.footer);
  const bool footer_row = !footer.empty() || f.show_date || f.show_slide_number;
  if (header.empty() && !footer_row) return {};

  std::string date;
  if (f.show_date) date = f.fixed_date && !trim(*f.fixed_date).empty() ? *f.fixed_date : fields_date(now);
  std::string number;
  if (f.show_slide_number)
    number = f.number_only ? std::to_string(index + 1) : std::to_string(index + 1) + " / " + std::to_string(total);

  std::string out;
  line(out, kFieldsBlock.begin);
  line(out, R"(<div data-qv-generated="fields" aria-hidden="false" style="position:absolute;inset:0;pointer-events:none;">)");
  if (!header.empty()) {
    line(out, R"(  <div data-qv-field="header" style=")", kBaseStyle, R"(top:3vmin;justify-content:center;">)",
         escape_html(header) + "</div>");
  }
  if (footer_row) {
    line(out, R"(  <div data-qv-field="footer" style=")", kBaseStyle, R"(bottom:3vmin;justify-content:space-between;">)");
    line(out, R"(    <span data-qv-field="footer-text">)", escape_html(footer), "</span>");
    line(out, R"(    <span data-qv-field="date">)", escape_html(date), "</span>");
    line(out, R"(    <span data-qv-field="slide-number">)", number, "</span>");
    line(out, "  </div>");
  }
  line(out, "</div>");
  if (f.show_date && f.date_mode && *f.date_mode == "today")
    line(out, R"(<script data-qv-generated="fields">)", kDateScript, "</script>");
  line(out, kFieldsBlock.end);
  return out;
}

std::string inject_fields(std::string_view html, const quor::deck::DeckFields* fields, std::uint64_t index,
                          std::uint64_t total, SystemTime now) {
  std::string out = strip_marked_block(html, kFieldsBlock);
  if (!fields) return out;
  const std::string block = fields_block(*fields, index, total, now);
  if (block.empty()) return out;
  const std::size_t at = out.rfind(kBodyClose);
  if (at == std::string::npos) {
    out += '\n';
    out += block;
    return out;
  }
  out.insert(at, "\n" + block);
  return out;
}

std::string inject_fields(std::string_view html, const quor::deck::DeckFields* fields, std::uint64_t index,
                          std::uint64_t total) {
  return inject_fields(html, fields, index, total, std::chrono::system_clock::now());
}

}  // namespace quor::slides

// The FIELDS block: header line, footer row with its three slots, and the clock script of "today" dates.
#include "quor/slides/fields.h"

#include <array>
#include <chrono>
#include <ctime>

#include "quor/slides/slide_doc.h"

namespace quor::slides {

namespace {

// Ends in a semicolon and leaves the style attribute open, so each row can append its own top or
// bottom offset and the closing quote.
constexpr std::string_view kBaseStyle =
    "position:absolute;left:5vmin;right:5vmin;display:flex;gap:2vmin;align-items:baseline;font-size:1.7vmin;"
    "line-height:1.4;color:var(--qv-muted);";
// Runs on the viewing device and overwrites the text of every date span in the document; the
// undefined locale means that device's own language and date order.
constexpr std::string_view kDateScript =
    "document.querySelectorAll('[data-qv-field=\"date\"]').forEach(function(n){n.textContent=new "
    "Date().toLocaleDateString(undefined,{year:'numeric',month:'long',day:'numeric'});});";
// A date in a form of kDatePatterns, written on the viewing device's clock from the form its span names.
constexpr std::string_view kPatternDateScript =
    "document.querySelectorAll('[data-qv-field=\"date\"]').forEach(function(n){var d=new Date(),"
    "f=n.getAttribute('data-qv-date-format')||'',p=function(v){return(v<10?'0':'')+v;},"
    "M=['January','February','March','April','May','June','July','August','September','October','November',"
    "'December'],D=['Sunday','Monday','Tuesday','Wednesday','Thursday','Friday','Saturday'],h=d.getHours();"
    "n.textContent=f.replace(/yyyy|yy|MMMM|MMM|M|dddd|d|H|h|mm|ss|AM\\/PM/g,function(t){return t==='yyyy'?"
    "d.getFullYear():t==='yy'?p(d.getFullYear()%100):t==='MMMM'?M[d.getMonth()]:t==='MMM'?M[d.getMonth()]"
    ".slice(0,3):t==='M'?d.getMonth()+1:t==='dddd'?D[d.getDay()]:t==='d'?d.getDate():t==='H'?h:t==='h'?"
    "(h%12||12):t==='mm'?p(d.getMinutes()):t==='ss'?p(d.getSeconds()):h<12?'AM':'PM';});});";
// Indexed by tm_wday, where Sunday is 0. kPatternDateScript carries its own copy of both name
// lists, so a change here has to be made there too.
constexpr std::array<std::string_view, 7> kDays{"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                "Thursday", "Friday", "Saturday"};
constexpr std::array<std::string_view, 12> kMonths{"January", "February", "March",     "April",   "May",      "June",
                                                   "July",    "August",   "September", "October", "November", "December"};
constexpr std::string_view kBodyClose = "</body>";

// Absent and blank text both come out empty. The result is a view, so the record must outlive it.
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

// The month name comes from kMonths rather than strftime, which would follow the process locale.
// tm_mon counts from 0 and tm_year from 1900, so 2 and 126 give March 2026.
std::string fields_date(SystemTime t) {
  const std::time_t secs = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
  gmtime_r(&secs, &tm);
  return std::to_string(tm.tm_mday) + " " + std::string(kMonths[static_cast<std::size_t>(tm.tm_mon)]) + " " +
         std::to_string(tm.tm_year + 1900);
}

std::optional<std::string_view> date_pattern(const quor::deck::DeckFields& f) {
  const auto it = f.extra.find("date_format");
  if (it == f.extra.end() || !it->second.is_string()) return std::nullopt;
  const std::string& wanted = it->second.get_ref<const std::string&>();
  // The view returned is the table's entry and not the record's string, so it stays valid after
  // the record is gone.
  for (const std::string_view p : kDatePatterns)
    if (p == wanted) return p;
  return std::nullopt;
}

// Reads the pattern left to right, replacing tokens and copying everything else. For 5 March 2026,
// "d-MMM-yy" gives "5", "-", "Mar", "-" and "26". kPatternDateScript does the same in the page, so
// the two must agree on every token.
std::string pattern_date(std::string_view pattern, SystemTime t) {
  const std::time_t secs = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
  gmtime_r(&secs, &tm);
  auto two = [](int v) { return (v < 10 ? "0" : "") + std::to_string(v); };
  const std::string_view month = kMonths[static_cast<std::size_t>(tm.tm_mon)];
  // The tokens, longest first where one begins another.
  static constexpr std::string_view kTokens[] = {"yyyy", "yy", "MMMM", "MMM", "M",  "dddd",
                                                 "d",    "H",  "h",    "mm",  "ss", "AM/PM"};
  std::string out;
  for (std::size_t i = 0; i < pattern.size();) {
    std::string_view token;
    // The first match wins, so the order matters: with "M" ahead of "MMMM", March would come out
    // as "3333". "AM/PM" is taken whole at its "A", so its "M" is never read as a month.
    for (const std::string_view t : kTokens)
      if (pattern.substr(i).starts_with(t)) {
        token = t;
        break;
      }
    if (token.empty()) {
      out += pattern[i++];
      continue;
    }
    i += token.size();
    // Case separates the month tokens from "mm", the minutes. For "h", hours 0 and 12 both give 12
    // and 13 gives 1; only yy, mm and ss are padded to two digits.
    if (token == "yyyy") out += std::to_string(tm.tm_year + 1900);
    else if (token == "yy") out += two((tm.tm_year + 1900) % 100);
    else if (token == "MMMM") out += month;
    else if (token == "MMM") out += month.substr(0, 3);
    else if (token == "M") out += std::to_string(tm.tm_mon + 1);
    else if (token == "dddd") out += kDays[static_cast<std::size_t>(tm.tm_wday)];
    else if (token == "d") out += std::to_string(tm.tm_mday);
    else if (token == "H") out += std::to_string(tm.tm_hour);
    else if (token == "h") out += std::to_string(tm.tm_hour % 12 == 0 ? 12 : tm.tm_hour % 12);
    else if (token == "mm") out += two(tm.tm_min);
    else if (token == "ss") out += two(tm.tm_sec);
    else out += tm.tm_hour < 12 ? "AM" : "PM";
  }
  return out;
}

bool fields_wanted(const quor::deck::DeckFields& f) {
  return !trimmed(f.header).empty() || !trimmed(f.footer).empty() || f.show_date || f.show_slide_number;
}

std::string fields_block(const quor::deck::DeckFields& f, std::uint64_t index, std::uint64_t total, SystemTime now) {
  // The index counts from 0, so the first slide is index 0.
  if (f.skip_first_slide && index == 0) return {};
  const std::string_view header = trimmed(f.header);
  const std::string_view footer = trimmed(f.footer);
  const bool footer_row = !footer.empty() || f.show_date || f.show_slide_number;
  if (header.empty() && !footer_row) return {};

  // Looked up only when the date is shown, so a set pattern also means there is a date; the span's
  // format attribute and the choice of script below rest on that.
  const std::optional<std::string_view> pattern = f.show_date ? date_pattern(f) : std::nullopt;
  std::string date;
  // A fixed date that is not blank wins and is used as typed, then the chosen pattern, then the
  // plain form.
  if (f.show_date)
    date = f.fixed_date && !trim(*f.fixed_date).empty() ? *f.fixed_date
           : pattern                                     ? pattern_date(*pattern, now)
                                                         : fields_date(now);
  // Slide index 2 of 10 reads "3 / 10", or just "3" with number_only.
  std::string number;
  if (f.show_slide_number)
    number = f.number_only ? std::to_string(index + 1) : std::to_string(index + 1) + " / " + std::to_string(total);

  std::string out;
  line(out, kFieldsBlock.begin);
  // The layer covers the whole slide, and pointer-events:none lets clicks reach the content
  // beneath it.
  line(out, R"(<div data-qv-generated="fields" aria-hidden="false" style="position:absolute;inset:0;pointer-events:none;">)");
  if (!header.empty()) {
    line(out, R"(  <div data-qv-field="header" style=")", kBaseStyle, R"(top:3vmin;justify-content:center;">)",
         escape_html(header) + "</div>");
  }
  if (footer_row) {
    // All three spans are written even when some are empty: space-between then keeps the text at
    // the left edge and the number at the right. A lone number span would slide to the left.
    line(out, R"(  <div data-qv-field="footer" style=")", kBaseStyle, R"(bottom:3vmin;justify-content:space-between;">)");
    line(out, R"(    <span data-qv-field="footer-text">)", escape_html(footer), "</span>");
    // The pattern goes in unescaped because it can only be an entry of kDatePatterns, none of
    // which holds a quote or markup. The script reads the form back from this attribute.
    if (pattern)
      line(out, R"(    <span data-qv-field="date" data-qv-date-format=")", std::string(*pattern) + "\">",
           escape_html(date), "</span>");
    else
      line(out, R"(    <span data-qv-field="date">)", escape_html(date), "</span>");
    line(out, R"(    <span data-qv-field="slide-number">)", number, "</span>");
    line(out, "  </div>");
  }
  line(out, "</div>");
  // The date written above stays in place until this script replaces it. The script sits inside
  // the markers, so it is removed together with the block.
  if (f.show_date && f.date_mode && *f.date_mode == "today")
    line(out, R"(<script data-qv-generated="fields">)", pattern ? kPatternDateScript : kDateScript, "</script>");
  line(out, kFieldsBlock.end);
  return out;
}

std::string inject_fields(std::string_view html, const quor::deck::DeckFields* fields, std::uint64_t index,
                          std::uint64_t total, SystemTime now) {
  // Stripping comes first, so repeated calls do not pile up blocks, and a null record or an empty
  // new block still clears the old one.
  std::string out = strip_marked_block(html, kFieldsBlock);
  if (!fields) return out;
  const std::string block = fields_block(*fields, index, total, now);
  if (block.empty()) return out;
  // The last match is taken because the same text may occur earlier, for instance inside a script.
  // The search is case-sensitive, so a document with only "</BODY>" gets the block at its end.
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

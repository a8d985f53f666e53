// The comment writer of the export: the package is read as one from outside, its entries kept in their
// order, and the authors part and the comment lists appended after them.
#include "quor/pptx_comments/write.h"

#include <glib.h>

#include <cstdint>
#include <set>
#include <unordered_map>

#include "quor/base/utf8.h"
#include "quor/base/white_space.h"
#include "quor/json/reader.h"
#include "quor/pptx_keep/check.h"

namespace quor::pptx_comments {

namespace {

constexpr std::string_view kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr std::string_view kNamespaces =
    " xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\""
    " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\""
    " xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"";
constexpr std::string_view kCommentsRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/comments";
constexpr std::string_view kAuthorsRel =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/commentAuthors";
constexpr std::string_view kAuthorsType = "application/vnd.openxmlformats-officedocument.presentationml.commentAuthors+xml";
constexpr std::string_view kCommentsType = "application/vnd.openxmlformats-officedocument.presentationml.comments+xml";
constexpr std::string_view kThreadingUri = "{C676402C-5697-4E1C-873F-D02D1690AC5C}";
constexpr std::string_view kP15 = "http://schemas.microsoft.com/office/powerpoint/2012/main";
// The classic format places comments itself; a small step down keeps a slide's several comments apart.
constexpr int kPosStep = 24;
// The x of comment e, counted from 0 within its slide, is 24 * e + 10: 10, 34, 58. The y stays at
// 10.
constexpr int kPosStart = 10;

// A template because the same rules serve two readers, one over JSON text and one over a parsed
// value. Any error leaves at once, and no half-filled comment gets out.
template <class Reader>
quor::Result<Out> read_one(Reader& r) {
  if (auto s = r.begin_map("struct Out"); !s) return std::move(s).take_error();
  Out out;
  // Serves twice: to refuse a field that comes again, and after the loop to find required fields
  // that never came.
  std::set<std::string> seen;
  while (true) {
    auto key = r.next_key();
    if (!key) return std::move(key).take_error();
    if (!*key) break;
    const std::string k = **key;
    // Tested before the name is looked at, so a repeated unknown field is refused as well.
    if (!seen.insert(k).second) return r.duplicate_field(k);
    if (k == "id" || k == "author" || k == "text" || k == "created") {
      auto v = r.string();
      if (!v) return std::move(v).take_error();
      (k == "id" ? out.id : k == "author" ? out.author : k == "text" ? out.text : out.created) = std::move(*v);
    } else if (k == "resolved") {
      auto v = r.boolean();
      if (!v) return std::move(v).take_error();
      out.resolved = *v;
    } else if (k == "reply_to") {
      // Null and an absent field mean the same here: the comment answers nothing. Null is accepted
      // for no other known field.
      auto null = r.take_null();
      if (!null) return std::move(null).take_error();
      if (!*null) {
        auto v = r.string();
        if (!v) return std::move(v).take_error();
        out.reply_to = std::move(*v);
      }
    } else if (auto s = r.skip(); !s) {
      return std::move(s).take_error();
    }
  }
  // The order of this list decides which missing field is reported when several are.
  for (std::string_view required : {"id", "author", "text", "created"})
    if (!seen.count(std::string(required))) return r.missing_field(required);
  if (auto s = r.end_map(); !s) return std::move(s).take_error();
  return out;
}

// The outer array holds slides, the inner ones their comments.
template <class Reader>
quor::Result<BySlide> read_all(Reader& r) {
  BySlide out;
  if (auto s = r.begin_seq("a sequence"); !s) return std::move(s).take_error();
  while (true) {
    auto more = r.next_element();
    if (!more) return std::move(more).take_error();
    if (!*more) break;
    std::vector<Out> slide;
    if (auto s = r.begin_seq("a sequence"); !s) return std::move(s).take_error();
    while (true) {
      auto next = r.next_element();
      if (!next) return std::move(next).take_error();
      if (!*next) break;
      auto c = read_one(r);
      if (!c) return std::move(c).take_error();
      slide.push_back(std::move(*c));
    }
    if (auto s = r.end_seq(); !s) return std::move(s).take_error();
    // An empty slide is kept, because the position in the list is the slide's number; dropping it
    // would move later comments to the wrong slide.
    out.push_back(std::move(slide));
  }
  if (auto s = r.end_seq(); !s) return std::move(s).take_error();
  return out;
}

// Reads exactly n decimal digits from position at. It checks the bounds itself and accepts neither
// a sign nor blanks; on false, out may be untouched or partly filled and must not be used.
bool digits(std::string_view s, std::size_t at, std::size_t n, int& out) {
  if (at + n > s.size()) return false;
  out = 0;
  for (std::size_t i = at; i < at + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    out = out * 10 + (s[i] - '0');
  }
  return true;
}

// Days since 1970-01-01 of a proleptic Gregorian date (Howard Hinnant's algorithm).
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, so January and February belong to the year before and a leap day
  // falls at the very end.
  y -= m <= 2;
  // Rounds down for negative years too, which plain division would not do; the year within the
  // 400-year era is then 0 to 399.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Days since March 1: with March as 0, the formula gives 0 before March, 31 before April and 61
  // before May.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // For 1970-01-01 the shifted year is 1969: era 4, year 369 of it, day 306, so 135080 days into
  // the era. 4 * 146097 + 135080 is 719468, and the result is 0.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// The inverse of days_from_civil, with the same March-based year; the two must keep the same shift
// of 719468 days.
void civil_from_days(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes the leap days out before dividing by 365; without that, the last days of an era would
  // give a year too many.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  // Months 0 to 9 are March to December, 10 and 11 January and February. Those two belong to the
  // next calendar year, which the following line adds.
  m = mp < 10 ? mp + 3 : mp - 9;
  y += m <= 2;
}

// 2024 and 2000 are leap years, 1900 is not.
bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The position in the list is the author's id, and the number beside the name is the last idx
// given out. The list must therefore be complete before this runs.
std::string author_list(const std::vector<std::pair<std::string, std::size_t>>& authors) {
  std::string out(kDecl);
  out += "<p:cmAuthorLst";
  out += kNamespaces;
  out += '>';
  for (std::size_t i = 0; i < authors.size(); ++i) {
    // Names that are empty or all blanks yield no initials.
    std::string ini = initials(authors[i].first);
    if (ini.empty()) ini = "?";
    out += "<p:cmAuthor id=\"" + std::to_string(i) + "\" name=\"" + escape(authors[i].first) + "\" initials=\"" +
           escape(ini) + "\" lastIdx=\"" + std::to_string(authors[i].second) + "\" clrIdx=\"" + std::to_string(i) +
           "\"/>";
  }
  out += "</p:cmAuthorLst>";
  return out;
}

// Points into the caller's comments, which must outlive it. The author is a position in the author
// list; idx starts at 1 and counts that author's comments over all slides.
struct Numbered {
  const Out* comment;
  std::size_t author;
  std::size_t idx;
};

std::string comment_list(const std::vector<Numbered>& list) {
  // Keys and values refer to the list and its comments, so neither may change while the map is in
  // use. The whole slide is entered first, so a reply can name a parent that comes later.
  std::unordered_map<std::string_view, const Numbered*> by_id;
  for (const Numbered& n : list) by_id[n.comment->id] = &n;  // the last of several with one id counts
  std::string out(kDecl);
  out += "<p:cmLst";
  out += kNamespaces;
  out += '>';
  for (std::size_t e = 0; e < list.size(); ++e) {
    const Numbered& n = list[e];
    const Out& c = *n.comment;
    std::string text = c.text;
    // The format written here has no field for the state, so it goes in front of the text, where
    // read_classic looks for it. Replies go without, as the reader gives them the state of their
    // thread.
    if (c.resolved && !c.reply_to) text = std::string(kResolvedPrefix) + text;
    out += "<p:cm authorId=\"" + std::to_string(n.author) + "\" dt=\"" + comment_time(c.created) + "\" idx=\"" +
           std::to_string(n.idx) + "\"><p:pos x=\"" + std::to_string(kPosStep * static_cast<int>(e) + kPosStart) +
           "\" y=\"10\"/><p:text>" + escape(text) + "</p:text>";
    if (c.reply_to) {
      // Parents are sought on the same slide alone. A reply whose parent is not found is written
      // as a plain comment, so its text is not lost.
      if (auto parent = by_id.find(*c.reply_to); parent != by_id.end()) {
        out += "<p:extLst><p:ext uri=\"" + std::string(kThreadingUri) + "\"><p15:threadingInfo xmlns:p15=\"" +
               std::string(kP15) + "\" timeZoneBias=\"0\"><p15:parentCm authorId=\"" +
               std::to_string(parent->second->author) + "\" idx=\"" + std::to_string(parent->second->idx) +
               "\"/></p15:threadingInfo></p:ext></p:extLst>";
      }
    }
    out += "</p:cm>";
  }
  out += "</p:cmLst>";
  return out;
}

}  // namespace

quor::Result<BySlide> read_by_slide(std::string_view json_text) {
  quor::json::TextReader r(json_text);
  auto out = read_all(r);
  if (!out) return out;
  // After the array has been read, the text reader still has to confirm that the input is at its
  // end.
  if (auto s = r.end(); !s) return std::move(s).take_error();
  return out;
}

// The same rules for JSON that is already parsed; there is no input left over to check.
quor::Result<BySlide> read_by_slide_value(const quor::json::Value& value) {
  quor::json::ObjectReader r(value);
  return read_all(r);
}

// Turns a time with a zone into UTC with three digits of milliseconds and no zone mark. Whatever
// does not fit the pattern in full gives kUnparsedTime, so the caller needs no error path.
std::string comment_time(std::string_view s) {
  int Y, M, D, h, m, sec;
  const std::string fallback(kUnparsedTime);
  // digits checks its own bounds, but the separators are indexed directly, so the test for 19
  // characters must come before them.
  if (!digits(s, 0, 4, Y) || s.size() < 19 || s[4] != '-' || !digits(s, 5, 2, M) || s[7] != '-' ||
      !digits(s, 8, 2, D) || (s[10] != 'T' && s[10] != 't' && s[10] != ' ') || !digits(s, 11, 2, h) ||
      s[13] != ':' || !digits(s, 14, 2, m) || s[16] != ':' || !digits(s, 17, 2, sec))
    return fallback;
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month is tested first because it indexes kDays. The leap day is added for February alone,
  // and a leap second, 60, is refused.
  if (M < 1 || M > 12 || D < 1 || D > kDays[M - 1] + (M == 2 && leap(Y)) || h > 23 || m > 59 || sec > 59)
    return fallback;
  std::size_t i = 19;
  std::string frac;
  if (i < s.size() && s[i] == '.') {
    ++i;
    const std::size_t start = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    // A point must have at least one digit after it.
    if (i == start) return fallback;
    // Cut, not rounded: "123456" gives "123", and "9" is padded to "900" below. Rounding could
    // carry into the seconds.
    frac = std::string(s.substr(start, std::min<std::size_t>(3, i - start)));
  }
  while (frac.size() < 3) frac += '0';
  // The text ended without a zone, so its UTC time cannot be known.
  if (i >= s.size()) return fallback;
  std::int64_t offset = 0;
  if (s[i] == 'Z' || s[i] == 'z') {
    ++i;
  } else if (s[i] == '+' || s[i] == '-') {
    int oh, om;
    // The colon is indexed directly and needs the length test before it; digits covers the two
    // numbers itself.
    if (!digits(s, i + 1, 2, oh) || i + 3 >= s.size() || s[i + 3] != ':' || !digits(s, i + 4, 2, om) || oh > 23 ||
        om > 59)
      return fallback;
    offset = (oh * 60 + om) * 60 * (s[i] == '+' ? 1 : -1);
    i += 6;
  } else {
    return fallback;
  }
  // Anything after the zone makes the whole time unreadable.
  if (i != s.size()) return fallback;
  // The offset is subtracted: 12:00 at +02:00 is 10:00 UTC, and 00:30 at -01:00 is 01:30.
  const std::int64_t t = days_from_civil(Y, M, D) * 86400 + h * 3600 + m * 60 + sec - offset;
  // Rounds down for times before 1970. One second before it, t is -1, which gives day -1 and 86399
  // seconds left, that is 23:59:59.
  std::int64_t days = t >= 0 ? t / 86400 : (t - 86399) / 86400;
  std::int64_t rest = t - days * 86400;
  std::int64_t y;
  unsigned mo, d;
  civil_from_days(days, y, mo, d);
  // The offset can push a valid time out of the four-digit years: 9999-12-31T23:30:00-01:00 falls
  // in the year 10000.
  if (y < 0 || y > 9999) return fallback;
  char buf[64];
  // The fraction is appended as it was read, since offsets are whole minutes and do not touch it.
  std::snprintf(buf, sizeof buf, "%04lld-%02u-%02uT%02lld:%02lld:%02lld.%s", static_cast<long long>(y), mo, d,
                static_cast<long long>(rest / 3600), static_cast<long long>(rest / 60 % 60),
                static_cast<long long>(rest % 60), frac.c_str());
  return buf;
}

// The first letters of the words, upper-cased and cut to two characters; empty when the name has
// no words or is not valid UTF-8.
std::string initials(std::string_view name) {
  std::string firsts;
  for (std::string_view word : quor::split_white(name)) {
    std::size_t i = 0;
    // Moves i past the first code point, so a letter of several bytes is taken whole.
    quor::next_code_point(word, i);
    firsts.append(word.substr(0, i));
  }
  if (firsts.empty()) return {};
  // g_utf8_strup expects valid UTF-8, so broken bytes must be stopped before the call.
  const std::string valid = quor::is_utf8(firsts) ? firsts : std::string();
  if (valid.empty()) return {};
  // Full case mapping: one letter may become several, and only two characters are kept after it.
  gchar* upper = g_utf8_strup(valid.data(), static_cast<gssize>(valid.size()));
  // Copied first because GLib owns the buffer, which has to go back through g_free.
  const std::string up = upper ? upper : "";
  g_free(upper);
  std::size_t i = 0;
  // Counts code points, not bytes, so a letter such as É is not cut in half.
  for (int n = 0; n < 2 && i < up.size(); ++n) quor::next_code_point(up, i);
  return up.substr(0, i);
}

// Fit for attribute values in double quotes as well as for element text, since the double quote is
// escaped too.
std::string escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '"': out += "&quot;"; break;
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default:
        // XML 1.0 does not allow most of these control characters, even escaped. The carriage
        // return is dropped with them, while tab and line feed stay. The cast keeps the bytes of
        // multi-byte letters, which may be negative as char, from being dropped.
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n') break;
        out += c;
    }
  }
  return out;
}

// Takes the last occurrence of the marker, so the insertion becomes the last child of the element
// that the marker closes. The marker must match letter for letter.
quor::Result<std::string> insert_before(std::string_view part, std::string_view marker, std::string_view insertion) {
  std::string text = quor::lossy_utf8(part);
  const std::size_t at = text.rfind(marker);
  if (at == std::string::npos) return quor::err("A part has no " + std::string(marker));
  text.insert(at, insertion);
  return text;
}

// Numbers all comments first, then changes the existing parts, then appends the new ones. The
// input is not touched, and an error at any step returns no package.
quor::Result<std::string> write(std::string_view data, const BySlide& comments) {
  bool any = false;
  for (const auto& list : comments) any = any || !list.empty();
  // With nothing to add, the input goes back byte for byte without being opened, so it is not
  // checked as a package either.
  if (!any) return std::string(data);

  std::vector<std::pair<std::string, std::size_t>> authors;
  std::vector<std::vector<Numbered>> numbered(comments.size());
  for (std::size_t k = 0; k < comments.size(); ++k) {
    for (const Out& c : comments[k]) {
      // An author's id is the place of first appearance. The name is compared exactly, so a
      // different spelling makes another author.
      std::size_t a = 0;
      while (a < authors.size() && authors[a].first != c.author) ++a;
      if (a == authors.size()) authors.emplace_back(c.author, 0);
      // Raised before use, so an author's first comment gets 1; the count runs on from slide to
      // slide. The pointer goes into comments, which outlives this call.
      numbered[k].push_back({&c, a, ++authors[a].second});
    }
  }

  auto parts = quor::pptx_keep::read_entries(data);
  if (!parts) return quor::err("Not a readable .pptx: " + parts.error());
  // What the pass leaves alone goes back as it was compressed; `find` hands out parts to change.
  auto reuse = quor::pptx_keep::packed_entries(data);
  auto find = [&](std::string_view name) -> std::string* {
    for (auto& [n, bytes] : *parts)
      if (n == name) {
        // The part is about to change, so its old compressed form must not be used again. Calling
        // find therefore counts as announcing a change.
        if (reuse) reuse->erase(n);
        return &bytes;
      }
    return nullptr;
  };

  std::string types_added = "<Override PartName=\"/ppt/commentAuthors.xml\" ContentType=\"" + std::string(kAuthorsType) + "\"/>";
  // New parts wait here and do not go into parts yet: find hands out pointers into that list, and
  // growing it could leave them dangling.
  quor::pptx_keep::PartList added{{"ppt/commentAuthors.xml", author_list(authors)}};
  for (std::size_t k = 0; k < comments.size(); ++k) {
    if (comments[k].empty()) continue;
    const std::string n = std::to_string(k + 1);
    // The slide is found by file name, built from the position in the list plus one.
    std::string* rels = find("ppt/slides/_rels/slide" + n + ".xml.rels");
    // A slide without this part gets no comments written, though they have already been counted in
    // lastIdx.
    if (!rels) continue;
    auto changed = insert_before(*rels, "</Relationships>",
                                 "<Relationship Id=\"rIdQuorComments\" Type=\"" + std::string(kCommentsRel) +
                                     "\" Target=\"../comments/comment" + n + ".xml\"/>");
    if (!changed) return std::move(changed).take_error();
    *rels = std::move(*changed);
    added.emplace_back("ppt/comments/comment" + n + ".xml", comment_list(numbered[k]));
    types_added += "<Override PartName=\"/ppt/comments/comment" + n + ".xml\" ContentType=\"" +
                   std::string(kCommentsType) + "\"/>";
  }
  // Done after the loop, when types_added holds an entry for each comment list that was really
  // made.
  std::string* types = find("[Content_Types].xml");
  if (!types) return quor::err("The .pptx has no content types part");
  auto t = insert_before(*types, "</Types>", types_added);
  if (!t) return std::move(t).take_error();
  *types = std::move(*t);
  std::string* pres = find("ppt/_rels/presentation.xml.rels");
  if (!pres) return quor::err("The .pptx has no presentation relationships part");
  auto p = insert_before(*pres, "</Relationships>",
                         "<Relationship Id=\"rIdQuorAuthors\" Type=\"" + std::string(kAuthorsRel) +
                             "\" Target=\"commentAuthors.xml\"/>");
  if (!p) return std::move(p).take_error();
  *pres = std::move(*p);
  for (auto& part : added) {
    // If the package already had a part of this name, its compressed bytes must not stand in for
    // the new ones.
    if (reuse) reuse->erase(part.first);
    parts->push_back(std::move(part));
  }
  // Without reusable entries a null pointer is passed, and the write goes ahead from the parts
  // alone.
  auto written = quor::pptx_keep::write_package(*parts, reuse ? &*reuse : nullptr);
  if (!written) return quor::err("zip: " + written.error());
  return written;
}

}  // namespace quor::pptx_comments

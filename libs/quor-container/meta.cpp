// Manifest, HTML and XMP stamps.
#include "quor/container/meta.h"

#include <algorithm>
#include <cctype>
#include "quor/base/text.h"

namespace quor::container {

namespace {

using quor::trim;

// The cast keeps bytes from 0x80 up from turning negative where char is signed.
bool is_space(char c) { return quor::is_ascii_space(static_cast<unsigned char>(c)); }

// An empty value counts as absent, so the XMP packet gets no empty title, creator or saver
// element.
bool given(const std::optional<std::string_view>& v) { return v && !v->empty(); }

// The five predefined entities of XML; every other character passes as it is.
std::string xml_escape(std::string_view s) { return quor::escape_markup(s, quor::MarkupRules{.apos = true}); }

}  // namespace

namespace meta {

// Overwrites the generator and replaces lastSaved as a whole, so keys left in the old object
// disappear: {"x": 1} becomes {"at": "m", "by": " Ann "}. A value that is not an object stays
// untouched, since indexing an array or a string by key would throw.
void stamp_manifest(nlohmann::json& value, std::string_view producer, std::optional<std::string_view> saver,
                    std::string_view at) {
  if (!value.is_object()) return;
  value["generator"] = std::string(producer);
  nlohmann::json saved = nlohmann::json::object();
  // Trimming decides only whether a saver was given; the name itself is stored with its blanks.
  if (saver && !trim(*saver).empty()) saved["by"] = std::string(*saver);
  saved["at"] = std::string(at);
  value["lastSaved"] = std::move(saved);
}

// Takes the save time from the manifest's own "modified" text, unparsed. When that is missing,
// empty or not a string there is no time to record, so the generator is still set but lastSaved
// goes.
void stamp_saved(nlohmann::json& value, std::string_view producer, std::optional<std::string_view> saver) {
  if (!value.is_object()) return;
  auto it = value.find("modified");
  if (it != value.end() && it->is_string() && !it->get_ref<const std::string&>().empty()) {
    // Copied out first: stamp_manifest takes the time as a view and changes the same object while
    // using it.
    const std::string at = it->get<std::string>();
    stamp_manifest(value, producer, saver, at);
    return;
  }
  value["generator"] = std::string(producer);
  // Erasing a missing key does nothing. A kept lastSaved would describe a save by whatever wrote
  // the manifest before.
  value.erase("lastSaved");
}

// Builds the packet by plain concatenation, so each caller's text must pass through xml_escape
// before it is appended. Producer and modified are escaped once because several properties repeat
// them.
std::string xmp_packet(const PdfProps& p) {
  std::string x;
  // The begin attribute holds the UTF-8 byte order mark, by which a scanner recognises the
  // packet's encoding.
  x += "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>";
  x += "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">";
  x += "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">";
  x += "<rdf:Description rdf:about=\"\" xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\""
       " xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\""
       " xmlns:xmpMM=\"http://ns.adobe.com/xap/1.0/mm/\""
       " xmlns:stEvt=\"http://ns.adobe.com/xap/1.0/sType/ResourceEvent#\" xmlns:quor=\"";
  x += kQuorMetaNamespace;
  x += "\">";
  const std::string producer = xml_escape(p.producer);
  const std::string modified = xml_escape(p.modified);
  x += "<pdf:Producer>" + producer + "</pdf:Producer>";
  x += "<xmp:CreatorTool>" + producer + "</xmp:CreatorTool>";
  x += "<xmp:ModifyDate>" + modified + "</xmp:ModifyDate>";
  x += "<xmp:MetadataDate>" + modified + "</xmp:MetadataDate>";
  // pdf_date serves as a check here: its converted text is dropped and the original written. A
  // creation date it refuses is left out rather than failing the packet.
  if (p.created && pdf_date(*p.created)) x += "<xmp:CreateDate>" + xml_escape(*p.created) + "</xmp:CreateDate>";
  // XMP defines the title as a set of language alternatives and the creator as an ordered list,
  // hence rdf:Alt here and rdf:Seq below.
  if (given(p.title))
    x += "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">" + xml_escape(*p.title) + "</rdf:li></rdf:Alt></dc:title>";
  if (given(p.author))
    x += "<dc:creator><rdf:Seq><rdf:li>" + xml_escape(*p.author) + "</rdf:li></rdf:Seq></dc:creator>";
  // Without a saver, both the history entry and lastSavedBy are left out. The entry's time is the
  // same modified text as in ModifyDate, so the two agree.
  if (given(p.saver)) {
    x += "<xmpMM:History><rdf:Seq><rdf:li rdf:parseType=\"Resource\"><stEvt:action>saved</stEvt:action>";
    x += "<stEvt:when>" + modified + "</stEvt:when>";
    x += "<stEvt:softwareAgent>" + producer + "</stEvt:softwareAgent>";
    x += "<stEvt:changed>/</stEvt:changed></rdf:li></rdf:Seq></xmpMM:History>";
    x += "<quor:lastSavedBy>" + xml_escape(*p.saver) + "</quor:lastSavedBy>";
  }
  x += "</rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>";
  return x;
}

}  // namespace meta

namespace {

// The characters that end a tag name in HTML. Requiring one after the name keeps "<head" from
// matching "<header>".
bool tag_delim(char c) {
  return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ' || c == '/' || c == '>';
}

// Position of the first `tag` (lower case, "<head") followed by a delimiter, from `from`.
std::size_t find_tag(std::string_view low, std::string_view tag, std::size_t from, std::size_t limit) {
  // The limit applies to where a match starts, not to where its tag ends. A name that runs up to
  // the end of the text has no delimiter after it and does not count.
  std::size_t p = from;
  while ((p = low.find(tag, p)) != std::string_view::npos && p < limit) {
    const std::size_t after = p + tag.size();
    if (after < low.size() && tag_delim(low[after])) return p;
    p = after;
  }
  return std::string_view::npos;
}

// The ">" ending the tag that starts at `p`, outside quoted stretches.
std::size_t tag_end(std::string_view s, std::size_t p) {
  // Holds the open quote character, or 0 outside quotes; the other kind of quote inside a stretch
  // is plain text. In <head data-x="a>b"> the first ">" is therefore passed over. A quote that
  // never closes gives npos.
  char quote = 0;
  for (std::size_t i = p; i < s.size(); ++i) {
    const char c = s[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      return i;
    }
  }
  return std::string_view::npos;
}

// Whether the meta tag spanning [p, e] is a generator element: its first "name" attribute decides.
bool is_generator_meta(std::string_view tag) {
  std::size_t i = 0;
  while (i < tag.size() && !is_space(tag[i])) ++i;  // "<meta"
  // The slash and ">" count as separators, so the tail of "<meta ... />" yields no attribute name.
  auto sep = [](char c) { return is_space(c) || c == '/' || c == '>'; };
  while (i < tag.size()) {
    while (i < tag.size() && sep(tag[i])) ++i;
    if (i >= tag.size()) break;
    const std::size_t ns = i;
    while (i < tag.size() && !is_space(tag[i]) && tag[i] != '/' && tag[i] != '=' && tag[i] != '>') ++i;
    std::string_view name = tag.substr(ns, i - ns);
    std::size_t j = i;
    while (j < tag.size() && is_space(tag[j])) ++j;
    std::string_view value;
    if (j < tag.size() && tag[j] == '=') {
      ++j;
      while (j < tag.size() && is_space(tag[j])) ++j;
      if (j < tag.size() && (tag[j] == '"' || tag[j] == '\'')) {
        const char q = tag[j];
        const std::size_t vs = j + 1;
        std::size_t ve = tag.find(q, vs);
        // An unclosed quote lets the value run to the end of the tag; the min below then keeps the
        // position from passing that end.
        if (ve == std::string_view::npos) ve = tag.size();
        value = tag.substr(vs, ve - vs);
        i = std::min(ve + 1, tag.size());
      } else {
        // An unquoted value ends at a space or ">" but keeps slashes, so a URL is read whole.
        const std::size_t vs = j;
        while (j < tag.size() && !is_space(tag[j]) && tag[j] != '>') ++j;
        value = tag.substr(vs, j - vs);
        i = j;
      }
    } else if (name.empty()) {
      ++i;  // a stray "=" with no name: step over it
      continue;
    }
    if (name == "name") {  // the copy is lower-cased already
      // Returning at the first "name" follows HTML parsers, which ignore a repeated attribute:
      // <meta name=keywords name=generator> is not a generator element. Trimming lets " Generator
      // " count.
      return trim(value) == "generator";
    }
  }
  return false;
}

// Where a generator element goes in a page without a usable head start tag: after a leading doctype and the
// <html> start tag, so that the element never precedes the doctype (which would put the page in quirks mode).
std::size_t headless_insert_at(std::string_view low) {
  // Moves past leading blanks and a byte order mark, then the doctype, then the html tag. For
  // "<!doctype html><body>" it stops at 15, right behind the doctype.
  std::size_t p = 0;
  auto skip_space = [&] {
    if (low.substr(p, 3) == "\xEF\xBB\xBF") p += 3;
    while (p < low.size() && is_space(low[p])) ++p;
  };
  skip_space();
  if (low.substr(p, 9) == "<!doctype") {
    const std::size_t e = low.find('>', p);
    if (e == std::string_view::npos) return 0;
    p = e + 1;
    skip_space();
  }
  std::size_t after_doctype = p;
  if (low.substr(p, 5) == "<html" && p + 5 < low.size() && tag_delim(low[p + 5])) {
    const std::size_t e = tag_end(low, p);
    // An html tag that never closes offers no place behind it, so the position after the doctype
    // is used.
    if (e != std::string_view::npos) return e + 1;
  }
  return after_doctype == 0 ? 0 : after_doctype;
}

}  // namespace

// Replaces the first generator element where it stands and removes further ones up to the end of
// the head; without one, the new element goes right behind the head start tag. Searching runs on a
// lower-case copy, while the output is cut from the original page.
std::string html_with_generator(std::string_view html, std::string_view generator) {
  const std::string element = "<meta name=\"generator\" content=\"" + quor::escape_markup(generator) + "\">";

  std::string low(html);
  // Changing ASCII letters alone keeps the copy as long as the page, so offsets found in one are
  // valid in the other.
  for (auto& c : low)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');

  const std::size_t head_start = find_tag(low, "<head", 0, low.size());
  std::size_t head_end = low.find("</head");
  if (head_end == std::string::npos) head_end = low.size();

  std::vector<std::pair<std::size_t, std::size_t>> found;  // [begin, end) of generator elements
  // Without a head start tag the search begins at the top of the page.
  std::size_t p = head_start == std::string::npos ? 0 : head_start;
  while (true) {
    const std::size_t m = find_tag(low, "<meta", p, head_end);
    if (m == std::string::npos || m >= head_end) break;
    const std::size_t e = tag_end(low, m);
    if (e == std::string::npos) break;
    if (is_generator_meta(std::string_view(low).substr(m, e + 1 - m))) found.emplace_back(m, e + 1);
    // Going on behind the whole tag keeps a "<meta" inside a quoted attribute from being taken for
    // an element.
    p = e + 1;
  }

  std::string out;
  out.reserve(html.size() + element.size());
  if (!found.empty()) {
    std::size_t at = 0;
    for (std::size_t k = 0; k < found.size(); ++k) {
      // Copies the stretch between the previous element and this one; only the first element found
      // is replaced by new text.
      out.append(html.substr(at, found[k].first - at));
      if (k == 0) out += element;
      at = found[k].second;
    }
    out.append(html.substr(at));
    return out;
  }
  std::size_t insert_at = std::string::npos;
  if (head_start != std::string::npos) {
    const std::size_t e = tag_end(low, head_start);
    if (e != std::string::npos) insert_at = e + 1;
  }
  // Also reached when the head start tag never closes.
  if (insert_at == std::string::npos) insert_at = headless_insert_at(low);
  out.append(html.substr(0, insert_at));
  out += element;
  out.append(html.substr(insert_at));
  return out;
}

// Accepts a bare date, or a date and time with seconds and a zone, and rewrites it in PDF form. It
// checks digits and separators, not calendar ranges.
std::optional<std::string> pdf_date(std::string_view text) {
  const std::string_view t = trim(text);
  auto digits = [&](std::size_t from, std::size_t n) {
    // The bounds test makes a short text fail here instead of being read past its end.
    if (from + n > t.size()) return false;
    for (std::size_t i = from; i < from + n; ++i)
      if (t[i] < '0' || t[i] > '9') return false;
    return true;
  };
  auto at = [&](std::size_t i, char c) { return i < t.size() && t[i] == c; };
  if (!digits(0, 4) || !at(4, '-') || !digits(5, 2) || !at(7, '-') || !digits(8, 2)) return std::nullopt;
  std::string out = "D:";
  out.append(t.substr(0, 4)).append(t.substr(5, 2)).append(t.substr(8, 2));
  if (t.size() == 10) return out;
  if (!(at(10, 'T') || at(10, 't')) || !digits(11, 2) || !at(13, ':') || !digits(14, 2) || !at(16, ':') ||
      !digits(17, 2))
    return std::nullopt;
  out.append(t.substr(11, 2)).append(t.substr(14, 2)).append(t.substr(17, 2));
  // The digits checked at 17 and 18 prove the text has at least 19 characters, so this substr
  // cannot throw.
  std::string_view rest = t.substr(19);
  if (!rest.empty() && rest.front() == '.') {
    std::size_t n = 1;
    while (n < rest.size() && rest[n] >= '0' && rest[n] <= '9') ++n;
    // Fractions of a second are dropped, as PDF dates have none, but a dot needs at least one
    // digit behind it.
    if (n == 1) return std::nullopt;
    rest.remove_prefix(n);
  }
  if (rest == "Z" || rest == "z") return out + "Z";
  auto d = [](char c) { return c >= '0' && c <= '9'; };
  if (rest.size() == 6 && (rest[0] == '+' || rest[0] == '-') && d(rest[1]) && d(rest[2]) && rest[3] == ':' &&
      d(rest[4]) && d(rest[5])) {
    // PDF sets the offset off with apostrophes: "+01:00" becomes "+01'00'".
    out += rest[0];
    out.append(rest.substr(1, 2)).append("'").append(rest.substr(4, 2)).append("'");
    return out;
  }
  return std::nullopt;
}

}  // namespace quor::container

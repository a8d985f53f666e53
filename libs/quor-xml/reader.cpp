// The pull tokenizer: one event per call, each scanned in time linear in its own length, with an explicit
// stack of open elements (no recursion), so hostile nesting costs neither stack nor quadratic time.
#include "quor/xml/reader.h"

#include <algorithm>
#include <cctype>
#include <unordered_set>

#include "internal.h"
#include "quor/base/utf8.h"

namespace quor::xml {

namespace detail {

// Returns p itself when no name starts there, and callers compare the two to detect that. Bytes
// are classed one at a time, so whether they form valid UTF-8 is left to is_utf8_name.
std::size_t scan_name(std::string_view s, std::size_t p) {
  if (p >= s.size() || !is_name_start(static_cast<unsigned char>(s[p]))) return p;
  std::size_t q = p + 1;
  while (q < s.size() && is_name_char(static_cast<unsigned char>(s[q]))) ++q;
  return q;
}

// A name made of ASCII bytes passes without the full check; the first high byte hands the whole
// name to is_utf8.
bool is_utf8_name(std::string_view name) {
  for (char c : name)
    if (static_cast<unsigned char>(c) >= 0x80) return quor::is_utf8(name);
  return true;
}

// Checks the form of a reference, not its meaning, and returns the offset just past the ';'. For
// "&#65;" with amp at 0 the result is 5. "&bogus;" passes here too and fails later, when the text
// is decoded.
std::optional<std::size_t> reference_end(std::string_view s, std::size_t amp) {
  std::size_t p = amp + 1;
  if (p < s.size() && s[p] == '#') {
    ++p;
    // Just the lower-case x marks a hexadecimal reference. "&#X43;" is read as decimal, finds no
    // digit at the X and is refused.
    bool hex = p < s.size() && s[p] == 'x';
    if (hex) ++p;
    std::size_t digits = p;
    while (p < s.size() && (hex ? std::isxdigit(static_cast<unsigned char>(s[p])) != 0
                                : (s[p] >= '0' && s[p] <= '9')))
      ++p;
    if (p == digits) return std::nullopt;
  } else {
    std::size_t q = scan_name(s, p);
    if (q == p || !is_utf8_name(s.substr(p, q - p))) return std::nullopt;
    p = q;
  }
  if (p >= s.size() || s[p] != ';') return std::nullopt;
  return p + 1;
}

std::string shorten(std::string_view name) {
  // Long enough for any real name, short enough that a megabyte-long hostile name does not become the text.
  constexpr std::size_t kMaxShown = 64;
  if (name.size() <= kMaxShown) return std::string(name);
  // Steps back over UTF-8 continuation bytes so that the cut falls where a character starts: with
  // a two-byte character at bytes 63 and 64, cut moves from 64 to 63.
  std::size_t cut = kMaxShown;
  while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
  return std::string(name.substr(0, cut)) + "...";
}

std::string error_at(std::size_t at, std::string_view message) {
  std::string out = "XML error at byte " + std::to_string(at) + ": ";
  out += message;
  return out;
}

}  // namespace detail

using detail::is_space;
using detail::scan_name;
using detail::shorten;

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// p must not exceed s.size(), because the unsigned subtraction would wrap and let the length test
// pass.
bool starts_at(std::string_view s, std::size_t p, std::string_view what) {
  return s.size() - p >= what.size() && s.compare(p, what.size(), what) == 0;
}

// Returns s.size() when nothing but space is left, so callers test for the end before they read
// the byte.
std::size_t skip_space(std::string_view s, std::size_t p) {
  while (p < s.size() && is_space(s[p])) ++p;
  return p;
}

// A byte from the input for an error text: printable ASCII as itself, anything else as a code.
std::string show_byte(char c) {
  // Without the cast, a high byte such as 0xC3 could be negative and would index outside the digit
  // table.
  auto u = static_cast<unsigned char>(c);
  // The range begins above the space character, so a space is shown as byte 0x20 rather than as an
  // easily missed blank between quotes.
  if (u >= 0x21 && u < 0x7F) return std::string("'") + c + "'";
  static const char* hex = "0123456789ABCDEF";
  return std::string("byte 0x") + hex[u >> 4] + hex[u & 15];
}

// raw covers exactly the bytes from begin to end. As each event starts where the last one stopped,
// joining the raw slices gives back the input.
Event make_event(std::string_view input, EventKind kind, std::size_t begin, std::size_t end) {
  Event ev;
  ev.kind = kind;
  ev.begin = begin;
  ev.end = end;
  ev.raw = input.substr(begin, end - begin);
  return ev;
}

// Repeated names found in one pass; small tags (nearly all) avoid the set.
const Attribute* first_repeated(const std::vector<Attribute>& attrs) {
  // Comparing pairs costs at most 16 * 15 / 2 = 120 comparisons here. Larger tags use the set, so
  // the work does not grow with the square of the attribute count. Both ways return the later of
  // the two equal attributes, which puts the error at the repetition.
  constexpr std::size_t kLinearUpTo = 16;
  if (attrs.size() <= kLinearUpTo) {
    for (std::size_t i = 1; i < attrs.size(); ++i)
      for (std::size_t j = 0; j < i; ++j)
        if (attrs[i].name == attrs[j].name) return &attrs[i];
    return nullptr;
  }
  std::unordered_set<std::string_view> seen;
  seen.reserve(attrs.size());
  for (const auto& a : attrs)
    if (!seen.insert(a.name).second) return &a;
  return nullptr;
}

}  // namespace

// ---- qualified names and attribute lookups ----

std::string_view prefix(std::string_view qname) {
  // Splits at the first colon, as local_name does: "a:b:c" gives "a" here and "b:c" there. Without
  // a colon the prefix is empty and the whole name is local.
  auto colon = qname.find(':');
  return colon == std::string_view::npos ? std::string_view{} : qname.substr(0, colon);
}

std::string_view local_name(std::string_view qname) {
  auto colon = qname.find(':');
  return colon == std::string_view::npos ? qname : qname.substr(colon + 1);
}

// Differs from local_name when there are several colons: "a:b:c" gives "c".
std::string_view local_name_after_last(std::string_view qname) {
  auto colon = qname.rfind(':');
  return colon == std::string_view::npos ? qname : qname.substr(colon + 1);
}

const Attribute* find_attribute(std::span<const Attribute> attributes, std::string_view qname) {
  for (const auto& a : attributes)
    if (a.name == qname) return &a;
  return nullptr;
}

// Prefixes are ignored, so with both "r:id" and "id" present the one written first is returned.
const Attribute* find_attribute_local(std::span<const Attribute> attributes, std::string_view local) {
  for (const auto& a : attributes)
    if (local_name(a.name) == local) return &a;
  return nullptr;
}

std::string_view Event::local() const { return local_name(name); }
// The member function hides the free function of the same name, so the call below has to spell out
// the namespace.
const Attribute* Event::find_attribute(std::string_view qname) const {
  return quor::xml::find_attribute(attributes, qname);
}
const Attribute* Event::find_attribute_local(std::string_view local) const {
  return quor::xml::find_attribute_local(attributes, local);
}
// The value is returned as written, with references such as "&amp;" still in place. An absent
// attribute gives nullopt, while an empty value gives an empty view.
std::optional<std::string_view> Event::attr(std::string_view qname) const {
  if (const Attribute* a = find_attribute(qname)) return a->value;
  return std::nullopt;
}
std::optional<std::string_view> Event::attr_local(std::string_view local) const {
  if (const Attribute* a = find_attribute_local(local)) return a->value;
  return std::nullopt;
}

// ---- namespaces ----

std::vector<NamespaceDecl> namespace_declarations(std::span<const Attribute> attributes) {
  // The colon is part of the match, so a plain "xmlns" attribute is not listed; default_namespace
  // looks that one up.
  constexpr std::string_view kXmlns = "xmlns:";
  std::vector<NamespaceDecl> out;
  // Bytes that are not UTF-8 are replaced, but references are not decoded: "urn:a&amp;" stays as
  // it is. NamespaceScope differs here, as it decodes the values.
  for (const auto& a : attributes)
    if (a.name.starts_with(kXmlns))
      out.push_back({quor::lossy_utf8(a.name.substr(kXmlns.size())), quor::lossy_utf8(a.value)});
  return out;
}

std::map<std::string, std::string> prefix_map(std::span<const Attribute> attributes) {
  std::map<std::string, std::string> out;
  // Assigning through operator[] lets a later declaration of the same prefix replace an earlier
  // one.
  for (auto& d : namespace_declarations(attributes)) out[std::move(d.prefix)] = std::move(d.uri);
  return out;
}

std::map<std::string, std::string> uri_map(std::span<const Attribute> attributes) {
  std::map<std::string, std::string> out;
  // When two prefixes share a URI the later one is kept: a and b both bound to "urn:1" leave the
  // single entry "urn:1" to "b".
  for (auto& d : namespace_declarations(attributes)) out[std::move(d.uri)] = std::move(d.prefix);
  return out;
}

std::optional<std::string_view> default_namespace(std::span<const Attribute> attributes) {
  if (const Attribute* a = find_attribute(attributes, "xmlns")) return a->value;
  return std::nullopt;
}

// ---- the reader ----

Reader::Reader(std::string_view input, Options options) : input_(input), options_(options) {}

// Outermost element first, the innermost open one last.
std::vector<std::string_view> Reader::open_elements() const {
  std::vector<std::string_view> out;
  out.reserve(open_.size());
  for (const auto& o : open_) out.push_back(o.name);
  return out;
}

// Looks at the whole stack, including the innermost open element, and compares names without their
// prefix.
bool Reader::inside(std::string_view local) const {
  return std::any_of(open_.begin(), open_.end(), [&](const Open& o) { return local_name(o.name) == local; });
}

// Setting error_offset_ makes the failure permanent: next, skip_element and collect_text test it
// first and answer with the stored text.
quor::Result<Event> Reader::fail(std::size_t at, std::string message) {
  error_offset_ = at;
  error_ = detail::error_at(at, message);
  return quor::err(error_);
}

// Picks a scanner by the byte at pos_. The scanner moves pos_ past the event it returns, and the
// state shared by all kinds is updated here once it has succeeded.
quor::Result<Event> Reader::next() {
  if (error_offset_) return quor::err(error_);
  auto r = [&]() -> quor::Result<Event> {
    if (pos_ >= input_.size()) return at_end();
    // The mark is recognised at offset 0 alone; further on, the same three bytes go through
    // read_text_event like other text.
    if (pos_ == 0 && input_.starts_with(kBom)) {
      pos_ = kBom.size();
      return make_event(input_, EventKind::Bom, 0, kBom.size());
    }
    if (input_[pos_] == '<') return read_markup(pos_);
    return read_text_event(pos_);
  }();
  if (r.ok()) {
    const Event& ev = r.value();
    // A byte order mark does not count, because an XML declaration may follow it. A single space
    // does count, and read_pi then refuses the declaration.
    if (ev.kind != EventKind::Bom) seen_other_ = true;
    // A self-closing tag leaves nothing on open_, so skip_element and collect_text need this flag.
    // Without it they would run on to the end of the parent element.
    last_self_closing_ = ev.kind == EventKind::StartTag && ev.self_closing;
    if (last_self_closing_) last_self_closing_event_ = ev;
  }
  return r;
}

// pos_ is not moved, so further calls after a successful End come here again and give End once
// more.
quor::Result<Event> Reader::at_end() {
  const std::size_t n = input_.size();
  if (options_.report_unclosed) {
    if (!open_.empty()) {
      // Names the innermost open element and reports at the end of the input: "<a><b>" fails at
      // byte 6 and names b, opened at byte 3. Fragment mode does not lift this check, just the
      // demand for a root.
      const Open& o = open_.back();
      return fail(n, "unclosed element <" + shorten(o.name) + "> opened at byte " + std::to_string(o.begin));
    }
    if (!options_.fragment && !seen_root_) return fail(n, "no root element");
  }
  Event ev = make_event(input_, EventKind::End, n, n);
  // Can be above zero when report_unclosed is off.
  ev.depth = open_.size();
  return ev;
}

// The specific "<!" forms have to be tested before the bare "<!", which refuses whatever is left,
// and the start tag is the fallback for the rest.
quor::Result<Event> Reader::read_markup(std::size_t start) {
  const std::size_t n = input_.size();
  if (starts_at(input_, start, "<?")) return read_pi(start);
  if (starts_at(input_, start, "<!--")) {
    // Searching behind the four opening bytes keeps their dashes from serving as the close as
    // well: "<!-->" is still open, while "<!---->" is an empty comment.
    auto close = input_.find("-->", start + 4);
    if (close == std::string_view::npos) return fail(start, "comment not closed");
    pos_ = close + 3;
    Event ev = make_event(input_, EventKind::Comment, start, pos_);
    ev.content = input_.substr(start + 4, close - start - 4);
    ev.depth = open_.size();
    return ev;
  }
  if (starts_at(input_, start, "<![CDATA[")) {
    // A CDATA section is character data, so it is refused outside the root as other text is, even
    // when it is empty.
    if (open_.empty() && !options_.fragment) return fail(start, "CDATA section outside the root element");
    // The first "]]>" ends the section, and brackets before it belong to the content:
    // "<![CDATA[x]]y]]]>" holds "x]]y]".
    auto close = input_.find("]]>", start + 9);
    if (close == std::string_view::npos) return fail(start, "CDATA section not closed");
    pos_ = close + 3;
    Event ev = make_event(input_, EventKind::CData, start, pos_);
    ev.content = input_.substr(start + 9, close - start - 9);
    ev.depth = open_.size();
    return ev;
  }
  if (starts_at(input_, start, "<!DOCTYPE")) return read_doctype(start);
  if (starts_at(input_, start, "<!")) return fail(start, "unknown markup declaration");
  if (start + 1 < n && input_[start + 1] == '/') return read_end_tag(start);
  return read_start_tag(start);
}

// Builds the event in ev and changes the position, the root state and the stack after the whole
// tag has passed. A refused tag leaves nothing behind but the error.
quor::Result<Event> Reader::read_start_tag(std::size_t start) {
  const std::size_t n = input_.size();
  const std::size_t name_begin = start + 1;
  const std::size_t name_end = scan_name(input_, name_begin);
  if (name_end == name_begin) return fail(start, "'<' not followed by a name");
  std::string_view name = input_.substr(name_begin, name_end - name_begin);
  if (!detail::is_utf8_name(name)) return fail(name_begin, "invalid UTF-8 in a name");
  if (!options_.fragment && root_closed_) return fail(start, "a second root element <" + shorten(name) + ">");
  // Tested before it is known whether the tag closes itself, so a self-closing element needs a
  // free level too: with a limit of 2, "<a><b><c/>" fails at c.
  if (open_.size() >= options_.max_depth)
    return fail(start, "elements nested deeper than " + std::to_string(options_.max_depth) + " levels");

  Event ev;
  ev.kind = EventKind::StartTag;
  ev.begin = start;
  ev.name = name;
  ev.depth = open_.size();
  // The place where a further attribute could be inserted. It starts behind the element name and
  // moves behind the closing quote of each attribute read, so it never includes space before the
  // end of the tag.
  ev.attributes_end = name_end;
  const std::string unclosed = "start tag <" + shorten(name) + "> not closed";

  std::size_t q = name_end;
  while (true) {
    // If q has not moved from here when an attribute name is found, no space stood before it. In
    // "<a x='1'y='2'/>" both are 8 at the y.
    const std::size_t ws = q;
    q = skip_space(input_, q);
    if (q >= n) return fail(start, unclosed);
    // A '>' inside a quoted value does not get here, because the value loop below consumes it.
    if (input_[q] == '>') {
      ev.end = q + 1;
      break;
    }
    if (input_[q] == '/') {
      if (q + 1 < n && input_[q + 1] == '>') {
        ev.end = q + 2;
        ev.self_closing = true;
        break;
      }
      return fail(q, "'/' not followed by '>' in tag <" + shorten(name) + ">");
    }
    const std::size_t an_end = scan_name(input_, q);
    if (an_end == q) return fail(q, "unexpected " + show_byte(input_[q]) + " in tag <" + shorten(name) + ">");
    if (q == ws) return fail(q, "no whitespace before an attribute in tag <" + shorten(name) + ">");
    Attribute a;
    a.begin = q;
    a.name = input_.substr(q, an_end - q);
    if (!detail::is_utf8_name(a.name)) return fail(q, "invalid UTF-8 in a name");
    q = skip_space(input_, an_end);
    if (q >= n) return fail(start, unclosed);
    if (input_[q] != '=') return fail(q, "attribute " + shorten(a.name) + " has no value");
    q = skip_space(input_, q + 1);
    if (q >= n) return fail(start, unclosed);
    if (input_[q] != '"' && input_[q] != '\'')
      return fail(q, "value of attribute " + shorten(a.name) + " not quoted");
    a.quote = input_[q];
    const std::size_t v_begin = q + 1;
    std::size_t v = v_begin;
    // The other kind of quote is plain data here. A reference is checked for its form and stepped
    // over, and the value keeps it undecoded.
    while (v < n && input_[v] != a.quote) {
      if (input_[v] == '<') return fail(v, "'<' in the value of attribute " + shorten(a.name));
      if (input_[v] == '&') {
        auto ref_end = detail::reference_end(input_, v);
        if (!ref_end) return fail(v, "'&' not followed by a reference in attribute " + shorten(a.name));
        v = *ref_end;
        continue;
      }
      ++v;
    }
    if (v >= n) return fail(start, unclosed);
    a.value = input_.substr(v_begin, v - v_begin);
    // end lies behind the closing quote, whereas value leaves both quotes out.
    a.end = v + 1;
    ev.attributes_end = a.end;
    ev.attributes.push_back(a);
    q = v + 1;
  }
  // Runs after the loop, so a syntax error later in the tag is reported in preference to a
  // repeated attribute.
  if (const Attribute* dup = first_repeated(ev.attributes))
    return fail(dup->begin, "repeated attribute " + shorten(dup->name) + " in tag <" + shorten(name) + ">");

  ev.raw = input_.substr(start, ev.end - start);
  pos_ = ev.end;
  // Must run before seen_root_ is set, so that the first start tag alone supplies the map. In
  // fragment mode that is the first element of several.
  if (!seen_root_) root_prefixes_ = prefix_map(ev.attributes);
  seen_root_ = true;
  if (ev.self_closing) {
    // A self-closing root gets no end tag, so this is the place where the root is marked as
    // finished.
    if (open_.empty() && !options_.fragment) root_closed_ = true;
  } else {
    // Comes after ev.depth was taken. read_end_tag takes its depth after removing the entry, so
    // both tags of an element carry the number of its ancestors.
    open_.push_back({name, start});
  }
  return ev;
}

quor::Result<Event> Reader::read_end_tag(std::size_t start) {
  const std::size_t n = input_.size();
  const std::size_t name_begin = start + 2;
  const std::size_t name_end = scan_name(input_, name_begin);
  if (name_end == name_begin) return fail(start, "'</' not followed by a name");
  std::string_view name = input_.substr(name_begin, name_end - name_begin);
  if (!detail::is_utf8_name(name)) return fail(name_begin, "invalid UTF-8 in a name");
  // Space is allowed behind the name but not in front of it: "</a  >" passes and "</ a>" has
  // already been refused.
  std::size_t q = skip_space(input_, name_end);
  if (q >= n) return fail(start, "end tag </" + shorten(name) + "> not closed");
  if (input_[q] != '>') return fail(q, "unexpected " + show_byte(input_[q]) + " in end tag </" + shorten(name) + ">");
  if (open_.empty()) return fail(start, "end tag </" + shorten(name) + "> without an open element");
  const Open& o = open_.back();
  // With check_end_tags off, an end tag closes the innermost element whatever its name: in
  // "<a><b></a></a>" the first "</a>" closes b.
  if (options_.check_end_tags && o.name != name)
    return fail(start, "end tag </" + shorten(name) + "> does not match <" + shorten(o.name) +
                           "> opened at byte " + std::to_string(o.begin));
  // o refers to the entry removed here, so it must not be used below this line.
  open_.pop_back();
  if (open_.empty() && !options_.fragment) root_closed_ = true;
  pos_ = q + 1;
  Event ev = make_event(input_, EventKind::EndTag, start, pos_);
  ev.name = name;
  ev.depth = open_.size();
  return ev;
}

quor::Result<Event> Reader::read_text_event(std::size_t start) {
  const std::size_t n = input_.size();
  // Outside the root element nothing but white space may stand between markup; fragment mode lifts
  // that.
  const bool outside = open_.empty() && !options_.fragment;
  if (input_[start] == '&' && options_.split_references) {
    auto end = detail::reference_end(input_, start);
    if (!end) return fail(start, "'&' not followed by a reference");
    if (outside) return fail(start, "text outside the root element");
    pos_ = *end;
    Event ev = make_event(input_, EventKind::Reference, start, pos_);
    // Drops the '&' and the ';': for "&amp;" the length is 5 - 2 = 3, which leaves "amp".
    ev.name = input_.substr(start + 1, *end - start - 2);
    ev.depth = open_.size();
    return ev;
  }
  std::size_t p = start;
  while (p < n) {
    const char c = input_[p];
    if (c == '<') break;
    if (c == '&') {
      // The run stops in front of the '&', and the next call starts on it in the branch above.
      // That branch has also taken the case of '&' at start, so a text event here is never empty.
      if (options_.split_references) break;
      auto end = detail::reference_end(input_, p);
      if (!end) return fail(p, "'&' not followed by a reference");
      // A reference is refused outside the root even if it stands for white space, such as
      // "&#32;".
      if (outside) return fail(p, "text outside the root element");
      p = *end;
      continue;
    }
    if (outside && !is_space(c)) return fail(p, "text outside the root element");
    ++p;
  }
  pos_ = p;
  Event ev = make_event(input_, EventKind::Text, start, p);
  ev.content = ev.raw;
  ev.depth = open_.size();
  return ev;
}

quor::Result<Event> Reader::read_pi(std::size_t start) {
  const std::size_t target_begin = start + 2;
  const std::size_t target_end = scan_name(input_, target_begin);
  if (target_end == target_begin) return fail(start, "'<?' not followed by a target name");
  std::string_view target = input_.substr(target_begin, target_end - target_begin);
  if (!detail::is_utf8_name(target)) return fail(target_begin, "invalid UTF-8 in a name");
  auto close = input_.find("?>", target_end);
  if (close == std::string_view::npos) return fail(start, "processing instruction not closed");
  // Data must be set off from the target by space. "<?pi?>" has none, so its close directly
  // follows the target.
  if (close != target_end && !is_space(input_[target_end]))
    return fail(target_end, "unexpected " + show_byte(input_[target_end]) + " after <?" + shorten(target));
  pos_ = close + 2;
  // Setting bit 0x20 turns an ASCII capital into its small letter, so XML and Xml are caught as
  // well. They are reserved, and just the lower-case spelling goes on as a declaration.
  const bool is_xml = target.size() == 3 && (target[0] | 0x20) == 'x' && (target[1] | 0x20) == 'm' &&
                      (target[2] | 0x20) == 'l';
  if (is_xml) {
    if (target != "xml") return fail(start, "reserved processing instruction target " + shorten(target));
    if (seen_other_) return fail(start, "XML declaration not at the start of the input");
    Event ev = make_event(input_, EventKind::Declaration, start, pos_);
    ev.name = target;
    // Unlike the data of other processing instructions below, this keeps the space behind the
    // target.
    ev.content = input_.substr(target_end, close - target_end);
    return ev;
  }
  Event ev = make_event(input_, EventKind::ProcessingInstruction, start, pos_);
  ev.name = target;
  const std::size_t data = skip_space(input_, target_end);
  // When there is nothing but space, data lands on the "?>" and the content is empty.
  ev.content = data < close ? input_.substr(data, close - data) : std::string_view{};
  ev.depth = open_.size();
  return ev;
}

// The declaration is scanned only to find its end: its internal subset may hold entity declarations (the
// "billion laughs" kind), and none of them is ever read, stored or expanded; external identifiers are never
// fetched.
quor::Result<Event> Reader::read_doctype(std::size_t start) {
  const std::size_t n = input_.size();
  if (seen_doctype_) return fail(start, "a second doctype");
  if (seen_root_ || !open_.empty()) return fail(start, "doctype after the root element");
  // 9 is the length of "<!DOCTYPE".
  std::size_t p = start + 9;
  if (p >= n || !is_space(input_[p])) return fail(start, "doctype without a root name");
  p = skip_space(input_, p);
  const std::size_t name_end = scan_name(input_, p);
  if (name_end == p) return fail(start, "doctype without a root name");
  std::string_view name = input_.substr(p, name_end - p);
  if (!detail::is_utf8_name(name)) return fail(p, "invalid UTF-8 in a name");

  auto skip_quoted = [&](std::size_t q) -> std::size_t {  // q at the quote; npos when unclosed
    auto close = input_.find(input_[q], q + 1);
    return close == std::string_view::npos ? close : close + 1;
  };
  auto skip_past = [&](std::size_t q, std::string_view what) -> std::size_t {
    auto close = input_.find(what, q);
    return close == std::string_view::npos ? close : close + what.size();
  };
  // Looks for the '>' that ends the declaration. Quoted strings are stepped over whole, and while
  // in_subset is set a '>' belongs to an inner declaration.
  std::size_t q = name_end;
  bool in_subset = false;
  while (q < n) {
    const char c = input_[q];
    // A ']' inside a comment, processing instruction or quoted string must not end the subset.
    // Comments are tested ahead of quotes, so an apostrophe in a comment does not open a string.
    if (in_subset) {
      if (c == ']') {
        in_subset = false;
        ++q;
      } else if (starts_at(input_, q, "<!--")) {
        q = skip_past(q + 4, "-->");
      } else if (starts_at(input_, q, "<?")) {
        q = skip_past(q + 2, "?>");
      } else if (c == '"' || c == '\'') {
        q = skip_quoted(q);
      } else {
        ++q;
      }
    } else if (c == '>') {
      break;
    } else if (c == '[') {
      in_subset = true;
      ++q;
    } else if (c == '"' || c == '\'') {
      q = skip_quoted(q);
    } else {
      ++q;
    }
    // npos is the largest size_t, so the q >= n test below covers both an unclosed inner part and
    // running out of input.
    if (q == std::string_view::npos) break;
  }
  if (q >= n) return fail(start, "doctype not closed");
  seen_doctype_ = true;
  pos_ = q + 1;
  Event ev = make_event(input_, EventKind::Doctype, start, pos_);
  ev.name = name;
  ev.content = input_.substr(start + 9, q - start - 9);
  return ev;
}

// ---- walking helpers ----

quor::Result<Event> Reader::skip_element() {
  if (error_offset_) return quor::err(error_);
  if (last_self_closing_) {
    // The event is handed out once. A second call would act on the parent element, which is still
    // open.
    last_self_closing_ = false;
    return last_self_closing_event_;
  }
  // This error is not recorded through fail, so the reader can still be used with next.
  if (open_.empty()) return quor::err(detail::error_at(pos_, "no open element to skip"));
  // The stack size once the current element is closed. With r and skip open it is 1, and end tags
  // of deeper elements leave the stack larger than that.
  const std::size_t target = open_.size() - 1;
  while (true) {
    auto ev = next();
    // End can arrive while the element is still open if report_unclosed is off; the caller then
    // gets the End event instead of an end tag.
    if (!ev.ok() || ev->kind == EventKind::End) return ev;
    if (ev->kind == EventKind::EndTag && open_.size() == target) return ev;
  }
}

// Joins the character data of the current element and of those nested in it, and consumes its end
// tag. The two modes part where a reference cannot be decoded: strict fails, lossy leaves it out.
quor::Result<std::string> Reader::collect_text(bool lossy) {
  std::string out;
  if (error_offset_) return quor::err(error_);
  if (last_self_closing_) {
    last_self_closing_ = false;
    return out;
  }
  if (open_.empty()) return quor::err(detail::error_at(pos_, "no open element to read text from"));
  const std::size_t target = open_.size() - 1;
  while (true) {
    auto ev = next();
    if (!ev.ok()) return std::move(ev).take_error();
    switch (ev->kind) {
      case EventKind::Text:
        if (lossy) {
          detail::decode_into(ev->content, ev->begin, true, false, out);
        } else {
          // ev->begin is passed along so that a decoding error gives its offset in the whole
          // input, not within this piece of text.
          if (auto e = detail::decode_into(ev->content, ev->begin, false, false, out)) return quor::err(*e);
        }
        break;
      case EventKind::Reference:
        // These events occur when split_references is on; otherwise references stay inside Text
        // and decode_into handles them.
        if (auto r = resolve_reference(ev->name)) {
          out += *r;
        } else if (!lossy) {
          return quor::err(detail::error_at(
              ev->begin, (ev->name.starts_with('#') ? "bad character reference &" : "undefined entity &") +
                             shorten(ev->name) + ";"));
        }
        break;
      case EventKind::CData:
        // Added as it stands: "<z>" or "&amp;" in a CDATA section is literal text.
        out += ev->content;
        break;
      case EventKind::EndTag:
        if (open_.size() == target) return out;
        break;
      case EventKind::End:
        // With report_unclosed off, the input may end inside the element; the text gathered so far
        // is the result.
        return out;
      default:
        break;
    }
  }
}

quor::Result<std::string> Reader::read_text() { return collect_text(false); }
quor::Result<std::string> Reader::read_text_lossy() { return collect_text(true); }

quor::Result<Event> parse_start_tag(std::string_view tag) {
  // These openings would be valid events of another kind for the reader, so they are turned away
  // first.
  if (!tag.starts_with('<') || tag.starts_with("</") || tag.starts_with("<!") || tag.starts_with("<?"))
    return quor::err(detail::error_at(0, "not a start tag"));
  Options o;
  // One next call is made, so the end of the input is not examined and an open tag needs no end
  // tag. A depth of 1 is just enough for that tag.
  o.fragment = true;
  o.max_depth = 1;
  Reader r(tag, o);
  auto ev = r.next();
  if (!ev.ok()) return ev;
  // The event must cover the whole argument; the error points at the first byte left over.
  if (ev->end != tag.size()) return quor::err(detail::error_at(ev->end, "bytes after the start tag"));
  return ev;
}

}  // namespace quor::xml

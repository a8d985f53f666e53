// pptx/index.json: reading with the record reader's messages, writing in the member's fixed layout, and
// the index an import builds from what it wrote.
#include "quor/pptx_keep/index.h"

#include <array>
#include <limits>
#include <optional>

#include "quor/base/parallel.h"
#include "quor/base/random.h"
#include "quor/json/writer.h"
#include "quor/pptx_import/shape_model.h"
#include "quor/pptx_keep/fingerprints.h"

namespace quor::pptx_keep {

namespace {

using quor::json::TextReader;

// On failure the reader's error goes up unchanged and `out` keeps its old value.
quor::Status read_string(TextReader& r, std::string& out) {
  auto v = r.string();
  if (!v) return std::move(v).take_error();
  out = std::move(*v);
  return {};
}

// The sequence protocol: begin, ask next_element before each value, and end once it answers false.
// An error midway leaves `out` half filled, which does no harm because read_keys then drops the
// whole record.
quor::Status read_strings(TextReader& r, std::vector<std::string>& out) {
  if (auto s = r.begin_seq("a sequence"); !s) return s;
  out.clear();
  while (true) {
    auto more = r.next_element();
    if (!more) return std::move(more).take_error();
    if (!*more) break;
    std::string v;
    if (auto s = read_string(r, v); !s) return s;
    out.push_back(std::move(v));
  }
  return r.end_seq();
}

// A later entry of the same key replaces the earlier one, as in any JSON map.
template <class V, class ReadValue>
quor::Status read_map(TextReader& r, std::map<std::string, V>& out, ReadValue read_value) {
  if (auto s = r.begin_map("a map"); !s) return s;
  // Emptied first, so that the result holds this map's entries and nothing `out` held before.
  out.clear();
  while (true) {
    auto key = r.next_key();
    if (!key) return std::move(key).take_error();
    if (!*key) break;
    V v{};
    if (auto s = read_value(r, v); !s) return s;
    out.insert_or_assign(std::move(**key), std::move(v));
  }
  return r.end_map();
}

// Read as 64 bits first, so that a number too large for the field is reported instead of cut off:
// 4294967296 would otherwise be cast to 0.
quor::Status read_u32(TextReader& r, std::uint32_t& out) {
  auto v = r.u64();
  if (!v) return std::move(v).take_error();
  if (*v > std::numeric_limits<std::uint32_t>::max())
    return r.error(quor::json::invalid_value("integer `" + std::to_string(*v) + "`", "u32"));
  out = static_cast<std::uint32_t>(*v);
  return {};
}

// The keys of a record, in declaration order, each with its reader and whether it is required.
template <class Rec>
struct Key {
  std::string_view name;
  bool required;
  // A plain function pointer, so the lambdas in the key tables must capture nothing.
  quor::Status (*read)(TextReader&, Rec&);
};

// Reads one record by its key table. Keys may come in any order, unknown ones are passed over, and
// a known key given twice is an error, unlike in read_map, where the later entry wins. An optional
// key that is absent leaves the member as Rec{} made it.
template <class Rec, std::size_t N>
quor::Result<Rec> read_keys(TextReader& r, std::string_view expected, const std::array<Key<Rec>, N>& keys) {
  Rec rec{};
  if (auto s = r.begin_map(expected); !s) return std::move(s).take_error();
  std::array<bool, N> seen{};
  while (true) {
    auto key = r.next_key();
    if (!key) return std::move(key).take_error();
    if (!*key) break;
    std::optional<std::size_t> at;
    for (std::size_t i = 0; i < N; ++i)
      if (keys[i].name == **key) at = i;
    if (!at) {
      // The unknown key's value still has to be consumed, or the next next_key call would start in
      // the middle of it.
      if (auto s = r.skip(); !s) return std::move(s).take_error();
      continue;
    }
    if (seen[*at]) return r.duplicate_field(**key);
    seen[*at] = true;
    if (auto s = keys[*at].read(r, rec); !s) return std::move(s).take_error();
  }
  if (auto s = r.end_map(); !s) return std::move(s).take_error();
  // Checked only after the map has closed, since a required key may come last. The table's order
  // decides which one is named: with both "part" and "drawn" absent, the error names "part".
  for (std::size_t i = 0; i < N; ++i)
    if (keys[i].required && !seen[i]) return r.missing_field(keys[i].name);
  return rec;
}

// A new member of KeptSlide needs an entry here and a matching pair of lines in Index::to_json.
// Only "part", "drawn" and "furniture" are required; the others read as empty when absent, though
// to_json writes all nine.
const std::array<Key<KeptSlide>, 9> kSlideKeys = {{
    {"part", true, [](TextReader& r, KeptSlide& s) { return read_string(r, s.part); }},
    {"file", false, [](TextReader& r, KeptSlide& s) { return read_string(r, s.file); }},
    {"drawn", true, [](TextReader& r, KeptSlide& s) { return read_strings(r, s.drawn); }},
    {"members", false, [](TextReader& r, KeptSlide& s) { return read_map(r, s.members, read_strings); }},
    {"body", false, [](TextReader& r, KeptSlide& s) { return read_string(r, s.body); }},
    {"furniture", true, [](TextReader& r, KeptSlide& s) { return read_strings(r, s.furniture); }},
    {"props", false, [](TextReader& r, KeptSlide& s) { return read_string(r, s.props); }},
    {"show_props", false, [](TextReader& r, KeptSlide& s) { return read_string(r, s.show_props); }},
    {"anims", false, [](TextReader& r, KeptSlide& s) { return read_string(r, s.anims); }},
}};

// Each slide runs through read_keys with its own table, so one faulty slide fails the reading of
// the whole index.
quor::Status read_slides(TextReader& r, std::vector<KeptSlide>& out) {
  if (auto s = r.begin_seq("a sequence"); !s) return s;
  out.clear();
  while (true) {
    auto more = r.next_element();
    if (!more) return std::move(more).take_error();
    if (!*more) break;
    auto slide = KeptSlide::from_json_text(r);
    if (!slide) return std::move(slide).take_error();
    out.push_back(std::move(*slide));
  }
  return r.end_seq();
}

// The order is the one to_json writes. The version is only held to 32 bits here and is not
// compared with kIndexVersion.
const std::array<Key<Index>, 8> kIndexKeys = {{
    {"version", true, [](TextReader& r, Index& x) { return read_u32(r, x.version); }},
    {"deck", true, [](TextReader& r, Index& x) { return read_string(r, x.deck); }},
    {"slides", true, [](TextReader& r, Index& x) { return read_slides(r, x.slides); }},
    {"shapes", true, [](TextReader& r, Index& x) { return read_map(r, x.shapes, read_string); }},
    {"media", true, [](TextReader& r, Index& x) { return read_map(r, x.media, read_string); }},
    {"fields", false, [](TextReader& r, Index& x) { return read_string(r, x.fields); }},
    {"refused", false, [](TextReader& r, Index& x) { return read_strings(r, x.refused); }},
    {"parts", false, [](TextReader& r, Index& x) { return read_strings(r, x.parts); }},
}};

// The member's layout: two-space indent, one member per line, [] and {} when empty.
class Pretty {
 public:
  // Keeps a reference and appends straight to the caller's string, which must therefore outlive
  // the writer.
  explicit Pretty(std::string& out) : out_(out) {}

  void open(char bracket) {
    out_ += bracket;
    ++level_;
    first_ = true;
  }
  // The level drops before the line break, so that the bracket lines up with the line that opened
  // it. If nothing was written since open, first_ is still true and the bracket follows at once,
  // giving [] or {}. Afterwards first_ is false, because the container just closed was itself an
  // item of its parent.
  void close(char bracket) {
    --level_;
    if (!first_) newline();
    out_ += bracket;
    first_ = false;
  }
  // Starts an item and leaves the text after the colon, so exactly one value must follow: string,
  // raw, strings, string_map or an open with its close.
  void key(std::string_view k) {
    item();
    quor::json::write_string(k, out_);
    out_ += ": ";
  }
  // The comma is written when the next item starts, not when one ends, so the last item of a
  // container never gets one.
  void item() {
    if (!first_) out_ += ',';
    newline();
    first_ = false;
  }
  // After a value that opened and closed a container, the next item needs its comma.
  void string(std::string_view s) { quor::json::write_string(s, out_); }
  // Adds the text without quotes or escapes, so it must already be valid JSON, like the digits of
  // the version.
  void raw(std::string_view s) { out_ += s; }

  void strings(const std::vector<std::string>& v) {
    open('[');
    for (const auto& s : v) {
      item();
      string(s);
    }
    close(']');
  }
  void string_map(const std::map<std::string, std::string>& m) {
    open('{');
    for (const auto& [k, v] : m) {
      key(k);
      string(v);
    }
    close('}');
  }

 private:
  void newline() {
    out_ += '\n';
    out_.append(2 * level_, ' ');
  }
  std::string& out_;
  std::size_t level_ = 0;
  // One flag serves every depth: open sets it for the new container, and after close the parent is
  // known to have an item.
  bool first_ = true;
};

}  // namespace

quor::Result<KeptSlide> KeptSlide::from_json_text(TextReader& r) { return read_keys(r, "struct KeptSlide", kSlideKeys); }

quor::Result<Index> Index::from_json_text(TextReader& r) { return read_keys(r, "struct Index", kIndexKeys); }

quor::Result<Index> Index::read(std::string_view text) { return quor::json::read_text<Index>(text); }

// Calls must nest as the JSON does. A default Index starts with a brace, then "version": 1,
// "deck": "" and "slides": [] on lines of their own, each indented by two spaces. Map entries come
// out in key order because std::map iterates that way, so equal indexes give equal bytes.
std::string Index::to_json() const {
  std::string out;
  Pretty p(out);
  p.open('{');
  p.key("version");
  p.raw(std::to_string(version));
  p.key("deck");
  p.string(deck);
  p.key("slides");
  p.open('[');
  for (const KeptSlide& s : slides) {
    // Array elements have no key to start them, so item() must supply the comma and line break
    // before the brace.
    p.item();
    p.open('{');
    p.key("part");
    p.string(s.part);
    p.key("file");
    p.string(s.file);
    p.key("drawn");
    p.strings(s.drawn);
    p.key("members");
    p.open('{');
    for (const auto& [k, v] : s.members) {
      p.key(k);
      p.strings(v);
    }
    p.close('}');
    p.key("body");
    p.string(s.body);
    p.key("furniture");
    p.strings(s.furniture);
    p.key("props");
    p.string(s.props);
    p.key("show_props");
    p.string(s.show_props);
    p.key("anims");
    p.string(s.anims);
    p.close('}');
  }
  p.close(']');
  p.key("shapes");
  p.string_map(shapes);
  p.key("media");
  p.string_map(media);
  p.key("fields");
  p.string(fields);
  p.key("refused");
  p.strings(refused);
  p.key("parts");
  p.strings(parts);
  p.close('}');
  return out;
}

std::string new_deck_id() { return quor::random_name(kDeckIdLength); }

// Slides, documents and properties are matched by position alone, so all three must be in the same
// deck order.
Index index_for(const KeptSource& source, const std::vector<std::pair<std::string, std::string>>& written,
                const std::vector<std::string>& props, std::string_view fields) {
  Index index;
  // Slides are parsed on a few threads (each one parse); the shape prints then go in in deck order, so
  // that the first slide holding a shape key gives its print, as one pass in order would.
  std::vector<SlidePrints> prints(written.size());
  // Each call writes only prints[i] of a vector sized beforehand, so the threads need no lock.
  quor::for_each_index(written.size(), quor::threads_for(written.size(), 8),
                       [&](std::size_t i) { prints[i] = slide_prints(written[i].second); });
  // Uses up only the shape prints; body and anims stay in place for the loop below.
  for (SlidePrints& p : prints)
    for (auto& [key, print] : p.shapes) index.shapes.try_emplace(std::move(key), std::move(print));
  // Brings over part, drawn, members, furniture and show_props, which nothing below changes.
  index.slides = source.slides;
  for (std::size_t i = 0; i < index.slides.size(); ++i) {
    KeptSlide& s = index.slides[i];
    // The lists may differ in length. A slide without a document keeps the file, body and anims it
    // came with; a document without a slide still adds its shapes above.
    if (i < written.size()) {
      s.file = written[i].first;
      s.body = std::move(prints[i].body);
      s.anims = std::move(prints[i].anims);
    }
    if (i < props.size()) s.props = props[i];
  }
  index.version = kIndexVersion;
  index.deck = source.deck;
  index.refused = source.refused;
  index.media = source.media;
  index.fields = std::string(fields);
  // Only the names go into the index, in the order the source gives them; the bytes stay with the
  // source.
  for (const auto& part : source.parts) index.parts.push_back(part.first);
  return index;
}

std::string write_rels(const std::vector<Rel>& rels) {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  using quor::pptx_import::escape;
  for (const Rel& r : rels) {
    // TargetMode is written for external targets only. parse_rels_checked reads its absence as not
    // external, so the flag survives a write and a read.
    out += "<Relationship Id=\"" + escape(r.id) + "\" Type=\"" + escape(r.type) + "\" Target=\"" + escape(r.target) + "\"" +
           (r.external ? " TargetMode=\"External\"" : "") + "/>";
  }
  out += "</Relationships>";
  return out;
}

}  // namespace quor::pptx_keep

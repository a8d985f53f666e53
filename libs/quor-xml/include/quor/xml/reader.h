// A byte-preserving XML pull tokenizer over text held in memory: every event carries its exact byte range,
// so a writer can copy untouched markup verbatim and splice new bytes at known offsets.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quor/base/result.h"

namespace quor::xml {

// Office parts nest a few dozen levels; a hostile file nesting millions would cost memory for the open-element
// stack and quadratic time in readers that scan their ancestors, so nesting stops here with an error.
inline constexpr std::size_t kDefaultMaxDepth = 256;

enum class EventKind {
  Bom,          // a UTF-8 byte order mark at byte 0 (raw only)
  Declaration,  // <?xml ...?>; `content` holds what stands between "<?xml" and "?>"
  StartTag,     // <name attr="v"> or <name/>; see `self_closing`
  EndTag,       // </name>
  Text,         // character data as written, references undecoded (or split off: Options::split_references)
  Reference,    // &name; or &#N; or &#xH; in character data, only with Options::split_references; `name` is
                // what stands between "&" and ";"
  CData,        // <![CDATA[...]]>; `content` is the inner bytes
  Comment,      // <!--...-->; `content` is the inner bytes
  ProcessingInstruction,  // <?target data?>; `name` is the target, `content` the data (leading spaces dropped)
  Doctype,      // <!DOCTYPE ...>; reported, never processed: `name` is the declared root name
  End,          // end of input; `begin` == `end` == input size
};

struct Attribute {
  std::string_view name;   // as written, prefix included ("r:embed")
  std::string_view value;  // raw bytes between the quotes, references undecoded
  char quote = '"';        // '"' or '\''
  std::size_t begin = 0;   // offset of the name's first byte
  std::size_t end = 0;     // offset just past the closing quote
};

struct Event {
  EventKind kind = EventKind::End;
  std::size_t begin = 0;  // [begin, end): byte offsets in the input
  std::size_t end = 0;
  std::string_view raw;  // the input's bytes [begin, end); concatenating every event's raw gives the input
  std::string_view name;     // tag name as written (prefix:local), PI target, doctype root, reference name
  std::string_view content;  // Text: the raw text; CData/Comment/PI/Declaration/Doctype: the inner bytes
  bool self_closing = false;  // StartTag written as <name .../>: no EndTag event follows
  // Number of elements enclosing the event: the root's start and end tags are at depth 0, its children at 1.
  std::size_t depth = 0;
  std::vector<Attribute> attributes;  // StartTag only, in written order; views into the input
  // StartTag only: offset just past the last attribute (or the name when there is none), where an added
  // attribute goes so that any whitespace before ">" or "/>" stays where it was.
  std::size_t attributes_end = 0;

  bool is_start() const { return kind == EventKind::StartTag; }
  bool is_end() const { return kind == EventKind::EndTag; }
  // Local name of `name` (after the first ':').
  std::string_view local() const;
  // First attribute whose name as written equals `qname`.
  const Attribute* find_attribute(std::string_view qname) const;
  // First attribute whose local name (after the first ':', or the whole name) equals `local`.
  const Attribute* find_attribute_local(std::string_view local) const;
  // Raw values of the two lookups above.
  std::optional<std::string_view> attr(std::string_view qname) const;
  std::optional<std::string_view> attr_local(std::string_view local) const;
};

struct Options {
  std::size_t max_depth = kDefaultMaxDepth;
  // An end tag must name the innermost open element. When off, an end tag closes the innermost element
  // whatever it names (an end tag with nothing open is still an error).
  bool check_end_tags = true;
  // When on, input ending inside open elements (or, for a document, before any root element) is an error;
  // when off, the End event is returned, with depth() > 0 when elements are open, so that the caller can word
  // its own message.
  bool report_unclosed = true;
  // When off (a document): exactly one root element; only whitespace, comments and PIs around it; the
  // doctype before it. When on (a fragment such as an equation cut out of a slide): any number of
  // top-level elements and text.
  bool fragment = false;
  // When on, references in character data come as their own Reference events between Text events.
  bool split_references = false;
};

// Pull reader. The input must outlive the reader and every event taken from it (events hold views).
// After an error every further next() answers the same error. Errors read "XML error at byte {}: {}".
class Reader {
 public:
  explicit Reader(std::string_view input, Options options = {});

  // The next event; an End event (repeatedly) once the input is used up.
  quor::Result<Event> next();

  // Number of currently open elements.
  std::size_t depth() const { return open_.size(); }
  // Offset where the next event begins.
  std::size_t offset() const { return pos_; }
  std::string_view input() const { return input_; }
  // Names (as written) of the open elements, outermost first.
  std::vector<std::string_view> open_elements() const;
  // Whether an open element has this local name.
  bool inside(std::string_view local) const;
  // Prefix -> namespace URI from the root start tag's "xmlns:" attributes (see prefix_map); empty until the
  // root has been read.
  const std::map<std::string, std::string>& root_prefixes() const { return root_prefixes_; }
  // Byte offset of the error, once next() has failed.
  std::optional<std::size_t> error_offset() const { return error_offset_; }

  // Right after a StartTag event: skips that element's content and reads its end tag, which is answered
  // (for a self-closing tag, nothing is read and the start tag itself is answered). Elsewhere: skips the
  // rest of the innermost open element, end tag included. Everything skipped is still checked.
  quor::Result<Event> skip_element();
  // Like skip_element, but collects the text and CDATA of everything skipped (descendants included), with
  // references decoded as decode_text does; an undefined entity is an error.
  quor::Result<std::string> read_text();
  // As read_text, but undefined entities and bad character references add nothing (decode_text_lossy).
  quor::Result<std::string> read_text_lossy();

 private:
  struct Open {
    std::string_view name;
    std::size_t begin;
  };
  quor::Result<Event> fail(std::size_t at, std::string message);
  quor::Result<Event> read_markup(std::size_t start);
  quor::Result<Event> read_start_tag(std::size_t start);
  quor::Result<Event> read_end_tag(std::size_t start);
  quor::Result<Event> read_text_event(std::size_t start);
  quor::Result<Event> read_pi(std::size_t start);
  quor::Result<Event> read_doctype(std::size_t start);
  quor::Result<Event> at_end();
  quor::Result<std::string> collect_text(bool lossy);

  std::string_view input_;
  Options options_;
  std::size_t pos_ = 0;
  std::vector<Open> open_;
  bool seen_root_ = false;
  bool root_closed_ = false;
  bool seen_doctype_ = false;
  bool seen_other_ = false;  // anything but the BOM has been read: a declaration is no longer allowed
  bool last_self_closing_ = false;
  Event last_self_closing_event_;
  std::optional<std::size_t> error_offset_;
  std::string error_;
  std::map<std::string, std::string> root_prefixes_;
};

// Parses one start tag standing alone ("<a x='1'>" or "<a/>"), as a Reader would; offsets are relative to
// `tag`. Nothing may follow the closing ">".
quor::Result<Event> parse_start_tag(std::string_view tag);

// Qualified names. prefix("a:b") == "a", prefix("b") == ""; local_name("a:b") == "b", local_name("b") == "b".
// Both split at the first ':'; local_name_after_last splits at the last one.
std::string_view prefix(std::string_view qname);
std::string_view local_name(std::string_view qname);
std::string_view local_name_after_last(std::string_view qname);

// Attribute lookups over any attribute list (the first match wins).
const Attribute* find_attribute(std::span<const Attribute> attributes, std::string_view qname);
const Attribute* find_attribute_local(std::span<const Attribute> attributes, std::string_view local);

// Namespace declarations of one start tag. Only "xmlns:" attributes count (exactly those six bytes, case
// matters); a default namespace ("xmlns") is not a prefix. Values are taken as written, no references
// decoded; keys and values that are not UTF-8 are taken with U+FFFD replacements.
struct NamespaceDecl {
  std::string prefix;
  std::string uri;
};
std::vector<NamespaceDecl> namespace_declarations(std::span<const Attribute> attributes);
// prefix -> URI; a later declaration of the same prefix replaces an earlier one.
std::map<std::string, std::string> prefix_map(std::span<const Attribute> attributes);
// URI -> prefix; a later declaration of the same namespace replaces an earlier one.
std::map<std::string, std::string> uri_map(std::span<const Attribute> attributes);
// The raw value of an "xmlns" attribute, if the tag has one.
std::optional<std::string_view> default_namespace(std::span<const Attribute> attributes);

// References. `name` is what stands between "&" and ";": "amp", "lt", "gt", "apos", "quot", "#38", "#x26".
// Answers the UTF-8 text, or nothing for any other name (entities are never defined by a doctype here) and
// for a character number that is not an XML character (0, surrogates, U+FFFE, above U+10FFFF, ...).
std::optional<std::string> resolve_reference(std::string_view name);

// Decoding of raw character data: references resolved, "\r\n" and a lone "\r" read as "\n" (XML line ends).
// Bytes that are not references are kept as they are (invalid UTF-8 included: callers decide).
// decode_text fails with "undefined entity &{};" / "bad character reference &{};" / "'&' not followed by a
// reference" (each prefixed "XML error at byte {}: ", the offset counted within `raw`).
quor::Result<std::string> decode_text(std::string_view raw);
// Same, but a reference that cannot be resolved (or a stray '&') adds nothing.
std::string decode_text_lossy(std::string_view raw);
// Attribute values: as decode_text, and tab, CR and LF written literally read as spaces (XML attribute
// value normalisation; written as character references they stay).
quor::Result<std::string> decode_attr(std::string_view raw);
std::string decode_attr_lossy(std::string_view raw);

}  // namespace quor::xml

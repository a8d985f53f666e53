// Reading PowerPoint comments. Each part is one pass of the pull reader; a read error ends the pass and
// keeps the comments completed before it.
#include "quor/pptx_comments/read.h"

#include <unordered_map>
#include <unordered_set>

#include "quor/base/utf8.h"
#include "quor/base/white_space.h"
#include "quor/pptx_keep/parts.h"

namespace quor::pptx_comments {

namespace {

namespace xml = quor::xml;

// Replies that answer replies are followed this many steps towards their thread's first comment; a longer
// chain, or a loop, makes the comment a thread of its own.
constexpr int kMostThreadSteps = 16;

// The match is exact, case included, and is made on the trimmed text of a first comment. In a
// reply the same characters stay as plain text.
constexpr std::string_view kResolvedMarker = "[Resolved]";

// An id without an entry gives kUnknownAuthor, so a missing authors part or a dangling id still
// leaves the comment readable.
std::string author_of(const std::map<std::string, std::string>& authors, const std::string& id) {
  const auto it = authors.find(id);
  return it == authors.end() ? std::string(kUnknownAuthor) : it->second;
}

// Both sides are lowered before they are compared, so "RESOLVED" matches "resolved".
bool iequals_ascii(std::string_view a, std::string_view b) {
  return quor::pptx_keep::ascii_lower(a) == quor::pptx_keep::ascii_lower(b);
}

// Takes any run of braces off both ends, so "{{C2}}" gives "C2". Braces in the middle stay, and an
// id made of nothing but braces becomes empty.
std::string strip_braces(std::string_view id) {
  while (!id.empty() && (id.front() == '{' || id.front() == '}')) id.remove_prefix(1);
  while (!id.empty() && (id.back() == '{' || id.back() == '}')) id.remove_suffix(1);
  return std::string(id);
}

// Makes threads one level deep: every reply that is kept points straight at a comment without a
// parent. It then copies the resolved state of that first comment to its replies, which works only
// once the links are final.
void flatten(std::vector<Imported>& list) {
  // A snapshot of the links as they were read. The loop below rewrites reply_to while it runs, and
  // following the snapshot keeps the result independent of the order of the list. With several
  // comments of one id, the link of the last counts.
  std::unordered_map<std::string, std::optional<std::string>> parent_of;
  for (const Imported& c : list) parent_of[c.id] = c.reply_to;
  for (Imported& c : list) {
    if (!c.reply_to) continue;
    std::string p = *c.reply_to;
    int steps = 0;
    while (true) {
      const auto it = parent_of.find(p);
      // The chain leads to a comment that is not in this list, so there is no thread to join and
      // the reply stands alone.
      if (it == parent_of.end()) {
        c.reply_to.reset();
        break;
      }
      if (!it->second) {
        c.reply_to = p;
        break;
      }
      // The test comes before the step. In a chain 0, 1, 2 and so on, comment 17 starts at 16 and
      // reaches 0 after 16 steps, so it still joins. Comment 18 is at 1 after 16 steps, which
      // still has a parent, and is cut loose. A loop ends here too.
      if (steps == kMostThreadSteps) {
        c.reply_to.reset();
        break;
      }
      p = *it->second;
      ++steps;
    }
  }
  // The ids are gathered before any flag is changed, so a reply may stand before its first comment
  // in the list.
  std::unordered_set<std::string> resolved;
  for (const Imported& c : list)
    if (c.resolved) resolved.insert(c.id);
  for (Imported& c : list)
    if (c.reply_to && resolved.count(*c.reply_to)) c.resolved = true;
}

std::string attr_or_empty(const xml::Event& ev, std::string_view name) { return attr(ev, name).value_or(""); }

}  // namespace

// Looks for the name without its prefix and stops at the first match. A value that cannot be
// decoded counts as absent, and later attributes are not tried.
std::optional<std::string> attr(const xml::Event& start_tag, std::string_view name) {
  for (const xml::Attribute& a : start_tag.attributes) {
    if (xml::local_name_after_last(a.name) != name) continue;
    auto value = xml::decode_text(a.value);
    if (!value) return std::nullopt;
    return lossy_utf8(*value);
  }
  return std::nullopt;
}

// Adds "Z" to a time without a zone; an empty time stays empty.
std::string zoned(std::string_view time) {
  if (time.empty() || time.ends_with('Z')) return std::string(time);
  const std::size_t sign = time.find_last_of("+-");
  // The date takes positions 0 to 9 and the "T" position 10, so a sign counts as an offset from 11
  // on. In "2006-08-28" the last dash is at 7 and a "Z" is added; in "2006-08-28T17:26:44-05:00"
  // it is at 19 and the text stays.
  if (sign != std::string_view::npos && sign >= 11) return std::string(time);
  return std::string(time) + "Z";
}

// Reads both formats, since they differ here just in the element name. Ids are kept as written,
// braces included, because comments are looked up by their authorId in the same form.
std::map<std::string, std::string> read_authors(std::string_view text) {
  std::map<std::string, std::string> out;
  xml::Reader reader(text, quor::pptx_keep::reader_options());
  while (true) {
    auto ev = reader.next();
    if (!ev || ev->kind == xml::EventKind::End) return out;
    if (ev->kind != xml::EventKind::StartTag) continue;
    if (ev->local() != "author" && ev->local() != "cmAuthor") continue;
    auto id = attr(*ev, "id");
    auto name = attr(*ev, "name");
    // An author without an id or a name is left out and its comments fall back to the unknown
    // name. When an id comes twice, the later name wins.
    if (id && name) out.insert_or_assign(std::move(*id), std::move(*name));
  }
}

std::vector<Imported> read_classic(std::string_view text, const std::map<std::string, std::string>& authors, std::size_t slide) {
  struct Open {
    std::string author_id, idx, author, created;
    std::optional<std::pair<std::string, std::string>> parent;
  };
  // The slide number in the id keeps comments of different slides apart, as author and idx alone
  // may recur: slide 4, author 1, idx 1 gives "s4-1-1".
  const std::string s = "s" + std::to_string(slide) + "-";
  std::vector<Imported> list;
  // The comment being read. It goes into the list at its end tag, so one cut off by a read error
  // is dropped.
  std::optional<Open> open;
  bool collecting = false;
  std::string buffer;
  xml::Reader reader(text, quor::pptx_keep::reader_options());
  while (true) {
    auto ev = reader.next();
    if (!ev || ev->kind == xml::EventKind::End) break;
    if (ev->kind == xml::EventKind::StartTag) {
      const std::string_view local = ev->local();
      if (local == "cm") {
        Open o;
        o.author_id = attr_or_empty(*ev, "authorId");
        o.idx = attr_or_empty(*ev, "idx");
        o.author = author_of(authors, o.author_id);
        o.created = zoned(attr_or_empty(*ev, "dt"));
        // A new start tag replaces a comment that is still open, and its text is cleared with it.
        open = std::move(o);
        buffer.clear();
      } else if (local == "parentCm" && open) {
        // A parent is named by author and idx together, because idx counts per author.
        open->parent = std::make_pair(attr_or_empty(*ev, "authorId"), attr_or_empty(*ev, "idx"));
      } else if (local == "text" && open) {
        collecting = true;
      }
    } else if (ev->kind == xml::EventKind::EndTag) {
      const std::string_view local = ev->local();
      if (local == "text") {
        collecting = false;
      } else if (local == "cm" && open) {
        Imported c;
        // Trimmed before the marker is looked for, so that blanks in front do not hide it: "
        // [Resolved]   done " becomes "done" and sets the flag.
        std::string_view body = trim_white(buffer);
        if (!open->parent && body.starts_with(kResolvedMarker)) {
          c.resolved = true;
          body = trim_white_start(body.substr(kResolvedMarker.size()));
        }
        c.text = std::string(body);
        c.id = s + open->author_id + "-" + open->idx;
        // Built by the same pattern as the id above; flatten finds parents by comparing these
        // strings, so the two must change together.
        if (open->parent) c.reply_to = s + open->parent->first + "-" + open->parent->second;
        c.author = std::move(open->author);
        c.created = std::move(open->created);
        list.push_back(std::move(c));
        open.reset();
        buffer.clear();
      }
    } else if (ev->kind == xml::EventKind::Text && collecting) {
      buffer += lossy_utf8(xml::decode_text_lossy(ev->content));
    }
  }
  // Runs after the whole pass because a reply may come before the comment it answers.
  flatten(list);
  return list;
}

// Here replies are nested inside their comment, so a stack takes the place of the parent links of
// the classic format.
std::vector<Imported> read_modern(std::string_view text, const std::map<std::string, std::string>& authors, std::size_t slide) {
  struct Open {
    std::string id, author, created, status, text;
    std::optional<std::string> parent;
  };
  const std::string s = "s" + std::to_string(slide) + "-";
  // Open elements, outermost first. Text goes to the innermost one, so a comment's own text and
  // that of its replies stay apart whichever comes first.
  std::vector<Open> stack;
  std::vector<Imported> done;
  bool collecting = false;
  xml::Reader reader(text, quor::pptx_keep::reader_options());
  while (true) {
    auto ev = reader.next();
    if (!ev || ev->kind == xml::EventKind::End) break;
    if (ev->kind == xml::EventKind::StartTag) {
      const std::string_view local = ev->local();
      if (local == "cm" || local == "reply") {
        // An empty element holds no text and never ends: on the stack it would become the parent of
        // replies that belong to the next comment.
        if (ev->self_closing) continue;
        Open o;
        // The front, not the back, is the parent: a reply nested in another reply still joins the
        // first comment, which keeps threads one level deep. With an empty stack the reply stands
        // alone.
        if (local == "reply" && !stack.empty()) o.parent = stack.front().id;
        const std::string author_id = attr_or_empty(*ev, "authorId");
        o.id = s + strip_braces(attr_or_empty(*ev, "id"));
        o.author = author_of(authors, author_id);
        o.created = zoned(attr_or_empty(*ev, "created"));
        o.status = attr_or_empty(*ev, "status");
        stack.push_back(std::move(o));
      } else if (local == "t" && !stack.empty()) {
        collecting = true;
      }
    } else if (ev->kind == xml::EventKind::EndTag) {
      const std::string_view local = ev->local();
      if (local == "t") {
        collecting = false;
      } else if (local == "p" && !stack.empty()) {
        std::string& t = stack.back().text;
        // Ends a paragraph with one line break. Empty paragraphs add none, as the text is then
        // empty or already ends in one, and the last break goes when the text is trimmed.
        if (!t.empty() && t.back() != '\n') t += '\n';
      } else if ((local == "cm" || local == "reply") && !stack.empty()) {
        Open o = std::move(stack.back());
        stack.pop_back();
        Imported c;
        c.id = std::move(o.id);
        c.author = std::move(o.author);
        c.text = std::string(trim_white(o.text));
        c.created = std::move(o.created);
        c.reply_to = std::move(o.parent);
        // Any other status, or none, leaves the comment open.
        c.resolved = iequals_ascii(o.status, "resolved");
        done.push_back(std::move(c));
      }
    } else if (ev->kind == xml::EventKind::Text && collecting && !stack.empty()) {
      stack.back().text += lossy_utf8(xml::decode_text_lossy(ev->content));
    }
  }
  // Replies end before the comment that holds them: each thread is put together again, first comment first.
  std::unordered_map<std::string, std::vector<const Imported*>> replies;
  // The map points into done, so done must not change from here on; the output gets copies.
  for (const Imported& r : done)
    if (r.reply_to) replies[*r.reply_to].push_back(&r);
  std::vector<Imported> out;
  for (const Imported& top : done) {
    if (top.reply_to) continue;
    out.push_back(top);
    const auto it = replies.find(top.id);
    if (it == replies.end()) continue;
    for (const Imported* r : it->second) {
      out.push_back(*r);
      // The state of the thread overrides whatever status the reply itself carried.
      out.back().resolved = top.resolved;
    }
    // Two first comments with one id would otherwise each take every reply, and a crafted part could
    // multiply its comments that way: the first takes them.
    replies.erase(it);
  }
  return out;
}

// Comments come out in the order of the names given. A name without a part is skipped, and one
// listed twice is read twice.
std::vector<Imported> read_for_slide(const PartReader& parts, const std::vector<std::string>& names, std::size_t slide) {
  std::vector<Imported> out;
  for (const std::string& name : names) {
    const auto bytes = parts(name);
    if (!bytes) continue;
    // Bytes that are not UTF-8 are replaced before parsing, so one bad byte does not cost the
    // whole part.
    const std::string text = lossy_utf8(*bytes);
    // The part's name decides the format, not its content, and with it which authors part is
    // consulted.
    const bool modern = name.find("modernComment") != std::string::npos;
    const auto authors_part = parts(modern ? kModernAuthors : kClassicAuthors);
    // Without an authors part the map is empty and all comments of this part get the unknown name.
    const auto authors = authors_part ? read_authors(lossy_utf8(*authors_part)) : std::map<std::string, std::string>{};
    auto comments = modern ? read_modern(text, authors, slide) : read_classic(text, authors, slide);
    out.insert(out.end(), std::make_move_iterator(comments.begin()), std::make_move_iterator(comments.end()));
  }
  return out;
}

}  // namespace quor::pptx_comments

// The deck dump. The deck is read through the deck library's reader, by the deck's own rules and within its
// limits, one member at a time: a member is read, reported and dropped, and binary members are hashed as they
// stream by, so the dump holds the largest member and the report, never the deck.
#include "quor/deck_dump/deck_dump.h"

#include <bit>
#include <cstdio>
#include <cstring>
#include <set>
#include <utility>

#include "quor/base/text.h"
#include "quor/base/utf8.h"
#include "quor/deck/archive.h"
#include "quor/deck/reader.h"
#include "quor/json/reader.h"
#include "quor/json/writer.h"

namespace quor::deck_dump {

using quor::err;
using quor::Result;
using quor::Status;
using quor::deck::DeckReader;
using quor::deck::OpenFault;
using quor::json::Value;

namespace {

// The deck, or the dump's words for why it cannot be read.
Result<DeckReader> open_deck(const std::string& path) {
  auto reader = DeckReader::open(path);
  if (reader) return std::move(*reader);
  const OpenFault& f = reader.error();
  // The stage picks the prefix: a deck that cannot be opened is named by its path, as in
  // "none.qvlg: No such file or directory (os error 2)", while one that fails the check or the
  // reader gets "not a readable deck: " before the library's text.
  switch (f.stage) {
    case OpenFault::Stage::Open: return err(path + ": " + f.text);
    case OpenFault::Stage::Check:
    case OpenFault::Stage::Reader: return err("not a readable deck: " + f.text);
    default: return err(f.text);
  }
}

// One line of JSON, so strings keep their quotes and a transition prints as "fade" with them. A
// value that cannot be written becomes "?", which costs that value and not the whole report.
std::string compact(const Value& v) {
  try {
    return quor::json::to_compact(v);
  } catch (...) {
    return "?";
  }
}

// Null for a non-object, an absent key or a value of another type, so callers need a single test:
// {"title": 3} yields no title. The pointer leads into `obj` and holds only while that value lives
// unchanged.
const std::string* string_at(const Value& obj, const char* key) {
  if (!obj.is_object()) return nullptr;
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_string()) return nullptr;
  return &it->get_ref<const std::string&>();
}


// Decides whether a member is printed whole or only hashed. It goes by the ending of the name, not
// the content, and folds ASCII capitals in a copy, so "THEME.CSS" counts as ".css".
bool text_member(const std::string& name) {
  std::string low = name;
  for (auto& c : low)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  for (const char* ext : {".html", ".htm", ".css", ".js", ".json", ".csv", ".tsv", ".txt", ".svg", ".md"}) {
    const std::string e(ext);
    if (low.size() >= e.size() && low.compare(low.size() - e.size(), e.size(), e) == 0) return true;
  }
  return false;
}

// Sixteen digits and the terminator fill the buffer exactly; zero padding keeps every checksum the
// same width.
std::string hex16(std::uint64_t h) {
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
  return buf;
}

}  // namespace

std::uint64_t fnv1a64(std::uint64_t hash, std::string_view bytes) {
  constexpr std::uint64_t kPrime = 0x100000001b3ull;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t n = bytes.size();
  if constexpr (std::endian::native == std::endian::little) {
    // Eight bytes per load, taken from the register in memory order: the same sequence of steps.
    for (; n >= 8; p += 8, n -= 8) {
      std::uint64_t w;
      // `p` may stand at any alignment, so the word is copied rather than read through a cast
      // pointer.
      std::memcpy(&w, p, 8);
      // On a little-endian machine the low byte is the first in memory: for "abcdefgh" the steps
      // take 'a', then 'b', up to 'h'.
      for (int k = 0; k < 8; ++k, w >>= 8) hash = (hash ^ (w & 0xff)) * kPrime;
    }
  }
  // The last 0 to 7 bytes, or the whole input on a machine that is not little-endian.
  for (; n > 0; ++p, --n) hash = (hash ^ *p) * kPrime;
  return hash;
}

Result<MemberMap> read_deck(const std::string& path) {
  auto deck = open_deck(path);
  if (!deck) return std::move(deck).take_error();
  MemberMap map;
  for (const std::string& name : deck->names()) {
    auto bytes = deck->read(name);
    // The first member that fails ends the read with its error; a partly filled map is never
    // returned.
    if (!bytes) return std::move(bytes).take_error();
    map[name] = std::move(*bytes);
  }
  return map;
}

Result<std::string> dump(const std::string& path) {
  auto opened = open_deck(path);
  if (!opened) return std::move(opened).take_error();
  DeckReader& deck = *opened;
  if (!deck.contains("manifest.json")) return err("no manifest.json, so this is not a deck");
  Value m;
  {
    // The manifest's text lives only in this block: it is freed once the parsed value has moved to
    // `m`, before other members are read.
    auto text = deck.read("manifest.json");
    if (!text) return std::move(text).take_error();
    auto parsed = quor::json::parse(*text);
    if (!parsed) return err("manifest.json is not readable: " + parsed.error());
    m = std::move(*parsed);
  }

  // The report holds the slides and text members whole: it is made room for once, as their sizes are
  // declared (within what a deck may hold), instead of growing by copies of itself.
  std::string out;
  {
    // An estimate, not a limit: 4096 for the settings, the text members' sizes, and 256 per slide
    // for its heading and settings. Text members of 10 and 3 bytes with three slides give 4096 +
    // 13 + 768 = 4877.
    std::uint64_t room = 4096;
    for (const std::string& name : deck.names())
      if (name != "manifest.json" && (text_member(name) || name.ends_with(".html"))) room += deck.declared_size(name);
    if (const Value* s = m.is_object() && m.contains("slides") ? &m.at("slides") : nullptr; s && s->is_array())
      room += 256 * s->size();
    out.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(room, quor::deck::kDeckMaxTotalBytes)));
  }
  out += "=== deck ===\n";
  for (const char* key : {"title", "description", "aspect_ratio"})
    if (const auto* s = string_at(m, key)) out += std::string(key) + ": " + *s + "\n";
  if (m.is_object() && m.contains("author"))
    if (const auto* name = string_at(m.at("author"), "name")) out += "author: " + *name + "\n";
  // The key lists fix both the choice and the order of the lines, whatever order the manifest
  // uses; keys not named here, such as "version", are left out.
  for (const char* key : {"theme", "fields", "slide_size", "show"})
    if (m.is_object() && m.contains(key)) out += std::string(key) + ": " + compact(m.at(key)) + "\n";

  std::set<std::string> listed{"manifest.json"};
  // A "slides" value that is absent or not an array counts as no slides, so "{}" still gives a
  // report with "slides: 0".
  const Value* slides = m.is_object() && m.contains("slides") && m.at("slides").is_array() ? &m.at("slides") : nullptr;
  out += "slides: " + std::to_string(slides ? slides->size() : 0) + "\n";
  if (slides) {
    std::size_t n = 0;
    for (const Value& s : *slides) {
      ++n;
      const std::string* title = string_at(s, "title");
      const std::string* file = string_at(s, "file");
      const std::string file_name = file ? *file : "";
      out += "\n=== slide " + std::to_string(n) + " : " + (title ? *title : "") + " (" + file_name + ") ===\n";
      for (const char* key : {"transition", "duration_seconds", "advance", "hidden"})
        if (s.is_object() && s.contains(key)) out += std::string(key) + ": " + compact(s.at(key)) + "\n";
      if (const std::string* notes = string_at(s, "notes"); notes && !quor::is_blank(*notes)) {
        out += "notes: ";
        // Each line break in the notes starts a new labelled line, so "a\nb" becomes "notes: a"
        // and "notes: b".
        for (char c : *notes) out += c == '\n' ? std::string("\nnotes: ") : std::string(1, c);
        out += "\n";
      }
      if (s.is_object() && s.contains("comments") && s.at("comments").is_array())
        for (const Value& c : s.at("comments")) out += "comment: " + compact(c) + "\n";
      out += "\n";
      // `listed` is not asked here, so two slides naming one file both print it in full. A slide
      // without a file looks up the empty name.
      if (deck.contains(file_name)) {
        auto bytes = deck.read(file_name);
        if (!bytes) return std::move(bytes).take_error();
        out += quor::lossy_utf8(*bytes);
      } else {
        out += "(slide file is missing from the deck)\n";
      }
      // Keeps the slide's file from being reported again among the other files.
      listed.insert(file_name);
    }
  }

  // The heading waits for the first unlisted member, so a deck of slides alone has no such
  // section.
  bool header = false;
  for (const std::string& name : deck.names()) {
    if (listed.count(name)) continue;
    if (!header) {
      out += "\n=== other files ===\n";
      header = true;
    }
    if (text_member(name)) {
      auto bytes = deck.read(name);
      if (!bytes) return std::move(bytes).take_error();
      out += "\n--- " + name + " ---\n" + quor::lossy_utf8(*bytes);
      // Text without a final line break gets one, so that the next entry starts on its own line.
      if (out.empty() || out.back() != '\n') out += "\n";
    } else {
      // Every member starts afresh from the basis, which is therefore also the checksum printed
      // for an empty one.
      std::uint64_t hash = kFnvOffsetBasis;
      auto size = deck.stream(name, [&](std::string_view piece) { hash = fnv1a64(hash, piece); });
      if (!size) return std::move(size).take_error();
      out += name + ": " + std::to_string(*size) + " bytes, checksum " + hex16(hash) + "\n";
    }
  }
  return out;
}

}  // namespace quor::deck_dump

// The kept original's index (pptx/index.json): which deck slide came from which slide part, which shapes
// the import drew, the fingerprints of everything as the import wrote it, and where the original's parts
// are stored. Also the import's random id that begins every origin key, and the relationship-part writer.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quor/base/result.h"
#include "quor/json/reader.h"
#include "quor/pptx_keep/parts.h"

namespace quor::pptx_keep {

inline constexpr std::string_view kIndexMember = "pptx/index.json";
inline constexpr std::string_view kKeptPrefix = "pptx/";
inline constexpr std::uint32_t kIndexVersion = 1;
inline constexpr std::size_t kDeckIdLength = 10;

// One imported slide.
struct KeptSlide {
  std::string part;                   // ppt/slides/slide{}.xml
  std::string file;                   // the slide's HTML member at import
  std::vector<std::string> drawn;     // bare shape ids at the slide's own level, in drawing order
  std::map<std::string, std::vector<std::string>> members;  // drawn id -> origin keys drawn from it
  std::string body;                   // body fingerprint
  std::vector<std::string> furniture;  // footer, date and slide-number placeholders turned into fields
  std::string props;                  // slide properties fingerprint
  std::string show_props;             // slide show fingerprint
  std::string anims;                  // animation fingerprint

  static quor::Result<KeptSlide> from_json_text(quor::json::TextReader& r);
  bool operator==(const KeptSlide&) const = default;
};

struct Index {
  std::uint32_t version = kIndexVersion;
  std::string deck;
  std::vector<KeptSlide> slides;
  std::map<std::string, std::string> shapes;  // origin key -> fingerprint
  std::map<std::string, std::string> media;   // part name -> deck member holding the same bytes
  std::string fields;
  std::vector<std::string> refused;  // reason phrases, repeats included
  std::vector<std::string> parts;    // parts stored as "pptx/" + name, in byte order

  static quor::Result<Index> from_json_text(quor::json::TextReader& r);
  // The whole member's text; errors end with the reader's " at line {} column {}".
  static quor::Result<Index> read(std::string_view text);
  // Two-space indent, keys in their declared order, map entries by key, no final line break.
  std::string to_json() const;
  bool operator==(const Index&) const = default;
};

// The importer's hand-over of the kept original.
struct KeptSource {
  std::string deck;
  std::vector<std::pair<std::string, std::string>> parts;  // (part name, bytes) in name order
  std::vector<KeptSlide> slides;
  std::vector<std::string> refused;
  std::map<std::string, std::string> media;
};

// Ten characters drawn uniformly from a-z and 0-9 by a generator seeded from the operating system.
std::string new_deck_id();

// The index of an import: `written` the slide documents in deck order as (member, HTML), `props` the
// properties fingerprint of each manifest slide, `fields` the new deck's fields fingerprint.
Index index_for(const KeptSource& source, const std::vector<std::pair<std::string, std::string>>& written,
                const std::vector<std::string>& props, std::string_view fields);

// A relationship part holding `rels` in order.
std::string write_rels(const std::vector<Rel>& rels);

}  // namespace quor::pptx_keep

// The timing tree of one PowerPoint slide split into what the deck can play (entrances: which shape, which
// effect, when, how long) and counts of what it cannot. The page's package audit keeps a copy of the
// entrance table and must stay equal to it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quor/xml/reader.h"

namespace quor::pptx_anim {

struct Entrance {
  std::string shape;  // the spid of the effect's first target: the shape's cNvPr id, as text
  std::string effect;
  std::uint32_t start_ms = 0;  // from the start of the slide's main sequence
  std::uint32_t duration_ms = 0;

  bool operator==(const Entrance&) const = default;
};

struct NotPlayed {
  std::uint64_t exits = 0;
  std::uint64_t emphasis = 0;
  std::uint64_t paths = 0;
  std::uint64_t other = 0;      // entrances the deck cannot play and every other class
  std::uint64_t restarted = 0;  // played entrances that start on a click of their own or run by paragraph

  // {"exits":0,"emphasis":0,"paths":0,"other":0,"restarted":0}
  void to_json_text(std::string& out) const;
  bool operator==(const NotPlayed&) const = default;
};

struct Animations {
  std::vector<Entrance> entrances;  // in the order their effects close
  NotPlayed not_played;
};

// One PowerPoint entrance preset the deck plays: a subtype of none matches any, a fixed duration replaces
// the timing tree's.
struct EntranceRow {
  std::uint32_t preset;
  std::optional<std::uint32_t> subtype;
  std::string_view effect;
  std::optional<std::uint32_t> fixed_ms;
};

inline constexpr std::array<EntranceRow, 22> kEntrances = {{
    {1, std::nullopt, "fade-in", 0},  // Appear
    {10, std::nullopt, "fade-in", std::nullopt},
    {2, 1, "fly-in-down", std::nullopt},
    {2, 2, "fly-in-right", std::nullopt},
    {2, 4, "fly-in-up", std::nullopt},
    {2, 8, "fly-in-left", std::nullopt},
    {22, 1, "wipe-in-down", std::nullopt},
    {22, 2, "wipe-in-left", std::nullopt},
    {22, 4, "wipe-in-up", std::nullopt},
    {22, 8, "wipe-in-right", std::nullopt},
    {12, 1, "wipe-in-down", std::nullopt},
    {12, 2, "wipe-in-left", std::nullopt},
    {12, 4, "wipe-in-up", std::nullopt},
    {12, 8, "wipe-in-right", std::nullopt},
    {16, 42, "split-in-h", std::nullopt},
    {16, 37, "split-in-v", std::nullopt},
    {23, 16, "zoom-in", std::nullopt},
    {50, std::nullopt, "zoom-in", std::nullopt},
    {53, std::nullopt, "zoom-in", std::nullopt},
    {42, std::nullopt, "rise", std::nullopt},
    {47, std::nullopt, "sink", std::nullopt},
    {17, std::nullopt, "stretch", std::nullopt},
}};

// Hostile slides cannot make the reader examine more effects than this.
inline constexpr std::uint64_t kMostEffects = 2000;
// Times are clamped here (an hour), so sums of a slide's times stay meaningful.
inline constexpr std::uint32_t kLongestMs = 3'600'000;
// An effect whose timing gives no duration lasts this long.
inline constexpr std::uint32_t kDefaultDurationMs = 500;

// The slide part's timing tree read; never fails (malformed XML ends the reading, keeping what was read).
Animations read(std::string_view slide_xml);

// Milliseconds from an attribute text: a non-negative decimal number (fraction, exponent and the words
// for infinity allowed), clamped to an hour, fraction cut; none for anything else ("indefinite").
std::optional<std::uint32_t> ms(std::optional<std::string_view> value);

// The raw value of the start tag's first attribute whose local name (after the first ":") is `name`,
// invalid UTF-8 replaced; references are not resolved.
std::optional<std::string> attr(const quor::xml::Event& start_tag, std::string_view name);

}  // namespace quor::pptx_anim

// Reading a slide's timing tree in one forward pass. At most one effect is open at a time; the main
// sequence's effects are laid out on one clock (click, with-previous and after-previous starts), anything
// outside it is only counted.
#include "quor/pptx_anim/read.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <set>

#include "quor/base/utf8.h"
#include "quor/base/white_space.h"
#include "quor/json/writer.h"
#include "quor/pptx_keep/parts.h"

namespace quor::pptx_anim {

namespace {

namespace xml = quor::xml;

constexpr std::uint32_t kMaxU32 = std::numeric_limits<std::uint32_t>::max();

// Comparing b with the room left above a keeps the check itself from wrapping, so a sum that would
// overflow sticks at the maximum instead of turning into an early start.
std::uint32_t add_sat(std::uint32_t a, std::uint32_t b) { return b > kMaxU32 - a ? kMaxU32 : a + b; }

// An unsigned 32-bit decimal with an optional "+"; 0 when absent or anything else.
std::uint32_t u32_or_zero(const std::optional<std::string>& v) {
  if (!v) return 0;
  std::string_view s = *v;
  if (s.starts_with('+')) s.remove_prefix(1);
  if (s.empty()) return 0;
  // The 64-bit accumulator is tested after each digit, so n * 10 + 9 cannot overflow it.
  // "4294967296", one past the range, gives 0 rather than a clamped value.
  std::uint64_t n = 0;
  for (const char c : s) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + static_cast<unsigned>(c - '0');
    if (n > kMaxU32) return 0;
  }
  return static_cast<std::uint32_t>(n);
}

// Filled from the effect's opening cTn and then from the tags inside it, until the end tag at the
// same depth hands it to Clock::close.
struct Effect {
  std::string klass;
  std::uint32_t preset = 0;
  std::uint32_t subtype = 0;
  std::string node_type;
  std::size_t depth = 0;
  bool in_main = false;
  std::optional<std::string> target;
  bool text = false;
  // The greatest dur among the cTn elements nested in the effect; the effect's own dur is not
  // read.
  std::uint32_t longest = 0;
  std::uint32_t delay = 0;
};

// A missing subtype arrives as 0, which matches just the rows that accept any subtype. Preset 2
// with subtype 3 finds no row, so that effect ends up in `other`.
const EntranceRow* entrance_row(std::uint32_t preset, std::uint32_t subtype) {
  for (const EntranceRow& row : kEntrances)
    if (row.preset == preset && (!row.subtype || *row.subtype == subtype)) return &row;
  return nullptr;
}

// "entr" has no branch of its own: an entrance that is not played falls into `other` together with
// unknown classes.
void count_by_class(NotPlayed& n, std::string_view klass) {
  if (klass == "exit") {
    ++n.exits;
  } else if (klass == "emph") {
    ++n.emphasis;
  } else if (klass == "path") {
    ++n.paths;
  } else {
    ++n.other;
  }
}

class Clock {
 public:
  // Must be called in the order the effects close, since each start depends on the state the
  // earlier ones left.
  void close(const Effect& e, Animations& out) {
    if (!e.in_main) {
      count_by_class(out.not_played, e.klass);
      return;
    }
    std::uint32_t duration = e.longest ? e.longest : kDefaultDurationMs;
    std::uint32_t base;
    // The first effect of the main sequence has nothing to follow, so whatever its type it takes
    // the last branch, where all_end_ is still 0.
    if (e.node_type == "withEffect" && !first_) {
      base = previous_start_;
    } else if (e.node_type == "afterEffect" && !first_) {
      base = chain_end_;
    } else {
      base = all_end_;
      chain_end_ = all_end_;
    }
    // Keeps the start before the delay is added. With a base of 500, a with-effect delayed by 250
    // starts at 750, and the next with-effect still counts from 500.
    previous_start_ = base;
    const std::uint32_t start = add_sat(base, e.delay);
    const EntranceRow* row = e.klass == "entr" ? entrance_row(e.preset, e.subtype) : nullptr;
    // Has to precede the end time: Appear's fixed 0 makes it take up no time on the clock,
    // whatever its dur says.
    if (row && row->fixed_ms) duration = *row->fixed_ms;
    const std::uint32_t end = add_sat(start, duration);
    // Effects that are not played move the clock too, so an exit or a path still pushes back what
    // comes after it.
    chain_end_ = std::max(chain_end_, end);
    all_end_ = std::max(all_end_, end);
    // A shape enters once. A second playable entrance for the same spid is counted in `other`,
    // though its time has already been added above.
    if (row && e.target && !animated_.count(*e.target)) {
      animated_.insert(*e.target);
      out.entrances.push_back({*e.target, std::string(row->effect), start, duration});
      if (e.node_type == "clickEffect" || e.text) ++out.not_played.restarted;
    } else {
      count_by_class(out.not_played, e.klass);
    }
    first_ = false;
  }

 private:
  std::uint32_t all_end_ = 0;
  std::uint32_t chain_end_ = 0;
  std::uint32_t previous_start_ = 0;
  bool first_ = true;
  std::set<std::string> animated_;
};

}  // namespace

void NotPlayed::to_json_text(std::string& out) const {
  out += "{\"exits\":";
  quor::json::write_u64(exits, out);
  out += ",\"emphasis\":";
  quor::json::write_u64(emphasis, out);
  out += ",\"paths\":";
  quor::json::write_u64(paths, out);
  out += ",\"other\":";
  quor::json::write_u64(other, out);
  out += ",\"restarted\":";
  quor::json::write_u64(restarted, out);
  out += '}';
}

std::optional<std::uint32_t> ms(std::optional<std::string_view> value) {
  if (!value) return std::nullopt;
  std::string_view s = trim_white(*value);
  // from_chars takes no leading "+", a decimal number may have one.
  if (s.starts_with('+')) {
    s.remove_prefix(1);
    // from_chars accepts a minus itself, so without this test "+-0" would read as 0.
    if (s.starts_with('+') || s.starts_with('-')) return std::nullopt;
  }
  if (s.empty()) return std::nullopt;
  double v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // Number text must be used up entirely: "1 2" and "0x10" stop early and give none. A range error
  // leaves v untouched but still reports the end, so it passes on to the next step.
  if (ec == std::errc::invalid_argument || end != s.data() + s.size()) return std::nullopt;
  if (ec == std::errc::result_out_of_range) {
    // Too small reads as 0, too large as infinity, as a decimal parse rounds them.
    const std::size_t e = s.find_first_of("eE");
    const bool tiny = e != std::string_view::npos && e + 1 < s.size() && s[e + 1] == '-';
    v = tiny ? 0.0 : (s.starts_with('-') ? -HUGE_VAL : HUGE_VAL);
  }
  // "nan(...)" is C's spelling, not a decimal number's.
  if (s.find('(') != std::string_view::npos) return std::nullopt;
  if (std::isnan(v) || v < 0) return std::nullopt;
  // Clamping comes before the cast because converting a double too large for the integer type is
  // undefined; infinity is caught here as well.
  if (v > kLongestMs) return kLongestMs;
  return static_cast<std::uint32_t>(v);
}

std::optional<std::string> attr(const xml::Event& start_tag, std::string_view name) {
  for (const xml::Attribute& a : start_tag.attributes)
    if (xml::local_name(a.name) == name) return lossy_utf8(a.value);
  return std::nullopt;
}

Animations read(std::string_view slide_xml) {
  Animations out;
  const std::size_t at = slide_xml.find("<p:timing");
  if (at == std::string_view::npos) return out;
  xml::Reader reader(slide_xml.substr(at), quor::pptx_keep::reader_options());
  std::optional<Effect> effect;
  bool in_main = false;
  std::size_t main_depth = 0;
  std::uint64_t begun = 0;
  Clock clock;
  while (true) {
    auto ev = reader.next();
    // An effect still open at an error or at the end is dropped, neither played nor counted.
    if (!ev || ev->kind == xml::EventKind::End) return out;
    if (ev->kind == xml::EventKind::StartTag) {
      // The number of open elements around this tag.
      const std::size_t depth = ev->depth;
      const std::string_view local = ev->local();
      if (local == "spTgt") {
        // Later targets in the same effect are ignored once one has given a spid.
        if (effect && !effect->target) effect->target = attr(*ev, "spid");
      } else if (local == "txEl") {
        if (effect) effect->text = true;
      } else if (local == "cond") {
        // The effect's own start condition sits two levels down (cTn, stCondLst, cond). Conditions
        // of nested cTn elements are deeper and must not change its delay.
        if (effect && depth == effect->depth + 2) {
          if (const auto d = ms(attr(*ev, "delay"))) effect->delay = *d;
        }
      } else if (local == "cTn") {
        const auto node_type = attr(*ev, "nodeType");
        const auto klass = attr(*ev, "presetClass");
        if (node_type == "mainSeq") {
          in_main = true;
          main_depth = depth;
        } else if (effect) {
          // While an effect is open, a nested cTn just offers its duration, even if it carries a
          // presetClass.
          if (const auto d = ms(attr(*ev, "dur"))) effect->longest = std::max(effect->longest, *d);
        } else if (klass) {
          // Effects outside the main sequence use up this limit too. Whatever closed before it was
          // reached is returned.
          if (++begun > kMostEffects) return out;
          Effect e;
          e.klass = *klass;
          e.preset = u32_or_zero(attr(*ev, "presetID"));
          e.subtype = u32_or_zero(attr(*ev, "presetSubtype"));
          e.node_type = node_type.value_or("");
          e.depth = depth;
          e.in_main = in_main;
          effect = std::move(e);
        }
      }
    } else if (ev->kind == xml::EventKind::EndTag && ev->local() == "cTn") {
      // The depth of the end tag is that of its start tag.
      const std::size_t depth = ev->depth;
      // Matching on depth skips the end tags of nested cTn elements, which would otherwise close
      // the effect too soon.
      if (effect && depth == effect->depth) {
        clock.close(*effect, out);
        effect.reset();
      } else if (in_main && depth == main_depth) {
        in_main = false;
      }
    }
  }
}

}  // namespace quor::pptx_anim

// Transitions, show settings and entrance effects of imported slides.
#include "quor/pptx_import/show.h"

#include <algorithm>
#include <map>

#include "quor/base/utf8.h"
#include "quor/pptx_anim/read.h"
#include "quor/pptx_features/transitions.h"
#include "quor/pptx_import/readers.h"
#include "quor/xml/reader.h"

namespace quor::pptx_import {

namespace {

std::optional<std::string> attr_of(const quor::xml::Event& ev, std::string_view local) {
  const auto v = ev.attr_local(local);
  if (!v) return std::nullopt;
  return quor::lossy_utf8(*v);
}

std::optional<std::uint32_t> whole(const std::optional<std::string>& v) { return v ? unsigned_of(*v) : std::nullopt; }

std::optional<std::string> deck_name(const Candidate& c) {
  if (!c.effect) return std::nullopt;
  const auto name = quor::pptx_features::name_for_element(
      *c.effect, c.dir ? std::optional<std::string_view>(*c.dir) : std::nullopt,
      c.orient ? std::optional<std::string_view>(*c.orient) : std::nullopt);
  if (!name) return std::nullopt;
  return std::string(*name);
}

// A renderable effect the deck names.
bool plays(const Candidate& c) { return c.renderable && deck_name(c).has_value(); }

}  // namespace

// The stack must not yet hold the element itself when this is called. A transition therefore notes
// its own depth, its direct children arrive with a stack one longer, and end, called after the
// pop, sees the noted depth again. Both callers keep this order.
void ShowScanner::start(const quor::xml::Event& ev, const std::vector<std::string_view>& stack) {
  const std::string_view local = ev.local();
  if (local == "sld") {
    // A slide is hidden just by an explicit "0" or "false"; without the attribute it is shown.
    show_.hidden = is_false(attr_of(ev, "show"));
  } else if (local == "transition" && !open_) {
    Candidate c;
    c.advance_ms = whole(attr_of(ev, "advTm"));
    c.speed = attr_of(ev, "spd").value_or("fast");
    c.duration_ms = whole(attr_of(ev, "dur"));
    // Notes whether the transition stands in the Choice branch of alternate content. show_settings
    // uses this to tell the newer effect from the plain one for older readers.
    c.in_choice = std::find(stack.begin(), stack.end(), std::string_view("Choice")) != stack.end();
    c.advance_on_click = !is_false(attr_of(ev, "advClick"));
    // The callers do not call end for a self-closing tag, so such a transition is stored here at
    // once.
    if (ev.self_closing) {
      show_.candidates.push_back(std::move(c));
    } else {
      open_ = std::move(c);
      open_depth_ = stack.size();
      child_seen_ = false;
    }
  } else if (open_ && !child_seen_ && stack.size() == open_depth_ + 1) {
    // The first direct child names the effect. Later children, such as a sound or an extension
    // list, are passed over.
    child_seen_ = true;
    open_->effect = std::string(local);
    open_->dir = attr_of(ev, "dir");
    open_->orient = attr_of(ev, "orient");
    const auto through_black = attr_of(ev, "thruBlk");
    // The test is on the prefix as written, so an effect under "p14" is not renderable. An effect
    // that goes through black is not either.
    open_->renderable = quor::xml::prefix(ev.name) == "p" && (!through_black || is_false(through_black));
  }
}

void ShowScanner::end(const quor::xml::Event& ev, const std::vector<std::string_view>& stack) {
  if (ev.local() == "transition" && open_ && stack.size() == open_depth_) {
    show_.candidates.push_back(std::move(*open_));
    open_.reset();
  }
}

// A read error ends the loop just as the end of the document does, so what was found up to there
// is returned.
SlideShow read_slide_show(std::string_view slide) {
  ShowScanner scanner;
  quor::xml::Reader reader(slide);
  std::vector<std::string_view> stack;
  while (true) {
    auto ev = reader.next();
    if (!ev || ev->kind == quor::xml::EventKind::End) break;
    if (ev->is_start()) {
      scanner.start(*ev, stack);
      if (!ev->self_closing) stack.push_back(ev->local());
    } else if (ev->is_end()) {
      // The pop comes before the end handler, which compares the stack's size with the depth noted
      // at the start.
      if (!stack.empty()) stack.pop_back();
      scanner.end(*ev, stack);
    }
  }
  return scanner.take();
}

// Makes two choices. The first candidate outside a Choice branch can supply the fallback; the
// first one inside with an effect is what the slide asks for. If Choice holds "vortex", which does
// not play, and the plain one plays as "fade", the transition becomes "pptx:vortex|fade" and the
// report gets a line.
ShowSettings show_settings(const SlideShow& show, std::size_t n, std::vector<std::string>& report) {
  ShowSettings out;
  out.hidden = show.hidden;
  const auto& cs = show.candidates;
  if (cs.empty()) return out;
  // The first candidate with a time sets it, whichever one is chosen for its effect. 5000 ms
  // becomes 5 seconds.
  for (const auto& c : cs)
    if (c.advance_ms) {
      out.advance_after = *c.advance_ms / 1000.0;
      break;
    }
  std::optional<std::string> fallback, unsupported;
  const auto plain = std::find_if(cs.begin(), cs.end(), [](const Candidate& c) { return !c.in_choice; });
  if (plain != cs.end()) {
    if (plain->effect) {
      if (plays(*plain)) fallback = deck_name(*plain);
      else unsupported = plain->effect;
    }
  } else if (cs.front().effect) {
    // With candidates in Choice branches alone there is no fallback to show, so the first one's
    // effect is put down as unsupported.
    unsupported = cs.front().effect;
  }
  auto chosen = std::find_if(cs.begin(), cs.end(), [](const Candidate& c) { return c.in_choice && c.effect; });
  if (chosen == cs.end()) chosen = cs.begin();
  // The chosen effect takes precedence over the one noted from the plain candidate.
  if (chosen->effect && !plays(*chosen)) unsupported = chosen->effect;

  if (unsupported) out.transition = "pptx:" + *unsupported + (fallback ? "|" + *fallback : "");
  else out.transition = fallback;

  // A transition that carries timing but no effect gets no details object.
  if (chosen->effect) {
    quor::json::Value d = quor::json::Value::object();
    d["effect"] = *chosen->effect;
    d["rendered"] = fallback ? quor::json::Value(*fallback) : quor::json::Value(nullptr);
    d["durationMs"] = chosen->duration_ms ? quor::json::Value(*chosen->duration_ms) : quor::json::Value(nullptr);
    d["speed"] = chosen->speed;
    d["advanceOnClick"] = chosen->advance_on_click;
    d["unsupported"] = unsupported.has_value();
    out.pptx_transition = std::move(d);
  }
  if (unsupported) {
    const std::string reason =
        fallback ? "the file's " + *fallback + " fallback is shown" : std::string("no preview effect is substituted");
    report.push_back("slide " + std::to_string(n) + ": PowerPoint transition " + *unsupported +
                     " is not rendered here; " + reason +
                     ". Its original XML and timing are retained for PowerPoint export when transition settings are "
                     "unchanged");
  }
  if (!chosen->advance_on_click)
    report.push_back("slide " + std::to_string(n) +
                     ": PowerPoint disables click-to-advance; Quorvine keeps manual navigation available. Original "
                     "click/advance settings are retained for PowerPoint export while unchanged");
  return out;
}

// Matches entrances to shapes by id. The map points into the list held by animations, so that list
// must not change while the map is in use.
void apply_entrances(std::vector<Shape>& shapes, std::string_view slide) {
  const auto animations = quor::pptx_anim::read(slide);
  if (animations.entrances.empty()) return;
  std::map<std::string, const quor::pptx_anim::Entrance*, std::less<>> by_shape;
  // Later entrances replace earlier ones, so the last one listed for a shape counts.
  for (const auto& e : animations.entrances) by_shape.insert_or_assign(e.shape, &e);
  for (auto& shape : shapes) {
    if (shape.anim) continue;
    const quor::pptx_anim::Entrance* e = nullptr;
    if (shape.id)
      if (const auto it = by_shape.find(*shape.id); it != by_shape.end()) e = it->second;
    // The shape's own entrance goes before that of its group. The slide reader stores the
    // outermost group's id here, so an effect on that group reaches its members at any depth.
    if (!e && shape.group_id)
      if (const auto it = by_shape.find(*shape.group_id); it != by_shape.end()) e = it->second;
    if (e) shape.anim = Anim{e->effect, e->start_ms, e->duration_ms};
  }
}

}  // namespace quor::pptx_import

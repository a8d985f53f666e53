// Slide plans and the presentation part: the two decisions the keep writer takes before it copies.
#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "quor/pptx_keep/check.h"
#include "quor/pptx_keep/fingerprints.h"
#include "quor/pptx_keep_write/keep.h"
#include "quor/pptx_keep_write/transitions.h"

namespace quor::pptx_keep_write {

namespace {

// Decides how much of the original each deck slide can keep, and writes the presentation part to
// match the new slide order. make_plans pairs deck slides with kept ones by file name, then tests
// each pair on a few threads: either the whole original slide still stands, or fill_shapes lists
// the shapes that do. presentation_xml is independent of the plans; it edits the original text in
// place, with a new slide list and the exported sections, found by this id in their opening tag.
constexpr std::string_view kSectionsId = "{521415D9-36F7-43E2-AB2F-B90AF26B5E84}";
// A few threads: the slides are decided while the window waits, and the package is then deflated on every core.
constexpr std::size_t kMostPlanThreads = 4;

bool transition_links_hold(std::string_view text, const std::vector<Rel>& rels) {
  // A slide with no transition has nothing to break, while one whose links cannot be read counts
  // as broken.
  const auto fragment = source_transition(text);
  if (!fragment) return true;
  const auto links = transition_links(*fragment);
  if (!links) return false;
  for (const std::string& id : links->ids) {
    bool found = false;
    // An external relationship with the right id does not count: the transition needs a target
    // inside the package.
    for (const Rel& r : rels) found = found || (r.id == id && !r.external);
    if (!found) return false;
  }
  return true;
}

std::optional<Span> sections_ext(std::string_view text) {
  std::size_t from = 0;
  while (true) {
    const std::size_t at = text.find("<p:ext ", from);
    if (at == std::string_view::npos) return std::nullopt;
    const std::size_t gt = text.find('>', at);
    if (gt == std::string_view::npos) return std::nullopt;
    if (text.substr(at, gt - at).find(kSectionsId) != std::string_view::npos) {
      const auto end = element_end(text, at);
      if (!end) return std::nullopt;
      const std::size_t close = text.find('>', *end);
      if (close == std::string_view::npos) return std::nullopt;
      return Span{at, close + 1};
    }
    // Steps over the opening tag only, so extensions nested inside a p:ext that did not match are
    // still looked at.
    from = gt + 1;
  }
}

}  // namespace

void fill_shapes(Plan& plan, const DeckSlide& slide, const Index& index) {
  // The caller must have set plan.kept and plan.number; make_plans calls this only for matched
  // slides.
  const KeptSlide& kept = index.slides[*plan.kept];
  const std::string prefix = index.deck + "/" + std::to_string(plan.number) + "/";
  std::unordered_map<std::string, std::size_t> seen;
  for (const auto& [key, print] : quor::pptx_keep::fingerprints(slide.html)) {
    // Only the first element with a key can be unchanged, which is why the entry ends in #0. A
    // duplicated shape shares the key, and its second copy is left out even if its print matches.
    if (seen[key]++ != 0) continue;
    if (!key.starts_with(prefix)) continue;
    auto it = index.shapes.find(key);
    if (it != index.shapes.end() && it->second == print) plan.unchanged.insert(key + "#0");
  }
  // A slide that had no animation print reports no change, and the fingerprint is then not
  // computed.
  plan.animations_changed = !kept.anims.empty() && quor::pptx_keep::anim_fingerprint(slide.html) != kept.anims;
}

std::vector<Plan> make_plans(const std::vector<DeckSlide>& slides, const Index& index, const Pkg& original,
                             std::string_view fields) {
  std::vector<Plan> plans(slides.size());
  std::unordered_set<std::size_t> taken;
  for (std::size_t s = 0; s < slides.size(); ++s) {
    std::optional<std::size_t> match;
    for (std::size_t i = 0; i < index.slides.size(); ++i)
      if (index.slides[i].file == slides[s].file) {
        match = i;
        break;
      }
    // One original slide serves one deck slide. A second deck slide with the same file keeps a
    // default plan, with no kept index.
    if (!match || taken.count(*match)) continue;
    taken.insert(*match);
    plans[s].kept = match;
    // Numbers count from 1, so index 0 becomes slide 1; fill_shapes builds its key prefix from
    // this.
    plans[s].number = *match + 1;
  }

  // Each kept slide's decision reads only that slide and the original, and reading the slide's HTML is most
  // of the writer's time: the slides are decided on several threads at once.
  auto decide = [&](std::size_t s) {
    // Each call writes only its own element, and plans is not resized while threads run, so no
    // lock is needed here.
    Plan& plan = plans[s];
    const DeckSlide& slide = slides[s];
    const KeptSlide& kept = index.slides[*plan.kept];
    // Without recorded show properties there is nothing to compare and the slide may stay whole,
    // yet original_transition below still comes out false.
    const bool show_ok = kept.show_props.empty() || kept.show_props == slide.show_props;
    const std::string text = original.text(kept.part).value_or("");
    // The cheap comparisons first: each test only decides, so their order changes no plan, and a whole
    // slide needs neither its shapes' nor its animations' fingerprints.
    const auto whole = [&] {
      if (kept.body.empty() || slide.props != kept.props || fields != index.fields || !show_ok) return false;
      if (!original.has(kept.part)) return false;
      if (quor::pptx_keep::body_fingerprint(slide.html) != kept.body) return false;
      if (!transition_links_hold(text, original.rels(kept.part))) return false;
      if (!refs_resolve(original, kept.part)) return false;
      return !quor::pptx_keep::unsafe_content(text).has_value();
    };
    plan.whole = whole();
    plan.original_transition = !kept.show_props.empty() && kept.show_props == slide.show_props;
    if (!plan.whole) fill_shapes(plan, slide, index);
  };
  std::vector<std::size_t> kept_slides;
  for (std::size_t s = 0; s < plans.size(); ++s)
    if (plans[s].kept) kept_slides.push_back(s);
  // Ten kept slides on eight cores give 4 workers, two give 2. hardware_concurrency may answer 0,
  // hence the floor of 1.
  const std::size_t workers =
      std::min<std::size_t>({kMostPlanThreads, std::max(1u, std::thread::hardware_concurrency()), kept_slides.size()});
  std::atomic<std::size_t> next{0};
  std::mutex failed_mutex;
  std::exception_ptr failed;
  auto work = [&] {
    // An exception leaving a thread function would end the process, so the first one is stored and
    // thrown again after the joins.
    try {
      for (std::size_t k = next++; k < kept_slides.size(); k = next++) decide(kept_slides[k]);
    } catch (...) {
      const std::lock_guard<std::mutex> hold(failed_mutex);
      if (!failed) failed = std::current_exception();
      // Moves the counter to the end, so the other workers stop after the slide they are on.
      next = kept_slides.size();
    }
  };
  std::vector<std::thread> helpers;
  // Counts from 1 because the calling thread is itself a worker.
  for (std::size_t t = 1; t < workers; ++t) helpers.emplace_back(work);
  work();
  for (std::thread& t : helpers) t.join();
  if (failed) std::rethrow_exception(failed);
  return plans;
}

std::string presentation_xml(std::string_view original, std::string_view exported,
                             const std::vector<std::string>& slide_rel_ids,
                             const std::optional<std::string>& notes_master_rel_id) {
  std::string text(original);
  std::string list = "<p:sldIdLst>";
  // Slide ids start at 256, the lowest value the format allows: three slides get 256, 257 and 258,
  // in show order.
  for (std::size_t i = 0; i < slide_rel_ids.size(); ++i)
    list += "<p:sldId id=\"" + std::to_string(256 + i) + "\" r:id=\"" + slide_rel_ids[i] + "\"/>";
  list += "</p:sldIdLst>";
  if (const auto old = find_element(text, "p:sldIdLst")) {
    text.replace(old->start, old->end - old->start, list);
  } else {
    // The schema fixes the order of children: master lists, then the slide list, then the slide
    // size. The new list therefore goes after the last master list present, or else before the
    // slide size.
    const auto notes = find_element(text, "p:notesMasterIdLst");
    const auto handout = find_element(text, "p:handoutMasterIdLst");
    const auto masters = find_element(text, "p:sldMasterIdLst");
    std::optional<std::size_t> at;
    auto later = [](std::optional<Span> a, std::optional<Span> b) {
      return std::max(a ? a->end : 0, b ? b->end : 0);
    };
    if (notes) {
      at = std::max(notes->end, later(handout, masters));
    } else if (handout) {
      at = later(handout, masters);
    } else if (masters) {
      at = masters->end;
    } else if (const std::size_t sz = text.find("<p:sldSz"); sz != std::string::npos && sz > 0) {
      at = sz;
    } else if (const auto root = find_element(text, "p:presentation")) {
      // No master lists and no slide size: the list opens the presentation element's content.
      at = text.find('>', root->start);
      if (*at != std::string::npos) *at += 1;
      else at = text.size();
    } else {
      at = text.size();
    }
    text.insert(*at, list);
  }
  // Searches again because the edit above moved the offsets. The notes master list belongs
  // directly after the slide masters.
  if (notes_master_rel_id && !find_element(text, "p:notesMasterIdLst")) {
    if (const auto masters = find_element(text, "p:sldMasterIdLst"))
      text.insert(masters->end,
                  "<p:notesMasterIdLst><p:notesMasterId r:id=\"" + *notes_master_rel_id + "\"/></p:notesMasterIdLst>");
  }
  // Custom shows point at slides by relationship id, and the slide list has just been written
  // anew.
  if (const auto shows = find_element(text, "p:custShowLst")) text.erase(shows->start, shows->end - shows->start);
  // Sections name slides by the ids renumbered above, so the original ones go even when the export
  // brings none.
  if (const auto own = sections_ext(text)) text.erase(own->start, own->end - own->start);
  if (const auto theirs = sections_ext(exported)) {
    const std::string ext(exported.substr(theirs->start, theirs->end - theirs->start));
    const auto list_span = find_element(text, "p:extLst");
    const std::size_t last_open = text.rfind("<p:extLst");
    // Reuses the list only if it opens with a plain tag and no other extension list opens after it
    // or inside it; otherwise a new one is added before the closing root tag.
    if (list_span && text.compare(list_span->start, 10, "<p:extLst>") == 0 && last_open == list_span->start) {
      const std::string_view inside = std::string_view(text).substr(list_span->start, list_span->end - list_span->start);
      const std::size_t close = inside.rfind("</p:extLst>");
      text.insert(close == std::string_view::npos ? list_span->end : list_span->start + close, ext);
    } else {
      const std::size_t end = text.rfind("</p:presentation>");
      text.insert(end == std::string::npos ? text.size() : end, "<p:extLst>" + ext + "</p:extLst>");
    }
  }
  return text;
}

}  // namespace quor::pptx_keep_write

// Click actions and hyperlinks of imported slides.
#include "quor/pptx_import/links.h"

#include <algorithm>
#include <array>

#include "quor/pptx_import/readers.h"
#include "text_util.h"

namespace quor::pptx_import {

namespace {

// Changes ASCII letters only, so the result does not depend on the locale and UTF-8 bytes pass
// through untouched.
std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

constexpr std::string_view kSlideJump = "ppaction://hlinksldjump";
constexpr std::string_view kShowJump = "ppaction://hlinkshowjump?jump=";

}  // namespace

// Positions count from 1. A part listed twice keeps its first position, because try_emplace does
// not overwrite: a, b, a gives a = 1 and b = 2.
SlidePositions slide_positions(const std::vector<std::string>& slide_parts) {
  SlidePositions out;
  for (std::size_t k = 0; k < slide_parts.size(); ++k) out.try_emplace(slide_parts[k], k + 1);
  return out;
}

// Matches by prefix after trimming and lower-casing, so parameters after the action name do not
// matter. The answer only selects the report line; click_action refuses these actions by itself,
// as it accepts only the forms it lists.
bool runs_program(std::string_view action) {
  const std::string a = ascii_lower(detail::trim(action));
  constexpr std::array<std::string_view, 4> kPrefixes = {"ppaction://program", "ppaction://ole", "ppaction://macro",
                                                         "ppaction://hlinkfile"};
  return std::any_of(kPrefixes.begin(), kPrefixes.end(), [&](std::string_view p) { return a.starts_with(p); });
}

std::optional<std::string> click_action(const RunLink& link, const Rels& rels, std::string_view folder,
                                        const SlidePositions& slides) {
  std::optional<std::string> target;
  // An unknown relationship is not an error yet: the show jumps further down need no target, and
  // the other branches check for it themselves.
  if (link.rel_id && !rels.empty()) {
    const auto it = rels.find(*link.rel_id);
    if (it != rels.end()) target = it->second;
  }
  const std::string_view action = link.target;
  // Only a link without any action is an address link. An action stated as empty text skips this
  // branch, matches nothing below and yields none.
  if (action.empty() && !link.empty_action) {
    if (!target) return std::nullopt;
    const std::string address = unescape_text(detail::trim(*target));
    if (address.empty()) return std::nullopt;
    // The lower-case copy serves the scheme test alone, so "MailTo:" is accepted while the
    // returned address keeps its own case.
    const std::string lower = ascii_lower(address);
    if (lower.starts_with("http://") || lower.starts_with("https://") || lower.starts_with("mailto:"))
      return "url:" + address;
    return std::nullopt;
  }
  if (action == kSlideJump) {
    if (!target) return std::nullopt;
    // Targets are relative to the slide's folder, whereas `slides` is keyed by part name, so the
    // target must be resolved before the lookup. A jump to the second listed slide gives
    // "slide:#2"; one to a part not listed gives none.
    const std::string part = resolve(folder, *target);
    const auto it = slides.find(part);
    if (it == slides.end()) return std::nullopt;
    return "slide:#" + std::to_string(it->second);
  }
  // A jump word other than these four falls through to none.
  if (action.starts_with(kShowJump)) {
    const std::string_view jump = action.substr(kShowJump.size());
    if (jump == "nextslide") return "next";
    if (jump == "previousslide") return "previous";
    if (jump == "firstslide") return "first";
    if (jump == "lastslide") return "last";
  }
  return std::nullopt;
}

void link_words(std::vector<Shape>& shapes, const ThemeMap& theme, const Rels& rels, std::string_view folder,
                const SlidePositions& slides, std::vector<std::string>& report) {
  // Looked up once for all runs; without a theme colour, linked runs keep the colour they have.
  const auto hlink = theme.empty() ? std::nullopt : theme_colour(theme, "hlink");
  for (auto& shape : shapes)
    for (auto& para : shape.paras)
      for (auto& run : para.runs) {
        if (!run.link) continue;
        run.action = click_action(*run.link, rels, folder, slides);
        if (run.action) {
          if (!run.keep_colour && hlink) run.colour = hlink;
          run.underline = true;
        } else {
          // Reported per run, so a refused link spread over three runs adds three lines. Such a
          // run keeps its colour and underline as read.
          report.emplace_back(runs_program(run.link->target) ? kUnsafeWordLink : kOtherWordLink);
        }
      }
}

void link_shapes(std::vector<Shape>& shapes, const Rels& rels, std::string_view folder,
                 const SlidePositions& slides, std::vector<std::string>& report) {
  for (auto& shape : shapes) {
    if (!shape.click) continue;
    shape.action = click_action(*shape.click, rels, folder, slides);
    if (shape.action) {
      // The tooltip is carried over only together with an action; a refused click leaves
      // `action_tip` as it was.
      shape.action_tip = shape.click->tooltip;
    } else {
      report.emplace_back(runs_program(shape.click->target) ? kUnsafeAction : kOtherAction);
    }
  }
}

}  // namespace quor::pptx_import

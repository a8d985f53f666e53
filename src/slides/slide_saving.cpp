// Saving a slide: the editor's clean text gets the deck's generated blocks back, in their fixed order.
#include "quor/actions/actions.h"
#include "quor/pptx_import/bullet_rules.h"
#include "quor/slides/fields.h"
#include "quor/slides/seams.h"
#include "quor/slides/slide_doc.h"
#include "quor/slides/slide_ops.h"

namespace quor::slides {

namespace {

constexpr std::string_view kModelValue = "data-qv-model=\"";
constexpr std::string_view kViewerMember = "viewer/qv-model.js";
constexpr std::string_view kPptxTransition = "pptxTransition";
constexpr std::string_view kPptxTransitionEdited = "pptxTransitionEdited";
constexpr std::string_view kPptxPrefix = "pptx:";

void mark_transition(quor::deck::SlideEntry& slide, const std::optional<std::string>& before,
                     const std::optional<std::string>& after, bool edited) {
  if (!edited && before == after) return;
  const bool from_pptx = slide.extra.count(std::string(kPptxTransition)) ||
                         slide.extra.count(std::string(kPptxTransitionEdited)) ||
                         (before && before->size() >= kPptxPrefix.size() && before->starts_with(kPptxPrefix));
  if (from_pptx) slide.extra[std::string(kPptxTransitionEdited)] = true;
  slide.extra.erase(std::string(kPptxTransition));
}

}  // namespace

// An attribute data-qv-model with a value: a quote closes it.
bool shows_model(std::string_view html) {
  const std::size_t at = html.find(kModelValue);
  return at != std::string_view::npos && html.find('"', at + kModelValue.size()) != std::string_view::npos;
}

// The viewer script and each named model's missing sidecar, staged before the slide: a failure leaves the
// slide unwritten.
Status stage_model_members(DeckChange& change, std::string_view html) {
  const auto viewer = model_viewer_hooks();
  if (!viewer || !shows_model(html)) return {};
  // Put back whenever it is missing or not the program's own copy; the same bytes are not written again,
  // which would cost every save of a model slide one more synced write.
  if (auto now = change.read_text(kViewerMember); !now || *now != viewer->script) change.write(kViewerMember, viewer->script);
  if (!viewer->model_paths || !viewer->model_sidecar) return {};
  for (const std::string& model : viewer->model_paths(html)) {
    auto sidecar = viewer->model_sidecar(change.source(), model);
    if (!sidecar) return std::move(sidecar).take_error();
    if (*sidecar) change.write((*sidecar)->first, std::move((*sidecar)->second));
  }
  return {};
}

Status save_slide(SharedState& state, SlideSave save) {
  auto guard = state.lock();
  if (!guard) return std::move(guard).take_error();
  auto deck = (**guard).loaded_mut();
  if (!deck) return std::move(deck).take_error();
  auto& [source, manifest] = *deck;
  if (save.index >= manifest->slides.size()) return err(out_of_range(save.index));
  const quor::deck::SlideEntry& stored = manifest->slides[save.index];

  const std::string global_css = quor::deck::read_optional_css(*source);
  const auto size = size_css(*manifest);
  const quor::deck::DeckFields* fields = manifest->fields && !stored.hide_fields ? &*manifest->fields : nullptr;

  // An action the show would refuse (another scheme, a control character, a mail field that a client could
  // act on) is not kept: it would only ever be a link that does nothing, or worse in another reader.
  std::string html = quor::pptx_import::tidy_bullet_styles(quor::actions::strip_invalid_actions(save.html));
  html = apply_slide_css(html, global_css, manifest->theme,
                         save.effects_css ? std::optional<std::string_view>(*save.effects_css) : std::nullopt,
                         size ? std::optional<std::string_view>(*size) : std::nullopt);
  if (const auto viewer = model_viewer_hooks(); viewer && viewer->inject_model_viewer)
    html = viewer->inject_model_viewer(html);
  html = inject_fields(html, fields, save.index, manifest->slides.size());

  DeckChange change(*source, *manifest);
  if (Status s = stage_model_members(change, html); !s) return s;
  quor::deck::SlideEntry& slide = change.manifest().slides[save.index];
  change.write(slide.file, std::move(html));
  const std::optional<std::string> before = slide.transition;
  slide.title = std::move(save.title);
  slide.notes = std::move(save.notes);
  slide.transition = std::move(save.transition);
  mark_transition(slide, before, slide.transition, save.transition_edited);
  return change.commit(*manifest);
}

}  // namespace quor::slides

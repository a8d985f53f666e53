// The installed hooks, swapped whole under a mutex so a reader always sees one complete set.
#include "quor/slides/seams.h"

#include <mutex>

namespace quor::slides {

namespace {

std::mutex g_mutex;
// A set is replaced, never edited in place. A reader's shared_ptr keeps the old one alive after a
// swap, for as long as it is in use.
std::shared_ptr<const ModelViewerHooks> g_viewer;
std::shared_ptr<const TransitionSource> g_transition;

}  // namespace

void set_model_viewer_hooks(ModelViewerHooks hooks) {
  auto next = std::make_shared<const ModelViewerHooks>(std::move(hooks));
  std::lock_guard lock(g_mutex);
  g_viewer = std::move(next);
}

void clear_model_viewer_hooks() {
  std::lock_guard lock(g_mutex);
  g_viewer.reset();
}

std::shared_ptr<const ModelViewerHooks> model_viewer_hooks() {
  std::lock_guard lock(g_mutex);
  return g_viewer;
}

void set_transition_source(TransitionSource source) {
  // An empty function is stored as null, so the single null test in imported_transition_source
  // covers both a cleared hook and one never set.
  auto next = source ? std::make_shared<const TransitionSource>(std::move(source)) : nullptr;
  std::lock_guard lock(g_mutex);
  g_transition = std::move(next);
}

std::optional<quor::json::Value> imported_transition_source(const quor::deck::PresentationSource& source,
                                                            const quor::deck::Manifest& manifest,
                                                            const quor::deck::SlideEntry& slide) {
  std::shared_ptr<const TransitionSource> hook;
  {
    std::lock_guard lock(g_mutex);
    hook = g_transition;
  }
  if (!hook) return std::nullopt;
  // Called after the lock is released: std::mutex is not recursive, so a hook that itself reached
  // set_transition_source would otherwise lock it twice.
  return (*hook)(source, manifest, slide);
}

}  // namespace quor::slides

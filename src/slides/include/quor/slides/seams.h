// Where parts of the program built apart plug into the slide commands: the 3D model viewer (its script,
// the MODEL VIEWER block and the per-model sidecar scripts) and the transition record of a slide imported
// from a kept PowerPoint original. Until a part installs its hooks, slides pass through unchanged: no
// viewer block, no viewer script, no sidecars and no transition record.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quor/base/result.h"
#include "quor/deck/manifest.h"
#include "quor/deck/source.h"
#include "quor/json/value.h"

namespace quor::slides {

struct ModelViewerHooks {
  // The program's copy of the viewer script: what a save writes as viewer/qv-model.js and what a display
  // copy carries inline.
  std::string script;
  // The slide with its MODEL VIEWER block, when it shows a model.
  std::function<std::string(std::string_view html)> inject_model_viewer;
  // The model members the slide names.
  std::function<std::vector<std::string>(std::string_view html)> model_paths;
  // The sidecar script of one model: its member name and text, or none when the model gets none (it is
  // missing or too large, or `source` already holds that sidecar).
  std::function<Result<std::optional<std::pair<std::string, std::string>>>(
      const quor::deck::PresentationSource& source, std::string_view model)>
      model_sidecar;
};

void set_model_viewer_hooks(ModelViewerHooks hooks);
void clear_model_viewer_hooks();
// None while no viewer is installed.
std::shared_ptr<const ModelViewerHooks> model_viewer_hooks();

using TransitionSource = std::function<std::optional<quor::json::Value>(
    const quor::deck::PresentationSource& source, const quor::deck::Manifest& manifest,
    const quor::deck::SlideEntry& slide)>;

void set_transition_source(TransitionSource source);
// The record answered as `transition_source`, or none (also while no round trip is installed).
std::optional<quor::json::Value> imported_transition_source(const quor::deck::PresentationSource& source,
                                                            const quor::deck::Manifest& manifest,
                                                            const quor::deck::SlideEntry& slide);

}  // namespace quor::slides

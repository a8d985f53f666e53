// Stored slides and their 3D models: the MODEL VIEWER block that loads each model's sidecar and the
// viewer script, the model members a slide names, and the sidecar scripts that carry a model's bytes
// as a data address so that a deck opened straight from disk still shows it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quor/base/result.h"
#include "quor/deck/source.h"

namespace quor::model_library {

inline constexpr std::string_view kViewerMember = "viewer/qv-model.js";
// A model larger than this gets no sidecar: its script would pass about 32 MiB.
inline constexpr std::uint64_t kSidecarLargest = 24ull * 1024 * 1024;

std::string inject_model_viewer(std::string_view html);
std::vector<std::string> model_paths(std::string_view html);

// The sidecar's text for a model member holding these bytes.
std::string sidecar_text(std::string_view model, std::string_view bytes);

// The sidecar of one model of the deck: its name and text, or none (with a warning line) when the model
// cannot be read or is too large, or when the deck already holds that sidecar. Fails only on a name that
// is not a member name.
Result<std::optional<std::pair<std::string, std::string>>> model_sidecar(const quor::deck::PresentationSource& source,
                                                                         std::string_view model);

// The same as a deck operation: writes the sidecar when the deck has none.
Status write_model_sidecar(quor::deck::PresentationSource& source, std::string_view model);

// Installs the viewer hooks the slide commands and the asset import call, with the program's viewer script.
void install_model_viewer(std::string script);

}  // namespace quor::model_library

// The model library commands: the table as the page receives it, and adding one model to the open deck.
#pragma once

#include <string>
#include <string_view>

#include "quor/app/dispatcher.h"
#include "quor/app/managed.h"
#include "quor/app/state.h"
#include "quor/base/result.h"

namespace quor::model_library {

// The twelve {"id","name","category"} objects, as JSON text.
std::string list_model_library();
// Stores models/{id}.glb with its sidecar and the viewer, all as one change; answers the member name.
Result<std::string> add_library_model(quor::app::Managed<quor::app::AppState>& state, std::string_view id);

void register_model_commands(quor::app::Dispatcher& d);

}  // namespace quor::model_library

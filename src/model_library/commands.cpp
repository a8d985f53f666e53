// list_model_library and add_library_model. The model is built before the deck is locked; everything the
// command writes goes in as one change, so a failure leaves the deck as it was, in memory and on disk.
#include "quor/model_library/commands.h"

#include <algorithm>

#include "quor/app/answer.h"
#include "quor/json/value.h"
#include "quor/model_library/model_library.h"
#include "quor/model_library/model_viewer.h"
#include "quor/slides/deck_change.h"
#include "quor/slides/seams.h"

namespace quor::model_library {

std::string list_model_library() {
  quor::json::Value list = quor::json::Value::array();
  std::string out = "[";
  for (const LibraryModel& m : models()) {
    if (out.size() > 1) out += ',';
    // Keys in the order the page reads them, not the byte order a JSON object would sort them into.
    out += "{\"id\":" + quor::json::Value(std::string(m.id)).dump() +
           ",\"name\":" + quor::json::Value(std::string(m.name)).dump() +
           ",\"category\":" + quor::json::Value(std::string(m.category)).dump() + "}";
  }
  return out + "]";
}

Result<std::string> add_library_model(quor::app::Managed<quor::app::AppState>& state, std::string_view id) {
  if (!model(id)) return err("No such model: " + std::string(id));
  std::optional<std::string> bytes = glb(id);
  if (!bytes) return err("Could not build " + std::string(id));

  auto guard = state.lock();
  if (!guard) return std::move(guard).take_error();
  auto loaded = (**guard).loaded_mut();
  if (!loaded) return std::move(loaded).take_error();
  auto [source, manifest] = *loaded;

  const std::string name = "models/" + std::string(id) + ".glb";
  if (Status ok = quor::deck::validate_filename(name); !ok) return std::move(ok).take_error();

  quor::slides::DeckChange change(*source, *manifest);
  if (!quor::deck::read_file(*source, name)) {
    // A sidecar goes with every model written, whatever an older one beside it held: it is made from
    // these bytes alone.
    const quor::deck::PresentationSource fresh =
        quor::deck::ArchiveSource{quor::deck::source_path(*source), {{name, quor::deck::Member(*bytes)}}};
    auto sidecar = model_sidecar(fresh, name);
    if (!sidecar) return std::move(sidecar).take_error();
    change.write(name, std::move(*bytes));
    if (*sidecar) change.write((*sidecar)->first, std::move((*sidecar)->second));
  }
  const auto viewer = quor::slides::model_viewer_hooks();
  if (viewer) change.write(kViewerMember, viewer->script);
  auto& listed = change.manifest().models;
  if (std::find(listed.begin(), listed.end(), name) == listed.end()) listed.push_back(name);
  if (Status ok = change.commit(*manifest); !ok) return std::move(ok).take_error();
  return name;
}

void register_model_commands(quor::app::Dispatcher& d) {
  (void)d.register_command("list_model_library",
                           [](quor::app::Invocation&) { return quor::app::Answer::json(list_model_library()); });
  (void)d.register_command("add_library_model", [](quor::app::Invocation& inv) {
    return quor::app::json_answer(add_library_model(inv.app_state(), inv.arg<std::string>("id")));
  });
}

}  // namespace quor::model_library

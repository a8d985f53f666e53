// Each import command as its row types it: the dialog ones are tasks that hold no lock while the dialog is
// open and check the chosen file before they lock the state.
#include "quor/app/shell.h"
#include "quor/pptx_import/commands.h"
#include "quor/pptx_import/file_import.h"

namespace quor::pptx_import {

namespace {

using quor::app::Answer;
using quor::app::DialogRequest;
using quor::app::Invocation;
using quor::app::json_answer;
using quor::app::Task;

// Connects the import commands to the dispatcher. The ones that need a file build a dialog
// request, suspend until the user has chosen, and pass the path with the application state to an
// import function whose result becomes JSON. A cancelled dialog answers null and a failed one
// answers its error. The two commands on the import source run directly, without a dialog.
quor::app::DialogRequest import_pptx_dialog_request(const std::string& parent) {
  DialogRequest d;
  d.title = "Import PowerPoint";
  d.filters = {{"PowerPoint", {"pptx"}}};
  d.parent = parent;
  return d;
}

Task import_pptx_task(Invocation inv) {
  std::optional<std::string> path = std::move(inv.arg<std::optional<std::string>>("path"));
  // A path given by the caller skips the dialog and the authorisation below, and goes straight to
  // import_pptx_from.
  if (!path) {
    DialogRequest request = import_pptx_dialog_request(inv.window());
    quor::app::DialogWait wait = quor::app::wait_for_dialog(inv.runtime(), inv.app(), std::move(request));
    Result<std::optional<std::string>> chosen = co_await wait;
    if (!chosen) co_return Answer::error(chosen.error());
    if (!*chosen) co_return Answer::null();
    {
      // The guard lives in this block alone, so the lock is released before import_pptx_from is
      // given the same state.
      auto guard = inv.app_state().lock();
      if (!guard) co_return Answer::error(guard.error());
      (**guard).authorize_open(**chosen);
    }
    path = std::move(*chosen);
  }
  co_return json_answer(import_pptx_from(inv.app_state(), *path));
}

// A dialog, then `run` on the chosen path; a cancel answers null.
template <class Run>
Task chosen_file_task(Invocation inv, DialogRequest request, Run run) {
  // The invocation is a by-value parameter, so it stays in the coroutine frame and is still valid
  // after the wait.
  quor::app::DialogWait wait = quor::app::wait_for_dialog(inv.runtime(), inv.app(), std::move(request));
  Result<std::optional<std::string>> chosen = co_await wait;
  if (!chosen) co_return Answer::error(chosen.error());
  if (!*chosen) co_return Answer::null();
  co_return json_answer(run(inv.app_state(), std::filesystem::path(**chosen)));
}

}  // namespace

void register_import_commands(quor::app::Dispatcher& d) {
  (void)d.register_task("import_pptx", import_pptx_task);
  (void)d.register_command("import_source_bytes", [](Invocation& inv) {
    auto bytes = import_source_bytes(inv.app_state());
    if (!bytes) return Answer::error(std::move(bytes).take_error().message);
    // Answered as raw bytes, not as JSON like the imports.
    return Answer::raw(std::move(*bytes));
  });
  (void)d.register_command("clear_import_source",
                           [](Invocation& inv) { return json_answer(clear_import_source(inv.app_state())); });
  (void)d.register_task("import_csv", [](Invocation inv) {
    // Built in a statement of its own because the next line moves inv away, and the order of
    // evaluating call arguments is not fixed.
    DialogRequest request = csv_dialog_request(inv.window());
    return chosen_file_task(std::move(inv), std::move(request), import_csv_file);
  });
  (void)d.register_task("import_image", [](Invocation inv) {
    DialogRequest request = image_dialog_request(inv.window());
    return chosen_file_task(std::move(inv), std::move(request), import_image_file);
  });
  (void)d.register_task("import_asset", [](Invocation inv) -> Task {
    // The lambda is itself the coroutine. It captures nothing, so after the suspension it needs
    // only its own frame, which holds inv and the kind pointer.
    const AssetKind* kind = asset_kind(inv.arg<std::string>("kind"));
    // The kind is checked before any dialog is shown.
    if (!kind) co_return Answer::error("Unknown asset kind: " + inv.arg<std::string>("kind"));
    DialogRequest request = asset_dialog_request(*kind, inv.window());
    quor::app::DialogWait wait = quor::app::wait_for_dialog(inv.runtime(), inv.app(), std::move(request));
    Result<std::optional<std::string>> chosen = co_await wait;
    if (!chosen) co_return Answer::error(chosen.error());
    if (!*chosen) co_return Answer::null();
    // This import needs the kind as well, while chosen_file_task passes just the state and the
    // path.
    co_return json_answer(import_asset_file(inv.app_state(), *kind, std::filesystem::path(**chosen)));
  });
}

}  // namespace quor::pptx_import

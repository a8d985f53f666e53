// Each command reads its arguments as its row types them and calls the operation; the dialog commands
// are tasks that hold no lock while their dialog is open.
#include "quor/lifecycle/commands.h"

#include "quor/app/shell.h"
#include "quor/lifecycle/open.h"
#include "quor/lifecycle/properties.h"
#include "quor/lifecycle/save.h"
#include "quor/lifecycle/scratch.h"
#include "quor/lifecycle/unsaved.h"

namespace quor::lifecycle {

namespace {

using quor::app::Answer;
using quor::app::Invocation;
using quor::app::json_answer;
using quor::app::Task;

Task open_dialog_task(Invocation inv, quor::app::DialogRequest (*request)(const std::string&)) {
  quor::app::DialogWait wait = quor::app::wait_for_dialog(inv.runtime(), inv.app(), request(inv.window()));
  Result<std::optional<std::string>> chosen = co_await wait;
  if (!chosen) co_return Answer::error(chosen.error());
  co_return json_answer(grant_chosen(inv.app_state(), std::move(*chosen)));
}

Task save_as_task(Invocation inv) {
  Result<SaveAsPlan> plan = plan_save_as(inv.app_state());
  if (!plan) co_return Answer::error(plan.error());
  // The lock is not held here: the deck may change while the dialog is open, and what is open when the
  // answer comes is what gets written.
  quor::app::DialogWait wait = quor::app::wait_for_dialog(inv.runtime(), inv.app(), save_as_dialog_request(*plan, inv.window()));
  Result<std::optional<std::string>> chosen = co_await wait;
  if (!chosen) co_return Answer::error(chosen.error());
  Result<SaveAsOutcome> done = finish_save_as_leaving(inv.app_state(), *chosen);
  if (!done) co_return Answer::error(done.error());
  // The answer does not wait for the scratch folder to go, and the removal holds no lock.
  if (done->leftover) inv.runtime().workers().post([folder = std::move(*done->leftover)] { remove_leftover(folder); });
  co_return json_answer(done->answer);
}

}  // namespace

void register_lifecycle_commands(quor::app::Dispatcher& d) {
  (void)d.register_command("load_presentation", [](Invocation& inv) {
    auto info = load_presentation(inv.app_state(), inv.arg<std::string>("folder"));
    // Opened again by the person, the deck runs all its slides' scripts once more.
    if (info) forget_stopped_slides(inv.app_state());
    return json_answer(std::move(info));
  });
  (void)d.register_task("open_presentation_dialog",
                        [](Invocation inv) { return open_dialog_task(std::move(inv), open_presentation_dialog_request); });
  (void)d.register_task("open_folder_dialog",
                        [](Invocation inv) { return open_dialog_task(std::move(inv), open_folder_dialog_request); });
  (void)d.register_command("deck_file", [](Invocation& inv) { return json_answer(deck_file(inv.app_state())); });
  (void)d.register_command("deck_origin", [](Invocation& inv) { return json_answer(deck_origin(inv.app_state())); });
  (void)d.register_command("create_scratch_presentation", [](Invocation& inv) {
    return json_answer(
        create_scratch_presentation(inv.app_state(), inv.arg<std::optional<std::string>>("title")));
  });
  (void)d.register_command("cleanup_scratch",
                           [](Invocation& inv) { return json_answer(cleanup_scratch(inv.app_state())); });
  (void)d.register_command("save_presentation",
                           [](Invocation& inv) { return json_answer(save_presentation(inv.app_state())); });
  (void)d.register_task("save_as_qvlg", save_as_task);
  (void)d.register_command("prepare_origin_save",
                           [](Invocation& inv) { return json_answer(prepare_origin_save(inv.app_state())); });
  (void)d.register_command("update_manifest_metadata", [](Invocation& inv) {
    MetadataUpdate update;
    update.title = std::move(inv.arg<std::optional<std::string>>("title"));
    update.description = std::move(inv.arg<std::optional<std::string>>("description"));
    update.author_name = std::move(inv.arg<std::optional<std::string>>("authorName"));
    update.tags = std::move(inv.arg<std::optional<std::vector<std::string>>>("tags"));
    update.theme = std::move(inv.arg<std::optional<quor::deck::Theme>>("theme"));
    return json_answer(update_manifest_metadata(inv.app_state(), std::move(update)));
  });
  (void)d.register_command("keep_unsaved", [](Invocation& inv) {
    return json_answer(keep_unsaved(inv.app_state(), inv.arg<std::optional<std::string>>("state")));
  });
  (void)d.register_command("unsaved_recovery",
                           [](Invocation& inv) { return json_answer(unsaved_recovery(inv.app_state())); });
  (void)d.register_command("list_assets", [](Invocation& inv) {
    return json_answer(list_assets(inv.app_state(), inv.arg<std::string>("kind")));
  });
}

}  // namespace quor::lifecycle

// The settings and name-in-documents commands, About, and the producer and saver names of saved files:
// all of them through the application handle, read afresh on every call.
#include "quor/about/about.h"
#include "quor/app/results.h"
#include "quor/config/config.h"
#include "quor/deck/hooks.h"
#include "quor/desktop/desktop.h"
#include "quor/signin/saver.h"
#include "quor/signin/settings.h"
#include "registration.h"

namespace quor::desktop {

namespace {

using quor::app::Answer;
using quor::app::Invocation;

// The short name the program gives itself in About and in the producer text.
constexpr std::string_view kShortName = "Vine";

// Both records are matched by position, so the order of this list must follow the fields of
// quor::app::About. Swapping two text fields would still compile and show wrong values.
quor::app::About about_record(const quor::app::AppHandle& app) {
  const quor::about::About a = quor::about::about(kShortName, app.version(), app.shell_version());
  return quor::app::About{a.app,      a.version, a.suite_version, a.release, a.build,  a.commit,       a.commit_date,
                          a.modified, a.git_state, a.built,       a.target,  a.profile, a.shell_version};
}

}  // namespace

// Does not fail when no configuration folder can be found: config_dir stays empty and the reason
// travels in config_dir_error, so the sign-in library decides what to do without it.
quor::signin::App signin_app(const quor::app::AppHandle& app) {
  quor::signin::App out;
  out.version = app.version();
  out.config_dir = quor::config::app_config_dir(app.identifier());
  if (!out.config_dir) out.config_dir_error = "neither XDG_CONFIG_HOME nor HOME is set";
  return out;
}

void register_settings_commands(quor::app::Dispatcher& d) {
  (void)d.register_command("get_setting", [](Invocation& inv) {
    return quor::app::json_answer(quor::signin::settings::window_get(signin_app(inv.app()), inv.arg<std::string>("key")));
  });
  (void)d.register_command("set_setting", [](Invocation& inv) {
    // The value is taken as raw JSON, not as a fixed type, so window_set receives whatever kind of
    // value the page sent for that key.
    return quor::app::json_answer(quor::signin::settings::window_set(
        signin_app(inv.app()), inv.arg<std::string>("key"), inv.arg<quor::json::Value>("value")));
  });
  (void)d.register_command("name_in_documents_get",
                           [](Invocation&) { return quor::app::json_answer(quor::signin::identity::name_in_documents_get()); });
  (void)d.register_command("name_in_documents_set", [](Invocation& inv) {
    return quor::app::json_answer(quor::signin::identity::name_in_documents_set(inv.arg<bool>("on")));
  });
  (void)d.register_command("name_in_documents_preview", [](Invocation& inv) {
    // Needs the application handle, unlike the get and set commands above, which work without the
    // version or configuration folder.
    return quor::app::json_answer(quor::signin::identity::name_in_documents_preview(signin_app(inv.app())));
  });
  (void)d.register_command("about_info", [](Invocation& inv) { return quor::app::json_answer(about_record(inv.app())); });
}

void setup(quor::app::AppHandle& app) {
  start_file_watch(app);
  // The source is a callback, not a fixed pair of names, so signin_app and for_save run afresh
  // each time the storage layer asks. It captures the handle by reference, so app must outlive
  // every later call of it.
  quor::deck::set_identity_source([&app] {
    auto stamps = quor::signin::identity::for_save(signin_app(app), kShortName);
    return quor::deck::SaveIdentity{std::move(stamps.producer), std::move(stamps.saver)};
  });
}

}  // namespace quor::desktop

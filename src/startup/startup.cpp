// Start-up in its fixed order: arguments, deck dump, conversion job, display backend, the application
// with its modules and states, the configuration on its start-up thread, the hidden-job adjustment, then
// the event loop.
#include "quor/startup/startup.h"

#include <pthread.h>

#include <atomic>
#include <cstdio>
#include <exception>

#include "quor/app/app_commands.h"
#include "quor/app/dispatcher.h"
#include "quor/app/runtime.h"
#include "quor/base/os_error.h"
#include "quor/convert/run.h"
#include "quor/deck_dump/deck_dump.h"
#include "quor/desktop/desktop.h"
#include "quor/exporter/commands.h"
#include "quor/lifecycle/commands.h"
#include "quor/lifecycle/unsaved.h"
#include "quor/model_library/commands.h"
#include "quor/model_library/model_viewer.h"
#include "quor/platform/backend.h"
#include "quor/pptx_import/commands.h"
#include "quor/pptx_keep_write/commands.h"
#include "quor/screenshot/screenshot.h"
#include "quor/shell/chrome.h"
#include "quor/slides/commands.h"

namespace quor::startup {

namespace {

// The configuration is built deep in generated tables: the thread gets the stack the builder was made for.
constexpr std::size_t kStartupStack = 8u * 1024 * 1024;

std::atomic<app::AppHandle*> g_app_handle{nullptr};

void fatal_line(const std::string& text) {
  std::fputs((text + "\n").c_str(), stderr);
  std::fflush(stderr);
}

}  // namespace

DumpRequest find_dump(const std::vector<std::string>& args) {
  const std::size_t end = app::options_end(args);
  for (std::size_t i = 0; i < end; ++i) {
    if (args[i] != "--dump") continue;
    if (i + 1 < args.size()) return {DumpRequest::Kind::kPath, args[i + 1]};
    return {DumpRequest::Kind::kUsage, {}};
  }
  return {};
}

std::optional<ConvertArgs> find_convert(const std::vector<std::string>& args) {
  std::optional<std::string> job, result;
  const std::size_t end = app::options_end(args);
  for (std::size_t i = 0; i + 1 < args.size() && i < end; ++i) {
    if (!job && args[i] == "--convert") job = args[i + 1];
    if (!result && args[i] == "--result") result = args[i + 1];
  }
  if (!job || !result) return std::nullopt;
  return ConvertArgs{*job, *result};
}

bool wants_automation(const std::vector<std::string>& args) {
  const std::size_t end = app::options_end(args);
  for (std::size_t i = 1; i < end; ++i)
    if (args[i] == "--automation") return true;
  return false;
}

Modes Modes::built_in() {
  Modes m;
  m.deck_dump = [](const std::string& path) { return quor::deck_dump::dump(path); };
  // A job that cannot start has ended the process inside from_args.
  m.convert_from_args = [](const std::vector<std::string>& args) -> std::optional<AcceptedJob> {
    std::optional<app::ConvertState::Accepted> accepted = quor::convert::from_args(args);
    if (!accepted) return std::nullopt;
    AcceptedJob job;
    job.hidden_window = accepted->job.hidden_window;
    job.accepted = std::move(*accepted);
    return job;
  };
  return m;
}

app::AppHandle* app_handle() { return g_app_handle.load(); }

void setup_hook(app::AppHandle& app) {
  app::AppHandle* none = nullptr;
  g_app_handle.compare_exchange_strong(none, &app);
  desktop::setup(*g_app_handle.load());
}

Result<quor::config::Configuration> build_configuration_on_startup_thread() {
  struct Work {
    std::optional<Result<quor::config::Configuration>> out;
  } work;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kStartupStack);
  pthread_t thread;
  const int rc = pthread_create(
      &thread, &attr,
      [](void* p) -> void* {
        auto* w = static_cast<Work*>(p);
        try {
          w->out.emplace(quor::config::generated_configuration());
        } catch (const std::exception& e) {
          w->out.emplace(err(e.what()));
        } catch (...) {
          w->out.emplace(err("unknown failure"));
        }
        return nullptr;
      },
      &work);
  pthread_attr_destroy(&attr);
  if (rc != 0) return err("unable to create thread with 8MiB stack: " + os_error_text(rc));
  pthread_join(thread, nullptr);
  if (!work.out || !*work.out)
    return err("quorvine: building the generated configuration failed while it was being created: " +
               (work.out ? work.out->error() : std::string("no result")));
  return std::move(**work.out);
}

int run_with(const std::vector<std::string>& args, const Modes& modes, Hooks hooks) {
  // Deck dump: nothing else starts, whatever else the command line holds.
  const DumpRequest dump = find_dump(args);
  if (dump.kind == DumpRequest::Kind::kUsage) {
    fatal_line(kDumpUsage);
    return 2;
  }
  if (dump.kind == DumpRequest::Kind::kPath) {
    Result<std::string> report = modes.deck_dump(dump.path);
    if (!report) {
      fatal_line("quorvine: " + report.error());
      return 1;
    }
    std::fwrite(report->data(), 1, report->size(), stdout);
    std::fflush(stdout);
    return 0;
  }

  // Conversion job: a refused one has ended the process already.
  std::optional<AcceptedJob> job = modes.convert_from_args(args);
  const bool hidden = job && job->hidden_window;

  // Before GTK starts: it reads GDK_BACKEND once.
  quor::platform::prefer_server_side_decorations();

  // Managed states in their order: AppState, PendingSignIn, ConvertState (with the job), StayAwake. All
  // of it is heap-held and never freed: tasks still running on the pools at exit may reach any of it.
  app::ConvertState convert;
  std::optional<std::filesystem::path> outcome_path;
  if (job) {
    outcome_path = job->accepted.outcome_path;
    convert.job = std::move(job->accepted);
  }
  app::States states = app::States::fresh(std::move(convert));
  auto* runtime = new app::Runtime();

  // The configuration, built on its start-up thread while this one waits.
  Result<quor::config::Configuration> built = build_configuration_on_startup_thread();
  if (!built) {
    fatal_line(built.error());
    return 101;
  }
  auto* config = new quor::config::Configuration(std::move(*built));
  if (hidden) {
    for (quor::config::WindowRecord& w : config->windows) {
      w.focus = false;
      w.visible = false;
      w.skip_taskbar = true;
    }
  }
  if (hooks.configured) hooks.configured(*config);

  // The application on the shell, whose modules are the dialogs, the URL-scheme module, the updater and
  // process control; the dispatcher is its one command handler.
  quor::shell::Options options = std::move(hooks.shell);
  if (options.args.empty()) options.args = args;
  // The show runs in the main window: once it is gone nothing may keep the machine awake.
  auto stay_awake = states.stay_awake;
  options.window_gone = [stay_awake, next = std::move(options.window_gone)](const std::string& label) {
    if (label == "main") desktop::end_stay_awake(*stay_awake);
    if (next) next(label);
  };
  // The slides that were running when a page stopped are shown with their scripts off when it comes back.
  auto app_state = states.app_state;
  options.slides_stopped = [app_state, next = std::move(options.slides_stopped)](
                               const std::string& label, const std::vector<std::uint64_t>& slides) {
    lifecycle::note_stopped_slides(*app_state, slides);
    if (next) next(label, slides);
  };
  if (wants_automation(args)) options.automation = true;
  if (outcome_path) {
    // A run must end even when its page cannot say how it went: a hidden window would otherwise wait for
    // ever, and so would its caller.
    options.page_died = [path = *outcome_path, next = std::move(options.page_died)](const std::string& label) {
      if (next) next(label);
      if (label == "main") quor::convert::page_ended(path, quor::convert::finish_process);
    };
    quor::convert::arm_run_bound(quor::convert::kRunBound, *outcome_path, quor::convert::finish_process);
  }
  auto* shell = new quor::shell::Shell(*config, std::move(options));
  auto* dispatcher = new app::Dispatcher(shell->app_handle(), std::move(states), *runtime);
  // ==== COMMANDS: each subsystem's registration is added here as it is built. ====
  app::register_app_commands(*dispatcher);
  lifecycle::register_lifecycle_commands(*dispatcher);
  desktop::register_desktop_commands(*dispatcher);
  slides::register_slide_commands(*dispatcher);
  pptx_import::register_import_commands(*dispatcher);
  pptx_keep_write::register_keep_commands(*dispatcher);
  shell::register_chrome_commands(*dispatcher, *shell);
  quor::convert::register_convert_commands(*dispatcher);
  quor::screenshot::register_screenshot_commands(*dispatcher);
  quor::exporter::register_export_commands(*dispatcher);
  model_library::register_model_commands(*dispatcher);
  // The viewer the page serves is the one decks get: one copy, byte for byte.
  if (const quor::config::EmbeddedFile* viewer = config->files.find("/qv-model.js")) {
    if (auto script = config->files.expand(*viewer)) model_library::install_model_viewer(std::move(*script));
  }
  shell->set_command_handler([dispatcher, first = std::move(hooks.before_dispatch)](app::Call& call) {
    if (first && first(call)) return true;
    return dispatcher->invoke_handler(call);
  });

  if (Status started = shell->start(); !started) {
    fatal_line("error while running Quorvine: " + started.error());
    return 101;
  }
  setup_hook(shell->app_handle());
  const int status = hooks.drive ? hooks.drive(*shell) : shell->run();
  desktop::end_stay_awake(*stay_awake);
  return status;
}

int run() { return run_with(app::read_process_args(), Modes::built_in()); }

}  // namespace quor::startup

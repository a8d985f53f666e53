// The process entry: the command-line modes served before any window exists (the deck dump, the
// conversion job), then the windowed run on the shell with the four managed states, the dispatcher, the
// configuration built on its own start-up thread, and the setup step.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "quor/app/shell.h"
#include "quor/app/state.h"
#include "quor/base/result.h"
#include "quor/config/config.h"
#include "quor/shell/shell.h"

namespace quor::startup {

// ---- the command line ----

struct DumpRequest {
  enum class Kind { kNone, kUsage, kPath };
  Kind kind = Kind::kNone;
  std::string path;
};

// The first element equal to "--dump" decides (the program path is looked at too): the element after it
// is the path; "--dump" as the last element asks for the usage line.
DumpRequest find_dump(const std::vector<std::string>& args);

struct ConvertArgs {
  std::string job;
  std::string result;
};

// The first "--convert" and the first "--result" that are each followed by another element; none unless
// both are there.
std::optional<ConvertArgs> find_convert(const std::vector<std::string>& args);

// "--automation" anywhere on the command line: the windows may be driven by WebKitWebDriver (end-to-end
// tests). Like every other option it is skipped by the launch path.
bool wants_automation(const std::vector<std::string>& args);

inline constexpr const char* kDumpUsage = "usage: quorvine --dump <deck.qvlg|deck-folder>";

// ---- what later parts of the program plug in ----

// A conversion job accepted at start-up, with its outcome path.
struct AcceptedJob {
  app::ConvertState::Accepted accepted;
  bool hidden_window = false;
};

struct Modes {
  // The deck dump: the report text, or the error printed after "quorvine: ".
  std::function<Result<std::string>(const std::string& path)> deck_dump;
  // The conversion start-up: none when there is no job; a job that cannot start ends the process itself
  // with status 1 before any window exists.
  std::function<std::optional<AcceptedJob>(const std::vector<std::string>& args)> convert_from_args;

  // The modes of this build.
  static Modes built_in();
};

// ---- the windowed run ----

struct Hooks {
  quor::shell::Options shell;
  // Drives the running shell in place of its event loop (the windowed tests); answers the exit status.
  std::function<int(quor::shell::Shell&)> drive;
  // Has the first look at every call, before the dispatcher (commands of the tests and benchmarks); true
  // when it took the call.
  std::function<bool(app::Call&)> before_dispatch;
  // Sees the configuration after start-up has adjusted it, before any window exists.
  std::function<void(const quor::config::Configuration&)> configured;
};

// The whole start-up over `args`; answers the exit status.
int run_with(const std::vector<std::string>& args, const Modes& modes, Hooks hooks = {});

// The process entry's one call: the process arguments, this build's modes.
int run();

// The process-wide application handle, set once by the setup step; null before it.
app::AppHandle* app_handle();

// The setup step: stores the application handle (the first one stays) and starts the file watcher.
void setup_hook(app::AppHandle& app);

// Builds the configuration on a thread of its own with an 8 MiB stack. Its errors are the two fatal
// start-up texts.
Result<quor::config::Configuration> build_configuration_on_startup_thread();

}  // namespace quor::startup

// The window shell on GTK 3 and WebKitGTK 4.1: native windows from the configuration, each hosting a
// webview served the embedded front end under the content security policy, the page API with its command
// calls, events and the shell's own operations checked against the capability table, and native dialogs.
// This header names no GTK or WebKit type: the rest of the program sees only the shell seam of quor_app.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quor/app/dispatcher.h"
#include "quor/app/shell.h"
#include "quor/base/result.h"
#include "quor/config/config.h"

namespace quor::shell {

// The scheme and host our pages are served from: their origin, which the policy's 'self' names.
inline constexpr std::string_view kPageScheme = "vine";
inline constexpr std::string_view kPageOrigin = "vine://localhost";

// The program's command handler: true when it took the call (and will answer its reply), false for a name
// it does not know, which the shell then answers with "Command {} not found".
using CommandHandler = std::function<bool(quor::app::Call&)>;

struct Options {
  // The process arguments, program path first: the URL-scheme module reads the program's own links here.
  std::vector<std::string> args;
  // Page console messages on standard output (tests and benchmarks).
  bool console_messages = false;
  // Where the web engine keeps local storage and caches; empty: the application's data and cache folders.
  std::string data_dir;
  std::string cache_dir;
  // Called on the main thread with the label of each window that is gone (closed or destroyed).
  std::function<void(const std::string& label)> window_gone;
  // Called on the main thread with the label of a window whose page's web process ended (crashed, ran out
  // of memory or was killed): its page will not answer again until the window loads it anew.
  std::function<void(const std::string& label)> page_died;
  // Called on the main thread when a window's page stopped answering and is ended, or its process ended by
  // itself, with the deck slides (indexes, ascending) whose frames were loading then, else those shown:
  // one of them is likely what stopped it.
  std::function<void(const std::string& label, const std::vector<std::uint64_t>& slides)> slides_stopped;
  // Lets WebKitWebDriver drive the windows, and the page open the web engine's developer tools (end-to-end
  // tests only). Without it the engine refuses every automation session and the shell the tools.
  bool automation = false;
};

class Shell {
 public:
  // The configuration must outlive the shell.
  Shell(const quor::config::Configuration& config, Options options);
  ~Shell();
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;

  // Installed before `start`; calls arriving before then, or after the handler is gone, are refused.
  void set_command_handler(CommandHandler handler);

  // Starts GTK (once per process), the web engine and the configured windows. "cannot open display" and
  // the like come back as the error.
  quor::Status start();

  // Runs the event loop until the last window is gone or the page asks the process to end; answers the
  // exit status (0 unless the page asked for another).
  int run();

  // Ends the event loop from any thread; `run` then answers `code`.
  void quit(int code);

  // The application handle commands are given: dialogs, events to every window, the process arguments.
  // Lives as long as the shell.
  quor::app::AppHandle& app_handle();

  // Sends an event to every window's listeners, from any thread.
  void emit(std::string_view event, std::string json_payload);

  // The GTK window (a GtkWindow*) of a window, for the window-chrome commands; null when there is none.
  // Main thread only.
  void* native_window(std::string_view label) const;

  // The labels of the open windows, in creation order. Main thread only.
  std::vector<std::string> window_labels() const;

  struct Impl;

 private:
  friend struct TestAccess;
  std::shared_ptr<Impl> impl_;
};

}  // namespace quor::shell

// The application handle as commands see it: the services of the window shell behind a narrow interface,
// so that the command interface runs, and is tested, without a display.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quor/app/runtime.h"
#include "quor/base/result.h"

namespace quor::app {

struct DialogFilter {
  std::string name;
  std::vector<std::string> extensions;  // without the dot
};

struct DialogRequest {
  enum class Kind { kOpenFile, kOpenFolder, kSaveFile };
  Kind kind = Kind::kOpenFile;
  std::string title;
  std::vector<DialogFilter> filters;
  std::string default_name;
  // The folder to open in; empty for the chooser's own choice.
  std::string start_folder;
  // The window the dialog belongs to.
  std::string parent;
};

class AppHandle {
 public:
  virtual ~AppHandle() = default;

  // The process arguments, program path first, read afresh on every call (nothing keeps them).
  virtual std::vector<std::string> process_args() const;

  // Shows a native dialog and calls `done` once when it closes. The shell builds dialogs on its event-loop
  // thread, so this only schedules; it never waits. Without a shell, `done` is dropped uncalled.
  virtual void show_dialog(const DialogRequest& request, DialogDone done);

  // Sends an event with its JSON payload to every window; without a shell it goes nowhere.
  virtual void emit(std::string_view event, std::string json_payload);

  // The application's package version ("0.8.1"); empty without a shell.
  virtual std::string version() const;
  // The configured application identifier, which names the configuration and data folders.
  virtual std::string identifier() const;
  // The version of the webview shell (WebKitGTK) the program was built with ("2.50.6"); empty without one.
  virtual std::string shell_version() const;
  // Window operations on the window labelled `window`: asked of the event loop, which carries them out on
  // the main thread later; the answer says only whether the request could be posted. Without a shell
  // nothing can be asked.
  virtual Status minimize_window(const std::string& window);
  virtual Status unminimize_window(const std::string& window);
  virtual Status focus_window(const std::string& window);

  // The application's per-user data folder, as the shell's path resolver answers it (not made here). The
  // error is the resolver's reason alone; callers put their own words first.
  virtual Result<std::string> app_data_dir() const;
};

// The identifier of this application, the default of AppHandle::identifier.
inline constexpr std::string_view kAppIdentifier = "dev.quorvine.viewer";

// co_await wait_for_dialog(rt, app, request): the chosen path, none when cancelled, or the wait's error.
// Build the request as a named local first: g++ 12 destroys an aggregate temporary written inside a
// co_await operand twice.
inline DialogWait wait_for_dialog(Runtime& rt, AppHandle& app, DialogRequest request) {
  return DialogWait(rt, [&app, request = std::move(request)](DialogDone done) {
    app.show_dialog(request, std::move(done));
  });
}

// The arguments of this process from /proc/self/cmdline; empty when it cannot be read.
std::vector<std::string> read_process_args();

}  // namespace quor::app

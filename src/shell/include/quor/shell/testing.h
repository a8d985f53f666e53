// What the windowed tests and the benchmarks ask of a running shell: scripts run in a page, facts about a
// window as GTK and the display see it, and the event loop turned until something has happened.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "quor/base/result.h"
#include "quor/shell/shell.h"

namespace quor::shell::testing {

// Runs `body` as the body of an async function in the top frame of the window's page (where the page API
// lives) and answers its awaited result as JSON text, or the exception's text. Turns the event loop until
// then, or until `timeout_ms` has passed.
quor::Result<std::string> evaluate(Shell& shell, std::string_view label, const std::string& body, int timeout_ms = 10000);

// Turns the event loop until `done` answers true or `timeout_ms` has passed; answers its last answer.
bool turn_until(const std::function<bool()>& done, int timeout_ms);

// Whether the window's page has finished loading.
bool page_loaded(Shell& shell, std::string_view label);

struct WindowFacts {
  bool exists = false;
  bool offscreen = false;       // drawn off screen: never mapped on the display
  bool mapped_on_screen = false;
  bool skip_taskbar = false;
  bool accepts_focus = true;
  int width = 0, height = 0;    // the window's size as GTK has it
  int min_width = 0, min_height = 0;
  int icon_width = 0, icon_height = 0;
  std::string title;
};
WindowFacts window_facts(Shell& shell, std::string_view label);

// A snapshot of the webview's visible area: its size and the colour at its centre as "#rrggbb"; an error
// when the engine cannot draw it.
struct Snapshot {
  int width = 0, height = 0;
  std::string centre;
};
quor::Result<Snapshot> snapshot(Shell& shell, std::string_view label, int timeout_ms = 10000);

// How many calls each road has carried so far.
struct RoadCounts {
  std::uint64_t message = 0, scheme = 0;
};
RoadCounts road_counts(Shell& shell);

// Answers the open dialog whose title is `title`: with `path` chosen (a file chooser) or accepted (a
// question), or cancelled when there is none. False when no such dialog is open.
bool answer_dialog(const std::string& title, const std::optional<std::string>& path);

// The folder the open file chooser titled `title` shows; none when there is no such chooser.
std::optional<std::string> dialog_folder(const std::string& title);

// Asks a window to close, as the shell's own close request does.
void request_close(Shell& shell, std::string_view label);

// Presses the window's close button: GTK's delete event, as the window manager sends it.
void press_close_button(Shell& shell, std::string_view label);

// Ends the web process of the window's page, as a crash would.
void end_page_process(Shell& shell, std::string_view label);

// The status the run ends with once it has been asked to end; none while it goes on.
std::optional<int> exit_status(Shell& shell);

// Where the page scheme answers `path`: the status, the Content-Type and Content-Security-Policy headers,
// and the body, as the webview would be served them.
struct Served {
  int status = 0;
  std::string content_type;
  std::string policy;
  std::string body;
};
Served serve(Shell& shell, std::string_view path);

}  // namespace quor::shell::testing

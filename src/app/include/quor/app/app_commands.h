// The commands about the application itself: the deck named at launch and the refusal of a launch file
// the program does not open, and the title-bar commands this platform answers with constants.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "quor/app/dispatcher.h"

namespace quor::app {

// The first launch argument (after the program path, options skipped) that names a deck folder, a deck
// archive or a PowerPoint file, as text; it is granted as opened unless the state is poisoned.
std::optional<std::string> initial_path(const std::vector<std::string>& args, Managed<AppState>& state);

// "{} was not opened: Vine opens .qvnx and .qvlg presentations and PowerPoint .pptx decks" for the first
// existing regular file among the launch arguments that the program does not open; none otherwise.
std::optional<std::string> launch_refusal(const std::vector<std::string>& args);

// Wires get_initial_path, launch_refusal, titlebar_default, titlebar_max_hovered and
// titlebar_set_max_button.
void register_app_commands(Dispatcher& d);

}  // namespace quor::app

// The commands about the application itself: the deck named at launch and the refusal of a launch file
// the program does not open, and the title-bar commands this platform answers with constants.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quor/app/dispatcher.h"

namespace quor::app {

// The options the program itself reads; the first three take the next argument as their value.
inline constexpr std::string_view kKnownOptions[] = {"--dump", "--convert", "--result", "--automation"};

// The index of the first "--" that ends the options (not one that is the value of an option), or the
// argument count. Everything after it is a file name, whatever it begins with.
std::size_t options_end(const std::vector<std::string>& args);

// The first launch argument (after the program path, options skipped) that names a deck folder, a deck
// archive or a PowerPoint file, as text: the name as typed made absolute, with its links left in place, so
// that the page picks the deck, folder or PowerPoint handler from the name the person typed. It is granted
// as opened unless the state is poisoned.
std::optional<std::string> initial_path(const std::vector<std::string>& args, Managed<AppState>& state);

// The message for the first launch argument that names something the program cannot open, naming it as
// typed with the reason (nothing there, a link to nothing, a folder, pipe or device under a deck's name, a
// name read as an option); for an existing regular file of another kind "{} was not opened: Vine opens .qvnx
// and .qvlg presentations and PowerPoint .pptx decks" with its file name. None when there is none; a folder
// without a deck's extension that is no deck is never refused.
std::optional<std::string> launch_refusal(const std::vector<std::string>& args);

// Wires get_initial_path, launch_refusal, titlebar_default, titlebar_max_hovered and
// titlebar_set_max_button.
void register_app_commands(Dispatcher& d);

}  // namespace quor::app

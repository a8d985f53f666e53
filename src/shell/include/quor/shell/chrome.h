// The window-chrome commands that need a window of the shell: the caption's appearance, answered on the
// thread that runs GTK, and the install of the native caption controls on the calling window.
#pragma once

#include "quor/app/dispatcher.h"
#include "quor/shell/shell.h"

namespace quor::shell {

// Wires titlebar_appearance and titlebar_install. The shell must outlive the dispatcher's calls.
void register_chrome_commands(quor::app::Dispatcher& dispatcher, Shell& shell);

}  // namespace quor::shell

// Each module's share of register_desktop_commands.
#pragma once

#include "quor/app/dispatcher.h"

namespace quor::desktop {

// Each function adds one module's commands to the dispatcher it is given; the sign-in one also
// registers tasks.
void register_file_watch_commands(quor::app::Dispatcher& d);
void register_recent_commands(quor::app::Dispatcher& d);
void register_settings_commands(quor::app::Dispatcher& d);
void register_chrome_commands(quor::app::Dispatcher& d);
void register_signin_commands(quor::app::Dispatcher& d);

}  // namespace quor::desktop

// The display backend, chosen once before the window toolkit starts: on a Wayland desktop that frames
// windows itself, GTK 3 goes through XWayland so that the window manager draws the frame.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quor::platform {

// True when the desktop named by XDG_CURRENT_DESKTOP (":"-separated names) expects applications to draw
// their own frame and so keeps the native Wayland backend.
bool keeps_wayland(std::string_view current_desktop);

// Reads one environment variable: none when it is absent (an empty value is present).
using EnvLookup = std::function<std::optional<std::string>(const char* name)>;

// The value GDK_BACKEND should be given for this environment, or none to leave it alone.
std::optional<std::string> preferred_backend(const EnvLookup& env);

// Sets GDK_BACKEND for this process when preferred_backend asks for it. Called once, on the main thread,
// before GTK is initialised: GTK reads the variable only when it starts.
void prefer_server_side_decorations();

}  // namespace quor::platform

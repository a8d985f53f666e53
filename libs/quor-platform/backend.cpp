// The backend choice: the user's own GDK_BACKEND wins, then Wayland with XWayland and a desktop that does
// not draw client-side frames gets X11.
#include "quor/platform/backend.h"

#include <array>
#include <cstdlib>

#include "quor/base/utf8.h"
#include "quor/base/text.h"

namespace quor::platform {

namespace {

// Desktops whose compositor leaves the frame to the application; GTK's own header bar is right there.
constexpr std::array<std::string_view, 4> kClientFramedDesktops = {"QUOR", "GNOME", "UNITY", "PANTHEON"};

using quor::trim;

std::string ascii_upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

}  // namespace

bool keeps_wayland(std::string_view current_desktop) {
  std::size_t start = 0;
  while (start <= current_desktop.size()) {
    std::size_t end = current_desktop.find(':', start);
    if (end == std::string_view::npos) end = current_desktop.size();
    const std::string piece = ascii_upper(trim(current_desktop.substr(start, end - start)));
    for (std::string_view name : kClientFramedDesktops)
      if (!piece.empty() && piece == name) return true;
    start = end + 1;
  }
  return false;
}

std::optional<std::string> preferred_backend(const EnvLookup& env) {
  if (env("GDK_BACKEND")) return std::nullopt;
  if (!env("WAYLAND_DISPLAY")) return std::nullopt;
  if (!env("DISPLAY")) return std::nullopt;
  std::string desktop = env("XDG_CURRENT_DESKTOP").value_or("");
  if (!quor::is_utf8(desktop)) desktop.clear();
  if (keeps_wayland(desktop)) return std::nullopt;
  return "x11";
}

void prefer_server_side_decorations() {
  const auto env = [](const char* name) -> std::optional<std::string> {
    const char* v = std::getenv(name);
    if (!v) return std::nullopt;
    return std::string(v);
  };
  if (auto backend = preferred_backend(env)) setenv("GDK_BACKEND", backend->c_str(), 1);
}

}  // namespace quor::platform

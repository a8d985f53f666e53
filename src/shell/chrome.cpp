// titlebar_appearance and titlebar_install: both are synchronous and so run on the thread that delivered
// the page's call, which is the one running GTK.
#include "quor/shell/chrome.h"

#include "quor/app/results.h"
#include "quor/platform/caption.h"

namespace quor::shell {

void register_chrome_commands(quor::app::Dispatcher& dispatcher, Shell& shell) {
  (void)dispatcher.register_command("titlebar_appearance", [](quor::app::Invocation&) {
    quor::platform::caption::Appearance a = quor::platform::caption::appearance();
    quor::app::CaptionAppearance out{.platform = std::move(a.platform), .style = std::move(a.style),
                                     .layout = std::move(a.layout), .icons = std::move(a.icons),
                                     .corner_radius = a.corner_radius};
    return quor::app::json_answer(out);
  });
  (void)dispatcher.register_command("titlebar_install", [&shell](quor::app::Invocation& inv) {
    void* window = shell.native_window(inv.window());
    // The same words as the shell's own window lookup.
    if (!window) return quor::app::Answer::error("no window " + inv.window());
    quor::platform::caption::install_controls(static_cast<GtkWindow*>(window));
    return quor::app::Answer::null();
  });
}

}  // namespace quor::shell

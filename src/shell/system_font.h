// The face the web engine draws for CSS system-ui, named for the page so that its font stacks can begin
// with it: the engine looks a family up again for every size and weight a page draws, and a generic or
// missing family takes many times as long as one named as it is installed.
#pragma once

#include <future>
#include <string>

namespace quor::shell {

// Starts looking up, off the main thread, the family fontconfig draws for GTK's interface font (the
// "gtk-font-name" setting, read here on the main thread): the engine's own road for system-ui. Empty when
// there is no such setting or no match.
std::shared_future<std::string> look_up_system_ui_face();

// The user style sheet that hands the family to the page, ":root{--qs-system-ui-face:"<family>"}", or
// nothing for a family that cannot be written inside one CSS string as it is.
std::string system_ui_face_sheet(const std::string& family);

}  // namespace quor::shell

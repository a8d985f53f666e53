// Launch path, launch refusal and the constant title-bar answers.
#include "quor/app/app_commands.h"

#include <sys/stat.h>

#include <filesystem>

#include "quor/base/utf8.h"
#include "quor/deck/source.h"

namespace quor::app {

namespace {

// Options never name a deck; an empty argument is no option and is looked at like any path.
bool is_option(const std::string& arg) { return !arg.empty() && arg.front() == '-'; }

bool is_regular_file_followed(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::optional<std::string> initial_path(const std::vector<std::string>& args, Managed<AppState>& state) {
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (is_option(args[i])) continue;
    std::optional<std::filesystem::path> found = quor::deck::resolve_path(args[i]);
    if (!found) continue;
    std::string text = quor::lossy_utf8(found->native());
    // The one place where a poisoned lock is no error: the path is still answered, only not granted.
    if (auto guard = state.lock()) (**guard).authorize_open(text);
    return text;
  }
  return std::nullopt;
}

std::optional<std::string> launch_refusal(const std::vector<std::string>& args) {
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Folders and missing paths are never refused.
    if (is_option(arg) || !is_regular_file_followed(arg)) continue;
    if (quor::deck::resolve_path(arg)) continue;
    const std::filesystem::path name = std::filesystem::path(arg).filename();
    const std::string shown = name.empty() || name == "." || name == ".." ? arg : name.native();
    return quor::lossy_utf8(shown) +
           " was not opened: Vine opens .qvnx and .qvlg presentations and PowerPoint .pptx decks";
  }
  return std::nullopt;
}

void register_app_commands(Dispatcher& d) {
  (void)d.register_command("get_initial_path", [](Invocation& inv) {
    return json_answer(initial_path(inv.app().process_args(), inv.app_state()));
  });
  (void)d.register_command("launch_refusal",
                           [](Invocation& inv) { return json_answer(launch_refusal(inv.app().process_args())); });
  // The caption script is shared with other platforms: true starts it in the page-drawn caption mode.
  (void)d.register_command("titlebar_default", [](Invocation&) { return json_answer(true); });
  (void)d.register_command("titlebar_max_hovered", [](Invocation&) { return json_answer(false); });
  // The four numbers are read, so a call without them is refused, and then not used on this platform.
  (void)d.register_command("titlebar_set_max_button", [](Invocation&) { return Answer::null(); });
}

}  // namespace quor::app

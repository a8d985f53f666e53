// Launch path, launch refusal and the constant title-bar answers.
#include "quor/app/app_commands.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>

#include "quor/base/os_error.h"
#include "quor/base/utf8.h"
#include "quor/deck/source.h"

namespace quor::app {

namespace {

constexpr std::string_view kNotADeck = "Vine opens .qvnx and .qvlg presentations and PowerPoint .pptx decks";

// Options never name a deck; an empty argument is no option and is looked at like any path.
bool is_option(const std::string& arg) { return !arg.empty() && arg.front() == '-'; }

bool is_known_option(const std::string& arg) {
  return std::find(std::begin(kKnownOptions), std::end(kKnownOptions), arg) != std::end(kKnownOptions);
}

bool takes_value(const std::string& arg) { return arg == "--dump" || arg == "--convert" || arg == "--result"; }

bool has_deck_extension(const std::string& arg) {
  return quor::deck::is_pptx_file(arg) || quor::deck::is_qvlg_file(arg);
}

// Why a launch argument that names no deck cannot be opened, or none when it is simply not refused (an
// existing folder that is no deck and carries no deck's extension). Nothing is opened to find out: a pipe
// would hold the start-up until someone wrote to it.
std::optional<std::string> not_opened_reason(const std::string& arg) {
  struct stat link {};
  if (::lstat(arg.c_str(), &link) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return std::string("there is no such file or folder");
    return quor::os_error_text(errno);
  }
  struct stat st {};
  if (::stat(arg.c_str(), &st) != 0) {
    if (S_ISLNK(link.st_mode) && errno == ENOENT) return std::string("it is a link to a file that is not there");
    return quor::os_error_text(errno);
  }
  if (S_ISDIR(st.st_mode)) {
    if (quor::deck::is_pptx_file(arg)) return std::string("it is a folder, not a PowerPoint file");
    if (quor::deck::is_qvlg_file(arg)) return std::string("it is a folder, not a presentation file");
    return std::nullopt;
  }
  if (S_ISFIFO(st.st_mode)) return std::string("it is a named pipe, not a file");
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return std::string("it is a device, not a file");
  if (S_ISSOCK(st.st_mode)) return std::string("it is a socket, not a file");
  return std::string(kNotADeck);
}

// A link of the program's own URL scheme, as the desktop hands one over ("quorvine://watch/<code>").
bool is_own_link(const std::string& arg) {
  static constexpr std::string_view kScheme = "quorvine:";
  if (arg.size() <= kScheme.size()) return false;
  for (std::size_t i = 0; i < kScheme.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(arg[i])) != kScheme[i]) return false;
  return true;
}

}  // namespace

std::size_t options_end(const std::vector<std::string>& args) {
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--") return i;
    if (takes_value(args[i])) ++i;
  }
  return args.size();
}

std::optional<std::string> initial_path(const std::vector<std::string>& args, Managed<AppState>& state) {
  const std::size_t end = options_end(args);
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (i == end || (i < end && is_option(args[i]))) continue;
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
  const std::size_t end = options_end(args);
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (i == end || arg.empty()) continue;
    if (i < end && arg == "--result") {
      ++i;  // names the outcome a conversion job is still to write
      continue;
    }
    if (i < end && is_option(arg)) {
      // An option the program does not know is let be, unless it is plainly a file the person meant.
      struct stat st {};
      if (is_known_option(arg) || (::lstat(arg.c_str(), &st) != 0 && !has_deck_extension(arg))) continue;
      return quor::lossy_utf8(arg) + " was not opened: a name that begins with \"-\" is read as an option; to open it, "
                                     "write -- before it";
    }
    if (quor::deck::resolve_path(arg)) continue;
    if (is_own_link(arg)) continue;  // the page takes it (joining a talk), it is no file
    std::optional<std::string> reason = not_opened_reason(arg);
    if (!reason) continue;
    if (*reason == kNotADeck) {
      const std::filesystem::path name = std::filesystem::path(arg).filename();
      const std::string shown = name.empty() || name == "." || name == ".." ? arg : name.native();
      return quor::lossy_utf8(shown) + " was not opened: " + *reason;
    }
    return quor::lossy_utf8(arg) + " was not opened: " + *reason;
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

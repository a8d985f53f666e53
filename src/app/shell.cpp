// The application handle's defaults for a process without a window shell.
#include "quor/app/shell.h"

#include <fstream>
#include <iterator>

namespace quor::app {

std::vector<std::string> AppHandle::process_args() const { return read_process_args(); }

// The callback is dropped without being called. For a DialogWait it holds the only sender, so
// dropping it closes the channel instead of leaving the task waiting.
void AppHandle::show_dialog(const DialogRequest&, DialogDone) {}

void AppHandle::emit(std::string_view, std::string) {}

std::string AppHandle::version() const { return {}; }

std::string AppHandle::identifier() const { return std::string(kAppIdentifier); }

std::string AppHandle::shell_version() const { return {}; }

// An error rather than an empty path, so that a caller cannot mistake "" for a directory.
Result<std::string> AppHandle::app_data_dir() const { return err("there is no application shell to ask"); }

Status AppHandle::minimize_window(const std::string&) { return err("there is no application shell to ask"); }
Status AppHandle::unminimize_window(const std::string&) { return err("there is no application shell to ask"); }
Status AppHandle::focus_window(const std::string&) { return err("there is no application shell to ask"); }

std::vector<std::string> read_process_args() {
  // Linux lists the arguments here, each ended by a zero byte. If the file cannot be opened, the
  // text is empty and so is the result.
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  std::size_t start = 0;
  while (start < all.size()) {
    // Empty arguments survive: "a\0\0b\0" gives "a", "" and "b".
    std::size_t end = all.find('\0', start);
    // A last argument without its zero byte runs to the end of the text.
    if (end == std::string::npos) end = all.size();
    args.emplace_back(all, start, end - start);
    start = end + 1;
  }
  return args;
}

}  // namespace quor::app

// Reveal in folder.
#include "quor/platform/reveal.h"

#include <sys/stat.h>

#include "quor/platform/process.h"

namespace quor::platform::reveal {

namespace {

// Turns a file path into commands that show it in a file manager and runs them until one succeeds.
// plans() builds the list with the percent-encoded URI from file_uri(); reveal_with() checks the
// path, then hands the plans to a runner in order. reveal() supplies the runner that starts real
// processes, so a test can pass its own.
bool unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '/' || c == '_' || c == '~';
}

}  // namespace

std::string file_uri(const std::filesystem::path& path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "file://";
  // The unsigned type matters: a byte such as 0xE9 stays 233, so c >> 4 gives 14 and c & 0xF gives
  // 9, which yields %E9.
  for (unsigned char c : path.native()) {
    if (unreserved(c)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

std::vector<Plan> plans(const std::filesystem::path& path) {
  // A GVariant array of one string; the URI's encoding leaves no quote in it.
  const std::string items = "['" + file_uri(path) + "']";
  const std::string folder = path.has_parent_path() ? path.parent_path().native() : std::string("/");
  return {
      {"gdbus",
       {"call", "--session", "--dest", "org.freedesktop.FileManager1", "--object-path",
        "/org/freedesktop/FileManager1", "--method", "org.freedesktop.FileManager1.ShowItems", items,
        // The startup id ShowItems takes.
        ""}},
      {"xdg-open", {folder.empty() ? std::string("/") : folder}},
  };
}

Status reveal_with(const std::filesystem::path& path, const Runner& runner) {
  if (!path.is_absolute()) return err("The file's location is not known.");
  struct stat st {};
  // stat follows symbolic links, so a link whose target is gone is refused here too.
  if (::stat(path.c_str(), &st) != 0) return err("The file is no longer there.");
  std::string last;
  for (const Plan& plan : plans(path)) {
    if (runner(plan)) return {};
    last = plan.program;
  }
  return err("The folder could not be opened (" + last + " did not run).");
}

Status reveal(const std::filesystem::path& path) {
  return reveal_with(path, [](const Plan& plan) {
    return process::run(process::Spec{plan.program, plan.args, /*quiet=*/true});
  });
}

}  // namespace quor::platform::reveal

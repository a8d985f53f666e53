// The desktop commands of the window chrome: outside links through xdg-open, the sleep inhibitor while a
// show runs, reveal in folder, the quarantine stub of another platform, and the two questions the update
// check asks first (may this copy replace itself, does a package manager own it).
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "quor/base/utf8.h"
#include "quor/deck/source.h"
#include "quor/desktop/desktop.h"
#include "quor/platform/install_kind.h"
#include "quor/platform/process.h"
#include "quor/platform/reveal.h"
#include "registration.h"

namespace quor::desktop {

namespace {

using quor::app::Answer;
using quor::app::Invocation;

// A systemd-inhibit that cannot take the lock (no login manager, no bus) ends within milliseconds; one that
// still runs after this long holds it.
constexpr auto kInhibitorSettles = std::chrono::milliseconds(100);
constexpr auto kInhibitorPoll = std::chrono::milliseconds(5);

bool bad_link_char(char32_t c) {
  const bool control = c <= 0x1F || (c >= 0x7F && c <= 0x9F);
  const bool white = (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
                     (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
                     c == 0x3000;
  return control || white || c == '"' || c == '<' || c == '>';
}

bool starts_with_ci(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char a = s[i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (a != prefix[i]) return false;
  }
  return true;
}

std::string percent_decoded_lower(std::string_view s) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '%' && i + 2 < s.size() && hex(s[i + 1]) >= 0 && hex(s[i + 2]) >= 0) {
      c = static_cast<char>(hex(s[i + 1]) * 16 + hex(s[i + 2]));
      i += 2;
    }
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    out += c;
  }
  return out;
}

// A mail link may fill in a message, never attach a file or address it elsewhere behind the person's back.
bool mail_headers_allowed(std::string_view address) {
  const auto q = address.find('?');
  if (q == std::string_view::npos) return true;
  std::string_view rest = address.substr(q + 1);
  for (;;) {
    const auto amp = rest.find('&');
    const std::string_view field = rest.substr(0, amp);
    if (!field.empty()) {
      const std::string name = percent_decoded_lower(field.substr(0, field.find('=')));
      if (name != "subject" && name != "body" && name != "cc" && name != "bcc") return false;
    }
    if (amp == std::string_view::npos) break;
    rest = rest.substr(amp + 1);
  }
  return true;
}

// The inhibitor and everything it started, ended and collected.
void end_inhibitor(quor::app::StayAwake& s) {
  if (!s.inhibitor_pid) return;
  const pid_t pid = *s.inhibitor_pid;
  s.inhibitor_pid.reset();
  (void)::kill(-pid, SIGKILL);
  (void)::kill(pid, SIGKILL);
  (void)quor::platform::process::wait_success(pid);
}

Answer set_stay_awake(Invocation& inv) {
  const bool on = inv.arg<bool>("on");
  auto state = inv.stay_awake().lock();
  if (!state) return Answer::error(state.error());
  quor::app::StayAwake& s = **state;
  if (on == s.on) return quor::app::json_answer(on);
  if (!on) {
    end_inhibitor(s);
    s.on = false;
    return quor::app::json_answer(false);
  }
  quor::platform::process::Spec spec{"systemd-inhibit",
                                     {"--what=idle:sleep", "--who=Quorvine", "--why=Presenting", "--mode=block",
                                      "sleep", "infinity"}};
  // Its own group, so that ending it also ends the sleep it runs; tied to us, so that a crash ends it too.
  spec.own_group = true;
  spec.die_with_parent = true;
  auto pid = quor::platform::process::spawn(spec);
  // Left off, so that the next show tries again.
  if (!pid) return Answer::error("The computer cannot be kept awake during the show: " + pid.error());
  for (auto waited = std::chrono::milliseconds(0); waited < kInhibitorSettles; waited += kInhibitorPoll) {
    int status = 0;
    if (::waitpid(*pid, &status, WNOHANG) == *pid) {
      const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return Answer::error("The computer cannot be kept awake during the show: systemd-inhibit ended at once (status " +
                           std::to_string(code) + ")");
    }
    std::this_thread::sleep_for(kInhibitorPoll);
  }
  s.inhibitor_pid = *pid;
  s.on = true;
  return quor::app::json_answer(true);
}

Answer open_external(Invocation& inv) {
  const std::string& url = inv.arg<std::string>("url");
  if (!link_address_valid(url)) return Answer::error("That address is not one a link may open");
  // One argument, no shell: the address cannot become an option or a command.
  Status s = quor::platform::process::start_detached({"xdg-open", {url}});
  if (!s) return Answer::error("Could not open the address: " + s.error());
  return Answer::null();
}

Answer reveal_in_folder(Invocation& inv) {
  std::filesystem::path path;
  {
    auto state = inv.app_state().lock();
    if (!state) return Answer::error(state.error());
    const quor::app::AppState& s = **state;
    if (s.scratch || !s.source) return Answer::error("Save the deck first. It is not a file on disk yet.");
    // The path as stored, bytes and all: the page's text form would name no file when it is not UTF-8.
    path = quor::deck::source_path(*s.source);
  }
  return quor::app::json_answer(quor::platform::reveal::reveal(path));
}

}  // namespace

bool link_address_valid(std::string_view address) {
  if (!starts_with_ci(address, "http://") && !starts_with_ci(address, "https://") &&
      !starts_with_ci(address, "mailto:"))
    return false;
  if (!is_utf8(address)) return false;
  for (std::size_t i = 0; i < address.size();) {
    const auto b = static_cast<unsigned char>(address[i]);
    const std::size_t len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : 4;
    char32_t c = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    for (std::size_t k = 1; k < len; ++k) c = (c << 6) | (static_cast<unsigned char>(address[i + k]) & 0x3F);
    if (bad_link_char(c)) return false;
    i += len;
  }
  if (starts_with_ci(address, "mailto:")) return mail_headers_allowed(address);
  return true;
}

void end_stay_awake(quor::app::Managed<quor::app::StayAwake>& state) {
  auto s = state.lock_even_if_poisoned();
  end_inhibitor(*s);
  s->on = false;
}

void register_chrome_commands(quor::app::Dispatcher& d) {
  (void)d.register_command("open_external", open_external);
  (void)d.register_command("set_stay_awake", set_stay_awake);
  (void)d.register_command("reveal_in_folder", reveal_in_folder);
  (void)d.register_command("clear_macos_quarantine", [](Invocation&) { return quor::app::json_answer("not macOS"); });
  (void)d.register_command("can_update_in_place",
                           [](Invocation&) { return quor::app::json_answer(quor::platform::can_update_in_place()); });
  (void)d.register_command("package_managed",
                           [](Invocation&) { return quor::app::json_answer(quor::platform::package_managed()); });
}

void register_desktop_commands(quor::app::Dispatcher& d) {
  register_file_watch_commands(d);
  register_recent_commands(d);
  register_settings_commands(d);
  register_chrome_commands(d);
  register_signin_commands(d);
}

}  // namespace quor::desktop

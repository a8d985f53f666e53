// The three screenshot commands: the portal's picture read back as a data URL with the calling window out
// of the way meanwhile, and a picture from the page stored under a free member name.
#include "quor/screenshot/screenshot.h"

#include <fcntl.h>
#include <unistd.h>

#include <ctime>
#include <thread>

#include "quor/about/about.h"
#include "quor/base/base64.h"
#include "quor/base/file.h"
#include "quor/base/os_error.h"
#include "quor/base/utf8.h"
#include "quor/deck/archive.h"
#include "quor/deck/source.h"

namespace quor::screenshot {

namespace fs = std::filesystem;

namespace {

using quor::app::Answer;
using quor::app::Invocation;
using quor::app::json_answer;
using quor::app::Task;

constexpr std::string_view kPngPrefix = "data:image/png;base64,";
constexpr std::string_view kJpegPrefix = "data:image/jpeg;base64,";
// Long enough for the window manager to have hidden our window before the desktop's dialog captures.
constexpr std::chrono::milliseconds kOutOfTheWay{450};
// A person at the desktop's dialog may take their time; a portal that never answers must not keep the
// window minimised for ever.
constexpr std::chrono::minutes kPersonWait{15};

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

int base64_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Standard Base64 exactly as the standard writes it: padded to whole quartets, no other characters, and
// no stray bits in the last symbol.
Result<std::string> decode_base64(std::string_view text) {
  if (text.size() % 4 != 0) return err("the length " + std::to_string(text.size()) + " is not a multiple of 4");
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    int v[4];
    int pads = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = text[i + k];
      if (c == '=' && last && k >= 2) {
        v[k] = 0;
        ++pads;
        continue;
      }
      if (pads > 0 || (v[k] = base64_value(c)) < 0)
        return err("invalid symbol at offset " + std::to_string(i + k));
    }
    const std::uint32_t n = (std::uint32_t(v[0]) << 18) | (std::uint32_t(v[1]) << 12) | (std::uint32_t(v[2]) << 6) | std::uint32_t(v[3]);
    if ((pads == 1 && (n & 0xFF)) || (pads == 2 && (n & 0xFFFF)))
      return err("invalid last symbol at offset " + std::to_string(i + 3 - pads));
    out += static_cast<char>(n >> 16);
    if (pads < 2) out += static_cast<char>(n >> 8);
    if (pads < 1) out += static_cast<char>(n);
  }
  return out;
}

std::string local_stamp() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
  return buf;
}

// Taken by anything the deck already holds under the name: a listed picture, an archive member, or a file,
// folder or link in the deck folder. A name only the list knows is not enough: an unlisted file would be
// overwritten.
bool name_taken(const quor::deck::PresentationSource& source, const quor::deck::Manifest& manifest,
                const std::string& name) {
  for (const std::string& image : manifest.images)
    if (image == name) return true;
  if (const auto* a = std::get_if<quor::deck::ArchiveSource>(&source))
    return a->files.count(name) != 0 || a->files.count("./" + name) != 0;
  std::error_code ec;
  const fs::file_status st = fs::symlink_status(std::get<quor::deck::FolderSource>(source).path / name, ec);
  // A name that cannot be looked at is not known to be free.
  if (ec && ec != std::errc::no_such_file_or_directory) return true;
  return st.type() != fs::file_type::not_found;
}

// No larger than a deck member may be: it becomes one.
Result<std::string> read_picture(const std::string& path) {
  auto bytes = quor::read_regular_file(path, quor::deck::kDeckMaxMemberBytes);
  if (!bytes) return err("Could not read the screenshot: " + bytes.error());
  return std::move(*bytes);
}

// Steps 4 to 8 of a take: the portal's answer as a data URL, null, or the error.
Result<std::optional<std::string>> picture_of(const std::variant<PortalAnswer, PortalFailure>& asked) {
  if (const auto* f = std::get_if<PortalFailure>(&asked)) {
    if (f->stage == PortalFailure::Stage::kRequest)
      return err("The desktop has no screenshot dialog Quorvine can use: " + f->text);
    return err("The screenshot did not come back: " + f->text);
  }
  const PortalAnswer& uri = std::get<PortalAnswer>(asked);
  if (!uri) return std::optional<std::string>();
  std::optional<std::string> path = file_path(*uri);
  if (!path) return err("The screenshot is not a file Quorvine can read");
  auto bytes = read_picture(*path);
  if (!bytes) return std::move(bytes).take_error();
  // Whatever the file holds: the page draws it through an image element, which does not go by the type.
  std::string url(kPngPrefix);
  append_base64(*bytes, url);
  return std::optional<std::string>(std::move(url));
}

Task take_task(Invocation inv) {
  if (inv.arg<std::string>("kind") != "portal") co_return Answer::error("On Linux the desktop's own screenshot dialog does the choosing");
  const std::string window = inv.window();
  (void)inv.app().minimize_window(window);
  auto paused = co_await quor::app::run_blocking(inv.runtime(), [] {
    std::this_thread::sleep_for(kOutOfTheWay);
    return true;
  });
  (void)paused;
  auto asked = co_await quor::app::run_blocking(inv.runtime(), [] { return ask_portal(kPersonWait); });
  Result<std::optional<std::string>> picture =
      asked ? picture_of(*asked) : Result<std::optional<std::string>>(err("The screenshot did not come back: " + asked.error()));
  (void)inv.app().unminimize_window(window);
  (void)inv.app().focus_window(window);
  co_return json_answer(std::move(picture));
}

Task sources_task(Invocation) { co_return json_answer(quor::app::ScreenshotSources{"portal", {}}); }

}  // namespace

std::optional<std::string> file_path(std::string_view uri) {
  constexpr std::string_view kScheme = "file://";
  if (uri.size() <= kScheme.size() || uri.substr(0, kScheme.size()) != kScheme) return std::nullopt;
  const std::string_view rest = uri.substr(kScheme.size());
  const std::size_t slash = rest.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const std::string_view path = rest.substr(slash);
  std::string out;
  out.reserve(path.size());
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (path[i] == '%' && i + 2 < path.size()) {
      const int hi = hex_value(path[i + 1]), lo = hex_value(path[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
      // Two bytes that are no text at all make the address unreadable; any other "%" stays as written.
      if (!is_utf8(path.substr(i + 1, 2))) return std::nullopt;
    }
    out += path[i];
  }
  // A decoded NUL would cut the path short when the file is opened, naming another file than the address.
  if (!is_utf8(out) || out.find('\0') != std::string::npos) return std::nullopt;
  return out;
}

Result<std::string> save_screenshot(quor::app::Managed<quor::app::AppState>& state, std::string_view data_url,
                                    std::string_view version) {
  std::string_view ext;
  std::string_view payload;
  if (data_url.substr(0, kPngPrefix.size()) == kPngPrefix) {
    ext = "png";
    payload = data_url.substr(kPngPrefix.size());
  } else if (data_url.substr(0, kJpegPrefix.size()) == kJpegPrefix) {
    ext = "jpg";
    payload = data_url.substr(kJpegPrefix.size());
  } else {
    return err("A screenshot must be a PNG or a JPEG");
  }
  auto bytes = decode_base64(payload);
  if (!bytes) return err("The screenshot did not decode: " + bytes.error());
  if (bytes->size() > kMaxScreenshotBytes)
    return err("The screenshot is too large: " + std::to_string(bytes->size() / (1024 * 1024)) + " MB");
  if (ext == "png") {
    if (auto marked = mark_png(*bytes, quor::about::producer("Vine", version))) *bytes = std::move(*marked);
  }

  auto guard = state.lock();
  if (!guard) return std::move(guard).take_error();
  auto deck = (**guard).loaded_mut();
  if (!deck) return std::move(deck).take_error();
  quor::deck::PresentationSource& source = *deck->first;
  quor::deck::Manifest& manifest = *deck->second;

  const std::string stem = "images/screenshot-" + local_stamp();
  std::string name = stem + "." + std::string(ext);
  for (unsigned n = 2; name_taken(source, manifest, name); ++n) name = stem + "-" + std::to_string(n) + "." + std::string(ext);

  if (Status written = quor::deck::write_file(source, name, std::move(*bytes)); !written)
    return std::move(written).take_error();
  manifest.images.push_back(name);
  auto text = quor::deck::manifest_json(manifest);
  if (!text) return std::move(text).take_error();
  if (Status written = quor::deck::write_file(source, "manifest.json", std::move(*text)); !written)
    return std::move(written).take_error();
  return "./" + name;
}

void register_screenshot_commands(quor::app::Dispatcher& d) {
  (void)d.register_task("screenshot_sources", sources_task);
  (void)d.register_task("screenshot_take", take_task);
  (void)d.register_command("save_screenshot", [](Invocation& inv) {
    return json_answer(save_screenshot(inv.app_state(), inv.arg<std::string>("dataUrl"), inv.app().version()));
  });
}

}  // namespace quor::screenshot

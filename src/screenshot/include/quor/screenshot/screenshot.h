// Screenshots: the desktop's own screenshot dialog (the XDG desktop portal) does the choosing, its picture
// comes back as a PNG data URL, and the page stores it as a picture member of the open deck.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "quor/app/dispatcher.h"
#include "quor/app/results.h"
#include "quor/base/result.h"

namespace quor::screenshot {

// The local path a portal's file URI names: "file://", any host (dropped), then the percent-decoded path,
// which must be UTF-8. None for any other address.
std::optional<std::string> file_path(std::string_view uri);

// The PNG with one "Software" text chunk holding `producer` (printable ASCII only) right after its header
// chunk, every other such chunk left out. A failure names why; callers then keep the bytes as they came.
Result<std::string> mark_png(std::string_view png, std::string_view producer);

// The largest picture kept in a deck.
inline constexpr std::size_t kMaxScreenshotBytes = 5u * 1024 * 1024;

// save_screenshot: the picture stored as "images/screenshot-{stamp}[-{n}].{png|jpg}", under a name no
// member of the deck has; answers "./" and the member name.
Result<std::string> save_screenshot(quor::app::Managed<quor::app::AppState>& state, std::string_view data_url,
                                    std::string_view version);

// What the portal answered: the picture's address, or none when the person cancelled or the dialog ended
// otherwise.
using PortalAnswer = std::optional<std::string>;

struct PortalFailure {
  enum class Stage { kRequest, kResponse } stage;
  std::string text;
};

// One Screenshot request to the portal on the session bus, waited for on the calling thread. Only the
// "Response" the portal's own connection sends on this request's path counts.
std::variant<PortalAnswer, PortalFailure> ask_portal(std::chrono::milliseconds wait_for_person);

// screenshot_sources, screenshot_take and save_screenshot.
void register_screenshot_commands(quor::app::Dispatcher& d);

}  // namespace quor::screenshot

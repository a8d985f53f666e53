// Which asks for a capture device a page gets: the microphone alone, for the main window's own page. A
// camera, the screen, another window (the presenter window) or another page is refused.
#pragma once

#include <string_view>

namespace quor::shell {

// The window whose page records narration.
inline constexpr std::string_view kCaptureWindow = "main";

struct CaptureAsk {
  std::string_view window;
  // The view shows one of the program's own documents.
  bool own_page = false;
  bool audio = false;
  bool video = false;
  bool display = false;
};

inline bool capture_allowed(const CaptureAsk& ask) {
  return ask.window == kCaptureWindow && ask.own_page && ask.audio && !ask.video && !ask.display;
}

}  // namespace quor::shell

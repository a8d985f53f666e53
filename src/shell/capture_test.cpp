// The capture rule: the microphone alone, for the main window's own page.
#include "capture.h"

#include <gtest/gtest.h>

namespace quor::shell {
namespace {

// Five refused rows break exactly one condition each, so dropping any single check from
// capture_allowed fails a row: without the video check, "microphone and camera" would pass.
TEST(Capture, OnlyTheMicrophoneForTheMainWindowsOwnPage) {
  struct Case {
    const char* what;
    // Filled by position as window, own_page, audio, video, display; reordering those bools in
    // CaptureAsk would still compile but change what the rows mean.
    CaptureAsk ask;
    bool allowed;
  };
  const Case cases[] = {
      {"the microphone, main window, own page", {"main", true, true, false, false}, true},
      {"camera", {"main", true, false, true, false}, false},
      {"microphone and camera", {"main", true, true, true, false}, false},
      {"the screen", {"main", true, false, false, true}, false},
      {"the screen with its sound", {"main", true, true, false, true}, false},
      {"the presenter window", {"presenter", true, true, false, false}, false},
      {"a page that is not the program's", {"main", false, true, false, false}, false},
      {"nothing asked for", {"main", true, false, false, false}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(capture_allowed(c.ask), c.allowed) << c.what;
}

}  // namespace
}  // namespace quor::shell

// The native dialogs of the deck life cycle as plain requests, and the seam through which the window
// shell shows them (tests install their own). Without an installed seam a dialog goes through the
// application handle's show_dialog, which has no start folder.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "quor/app/runtime.h"
#include "quor/app/shell.h"
#include "quor/base/result.h"

namespace quor::lifecycle {

namespace fs = std::filesystem;

// What to show: kind, title, filters, preset file name and the calling window, plus where to open.
struct DeckDialog {
  quor::app::DialogRequest request;
  std::optional<std::filesystem::path> start_folder;
};

// Shows the dialog and blocks until it closes: the chosen path's text, none when it was cancelled, or an
// error text that the command answers unchanged. Called on the pool for blocking work, never on the
// event-loop thread, with no state lock held.
using DialogSeam = std::function<Result<std::optional<std::string>>(const DeckDialog&)>;

// Installs the seam (an empty function removes it). Done at start-up and by tests.
void set_dialog_seam(DialogSeam seam);

// co_await-able wait for a dialog's answer, on whichever road is installed. A seam that throws answers
// "Dialog task error: {}"; the handle's road answers the channel texts of the command interface.
class DialogAnswer {
 public:
  DialogAnswer(quor::app::Runtime& rt, quor::app::AppHandle& app, DeckDialog dialog);
  DialogAnswer(const DialogAnswer&) = delete;
  DialogAnswer(DialogAnswer&&) = delete;

  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> h);
  Result<std::optional<std::string>> await_resume();

 private:
  std::optional<quor::app::BlockingAwait<Result<std::optional<std::string>>>> seam_wait_;
  std::optional<quor::app::DialogWait> handle_wait_;
};

}  // namespace quor::lifecycle

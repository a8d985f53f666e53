// The dialog seam and the wait for a dialog's answer on the road that is installed.
#include "quor/lifecycle/dialogs.h"

#include <memory>
#include <mutex>

namespace quor::lifecycle {

namespace {

std::mutex g_seam_mutex;
std::shared_ptr<const DialogSeam> g_seam;

// Hands out a shared copy, so a dialog already running keeps its seam alive when set_dialog_seam
// replaces or removes it.
std::shared_ptr<const DialogSeam> current_seam() {
  std::lock_guard lock(g_seam_mutex);
  return g_seam;
}

}  // namespace

void set_dialog_seam(DialogSeam seam) {
  std::lock_guard lock(g_seam_mutex);
  // An empty function is stored as null, the one value the DialogAnswer constructor tests to
  // choose its road.
  g_seam = seam ? std::make_shared<const DialogSeam>(std::move(seam)) : nullptr;
}

DialogAnswer::DialogAnswer(quor::app::Runtime& rt, quor::app::AppHandle& app, DeckDialog dialog) {
  // The road is chosen once, here: exactly one of the two waits is filled, and the other methods
  // go by which.
  if (auto seam = current_seam()) {
    seam_wait_.emplace(rt, [seam, dialog = std::move(dialog)] { return (*seam)(dialog); });
    return;
  }
  handle_wait_.emplace(rt, [&app, request = std::move(dialog.request)](quor::app::DialogDone done) {
    app.show_dialog(request, std::move(done));
  });
}

void DialogAnswer::await_suspend(std::coroutine_handle<> h) {
  if (seam_wait_) {
    seam_wait_->await_suspend(h);
  } else {
    handle_wait_->await_suspend(h);
  }
}

Result<std::optional<std::string>> DialogAnswer::await_resume() {
  if (handle_wait_) return handle_wait_->await_resume();
  // Two layers: the outer error means the job itself failed, the inner result is the seam's own
  // answer and passes unchanged.
  Result<Result<std::optional<std::string>>> job = seam_wait_->await_resume();
  if (!job) return err("Dialog task error: " + job.error());
  return std::move(*job);
}

}  // namespace quor::lifecycle
